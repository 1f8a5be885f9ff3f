// fuzz-libs: qv_sector
//
// Any bytes as "sectorstockinfo.csv", "localSectorInfo.txt" and "AH股.csv",
// read into a fresh tree by the builders that read them (the constituents
// of the engine's weighted table, the local industry tree, the A/H pairs):
// never a crash or a hang, and every node stays reachable from the root.
// The application folders are a private temporary folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "calcor/authcenter.h"
#include "hubcore/datacenter.h"
#include "market/stockmanager.h"
#include "mktinfo/exchangeclient.h"
#include "runsite/appfolders.h"
#include "sector/sectormanager.h"
#include "sectortreecheck.h"

namespace {

struct Access : public KQ::CSectorManager
{
    static void constituents(KQ::CSectorManager* m) { (m->*(&Access::doLoadIndexSectorStock))(); }
    static void industries(KQ::CSectorManager* m) { (m->*(&Access::doLoadIndustrySectorStock))(); }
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

void install()
{
    std::vector<mwservice::CInstrumentDetailPtr> records;
    for (const char* key : {"SH600000", "SH000300", "SZ000001", "HGT00700", "SGT01398", "SH601398"}) {
        const std::string k(key);
        const size_t split = k[0] == 'H' || k[1] == 'G' ? 3 : 2;
        records.push_back(mwservice::CInstrumentDetailPtr(
            new mwservice::CInstrumentDetail(k.substr(0, split), k.substr(split), "沪深300")));
    }
    mwservice::DataCenterPtr dc(new mwservice::DataCenter);
    dc->addInstruments(records);
    KQ::CStockManager::instance()->initInstrumentsToDataCenter(dc);
    utils::CManualSingletonT<KQ::CExchangeClient>::instance()->setInstruments(records);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_sectorsources";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    static const bool s_ready = [] {
        KQ::setRootDir(root().path());
        utils::CSingletonT<se::CAuthCenter>::instance()->setAuthrisedMarkets({"SH"});
        install();
        return true;
    }();
    (void)app;
    (void)s_ready;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    writeBytes(KQ::getIndexConfigDir() + QStringLiteral("/sectorstockinfo.csv"), bytes);
    writeBytes(KQ::getIndexConfigDir() + QStringLiteral("/localSectorInfo.txt"), bytes);
    writeBytes(KQ::getExternalDataDir() + QStringLiteral("/Sector/AH股.csv"), bytes);

    KQ::CSectorManager* m = KQ::CSectorManager::instance();
    m->init(); // reads "AH股.csv"
    Access::constituents(m);
    Access::industries(m);
    m->loadSectorStock();
    fuzzcheck::checkSectorTree(m);
    KQ::CSectorManager::release();
    QDir(KQ::getExternalDataDir() + QStringLiteral("/Sector")).removeRecursively();
    return 0;
}
