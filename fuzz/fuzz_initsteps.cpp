// fuzz-libs: qv_catalog qv_formula qv_market qv_records qv_common
//
// Bytes of the formula init-steps file through the catalog's reader, then
// written back and read again: never a crash, every key upper-cased.
//
// Seeds in corpus/initsteps/, hand-written: the cases of the format (a
// non-number, an empty list, no comma, a Chinese key) and "\r\n" line ends
// with huge and odd numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "catalog/formulaoperatemanager.h"
#include "runsite/appfolders.h"

namespace {

class Probe : public KQ::CFormulaOperateManager
{
public:
    using KQ::CFormulaOperateManager::loadInitSteps;
    using KQ::CFormulaOperateManager::saveInitSteps;
    const QMap<QString, QVector<double>>& steps() const { return m_mapInitSteps; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir scratch;
    static const bool rooted = (KQ::setRootDir(scratch.path()), QDir().mkpath(KQ::getIndexConfigDir()));
    (void)rooted;
    const QString path = KQ::getIndexConfigDir() + "/formulainitstepsinof";
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    Probe probe;
    probe.loadInitSteps();
    for (auto it = probe.steps().cbegin(); it != probe.steps().cend(); ++it) {
        if (it.key() != it.key().toUpper())
            abort();
    }
    probe.saveInitSteps();
    Probe again;
    again.loadInitSteps();
    if (again.steps().size() > probe.steps().size() + 1)
        abort();
    QFile::remove(path);
    return 0;
}
