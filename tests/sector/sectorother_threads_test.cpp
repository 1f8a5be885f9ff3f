/*
 * Lets four readers run against a thread that keeps replacing sector files. Each round stages
 * three files and reloads them, then writes a new archive and loads that, so both ways of
 * replacing members are used under the same readers. Their answers depend on timing and are not
 * checked; the final checks follow after the readers stop and rest on the last round.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>
#include <vector>

#include "market/sectorservices.h"
#include "runsite/appfolders.h"
#include "sector_fixture.h"
#include "strkit/zipkit.h"
#include "support/readerthreads.h"

namespace {

using namespace sectortest;
using Ptr = mwservice::CInstrumentDetailPtr;

// Names the two members through a derived class, which the access rules require, and calls them on
// the ordinary manager.
struct OtherThreadsAccess : public KQ::CSectorManager
{
    static void loadIndexAll(KQ::CSectorManager* m) { (m->*(&OtherThreadsAccess::loadIndexAllSector))(); }
    static void centerCodes(KQ::CSectorManager* m, const std::string& name, std::vector<std::string>& codes)
    {
        (m->*(&OtherThreadsAccess::centerGetSectorStocksCallBack))(name, codes);
    }
};

class SectorOtherThreads : public SectorFixture
{
};

// Readers on four threads ask for members, the connect membership and the
// convertibles while the GUI thread rebuilds the staged groups and unpacks
// sector archives.
TEST_F(SectorOtherThreads, ReadersWhileStagedGroupsAndArchivesReload)
{
    setMarkets({"SH", "SZ"});
    install({inst("SH", "600000"), inst("SH", "600036"), inst("SZ", "000001")});
    KQ::CSectorManager* manager = sectors();
    manager->init();
    const QString ext = KQ::getExternalDataDir();
    auto stage = [&ext](const QString& type, const QString& name, const QByteArray& codes) {
        const QString path = ext + "/Sector/Temple/" + type + "/" + name;
        QDir().mkpath(QFileInfo(path).path());
        // Closed when the lambda returns, so the content is on disk before the reload reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(codes);
    };

    qvtest::ReaderThreads readers(4, [manager](int t, int) {
        KQ::ISectorLists* lists = KQ::CSectorServices::sectorLists();
        // STAGED is staged below in lower case; readers use the upper-case sector name.
        const QString names[] = {QStringLiteral("陆港通"), QStringLiteral("STAGED"), QStringLiteral("沪深可转债正股"),
                                 QStringLiteral("ARCHIVED")};
        QList<Ptr> out;
        lists->getSectorStockList(names[t % 4], out);
        std::vector<std::string> codes;
        OtherThreadsAccess::centerCodes(manager, names[(t + 1) % 4].toStdString(), codes);
        manager->isLGTSectorStock("SH", "600000");
        manager->getConvertibleCodeByStock(QStringLiteral("SH600000"));
        manager->getIndustryByCode("SH600000", 1);
    });

    for (int round = 0; round < 10; ++round) {
        // Alternates the member so that each reload changes the answer. The last round is 9, which
        // is odd, so 600000.SH remains for the final check; an odd number of rounds would break
        // it.
        stage(QStringLiteral("其他"), QStringLiteral("陆港通"), round % 2 ? "600000.SH" : "600036.SH");
        stage(QStringLiteral("系统"), QStringLiteral("可转债正股等权"), "600000.SH,000001.SZ");
        stage(QStringLiteral("T概念"), QStringLiteral("staged"), "000001.SZ");
        manager->reloadOtherSector();

        HZIP zip = CreateZip(ext + "/Sector.zip");
        ASSERT_NE(nullptr, zip);
        ZipAdd(zip, QStringLiteral("Sector/T概念/ARCHIVED"), QByteArray("600036.SH"));
        // The archive must be closed before it is loaded, since a zip's directory is written last.
        ASSERT_EQ(ZR_OK, CloseZipZ(zip));
        OtherThreadsAccess::loadIndexAll(manager);
    }
    EXPECT_TRUE(readers.waitForRounds(1)) << "the readers did not get to run";
    readers.stop();
    EXPECT_FALSE(QFile::exists(ext + "/Sector.zip"));
    EXPECT_TRUE(manager->isLGTSectorStock("SH", "600000")) << "the last staged members";
}

} // namespace
