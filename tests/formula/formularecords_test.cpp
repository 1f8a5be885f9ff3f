/*
 * These tests pin down the formula record classes as plain data. The first three build default
 * objects and compare their members with the expected initial values. The last two fill a record,
 * copy, assign or move it, then change one side and look at the other. Together they separate
 * members that become independent after a copy from those held through a shared pointer, where
 * both records keep pointing at one object.
 */
#include <gtest/gtest.h>

#include "formula/formuladetail.h"
#include "formula/formulainstantresult.h"
#include "formula/formulametaresult.h"
#include "formula/formulaparam.h"
#include "formula/formularesult.h"
#include "formula/historydataparam.h"
#include "formula/marketbasicinfo.h"
#include "formula/systemindex.h"

namespace {

using namespace KQ;

TEST(FormulaRecords, DefaultsOfParamAndIndexBlock)
{
    // A freshly built record is not all zeros: the setting starts at 1 and the enabled flag at
    // true, so code that relies on a blank record has to allow for those two.
    const CFormulaParam p;
    EXPECT_EQ(p.m_nSetting, 1);
    EXPECT_TRUE(p.m_bEnabled);
    const int zeros[] = {p.m_nKind, p.m_nMode, p.m_nCount, p.m_nDrType, p.m_nOption, p.m_nUpdateTime, p.m_nValue,
                         p.m_nLanguage, p.m_indexParam.m_nWeightType, p.m_indexParam.m_nRefresh,
                         p.m_indexParam.m_nCalcPriceType};
    // A failure in this loop prints the value but not the member it came from; the position in the
    // array has to be worked out by hand.
    for (int z : zeros)
        EXPECT_EQ(z, 0);
    EXPECT_EQ(p.m_nPeriod, 0);
    EXPECT_EQ(p.m_indexParam.m_nTime, 0);
    EXPECT_EQ(p.m_indexParam.m_dPoint, 0.0);
    EXPECT_FALSE(p.m_bOption || p.m_bRunFlag || p.m_bSwitch);
    EXPECT_EQ(p.m_startTime, quoter::TimeSeq());
    EXPECT_EQ(p.m_endTime, quoter::TimeSeq());
    EXPECT_FALSE(p.m_sharedParam);
    EXPECT_TRUE(p.m_strMarket.isEmpty() && p.m_strRaw.empty() && p.m_mapParams.isEmpty() && p.m_vecTexts.empty()
                && p.m_mapNumbers.empty() && p.m_vecValues.empty() && p.m_indexParam.m_vecStockPair.isEmpty());
}

TEST(FormulaRecords, DefaultsOfDetail)
{
    const CFormulaDetail d;
    // The defaults of a detail mix several conventions: -1 for four of the integers, 0 for others,
    // and real starting values for the period, the money and the deposit. Replacing a -1 by 0
    // would therefore change the record's initial state.
    EXPECT_EQ(d.m_runPeriod, 86400);
    EXPECT_EQ(d.defaultPeriod, -1);
    EXPECT_EQ(d.minDataCount, -1);
    EXPECT_EQ(d.visualAndEditableLevel, -1);
    EXPECT_EQ(d.mainGraph, -1);
    EXPECT_EQ(d.m_nDrType, 3);
    EXPECT_EQ(d.m_backTestMoney, 1000000.0);
    EXPECT_EQ(d.m_backTestDeposit, 1.0);
    EXPECT_EQ(d.m_backTestSlippage, 0.0);
    EXPECT_EQ(d.scriptType, 0);
    EXPECT_EQ(d.m_nEngineValue, 0);
    EXPECT_FALSE(d.isEncrypt || d.exportUsePwd || d.m_bEngineFlag || d.m_bLocalFlag);
    EXPECT_FALSE(d.m_backtestparam);
    EXPECT_TRUE(d.arguName.isEmpty() && d.arguMax.isEmpty() && d.dataType.isEmpty() && d.childFormula.isEmpty()
                && d.investNames.isEmpty() && d.m_mapInvestWeight.isEmpty() && d.m_vecNumbers.empty()
                && d.m_mapIntPairs.empty() && d.m_backTestTypes.isEmpty() && d.outPutVars.isEmpty());
}

TEST(FormulaRecords, DefaultsOfTheSmallRecords)
{
    const CSystemIndex s;
    EXPECT_TRUE(s.m_strText1.isEmpty() && s.m_strText7.isEmpty());
    EXPECT_EQ(s.m_nValue1 + s.m_nValue2, 0);
    EXPECT_FALSE(s.m_bFlag1 || s.m_bFlag2);
    const CMarketBasicInfo m;
    EXPECT_TRUE(m.m_strMarket.isEmpty() && m.m_strName.isEmpty() && m.m_vecTimePairs.isEmpty());
    EXPECT_EQ(m.m_nValue, 0);
    const CHistoryDataParam h;
    EXPECT_TRUE(h.m_vecMarkets.isEmpty() && h.m_vecCodes.isEmpty());
    EXPECT_EQ(h.m_nValue1 + h.m_nValue2 + h.m_nValue3 + h.m_nValue4 + h.m_nValue5, 0);
    const CFormulaResult r;
    EXPECT_EQ(r.m_nExtra1, 0);
    EXPECT_EQ(r.m_nExtra2, 0);
    EXPECT_EQ(CFormulaMetaResult().m_nMetaFlag, 0);
    EXPECT_EQ(CFormulaInstantResult().m_time, quoter::TimeSeq());
}

TEST(FormulaRecords, DetailCopiesListsButSharesTheBackTestRecord)
{
    // Each kind of container gets content before the copy, so that a change made through the copy
    // would show up in the source if storage were shared.
    CFormulaDetail source;
    source.arguName = {"N"};
    source.m_vecNumbers = {1.0, 2.0};
    source.m_mapIntPairs = {{1, 2}};
    source.childFormula = {"MA", "EMA"};
    source.m_backtestparam.reset(new se::BackTestParam);

    CFormulaDetail copy(source);
    copy.arguName.append("M");
    copy.m_vecNumbers.push_back(3.0);
    copy.m_mapIntPairs[5] = 6;
    // The copy now holds N and M, three numbers and two map entries, while the source must still
    // hold one name, two numbers and one entry.
    EXPECT_EQ(source.arguName, QVector<QString>{"N"});
    EXPECT_EQ(source.m_vecNumbers, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(source.m_mapIntPairs.size(), 1u);
    EXPECT_EQ(copy.childFormula, (QVector<QString>{"MA", "EMA"})); // names only: a detail holds no details

    // The copy constructor duplicates the pointer, not the record behind it, so a fee rate written
    // through the copy is read back through the source.
    copy.m_backtestparam->m_dFeeRate = 0.0003;
    EXPECT_EQ(source.m_backtestparam->m_dFeeRate, 0.0003);

    // Assignment is checked apart from the copy constructor, and comparing the raw pointers shows
    // that it shares the same back-test record as well.
    CFormulaDetail assigned;
    assigned = source;
    EXPECT_EQ(assigned.m_backtestparam.get(), source.m_backtestparam.get());
}

TEST(FormulaRecords, ParamCopyIsDeepForStandardMembersAndMoveEmptiesQtOnes)
{
    CFormulaParam source;
    source.m_strMarket = "SHFE";
    source.m_mapParams.insert("N", "5");
    source.m_vecTexts = {"a"};
    source.m_mapNumbers["x"] = 7;
    source.m_sharedParam.reset(new se::BackTestParam);

    // The copy grows to two texts and two numbers while the source keeps one of each; the shared
    // parameter is still the same object in both.
    CFormulaParam copy(source);
    copy.m_vecTexts.push_back("b");
    copy.m_mapNumbers["y"] = 8;
    EXPECT_EQ(source.m_vecTexts.size(), 1u);
    EXPECT_EQ(source.m_mapNumbers.size(), 1u);
    EXPECT_EQ(copy.m_sharedParam.get(), source.m_sharedParam.get());

    // After the move the new record holds the market and the map entry, and the Qt members of the
    // old one read as empty. The standard containers are not examined after the move.
    CFormulaParam moved(std::move(copy));
    EXPECT_EQ(moved.m_strMarket, "SHFE");
    EXPECT_EQ(moved.m_mapParams.value("N"), "5");
    EXPECT_TRUE(copy.m_strMarket.isEmpty()); // NOLINT: the moved-from state is what is checked
    EXPECT_TRUE(copy.m_mapParams.isEmpty());
}

} // namespace
