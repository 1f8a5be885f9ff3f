// The A/H links written by the "AH股.csv" load while other threads read the
// instrument records through the instrument list.
#include <gtest/gtest.h>

#include <QTextCodec>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "market/stockmanager.h"
#include "sector_fixture.h"
#include "support/readerthreads.h"

namespace {

using namespace sectortest;
using Ptr = mwservice::CInstrumentDetailPtr;

class SectorSourcesThreads : public SectorFixture
{
};

TEST_F(SectorSourcesThreads, ReadersOfTheLinksWhileTheAHFileLoads)
{
    // A compile-time constant, so the reader lambda below can use it without capturing it.
    const int pairs = 40;
    std::vector<Ptr> records;
    QString csv = QString::fromUtf8("名称,A股,H股\r\n");
    for (int i = 0; i < pairs; ++i) {
        const std::string a = std::to_string(601000 + i);
        // The record holds the code padded to five digits while the file row does not. For i = 3
        // the records are SH 601003 and HGT 01003, and the row reads "对3,SH601003,HK1003", so a
        // link is found only if the load pads the number.
        const std::string h = QString::number(1000 + i).rightJustified(5, QLatin1Char('0')).toStdString();
        records.push_back(inst("SH", a));
        // Odd pairs live under HGT and even ones under SGT. The file says HK for both, so the load
        // has to find out which market holds the code.
        records.push_back(inst(i % 2 ? "HGT" : "SGT", h));
        csv += QString::fromUtf8("对%1,SH%2,HK%3\r\n").arg(i).arg(QString::fromStdString(a)).arg(1000 + i);
    }
    install(records);
    writeFile(QString::fromUtf8("externaldata/Sector/AH股.csv"), QTextCodec::codecForName("GBK")->fromUnicode(csv));
    sectors()->init();

    // Readers copy the link fields of every record of the file, as the
    // formula and data services do.
    auto seen = std::make_shared<std::atomic<long>>(0);
    qvtest::ReaderThreads readers(4, [seen](int t, int round) {
        KQ::CStockManager* stocks = KQ::CStockManager::instance();
        // Keeps the threads on different pairs: in round 30 thread 2 reads pair (14 + 30) % 40 = 4
        // while thread 0 reads pair 30.
        const int i = (t * 7 + round) % pairs;
        const Ptr a = stocks->getInstrumentDetail(QString("SH%1").arg(601000 + i));
        const Ptr h = stocks->getInstrumentDetail(
            QString("%1%2").arg(i % 2 ? "HGT" : "SGT").arg(1000 + i, 5, 10, QLatin1Char('0')));
        if (a && h) {
            const std::string link = a->UnderlyingMarket + a->UnderlyingCode + h->UnderlyingMarket + h->UnderlyingCode;
            if (!link.empty())
                ++*seen;
        }
    });
    // The readers must be running before the first reload, otherwise the reloads could finish
    // without meeting a read.
    ASSERT_TRUE(readers.waitForRounds(10));
    for (int round = 0; round < 30; ++round)
        sectors()->loadAHSectorStock();
    ASSERT_TRUE(readers.waitForRounds(50));
    readers.stop();
    // Shows that the readers met filled links and did not just pass over missing records or empty
    // fields.
    EXPECT_GT(seen->load(), 0);

    // Every reader still sees the link, both ways.
    for (int i = 0; i < pairs; ++i) {
        SCOPED_TRACE(i);
        const std::string market = i % 2 ? "HGT" : "SGT";
        const std::string code = QString::number(1000 + i).rightJustified(5, QLatin1Char('0')).toStdString();
        const Ptr a = KQ::CStockManager::instance()->getInstrumentDetail(QString("SH%1").arg(601000 + i));
        const Ptr h = KQ::CStockManager::instance()->getInstrumentDetail(market, code);
        ASSERT_TRUE(a && h);
        EXPECT_EQ(a->UnderlyingMarket + a->UnderlyingCode, market + code);
        EXPECT_EQ(h->UnderlyingMarket + h->UnderlyingCode, "SH" + std::to_string(601000 + i));
    }
    // Repeated loads must replace the members: the sector still has one key per pair, 40, after 30
    // more loads.
    EXPECT_EQ(keysOf(sectors()->getSectorStockListRef(QString::fromUtf8("AH股"))).size(), pairs);
    // The member lists that filed the old records hold the new ones.
    for (const char* name : {"AH股", "沪深A股"}) {
        SCOPED_TRACE(name);
        QList<Ptr> members;
        ASSERT_TRUE(sectors()->getSectorStockList(QString::fromUtf8(name), members));
        int linked = 0;
        for (const Ptr& member : members) {
            if (member->InstrumentID.rfind("601", 0) == 0) {
                // Compares the handles, not the fields, so a member list that kept an equal but
                // outdated record fails here.
                EXPECT_EQ(member, KQ::CStockManager::instance()->getInstrumentDetail(member->ExchangeID,
                                                                                      member->InstrumentID));
                EXPECT_FALSE(member->UnderlyingCode.empty());
                ++linked;
            }
        }
        // Without this count a list holding none of the A shares would pass, as the checks in the
        // loop would not run.
        EXPECT_EQ(linked, pairs);
    }
}

} // namespace
