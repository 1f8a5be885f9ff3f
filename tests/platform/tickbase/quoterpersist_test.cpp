/*
 * Writes quote records to a store in a temporary folder and reads them back, comparing kinds and
 * serialized bytes. A series is addressed by its meta data, which the store turns into a file
 * path. The other tests cover replacing and appending, damaged files, and names that must not
 * become paths. A failed call has to return false and leave both the caller's records and the
 * files on disk as they were.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tickbase/dividdata.h"
#include "tickbase/klinedata.h"
#include "tickbase/levelthousanddata.h"
#include "tickbase/orderdata.h"
#include "tickbase/quoteaux.h"
#include "tickbase/quoteralldata.h"
#include "tickbase/quoterdepthdata.h"
#include "tickbase/quoterpersist.h"
#include "tickbase/timeseq.h"
#include "tickbase/transactiondata.h"

#include "support/logcapture.h"

namespace {

using namespace quoter;

// Records are compared through their own write(), which works for every kind without a comparison
// operator. A field that write() leaves out is therefore not compared.
QByteArray bytesOf(const QuoterBasePtr& r)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QDataStream s(&buf);
    r->write(s);
    return bytes;
}

// One record of each kind, with only a few fields set, among them the last slots of the price
// arrays. The values differ, so swapped or shifted fields change the result. Add new kinds here to
// have them covered by the round trip.
std::vector<QuoterBasePtr> oneOfEachKind()
{
    auto all = boost::make_shared<QuoterAllData>();
    all->m_time = 1700000000000;
    all->m_dLastPrice = 10.5;
    all->m_nI1 = 7;
    all->m_nN1 = -3;
    all->m_dBidPrice[4] = 9.9;
    all->m_nAskVolume[0] = 300;
    auto depth = boost::make_shared<QuoterDepthData>();
    depth->m_nI2 = 12;
    depth->m_dAskPrice[9] = 11.1;
    depth->m_nBidVolume[9] = 900;
    auto k = boost::make_shared<KLineData>();
    k->m_time = 5;
    k->m_dClose = 3.25;
    k->m_nN2 = 42;
    auto t = boost::make_shared<TransactionData>();
    t->m_nBuyOrderNo = 77;
    t->m_nTradeKind = 3;
    auto o = boost::make_shared<OrderData>();
    o->m_nOrderNo = 1234567890123;
    o->m_nSide = 1;
    auto aux = boost::make_shared<QuoteAux>();
    aux->m_nTotalBuy = 100;
    auto lvl = boost::make_shared<LevelThousandData>();
    // The containers differ in length, two levels against a queue of three, so the lengths must
    // survive storing too.
    lvl->m_vecBidPrices = {10.0, 9.99};
    lvl->m_vecBidVolumes = {5, 6};
    lvl->m_mapAskQueues[1001] = {100, 200, 300};
    auto divid = boost::make_shared<DividData>();
    divid->m_nExDate = 1710000000000;
    divid->m_dCash = 0.5;
    return {all, depth, k, t, o, aux, lvl, divid};
}

class QuoterPersistTest : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    // Built from m_dir, which therefore has to stay declared above it: members are initialized in
    // order of declaration.
    QuoterPersist m_store{m_dir.path().toStdString()};
    TSMetaInfo m_meta{"SH", "600000", 3000, 0};
};

TEST(QuoterRecords, NewRecordsMarkValuesMissing)
{
    QuoterAllData all;
    EXPECT_EQ(all.m_time, 0);
    EXPECT_EQ(all.m_dLastPrice, INVALID_DOUBLE);
    EXPECT_EQ(all.m_nVolume, INVALID_INT64);
    EXPECT_EQ(all.m_dBidPrice[4], INVALID_DOUBLE);
    QuoterDepthData depth;
    EXPECT_EQ(depth.m_nAskVolume[9], INVALID_INT64);
    EXPECT_FALSE(isValidValue(INVALID_DOUBLE));
    // A value this close to zero counts as missing, while -0.5 is valid, so the check does not go
    // by sign.
    EXPECT_FALSE(isValidValue(0.000001));
    EXPECT_TRUE(isValidValue(-0.5));
    EXPECT_FALSE(isValidValue(INVALID_INT64));
    EXPECT_TRUE(isValidValue(int64_t(1)));
    // TIME_LASTED has to sort behind ordinary times.
    EXPECT_LT(TimeSeq(5, 0), TimeSeq::TIME_LASTED);
}

TEST_F(QuoterPersistTest, EveryKindSurvivesARoundTrip)
{
    const auto records = oneOfEachKind();
    ASSERT_TRUE(m_store.writeData(m_meta, records, "wb"));
    std::vector<QuoterBasePtr> back;
    ASSERT_TRUE(m_store.readData(m_meta, back));
    ASSERT_EQ(back.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i]->kind(), records[i]->kind());
        EXPECT_EQ(bytesOf(back[i]), bytesOf(records[i]));
    }
    // A second store on the same folder sees the same series.
    QuoterPersist other(m_dir.path().toStdString());
    std::vector<QuoterBasePtr> again;
    EXPECT_TRUE(other.readData(m_meta, again));
    EXPECT_EQ(again.size(), records.size());
}

TEST_F(QuoterPersistTest, ReplaceAppendAndSeparateSeries)
{
    auto k = boost::make_shared<KLineData>();
    // Two of the three pointers are real records, and "ab" adds one more, which makes 3. The later
    // "wb" drops them all and leaves 1.
    ASSERT_TRUE(m_store.writeData(m_meta, {k, QuoterBasePtr(), k}, "wb"));
    ASSERT_TRUE(m_store.writeData(m_meta, {k}, "ab"));
    std::vector<QuoterBasePtr> out;
    ASSERT_TRUE(m_store.readData(m_meta, out));
    EXPECT_EQ(out.size(), 3u); // the null record is skipped
    ASSERT_TRUE(m_store.writeData(m_meta, {k}, "wb"));
    out.clear();
    ASSERT_TRUE(m_store.readData(m_meta, out));
    EXPECT_EQ(out.size(), 1u);

    // The period is part of a series' identity: the same market and code with another period finds
    // nothing.
    TSMetaInfo daily = m_meta;
    daily.m_nPeriod = 86400000;
    out.clear();
    EXPECT_FALSE(m_store.readData(daily, out));
    EXPECT_TRUE(out.empty());
    // Modes other than replace and append are refused; this one must not touch the series, which
    // removeData still finds.
    EXPECT_FALSE(m_store.writeData(m_meta, {k}, "r+"));
    EXPECT_TRUE(m_store.removeData(m_meta));
    EXPECT_FALSE(m_store.readData(m_meta, out));
}

TEST_F(QuoterPersistTest, CorruptFileFailsAndKeepsCallerData)
{
    ASSERT_TRUE(m_store.writeData(m_meta, oneOfEachKind(), "wb"));
    const QString path = m_store.filePath(m_meta);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Only the last of the eight records is damaged, but the read fails as a whole and hands out
    // none of the seven before it.
    f.resize(f.size() - 5); // truncated in the last record
    f.close();

    qvtest::LogCapture log;
    // The one record already in the vector shows that a failed read neither clears nor extends it.
    std::vector<QuoterBasePtr> out{boost::make_shared<KLineData>()};
    EXPECT_FALSE(m_store.readData(m_meta, out));
    EXPECT_EQ(out.size(), 1u);
    EXPECT_TRUE(log.containsPart("truncated file", 40000));
    // Appending to an unreadable series refuses and leaves the file alone.
    const qint64 size = QFileInfo(path).size();
    EXPECT_FALSE(m_store.writeData(m_meta, out, "ab"));
    EXPECT_EQ(QFileInfo(path).size(), size);

    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("not a store file at all");
    f.close();
    EXPECT_FALSE(m_store.readData(m_meta, out));
    EXPECT_TRUE(log.containsPart("not a quote store file", 40000));
}

TEST_F(QuoterPersistTest, HostileNamesNeverBecomePaths)
{
    // "ok\x7f" is refused as well, because 0x7f is a control character just like 0x01. Both kinds
    // of slash are covered, whatever the platform's own separator.
    const char* names[] = {"", ".", "..", "../x", "a/b", "a\\b", "bad\x01", "ok\x7f"};
    auto k = boost::make_shared<KLineData>();
    for (const char* name : names) {
        SCOPED_TRACE(name);
        TSMetaInfo byCode("SH", name, 3000, 0);
        TSMetaInfo byMarket(name, "600000", 3000, 0);
        EXPECT_TRUE(m_store.filePath(byCode).isEmpty());
        EXPECT_FALSE(m_store.writeData(byCode, {k}, "wb"));
        EXPECT_FALSE(m_store.writeData(byMarket, {k}, "wb"));
    }
    // Built with a length so that the NUL stays inside; cut off there, the name would be a plain
    // "a".
    TSMetaInfo nul("SH", std::string("a\0b", 3), 3000, 0);
    EXPECT_FALSE(m_store.writeData(nul, {k}, "wb"));
    // The folder must be completely empty: a refused name may not leave even a subfolder behind.
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

} // namespace
