/*
 * Checks the lookups of the sector manager by sector name, stock key, industry level and
 * convertible. Tests install instruments or engine answers through the fixture, or write straight
 * into the manager's tables through SectorAccess, and then query the manager. Stock lookups depend
 * on both the installed instruments and the sector lists, so several tests change one without the
 * other. Results are compared in order, since user sectors must precede system sectors and the
 * lists get sorted.
 */
#include <gtest/gtest.h>

#include "mktinfo/exchangeclient.h"
#include "sector_fixture.h"

namespace {

using namespace sectortest;
using KQ::CSectorDetail;
using Ptr = mwservice::CInstrumentDetailPtr;

class SectorLookups : public SectorFixture
{
protected:
    // Keeps the order of the nodes, so the comparisons check which sector comes first as well as
    // which are present.
    static QStringList namesOf(const QList<CSectorDetail*>& nodes)
    {
        QStringList names;
        for (const CSectorDetail* node : nodes)
            names << node->sectorName();
        return names;
    }
};

TEST_F(SectorLookups, GetSectorIgnoresCase)
{
    sectors()->init();
    CSectorDetail* node = sectors()->addSector(sectors()->getUserSector(), QStringLiteral("Banks"), 2, 2, 3);
    // The same node must come back for either spelling, although it was added as "Banks"; an
    // unknown name gives a null pointer.
    EXPECT_EQ(sectors()->getSector(QStringLiteral("banks")), node);
    EXPECT_EQ(sectors()->getSector(QStringLiteral("BANKS")), node);
    EXPECT_EQ(sectors()->getSector(QStringLiteral("nobody")), nullptr);
}

TEST_F(SectorLookups, StockSectorListUserSectorsFirstThenSystemSectors)
{
    setMarkets({"SH"});
    Ptr suspended = inst("SH", "600000");
    suspended->IsSuspended = true;
    install({suspended, inst("SH", "600036")});
    sectors()->init();
    // "沪深停盘" has no system list yet (the list classification files no
    // suspension), so it can become a user sector; the map classification
    // then gives it a list.
    sectors()->addSector(sectors()->getUserSector(), QStringLiteral("沪深停盘"), 2, 2, 3);
    SectorAccess::callLoadSystemStockList(sectors());
    // 沪深停盘 is listed once, in its place as a user sector, although it has a system list as well by
    // now. The stock that is not suspended gets just the two A-share lists.
    EXPECT_EQ(namesOf(sectors()->getStockSectorList(QStringLiteral("SH600000"))),
              (QStringList{"沪深停盘", "上证A股", "沪市停盘", "沪深A股"}));
    EXPECT_EQ(namesOf(sectors()->getStockSectorList(QStringLiteral("SH600036"))), (QStringList{"上证A股", "沪深A股"}));
    EXPECT_TRUE(sectors()->getStockSectorList(QStringLiteral("SH999999")).isEmpty());
}

TEST_F(SectorLookups, UnknownKeyGivesNothingEvenWhenAUserSectorListsIt)
{
    sectors()->init();
    CSectorDetail* node = sectors()->addSector(sectors()->getUserSector(), QStringLiteral("U"), 2, 2, 3);
    // No instrument is installed for this key, yet the sector accepts it.
    QVector<QString> keys{QStringLiteral("SH688999")};
    sectors()->addStockListToSector(QStringLiteral("U"), keys);
    // Without this check the empty result below could simply mean that the key was never stored.
    ASSERT_EQ(sectors()->getStockSizeBySector(QStringLiteral("U")), 1);
    EXPECT_TRUE(sectors()->getStockSectorList(QStringLiteral("SH688999")).isEmpty());
    (void)node;
}

TEST_F(SectorLookups, ChangedSystemListsAreSortedBeforeTheSearch)
{
    setMarkets({"SH"});
    install({inst("SH", "600500"), inst("SH", "600100")});
    sectors()->init();
    // The map classification appends at the end: out of order.
    std::map<std::string, Ptr> late{{"SH600000", inst("SH", "600000")}, {"SH600900", inst("SH", "600900")}};
    sectors()->addStockListToSector(late);
    EXPECT_EQ(keysOf(sectors()->getSectorStockList(QStringLiteral("上证A股"))),
              (QStringList{"SH600100", "SH600500", "SH600000", "SH600900"}));
    // The stock lookup gives nothing for a key without an instrument, so SH600000 has to be
    // installed before it is searched.
    install({inst("SH", "600000")});
    EXPECT_EQ(namesOf(sectors()->getStockSectorList(QStringLiteral("SH600000"))),
              (QStringList{"上证A股", "沪深A股"}));
    // The lookup above left the stored list sorted: SH600000 moved from third place to first.
    // Reading the list beforehand had not changed its order.
    EXPECT_EQ(keysOf(sectors()->getSectorStockList(QStringLiteral("上证A股"))),
              (QStringList{"SH600000", "SH600100", "SH600500", "SH600900"}));
}

TEST_F(SectorLookups, WeightSharesTakeTheInstrumentsNamesAndCloses)
{
    // Before the weights are loaded both lists are empty.
    EXPECT_TRUE(sectors()->getWeightSectorList().isEmpty());
    EXPECT_TRUE(sectors()->getSectorList().empty());
    Ptr known = inst("SH", "600000", "浦发银行");
    known->PreClosePrice = 10.5;
    install({known});
    se::RPCSectorStock a;
    a.m_strMarket = "SH";
    a.m_strCode = "600000";
    a.m_strName = "engine";
    a.m_dPreClose = 1.0;
    a.m_dWeight = 0.5;
    // Being a copy, b keeps the name "engine" and the close 1.0; just its code differs, and no
    // instrument matches it.
    se::RPCSectorStock b = a;
    b.m_strCode = "999999";
    std::map<std::string, std::vector<se::RPCSectorStock>> table{{"SZ399001", {b}}, {"SH000300", {a, b}}};
    // The answer must be in place before the load below asks the engine for it.
    engine()->setAnswer("getAllSectorStock", table);
    EXPECT_TRUE(SectorAccess::callInitWeightShares(sectors()));
    EXPECT_EQ(sectors()->getWeightSectorList(), (QList<QString>{"SH000300", "SZ399001"}));
    EXPECT_EQ(sectors()->getSectorList(), (std::list<std::string>{"SH000300", "SZ399001"}));
    const auto& stocks = sectors()->getSectorStocks().at("SH000300");
    // Name and previous close come from the instrument, replacing "engine" and 1.0, while the
    // weight 0.5 stays as the engine sent it.
    EXPECT_EQ(stocks.at(0).m_strName, "浦发银行");
    EXPECT_EQ(stocks.at(0).m_dPreClose, 10.5);
    EXPECT_EQ(stocks.at(0).m_dWeight, 0.5);
    EXPECT_EQ(stocks.at(1).m_strName, "engine") << "an unknown instrument keeps the engine's values";
    EXPECT_EQ(stocks.at(1).m_dPreClose, 1.0);
}

TEST_F(SectorLookups, IndustryAndConvertibleLookups)
{
    // The index is the level passed to getIndustryByCode, so a name stored under 1 is not found
    // under 2.
    SectorAccess::industryByCode(sectors())[1].insert("SH600000", QStringLiteral("银行"));
    EXPECT_EQ(sectors()->getIndustryByCode("SH600000", 1), QStringLiteral("银行"));
    EXPECT_TRUE(sectors()->getIndustryByCode("SH600000", 2).isEmpty());
    EXPECT_TRUE(sectors()->getIndustryByCode("SZ000001", 1).isEmpty());

    SectorAccess::convertibles(sectors(), 2).insert(QStringLiteral("SH600000"), {QStringLiteral("110001")});
    EXPECT_EQ(sectors()->getConvertibleCodeByStock(QStringLiteral("SH600000")), QSet<QString>{"110001"});
    // Table 1 takes precedence over table 2 and the two are not merged: the answer changes from
    // 110001 to 113001 instead of holding both.
    SectorAccess::convertibles(sectors(), 1).insert(QStringLiteral("SH600000"), {QStringLiteral("113001")});
    EXPECT_EQ(sectors()->getConvertibleCodeByStock(QStringLiteral("SH600000")), QSet<QString>{"113001"});
    EXPECT_TRUE(sectors()->getConvertibleCodeByStock(QStringLiteral("SZ1")).isEmpty());
    // The type of this list selects the list classification among the overloads. Even with no
    // instruments in it the call clears the convertibles.
    QList<Ptr> none;
    sectors()->addStockListToSector(none);
    EXPECT_TRUE(sectors()->getConvertibleCodeByStock(QStringLiteral("SH600000")).isEmpty())
        << "the list classification empties both maps";
}

} // namespace
