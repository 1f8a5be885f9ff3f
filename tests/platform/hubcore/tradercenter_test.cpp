/*
 * Checks the instrument stores: a data centre that holds records, and an instrument centre that
 * indexes them for lookup by joined key or by market and code. Installing records fills both,
 * while later changes to the data centre reach the index only when it is reset. Records are
 * compared as pointers, so the tests can tell which of two like-named records won. Larger tests
 * compare thousands of lookups and a random run of changes against simple expectations.
 */
#include <gtest/gtest.h>

#include "hubcore/tradercenter.h"

#include <map>
#include <random>

namespace {

using namespace mwservice;

// Makes a new object at each call, so two records with the same market and code can still be told
// apart.
CInstrumentDetailPtr inst(const std::string& market, const std::string& code)
{
    return CInstrumentDetailPtr(new CInstrumentDetail(market, code, market + code));
}

// The centre comes from instance() and is shared by the tests, so it is cleared after each one to
// keep installed records from showing up in the next.
class TraderCenterTest : public ::testing::Test
{
protected:
    void TearDown() override { TraderCenter::instance()->clear(); }
    TraderCenterPtr m_center = TraderCenter::instance();
};

TEST_F(TraderCenterTest, InstallThenFindByKeyAndByCode)
{
    // The null entry must be skipped: four pointers go in and the full list below holds three
    // records.
    auto dc = m_center->installInstruments({inst("SH", "600000"), inst("SZ", "000001"), inst("SF", "cu2409"),
                                            CInstrumentDetailPtr()},
                                           "20240102");
    auto ic = m_center->getInstrumentCenter();
    struct Case { const char* key; const char* market; const char* code; bool found; };
    const Case cases[] = {
        {"SH600000", "SH", "600000", true},
        {"SFcu2409", "SF", "cu2409", true},
        {"SH000001", "SH", "000001", false},
        {"sh600000", "sh", "600000", false}, // keys are case-sensitive
        {"", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(bool(ic->findByKey(c.key)), c.found);
        EXPECT_EQ(bool(ic->findByCode(c.market, c.code)), c.found);
        EXPECT_EQ(bool(dc->getInstrument(c.market, c.code)), c.found);
    }
    EXPECT_EQ(ic->findByKey("SH600000"), dc->getInstrument("SH", "600000"));
    EXPECT_EQ(m_center->getDataCenter()->getCurrentTradeDate(), "20240102");

    // The two lists use different keys: the full one joins market and code, the market one uses
    // the code alone. SFcu2409 comes first because 'F' sorts before 'H' and 'Z'.
    InstrumentMap all, sh;
    dc->getAllInstruments(all);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all.begin()->first, "SFcu2409"); // ascending keys
    dc->getMarketInstruments("SH", sh);
    ASSERT_EQ(sh.size(), 1u);
    EXPECT_EQ(sh.begin()->first, "600000"); // keyed by code
}

TEST_F(TraderCenterTest, ResetReplacesOnlyTheNamedMarkets)
{
    auto dc = m_center->installInstruments({inst("SH", "600000"), inst("SZ", "000001")});
    auto ic = m_center->getInstrumentCenter();
    // All records of the named market are dropped before the new ones go in, so SH600000
    // disappears although only SH600036 was handed over.
    ic->reset({"SH"}, {inst("SH", "600036")});
    EXPECT_FALSE(ic->findByKey("SH600000"));
    EXPECT_TRUE(ic->findByKey("SH600036"));
    EXPECT_TRUE(ic->findByKey("SZ000001"));

    // A reset naming nothing rebuilds from the installed data centre.
    dc->setMarketInstruments("SZ", {inst("SZ", "300750")});
    // The rebuild takes the data centre's view: SH600000 returns because the earlier reset changed
    // the index alone, and SZ300750 replaces SZ000001.
    ic->reset({}, {});
    EXPECT_TRUE(ic->findByKey("SH600000"));
    EXPECT_FALSE(ic->findByKey("SZ000001"));
    EXPECT_TRUE(ic->findByKey("SZ300750"));

    // With no data centre to read from, the same call leaves an empty index instead of keeping the
    // old one.
    m_center->setDataCenter(IDataCenterPtr());
    ic->reset({}, {});
    EXPECT_FALSE(ic->findByKey("SH600000"));
}

TEST(DataCenter, TradeDatesAndReplacedRecords)
{
    DataCenter dc;
    dc.setTradeDates("SH", {100, 200});
    EXPECT_EQ(dc.getTradeDates("SH"), (std::vector<int>{100, 200}));
    EXPECT_TRUE(dc.getTradeDates("SZ").empty());
    auto first = inst("SH", "600000");
    auto second = inst("SH", "600000");
    // The second record has the same key, so it takes the first one's place and the size stays 1.
    dc.addInstruments({first});
    dc.addInstruments({second});
    EXPECT_EQ(dc.size(), 1u);
    EXPECT_EQ(dc.getInstrument("SH", "600000"), second);
}

TEST(InstrumentCenter, EachCentreAnswersFromItsOwnLatestIndex)
{
    // Finds keep a per-thread reference to the index they last used; it must
    // follow every reset and never be taken for another centre's.
    InstrumentCenter a([] { return IDataCenterPtr(); });
    InstrumentCenter b([] { return IDataCenterPtr(); });
    a.reset({"SH"}, {inst("SH", "600000")});
    b.reset({"SZ"}, {inst("SZ", "000001")});
    // Taking turns between a and b on one thread makes each find follow one on the other centre,
    // which would expose a kept reference used for the wrong index.
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(a.findByKey("SH600000"));
        EXPECT_FALSE(a.findByKey("SZ000001"));
        EXPECT_TRUE(b.findByCode("SZ", "000001"));
        EXPECT_FALSE(b.findByCode("SH", "600000"));
    }
    a.reset({"SH"}, {inst("SH", "600036")});
    EXPECT_FALSE(a.findByKey("SH600000"));
    EXPECT_TRUE(a.findByKey("SH600036"));
    EXPECT_TRUE(b.findByKey("SZ000001"));
}

} // namespace

