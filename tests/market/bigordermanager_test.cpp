/*
 * Checks how the big-order manager turns column-wise formula results into row records that are
 * looked up by key and stock code. Each test builds a meta table, which gives column names their
 * identifiers, and a result, which gives identifiers their positions, then passes both to the
 * callback and reads the rows back. Rows pile up under a key until it is cleared, so a test that
 * reuses a key has to clear it to get exact counts.
 */
#include "marketviews_fixture.h"

#include <cmath>
#include <limits>

#include "market/bigordermanager.h"
#include "market/resulttable.h"

namespace {

using KQ::CBigOrderManager;
using markettest::tableMeta;
using markettest::tableResult;

const std::string kCode = "代码", kName = "名称", kLots = "大单手数", kAmount = "大单金额", kTime = "时间",
                  kChange = "涨幅", kDirection = "买卖";

class BigOrderManagerTest : public markettest::MarketViewsFixture
{
protected:
    static CBigOrderManager* manager() { return utils::CSingletonT<CBigOrderManager>::instance(); }
};

TEST_F(BigOrderManagerTest, RowsFromColumnsInRowOrderWithTruncationAndDefaults)
{
    // Identifiers 7, 3, 9, 4 stand at output positions 0..3; the meta lists
    // the columns in another order, so each column must be found by its
    // identifier.
    auto meta = tableMeta({{kAmount, 9}, {kCode, 7}, {kName, 3}, {kLots, 4}, {kTime, 4}, {kChange, 9}});
    // The first list gives the position of each identifier, and the text and number lists are both
    // indexed by that position. Identifier 9 stands at position 2, so amount and change both read
    // {125000, -0.25}; identifier 4 stands at position 3 and serves lots and time.
    auto result = tableResult({7, 3, 9, 4}, {{"600000", "600000"}, {"浦发银行", "浦发银行"}, {}, {}},
                              {{}, {}, {12.5 * 10000, -0.25}, {99.9, -3.7}});
    manager()->onFormulaDataCallBcak("big", meta, result);

    const auto rows = manager()->getBigOrderData("big", "600000");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->name, QString::fromUtf8("浦发银行"));
    // The amount is divided by 10000 and cut toward zero, 125000 / 10000 = 12.5 giving 12, while
    // the change from the same cell stays the raw 125000.
    EXPECT_EQ(rows[0]->amount, 12);
    EXPECT_EQ(rows[0]->lots, 99);
    EXPECT_EQ(rows[0]->time, 99);
    EXPECT_EQ(rows[0]->change, 125000.0);
    EXPECT_EQ(rows[0]->direction, 2); // no "买卖" column
    EXPECT_EQ(rows[1]->amount, 0);    // -0.25 / 10000 truncates to 0
    EXPECT_EQ(rows[1]->lots, -3);
    EXPECT_EQ(rows[1]->time, -3);
    EXPECT_EQ(rows[1]->change, -0.25);
}

TEST_F(BigOrderManagerTest, ResultsAppendAndClearKeepsTheKey)
{
    auto meta = tableMeta({{kCode, 1}, {kDirection, 2}});
    manager()->onFormulaDataCallBcak("k", meta, tableResult({1, 2}, {{"A", "B"}, {}}, {{}, {1, 0}}));
    manager()->onFormulaDataCallBcak("k", meta, tableResult({1, 2}, {{"A"}, {}}, {{}, {1}}));
    // Code A gets one row from each of the two results, code B only one from the first.
    EXPECT_EQ(manager()->getBigOrderData("k", "A").size(), 2);
    EXPECT_EQ(manager()->getBigOrderData("k", "B").size(), 1);
    EXPECT_TRUE(manager()->getBigOrderData("k", "C").isEmpty());
    EXPECT_TRUE(manager()->getBigOrderData("never", "A").isEmpty());

    manager()->clear("k");
    manager()->clear("never"); // nothing to clear
    EXPECT_TRUE(manager()->getBigOrderData("k", "A").isEmpty());
    // Direction 0 differs from the default 2, so the check below proves that the cell was read. A
    // size of 1 proves that the two older rows of A are gone and that the cleared key still takes
    // new ones.
    manager()->onFormulaDataCallBcak("k", meta, tableResult({1, 2}, {{"A"}, {}}, {{}, {0}}));
    const auto refilled = manager()->getBigOrderData("k", "A");
    ASSERT_EQ(refilled.size(), 1);
    EXPECT_EQ(refilled[0]->direction, 0);
}

