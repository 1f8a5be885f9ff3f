/*
 * Checks the cache of formula history, a singleton that stores a pair of shared records, meta and
 * result, under an outer and an inner key. The tests add, look up, replace and remove pairs and
 * compare pointers rather than contents, since the cache is expected to hand back the records it
 * was given. Lookups go through a fixture helper that also reveals whether a miss changed the
 * output parameters. The singleton is released after each test, so entries do not carry over.
 */
#include <gtest/gtest.h>

#include "formula/multirequestdatamanager.h"

namespace {

using Manager = KQ::CMultiRequestDataManager;
using MetaPtr = se::RPCFormulaMetaResultPtr;
using ResultPtr = se::RPCFormulaResultPtr;

MetaPtr makeMeta(const std::string& column)
{
    MetaPtr meta(new se::RPCFormulaMetaResult);
    meta->m_nMetaFlag = 1;
    meta->m_vecNames.push_back(column);
    return meta;
}

// The values are a list of lists; this makes one inner list holding one number.
ResultPtr makeResult(double value)
{
    ResultPtr result(new se::RPCFormulaResult);
    result->m_vecValues.push_back({value});
    return result;
}

class MultiRequestDataManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { cache = utils::CSingletonT<Manager>::instance(); }
    void TearDown() override { utils::CSingletonT<Manager>::release(); }

    // Looks up with sentinel out-parameters, so that "left untouched" shows.
    bool lookup(const QString& outer, const QString& inner, MetaPtr& meta, ResultPtr& result)
    {
        // Set again on each lookup, so a record left by an earlier hit cannot pass for an
        // untouched parameter.
        meta = m_sentinelMeta;
        result = m_sentinelResult;
        return cache->getFormulaHistoryData(outer, inner, meta, result);
    }
    // Compares pointers, so a new record with equal contents would still count as a change.
    bool untouched(const MetaPtr& meta, const ResultPtr& result) const
    {
        return meta == m_sentinelMeta && result == m_sentinelResult;
    }

    Manager* cache = nullptr;
    // The test framework builds a new fixture for each test, so these are fresh records that are
    // not put into the cache.
    MetaPtr m_sentinelMeta = makeMeta("sentinel");
    ResultPtr m_sentinelResult = makeResult(-1);
};

TEST_F(MultiRequestDataManagerTest, OneCacheUntilReleased)
{
    EXPECT_EQ(utils::CSingletonT<Manager>::instance(), cache);
    cache->addFormulaHistoryData("MA", "SH600000", makeMeta("MA5"), makeResult(1));
    utils::CSingletonT<Manager>::release();
    EXPECT_FALSE(utils::CSingletonT<Manager>::exists());

    // The old pointer dangles after the release and has to be fetched again before the next
    // lookup.
    cache = utils::CSingletonT<Manager>::instance();
    MetaPtr meta;
    ResultPtr result;
    EXPECT_FALSE(lookup("MA", "SH600000", meta, result)); // a fresh, empty cache
    EXPECT_TRUE(untouched(meta, result));
}

TEST_F(MultiRequestDataManagerTest, LookupsFindOnlyTheExactPairOfKeys)
{
    const MetaPtr meta = makeMeta("MA5");
    const ResultPtr result = makeResult(10.5);
    cache->addFormulaHistoryData("MA", "SH600000", meta, result);
    // A second inner key with the same column name; mixing up the two would return a different
    // pointer.
    cache->addFormulaHistoryData("MA", "SZ000001", makeMeta("MA5"), makeResult(2));

    struct Case
    {
        const char* outer;
        const char* inner;
        bool found;
    };
    // Keys are compared as they are: case counts, a trailing blank is not trimmed, and the outer
    // and inner keys cannot change places. Two empty keys find nothing, as no such pair was added.
    const Case cases[] = {
        {"MA", "SH600000", true},
        {"ma", "SH600000", false},
        {"MA", "sh600000", false},
        {"MA ", "SH600000", false},
        {"MA", "SH600001", false},
        {"SH600000", "MA", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.outer) + "/" + c.inner);
        MetaPtr gotMeta;
        ResultPtr gotResult;
        EXPECT_EQ(lookup(c.outer, c.inner, gotMeta, gotResult), c.found);
        if (c.found) {
            EXPECT_EQ(gotMeta, meta); // the very records, not copies
            EXPECT_EQ(gotResult, result);
        } else {
            EXPECT_TRUE(untouched(gotMeta, gotResult));
        }
    }
}