namespace {

TEST_F(TraderCenterTest, SplitKeysStayApartByCodeAndTheLaterRecordWinsTheKey)
{
    // "SH"+"O600" and "SHO"+"600" share the key text "SHO600".
    const auto first = inst("SH", "O600");
    const auto second = inst("SHO", "600");
    auto ic = m_center->getInstrumentCenter();
    // Only the joined key is ambiguous. Lookup by code keeps the two records apart, while lookup
    // by key returns the one handed over last.
    ic->reset({"SH", "SHO"}, {first, second});
    EXPECT_EQ(ic->findByKey("SHO600"), second);
    EXPECT_EQ(ic->findByCode("SH", "O600"), first);
    EXPECT_EQ(ic->findByCode("SHO", "600"), second);

    // Re-indexing one market keeps the other's records by code.
    ic->reset({"SH"}, {});
    EXPECT_FALSE(ic->findByCode("SH", "O600"));
    EXPECT_EQ(ic->findByCode("SHO", "600"), second);

    // A record of an existing (market, code) replaces the earlier one.
    const auto newer = inst("SHO", "600");
    // No market is named here, so nothing is dropped first; the record itself must displace the
    // older one in both lookups.
    ic->reset({}, {newer});
    EXPECT_EQ(ic->findByCode("SHO", "600"), newer);
    EXPECT_EQ(ic->findByKey("SHO600"), newer);
}

TEST_F(TraderCenterTest, LargeIndexFindsEveryKeyAndNoOther)
{
    std::vector<CInstrumentDetailPtr> records;
    // Odd numbers go to SZ and even ones to SH, so each code exists in one market only. For i = 3,
    // SZ100003 must be found and SH100003 must not, which a lookup ignoring the market would get
    // wrong.
    for (int i = 0; i < 20000; ++i)
        records.push_back(inst(i % 2 ? "SZ" : "SH", std::to_string(100000 + i)));
    m_center->installInstruments(records);
    auto ic = m_center->getInstrumentCenter();
    for (int i = 0; i < 20000; ++i) {
        const std::string market = i % 2 ? "SZ" : "SH";
        const std::string code = std::to_string(100000 + i);
        ASSERT_EQ(ic->findByKey(market + code), records[static_cast<size_t>(i)]) << i;
        ASSERT_EQ(ic->findByCode(market, code), records[static_cast<size_t>(i)]) << i;
        ASSERT_FALSE(ic->findByKey((i % 2 ? "SH" : "SZ") + code)) << i;
    }
    // Forty characters is longer than any installed key, which has eight. The second call passes a
    // valid pointer with length 0, so the length has to be respected rather than the text behind
    // it.
    const std::string longKey(40, 'x');
    EXPECT_FALSE(ic->findByKey(longKey));
    EXPECT_FALSE(ic->findByKey(longKey.data(), 0));
}

} // namespace

