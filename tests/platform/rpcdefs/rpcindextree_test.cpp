/*
 * Tests the index tree record's BSON form and the defaults of the formula parameter record. One
 * tree with its members filled is written to BSON and read back into a fresh object, then compared
 * member by member. A second test reads partial and mistyped documents into a tree that already
 * holds values.
 */
#include <gtest/gtest.h>

#include "rpcdefs/rpcformulaparam.h"
#include "rpcdefs/rpcindextree.h"

namespace {

se::RPCIndexTree filledTree()
{
    se::RPCIndexTree t;
    t.showName = "均线";
    t.realName = "MA";
    t.mainGraph = 1;
    t.arguName = {"N", "M"};
    t.argDefault = {5, 10.5};
    t.arguTypes = {0, 1};
    t.dataType = {{1, true}, {2, false}};
    t.defaultPeriod = -1;
    t.childFormula = {"EMA"};
    t.investWeights = {{"SH600000", 0.5}, {"SZ000001", 0.25}};
    // The length is given because the text contains a zero byte; without it the string would end
    // after "a", and the round trip would not test binary content.
    t.sellOrderSetting = std::string("a\0b", 3);
    t.scriptType = 1;
    t.m_backtestparam.reset(new se::BackTestParam);
    t.m_backtestparam->m_dFeeRate = 0.0003;
    t.m_backtestparam->m_mapOptions["k"] = "v";
    t.m_nEngineValue = 2;
    t.m_realScript = "return 1";
    return t;
}

TEST(RPCIndexTree, BsonFormRoundTrips)
{
    const se::RPCIndexTree t = filledTree();
    bson::BSONObjBuilder b;
    t.appendElements(b);
    se::RPCIndexTree back;
    ASSERT_TRUE(back.bsonValueFromObj(b.obj()));
    EXPECT_EQ(back.showName, t.showName);
    EXPECT_EQ(back.arguName, t.arguName);
    EXPECT_EQ(back.argDefault, t.argDefault);
    EXPECT_EQ(back.dataType, t.dataType);
    EXPECT_EQ(back.defaultPeriod, -1);
    EXPECT_EQ(back.childFormula, t.childFormula);
    EXPECT_EQ(back.investWeights, t.investWeights);
    EXPECT_EQ(back.sellOrderSetting, t.sellOrderSetting);
    EXPECT_EQ(back.scriptType, 1);
    // The nested record is held by pointer and reading has to create it, so it is checked before
    // the comparison by value dereferences it.
    ASSERT_TRUE(back.m_backtestparam);
    EXPECT_EQ(*back.m_backtestparam, *t.m_backtestparam);
    EXPECT_EQ(back.m_realScript, t.m_realScript);
}

TEST(RPCIndexTree, ReadingIsLenient)
{
    se::RPCIndexTree t;
    t.realName = "keep";
    // Absent keys keep the member; a key of another type is skipped and reported.
    EXPECT_TRUE(t.bsonValueFromObj(BSON("showName" << "x")));
    EXPECT_EQ(t.realName, "keep");
    EXPECT_EQ(t.m_runPeriod, 86400);
    // False does not mean that nothing was read: realName is skipped for its type, yet mainGraph
    // from the same document is applied.
    EXPECT_FALSE(t.bsonValueFromObj(BSON("realName" << 5 << "mainGraph" << 3)));
    EXPECT_EQ(t.realName, "keep");
    EXPECT_EQ(t.mainGraph, 3);
    EXPECT_FALSE(t.m_backtestparam);
}

TEST(RPCFormulaParam, DefaultsMatchTheClientRecord)
{
    se::RPCFormulaParam p;
    EXPECT_EQ(p.m_nSetting, 1);
    EXPECT_TRUE(p.m_bEnabled);
    EXPECT_EQ(p.m_nKind, 0);
    EXPECT_FALSE(p.m_sharedParam);
    EXPECT_EQ(p.m_endTime, quoter::TimeSeq());
}

} // namespace
