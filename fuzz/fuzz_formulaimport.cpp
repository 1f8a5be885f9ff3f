// fuzz-libs: qv_catalog qv_formula qv_market qv_records qv_common
//
// A formula file as the host would import it: the bytes raw, and the bytes
// enciphered with the default file key (so the JSON reader and the document
// readers see them). `tryImportFormula` must never throw, and on false the
// caller's records must be exactly as before.
//
// Seeds in corpus/formulaimport/, hand-written plain texts: a complete
// formula file, a basket file, "detail" as text and as a bad value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <QFile>
#include <QTemporaryDir>

#include "catalog/formulaoperatemanager.h"
#include "codehelp/formulacipher.h"

namespace {

void importOnce(KQ::CFormulaOperateManager& manager, const QString& path, const std::string& bytes)
{
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    KQ::CFormulaDetail record;
    record.showName = "BEFORE";
    QString script = "before";
    KQ::StockWeightDetail basket;
    basket.groupname = "before";
    if (!manager.tryImportFormula(path, record, script, basket)) {
        if (record.showName != "BEFORE" || script != "before" || basket.groupname != "before")
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir scratch;
    static KQ::CFormulaOperateManager* manager = new KQ::CFormulaOperateManager;
    const QString path = scratch.path() + "/fuzz.old.fml";
    const std::string raw(reinterpret_cast<const char*>(data), size);
    importOnce(*manager, path, raw);
    std::string cipher;
    if (KQ::encrypt(raw.data(), raw.size(), "QMVT5274", cipher))
        importOnce(*manager, path, cipher);
    return 0;
}