namespace {

/** The whole list as the data centre first answered it: a map built from the key table at each call. */
InstrumentMap builtAnswer(const std::map<std::string, CInstrumentDetailPtr>& held)
{
    InstrumentMap all;
    for (const auto& e : held)
        all.emplace(e.first, e.second);
    return all;
}

TEST(DataCenter, KeptSortedListAnswersAsAFreshBuildAfterEveryChange)
{
    // Random adds, replacements (split keys included), market replacements and
    // clears; after each step the kept list must equal the list built afresh
    // from what the centre holds, in the same order, with the same records.
    std::mt19937 rng(5);
    DataCenter dc;
    std::map<std::string, CInstrumentDetailPtr> model; // key -> record, by the centre's rules
    // Markets that are prefixes of each other, with codes that may start with O, produce shared
    // keys: "SH" with "O12" and "SHO" with "12" both give SHO12. Forty numbers keep the pool small
    // enough for frequent replacements.
    const char* const markets[] = {"SH", "SHO", "SZ", "S"};
    const auto code = [&] { return std::string(rng() % 2 ? "O" : "") + std::to_string(rng() % 40); };
    for (int step = 0; step < 400; ++step) {
        // Out of 20 values, 0 to 13 add a batch, 14 to 18 replace one market, and 19 clears
        // everything. Batches may be empty, which for a market replacement means removing its
        // records.
        const unsigned what = rng() % 20;
        if (what < 14) {
            std::vector<CInstrumentDetailPtr> batch;
            for (unsigned n = rng() % 5; n > 0; --n)
                batch.push_back(inst(markets[rng() % 4], code()));
            dc.addInstruments(batch);
            // Runs in batch order, so when a key occurs twice in one batch the later record stays,
            // as the centre must also do.
            for (const auto& r : batch)
                model[r->ExchangeID + r->InstrumentID] = r;
        } else if (what < 19) {
            const std::string market = markets[rng() % 4];
            std::vector<CInstrumentDetailPtr> batch;
            for (unsigned n = rng() % 4; n > 0; --n)
                batch.push_back(inst(market, code()));
            dc.setMarketInstruments(market, batch);
            // Compares the record's market, not the start of its key: when SH is replaced, an
            // SHO12 last written by market SHO has to stay. erase() returns the next iterator,
            // which keeps the loop valid.
            for (auto it = model.begin(); it != model.end();)
                it = it->second->ExchangeID == market ? model.erase(it) : std::next(it);
            for (const auto& r : batch)
                model[r->ExchangeID + r->InstrumentID] = r;
        } else {
            dc.clear();
            model.clear();
        }
        // Two calls: the first after the change sorts, the second copies.
        for (int call = 0; call < 2; ++call) {
            // The stale entry shows that the call replaces the caller's map rather than adding to
            // it.
            InstrumentMap all{{"stale", CInstrumentDetailPtr()}};
            dc.getAllInstruments(all);
            ASSERT_EQ(all, builtAnswer(model)) << "step " << step << " call " << call;
        }
        ASSERT_EQ(dc.size(), model.size()) << step;
    }
}

} // namespace

namespace {

TEST_F(TraderCenterTest, KeysOfEveryLengthAreFoundAndNoOther)
{
    // Keys up to 16 bytes are kept in their entries, longer ones apart.
    std::vector<CInstrumentDetailPtr> records;
    // With the two letters of the market, keys run from 3 to 42 bytes. The step from n = 14 to n =
    // 15 goes from 16 to 17 bytes and so crosses the limit named above.
    for (size_t n = 1; n <= 40; ++n)
        records.push_back(inst("SZ", std::string(n, 'a')));
    m_center->installInstruments(records);
    auto ic = m_center->getInstrumentCenter();
    for (size_t n = 1; n <= 40; ++n) {
        const std::string code(n, 'a');
        ASSERT_EQ(ic->findByKey("SZ" + code), records[n - 1]) << n;
        ASSERT_EQ(ic->findByCode("SZ", code), records[n - 1]) << n;
        // Two near misses for each length: one key is a byte longer than the installed one, the
        // other is equally long and differs in its last byte alone. A comparison that checked just
        // a prefix or just the length would accept one of them.
        ASSERT_FALSE(ic->findByKey("SZ" + code + "b")) << n;
        ASSERT_FALSE(ic->findByKey("SZ" + std::string(n - 1, 'a') + "b")) << n;
    }
}

} // namespace