// A pair has one slot, so the later records take the place of the earlier ones.
TEST_F(MultiRequestDataManagerTest, AddingAgainReplacesThePairAndNullsAreStored)
{
    cache->addFormulaHistoryData("MA", "SH600000", makeMeta("first"), makeResult(1));
    const MetaPtr second = makeMeta("second");
    const ResultPtr secondResult = makeResult(2);
    cache->addFormulaHistoryData("MA", "SH600000", second, secondResult);

    MetaPtr meta;
    ResultPtr result;
    ASSERT_TRUE(lookup("MA", "SH600000", meta, result));
    EXPECT_EQ(meta, second);
    EXPECT_EQ(result, secondResult);

    cache->addFormulaHistoryData("MA", "SH600000", MetaPtr(), ResultPtr());
    // A true result means that the pair exists, not that its records do. Callers have to test the
    // pointers as well.
    ASSERT_TRUE(lookup("MA", "SH600000", meta, result));
    EXPECT_FALSE(meta);
    EXPECT_FALSE(result);
}

TEST_F(MultiRequestDataManagerTest, RemovingTheOnlyInnerKeyEmptiesTheOuterKeyButAddingStillWorks)
{
    cache->addFormulaHistoryData("MA", "SH600000", makeMeta("MA5"), makeResult(1));
    cache->addFormulaHistoryData("KDJ", "SH600000", makeMeta("K"), makeResult(2));

    // Removing something absent, at either level, must leave the existing pair alone.
    cache->removeHistoryData("MA", "SZ000001"); // absent inner key
    cache->removeHistoryData("BOLL", "SH600000"); // absent outer key
    MetaPtr meta;
    ResultPtr result;
    EXPECT_TRUE(lookup("MA", "SH600000", meta, result));

    cache->removeHistoryData("MA", "SH600000");
    EXPECT_FALSE(lookup("MA", "SH600000", meta, result));
    EXPECT_TRUE(untouched(meta, result));
    // An outer key whose last inner key has gone must not match an empty inner key either.
    EXPECT_FALSE(lookup("MA", "", meta, result));
    EXPECT_TRUE(lookup("KDJ", "SH600000", meta, result)); // other outer keys keep theirs

    const MetaPtr again = makeMeta("MA10");
    // Uses a different inner key from the removed one, so the outer key has to accept entries
    // anew.
    cache->addFormulaHistoryData("MA", "SZ000001", again, makeResult(3));
    ASSERT_TRUE(lookup("MA", "SZ000001", meta, result));
    EXPECT_EQ(meta, again);
}

TEST_F(MultiRequestDataManagerTest, ClearForgetsEveryEntry)
{
    cache->addFormulaHistoryData("MA", "SH600000", makeMeta("MA5"), makeResult(1));
    cache->addFormulaHistoryData("KDJ", "SZ000001", makeMeta("K"), makeResult(2));
    // Two outer keys are filled, so clearing a single one would not be enough.
    cache->clear();

    MetaPtr meta;
    ResultPtr result;
    EXPECT_FALSE(lookup("MA", "SH600000", meta, result));
    EXPECT_FALSE(lookup("KDJ", "SZ000001", meta, result));
    EXPECT_TRUE(untouched(meta, result));
}

// The cache holds shared pointers to the caller's records, not copies of them. A change made
// through either side is seen by the other, and a record lives on after the cache is gone as long
// as the caller keeps it.
TEST_F(MultiRequestDataManagerTest, RecordsAreSharedWithTheCallerAndFreedWithTheCache)
{
    const MetaPtr meta = makeMeta("MA5");
    ResultPtr result = makeResult(10.0);
    cache->addFormulaHistoryData("MA", "SH600000", meta, result);
    // One reference belongs to this test and one to the cache.
    EXPECT_EQ(result.use_count(), 2);

    result->m_vecValues[0].push_back(11.0); // changed through the caller's pointer
    MetaPtr gotMeta;
    ResultPtr gotResult;
    ASSERT_TRUE(lookup("MA", "SH600000", gotMeta, gotResult));
    EXPECT_EQ(gotResult->m_vecValues[0], (std::vector<double>{10.0, 11.0}));

    // The looked-up pointers count as references too; without these resets the counts below would
    // be 2.
    gotMeta.reset();
    gotResult.reset();
    utils::CSingletonT<Manager>::release();
    EXPECT_EQ(meta.use_count(), 1);
    EXPECT_EQ(result.use_count(), 1);
    // Creates the singleton again, so that the member does not dangle and TearDown has an instance
    // to release.
    cache = utils::CSingletonT<Manager>::instance();
}

} // namespace
