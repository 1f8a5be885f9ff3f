// fuzz-libs: qv_sector
//
// Any bytes through the three XML forms of the user's sectors, each into a
// fresh tree: the settings element (below "我的"), a typed group's
// "sectorConfig.xml" and "windConfigSector.xml". Never a crash or a hang;
// every node stays reachable from the root; the application folders are a
// private temporary folder, so member files land only there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "calcor/authcenter.h"
#include "common/xmlread.h"
#include "runsite/appfolders.h"
#include "sector/sectormanager.h"
#include "sectortreecheck.h"

namespace {

struct Access : public KQ::CSectorManager
{
    static void settings(KQ::CSectorManager* m, KQ::CSectorDetail* parent, QDomElement& e)
    {
        (m->*(&Access::recursiveLoadSettings))(parent, e);
    }
    static void typed(KQ::CSectorManager* m, KQ::CSectorDetail* group) { (m->*(&Access::testLoadCustomSector))(group); }
};

QTemporaryDir& root()
{
    static QTemporaryDir s_root;
    return s_root;
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_sectorxml";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    static const bool s_ready = [] {
        KQ::setRootDir(root().path());
        utils::CSingletonT<se::CAuthCenter>::instance()->setAuthrisedMarkets({"SH"});
        return true;
    }();
    (void)app;
    (void)s_ready;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));

    KQ::CSectorManager* m = KQ::CSectorManager::instance();
    m->init();

    QDomDocument doc;
    if (KQ::readXmlDocument(bytes, doc)) {
        QDomElement element = doc.documentElement();
        Access::settings(m, m->getUserSector(), element);
    }

    writeBytes(KQ::getSectorTypePath(10) + QStringLiteral("/sectorConfig.xml"), bytes);
    KQ::CSectorDetail* group = m->addSector(m->getSector(QStringLiteral("指数板块")), KQ::getSectorTypeName(10), 3, 0, 10);
    Access::typed(m, group);

    writeBytes(KQ::getIndexConfigDir() + QStringLiteral("/windConfigSector.xml"), bytes);
    m->addSector(m->getRootSector(), QStringLiteral("中金所指数"), 1, 0, 20);
    m->loadIndexSector();

    fuzzcheck::checkSectorTree(m);
    KQ::CSectorManager::release(); // the member caches are written below the root
    QDir(KQ::getExternalDataDir()).removeRecursively();
    return 0;
}