TEST_F(BigOrderManagerTest, MalformedTablesAddNothingOrKeepDefaults)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        se::RPCFormulaMetaResultPtr meta;
        se::RPCFormulaResultPtr result;
        int rows; // under code ""
    };
    auto empty = tableMeta({{kLots, 1}});
    // The name and the column count stay; only the identifier is missing, so the column cannot be
    // located.
    empty->m_vecColumnInts[0].clear();
    auto overcount = tableMeta({{kLots, 1}});
    // m_nMetaFlag carries the column count. The one named column must still be read, giving a row
    // for each of its two cells.
    overcount->m_nMetaFlag = 50; // more columns than names
    auto fewerLists = tableMeta({{kLots, 1}, {kTime, 2}});
    // The time column keeps its name but loses its identifier list, while lots is still readable
    // and yields the single expected row.
    fewerLists->m_vecColumnInts.pop_back();
    // The non-finite case has to stay last, because the checks after the loop read the rows it
    // leaves under "bad".
    const std::vector<Case> cases = {
        {"null meta", nullptr, tableResult({1}, {}, {{1}}), 0},
        {"null result", tableMeta({{kLots, 1}}), nullptr, 0},
        {"column count 0", [] { auto m = tableMeta({{kLots, 1}}); m->m_nMetaFlag = 0; return m; }(),
         tableResult({1}, {}, {{1}}), 0},
        {"negative column count", [] { auto m = tableMeta({{kLots, 1}}); m->m_nMetaFlag = -3; return m; }(),
         tableResult({1}, {}, {{1}}), 0},
        {"other names", tableMeta({{"x", 1}}), tableResult({1}, {}, {{1}}), 0},
        {"empty identifier list", empty, tableResult({1}, {}, {{1}}), 0},
        {"identifier absent", tableMeta({{kLots, 8}}), tableResult({1}, {}, {{1}}), 0},
        {"position beyond values", tableMeta({{kLots, 2}}), tableResult({1, 2}, {}, {{1}}), 0},
        {"position beyond texts", tableMeta({{kCode, 2}}), tableResult({1, 2}, {{"a"}}, {}), 0},
        {"column count beyond names", overcount, tableResult({1}, {}, {{1, 2}}), 2},
        {"fewer identifier lists", fewerLists, tableResult({1, 2}, {}, {{1}, {2}}), 1},
        {"non-finite and huge cells", tableMeta({{kLots, 1}, {kDirection, 1}, {kAmount, 1}}),
         tableResult({1}, {}, {{nan, inf, -inf, 1e300, 3e9}}), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Results append, so without this the rows of one case would be counted in the next.
        manager()->clear("bad");
        manager()->onFormulaDataCallBcak("bad", c.meta, c.result);
        const auto rows = manager()->getBigOrderData("bad", "");
        ASSERT_EQ(rows.size(), c.rows);
    }
    // NaN, infinities and 1e300 keep the defaults; 3e9 fits the lots and
    // the amount (300000) but not the direction.
    const auto rows = manager()->getBigOrderData("bad", "");
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]->lots, 0);
        EXPECT_EQ(rows[i]->amount, 0);
        EXPECT_EQ(rows[i]->direction, 2);
    }
    // 3e9 is above 2147483647, the largest 32-bit int, so lots needs a wider type.
    EXPECT_EQ(rows[4]->lots, 3000000000LL);
    EXPECT_EQ(rows[4]->amount, 300000);
    EXPECT_EQ(rows[4]->direction, 2);
}

// A null pointer must give a record with the defaults, such as direction 2, instead of being
// dereferenced.
TEST(BigOrderData, ConstructionFromPointer)
{
    KQ::bigOrderData filled;
    filled.code = "X";
    filled.lots = 5;
    EXPECT_EQ(KQ::bigOrderData(&filled).lots, 5);
    EXPECT_EQ(KQ::bigOrderData(nullptr).direction, 2);
}

} // namespace
