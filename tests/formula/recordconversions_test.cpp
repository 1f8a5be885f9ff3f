/*
 * Checks the conversions between the client's formula records, built mostly on Qt types, and the
 * se::RPC records of the engine. Each test fills a record on one side, converts it and compares
 * the result member by member; the two round trip tests also convert back, which shows the fields
 * that travel in one direction only. Texts pass as UTF-8, binary settings pass byte for byte, and
 * shared parameter objects pass as the same pointer. The tests do not depend on each other and
 * have only kChinese and filledParam() in common.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <limits>

#include "formula/formuladetail.h"
#include "formula/formulainstantresult.h"
#include "formula/formulametaresult.h"
#include "formula/formulaparam.h"
#include "formula/formularesult.h"
#include "formula/historydataparam.h"
#include "formula/systemindex.h"

namespace {

using namespace KQ;

// Three characters of three UTF-8 bytes each, written as escapes so that the encoding of the
// source file does not matter. A conversion through Latin-1 would not reproduce them.
const QString kChinese = QString::fromUtf8("\xe9\x93\x9c\xe4\xb8\xbb\xe5\x8a\x9b"); // "铜主力"

// Builds the record that both parameter tests start from, with values that can be recognised after
// a conversion. A field added to the record needs a value here and an expectation in the tests
// below, or its loss goes unnoticed.
CFormulaParam filledParam()
{
    CFormulaParam p;
    p.m_nKind = 4;
    p.m_nMode = 2;
    p.m_strMarket = "SHFE";
    p.m_strCode = "cu2409";
    p.m_nPeriod = 86400000;
    p.m_strFormulaName = kChinese;
    p.m_strTag = "tag";
    p.m_startTime = quoter::TimeSeq(1700000000000LL, 1);
    p.m_endTime = quoter::TimeSeq::TIME_LASTED;
    // The largest signed 32-bit value, so any narrowing on the way would show.
    p.m_nCount = 2147483647;
    p.m_bOption = true;
    p.m_indexParam.m_strCode = "IDX1";
    p.m_nDrType = 1;
    p.m_nOption = 5;
    // The length is given because the literal holds a zero byte: 3 + 1 + 2 = 6 bytes. Without it
    // the string would end at the zero and hold just "raw".
    p.m_strRaw = std::string("raw\0id", 6);
    p.m_nUpdateTime = 15;
    p.m_nValue = 9;
    p.m_nLanguage = 1;
    p.m_mapParams.insert("N", "12");
    p.m_strExtra = "extra";
    p.m_vecValues = {1.5, -2.5};
    // Only the address of this object matters to the tests, not its contents.
    p.m_sharedParam.reset(new se::BackTestParam);
    p.m_bRunFlag = true;
    p.m_nSetting = 3;
    p.m_bEnabled = false;
    p.m_vecTexts = {"t1"};
    p.m_bSwitch = true;
    // Both ends of the 64-bit range. A detour through double would already change the maximum,
    // because double rounds it up to 2^63.
    p.m_mapNumbers = {{"min", std::numeric_limits<int64_t>::min()}, {"max", std::numeric_limits<int64_t>::max()}};
    return p;
}

// Checks the direction towards the engine. The kind, the index parameter, the parameter map, the
// texts and the shared parameter do not come back, so the round trip below cannot check that they
// were sent; they have to be checked here.
TEST(RecordConversions, ParamToEngineCarriesEveryField)
{
    const CFormulaParam p = filledParam();
    const se::RPCFormulaParam r = p.toRPCFormulaParam();
    EXPECT_EQ(r.m_nKind, 4);
    EXPECT_EQ(r.m_strMarket, "SHFE"); // notation is the formula manager's business
    // The QString leaves as the same nine UTF-8 bytes that kChinese was made from.
    EXPECT_EQ(r.m_strFormulaName, "\xe9\x93\x9c\xe4\xb8\xbb\xe5\x8a\x9b");
    EXPECT_EQ(r.m_endTime, quoter::TimeSeq::TIME_LASTED);
    EXPECT_EQ(r.m_indexParam.m_strCode, "IDX1");
    EXPECT_EQ(r.m_strRaw, std::string("raw\0id", 6)); // bytes, not a text
    EXPECT_EQ(r.m_mapParams, (std::map<std::string, std::string>{{"N", "12"}}));
    // Comparing the addresses shows that the engine record shares the object and holds no copy. A
    // change made through one record is therefore visible through the other.
    EXPECT_EQ(r.m_sharedParam.get(), p.m_sharedParam.get());
    EXPECT_EQ(r.m_vecTexts, (std::vector<std::string>{"t1"}));
    EXPECT_EQ(r.m_mapNumbers, p.m_mapNumbers);
    EXPECT_EQ(r.m_nSetting, 3);
    EXPECT_FALSE(r.m_bEnabled);
}

// Sends the record to the engine type and builds a new client record from the result. Fields fall
// into two groups, those the way back leaves at their initial value and those that must equal the
// source; a new field belongs in one of them.
TEST(RecordConversions, ParamRoundTripDropsOnlyTheOneWayFields)
{
    const CFormulaParam p = filledParam();
    const CFormulaParam back(p.toRPCFormulaParam());
    // One way only.
    EXPECT_EQ(back.m_nKind, 0);
    // The source held "IDX1", one map entry, one text and a pointer, so the empty values here come
    // from the way back and not from missing input.
    EXPECT_TRUE(back.m_indexParam.m_strCode.isEmpty());
    EXPECT_TRUE(back.m_mapParams.isEmpty());
    EXPECT_TRUE(back.m_vecTexts.empty());
    EXPECT_FALSE(back.m_sharedParam);
    // Everything else unchanged.
    EXPECT_EQ(back.m_nMode, p.m_nMode);
    EXPECT_EQ(back.m_strMarket, p.m_strMarket);
    EXPECT_EQ(back.m_strCode, p.m_strCode);
    EXPECT_EQ(back.m_nPeriod, p.m_nPeriod);
    EXPECT_EQ(back.m_strFormulaName, kChinese);
    EXPECT_EQ(back.m_strTag, p.m_strTag);
    EXPECT_EQ(back.m_startTime, p.m_startTime);
    EXPECT_EQ(back.m_endTime, p.m_endTime);
    EXPECT_EQ(back.m_nCount, p.m_nCount);
    EXPECT_EQ(back.m_bOption, p.m_bOption);
    EXPECT_EQ(back.m_nDrType, p.m_nDrType);
    EXPECT_EQ(back.m_nOption, p.m_nOption);
    // All six bytes are compared, so the part behind the zero byte has to survive both directions.
    EXPECT_EQ(back.m_strRaw, p.m_strRaw);
    EXPECT_EQ(back.m_nUpdateTime, p.m_nUpdateTime);
    EXPECT_EQ(back.m_nValue, p.m_nValue);
    EXPECT_EQ(back.m_nLanguage, p.m_nLanguage);
    EXPECT_EQ(back.m_strExtra, p.m_strExtra);
    EXPECT_EQ(back.m_vecValues, p.m_vecValues);
    EXPECT_EQ(back.m_bRunFlag, p.m_bRunFlag);
    EXPECT_EQ(back.m_nSetting, p.m_nSetting);
    EXPECT_EQ(back.m_bEnabled, p.m_bEnabled);
    EXPECT_EQ(back.m_bSwitch, p.m_bSwitch);
    EXPECT_EQ(back.m_mapNumbers, p.m_mapNumbers); // bit for bit, extremes included
}

// A QString can hold a zero character in its middle, but its converted text ends there. This
// applies to values and map keys alike, so two keys that differ only behind a zero would become
// one key. Raw byte members such as m_strRaw are not cut.
TEST(RecordConversions, TextsAreCutAtAZeroCharacter)
{
    CFormulaParam p;
    // The zero is joined on as a QChar, because a literal with an embedded zero would be cut by
    // the QString constructor before the conversion under test even ran.
    p.m_strCode = QString("cu") + QChar(0) + QString("2409");
    p.m_mapParams.insert(QString("A") + QChar(0) + "B", "1");
    const se::RPCFormulaParam r = p.toRPCFormulaParam();
    EXPECT_EQ(r.m_strCode, "cu");
    // The key "A", zero, "B" arrives as "A".
    EXPECT_EQ(r.m_mapParams.count("A"), 1u);
}

// The stock pairs are a sequence, not a set: position and repetition both have to reach the
// engine.
TEST(RecordConversions, IndexParamKeepsPairsInOrderWithDuplicates)
{
    CIndexParam ip;
    ip.m_strCode = "MYIDX";
    ip.m_strName = kChinese;
    ip.m_nWeightType = 2;
    // The first and the third pair are equal. Collecting the pairs in a map or set would leave two
    // of them, and sorting would move the third next to the first.
    ip.m_vecStockPair = {{"SH", "600000"}, {"SZ", "000001"}, {"SH", "600000"}};
    ip.m_nTime = 1700000000000LL;
    ip.m_dPoint = 1000.0;
    ip.m_nRefresh = 3;
    ip.m_nCalcPriceType = 1;
    const se::RPCIndexParam r = ip.toRPCIndexParam();
    EXPECT_EQ(r.m_strCode, "MYIDX");
    EXPECT_EQ(r.m_strName, kChinese.toStdString());
    EXPECT_EQ(r.m_nWeightType, 2);
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"SH", "600000"}, {"SZ", "000001"}, {"SH", "600000"}};
    EXPECT_EQ(r.m_vecStockPair, pairs);
    EXPECT_EQ(r.m_nTime, 1700000000000LL);
    EXPECT_EQ(r.m_dPoint, 1000.0);
    EXPECT_EQ(r.m_nRefresh, 3);
    EXPECT_EQ(r.m_nCalcPriceType, 1);
}

// The client keeps basket names and weights in two containers, the engine in a single map. The
// conversion forms their union: X has a name only and gets 0.0, Y has both and keeps 0.5, Z has a
// weight only and is still sent with 0.25. Coming back, both containers are filled from that map,
// so Z has become a name as well.
TEST(RecordConversions, DetailBasketWeightsMergeNamesAndWeights)
{
    CFormulaDetail d;
    d.investNames = {"X", "Y"};
    d.m_mapInvestWeight.insert("Y", 0.5);
    d.m_mapInvestWeight.insert("Z", 0.25);
    const auto tree = d.toRPCIndexTree();
    // Stops the test here on a null pointer, since the next line dereferences it.
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->investWeights, (std::map<std::string, double>{{"X", 0.0}, {"Y", 0.5}, {"Z", 0.25}}));

    const CFormulaDetail back(tree);
    // The names follow the key order of the std::map. A list that was not sorted before would
    // therefore come back in another order.
    EXPECT_EQ(back.investNames, (QVector<QString>{"X", "Y", "Z"}));
    // The default of -1 tells a stored weight of 0.0 from a missing key, which value("X") alone
    // would also report as 0.0.
    EXPECT_EQ(back.m_mapInvestWeight.value("X", -1), 0.0);
    EXPECT_EQ(back.m_mapInvestWeight.value("Y"), 0.5);
    EXPECT_EQ(back.m_mapInvestWeight.value("Z"), 0.25);
}

// Fills engine fields and client fields of one detail, then goes through a tree and back. The
// former must be equal afterwards, the latter must be back at their empty or zero state. A member
// added to the detail needs an entry in the filling part and in one of the two checking parts.
TEST(RecordConversions, DetailRoundTripKeepsEngineFieldsAndLosesClientOnes)
{
    CFormulaDetail d;
    d.showName = kChinese;
    d.realName = "MACD";
    d.luaScript = "DIF:EMA(C,12)-EMA(C,26);";
    d.mainGraph = 1;
    d.arguName = {"SHORT", "LONG"};
    d.arguMax = {100, 200};
    d.arguMin = {1, 2};
    d.argDefault = {12, 26};
    d.arguSteps = {1, 1};
    d.arguTypes = {0, 1};
    d.strArguName = {"S"};
    d.strArguDefault = {"a"};
    d.strArguInits = {"b"};
    d.outputVarsPrecise = {2};
    d.outPutVars = {"DIF"};
    d.dataType = {se::RPCIndexDataType{3, true}};
    d.m_runStock = "SH600000";
    d.m_runPeriod = 60;
    // A negative value, because this field is wider in the tree than in the detail and its sign
    // has to survive both steps.
    d.defaultPeriod = -1;
    d.m_nDrType = 1;
    d.minDataCount = 30;
    d.visualAndEditableLevel = 2;
    d.intro = "intro";
    d.pwd = "secret";
    d.isEncrypt = true;
    d.exportUsePwd = true;
    d.brief = "brief";
    d.m_bEngineFlag = true;
    d.m_vecEngineTexts = {"e"};
    d.childFormula = {"EMA"};
    d.dataUpdateTime = 5;
    d.tradeBuyParam = "buy";
    d.tradeSellParam = "sell";
    // Three bytes with a zero in the middle and 0xff at the end. 0xff never occurs in UTF-8, so
    // treating the setting as text would cut or alter it.
    d.sellOrderSetting = std::string("s\0\xff", 3);
    d.closeUpdate = 1;
    d.scriptType = 1;
    d.m_backTestOff = 1;
    d.m_backTestMoney = 5e5;
    d.m_backTestDeposit = 0.1;
    d.m_backTestSlippage = 0.01;
    d.m_backTestTypes = {1};
    d.m_backTestAmounts = {2.0};
    d.m_backTestNums = {3.0};
    d.m_backtestparam.reset(new se::BackTestParam);
    d.m_nEngineValue = 2;
    d.m_strBasketText = "basket";
    d.m_realScript = "real";
    // Client only.
    d.tradeName = "trade";
    // Unlike sellOrderSetting above, this setting does not survive the round trip.
    d.buyOrderSetting = "buyOrder";
    d.createAccountType = 3;
    d.m_vecIntList = {1};
    d.m_vecTextList1 = {"x"};
    d.m_strText = "text";
    d.m_vecNumbers = {4.0};
    d.m_mapIntPairs = {{1, 1}};
    d.m_bLocalFlag = true;

    const auto tree = d.toRPCIndexTree();
    // Widening without the sign would give 4294967295 here.
    EXPECT_EQ(tree->defaultPeriod, -1LL); // widened with its sign
    // The tree refers to the detail's own object; nothing is cloned.
    EXPECT_EQ(tree->m_backtestparam.get(), d.m_backtestparam.get());
    // The first tree is still held at this point, so its address cannot be reused and differing
    // addresses do prove a second object.
    EXPECT_NE(d.toRPCIndexTree().get(), tree.get()); // a new tree every call

    const CFormulaDetail b(tree);
    EXPECT_EQ(b.showName, d.showName);
    EXPECT_EQ(b.realName, d.realName);
    EXPECT_EQ(b.luaScript, d.luaScript);
    EXPECT_EQ(b.mainGraph, d.mainGraph);
    EXPECT_EQ(b.arguName, d.arguName);
    EXPECT_EQ(b.arguMax, d.arguMax);
    EXPECT_EQ(b.arguMin, d.arguMin);
    EXPECT_EQ(b.argDefault, d.argDefault);
    EXPECT_EQ(b.arguSteps, d.arguSteps);
    EXPECT_EQ(b.arguTypes, d.arguTypes);
    EXPECT_EQ(b.strArguName, d.strArguName);
    EXPECT_EQ(b.strArguDefault, d.strArguDefault);
    EXPECT_EQ(b.strArguInits, d.strArguInits);
    EXPECT_EQ(b.outputVarsPrecise, d.outputVarsPrecise);
    EXPECT_EQ(b.outPutVars, d.outPutVars);
    EXPECT_EQ(b.dataType, d.dataType);
    EXPECT_EQ(b.m_runStock, d.m_runStock);
    EXPECT_EQ(b.m_runPeriod, d.m_runPeriod);
    // Narrowed back from 64 bits, the value is -1 again.
    EXPECT_EQ(b.defaultPeriod, -1);
    EXPECT_EQ(b.m_nDrType, d.m_nDrType);
    EXPECT_EQ(b.minDataCount, d.minDataCount);
    EXPECT_EQ(b.visualAndEditableLevel, d.visualAndEditableLevel);
    EXPECT_EQ(b.intro, d.intro);
    EXPECT_EQ(b.pwd, d.pwd);
    EXPECT_EQ(b.isEncrypt, d.isEncrypt);
    EXPECT_EQ(b.exportUsePwd, d.exportUsePwd);
    EXPECT_EQ(b.brief, d.brief);
    EXPECT_EQ(b.m_bEngineFlag, d.m_bEngineFlag);
    EXPECT_EQ(b.m_vecEngineTexts, d.m_vecEngineTexts);
    EXPECT_EQ(b.childFormula, d.childFormula);
    EXPECT_EQ(b.dataUpdateTime, d.dataUpdateTime);
    EXPECT_EQ(b.tradeBuyParam, d.tradeBuyParam);
    EXPECT_EQ(b.tradeSellParam, d.tradeSellParam);
    // Compares all three bytes, including those from the zero onwards.
    EXPECT_EQ(b.sellOrderSetting, d.sellOrderSetting);
    EXPECT_EQ(b.closeUpdate, d.closeUpdate);
    EXPECT_EQ(b.scriptType, d.scriptType);
    EXPECT_EQ(b.m_backTestOff, d.m_backTestOff);
    EXPECT_EQ(b.m_backTestMoney, d.m_backTestMoney);
    EXPECT_EQ(b.m_backTestDeposit, d.m_backTestDeposit);
    EXPECT_EQ(b.m_backTestSlippage, d.m_backTestSlippage);
    EXPECT_EQ(b.m_backTestTypes, d.m_backTestTypes);
    EXPECT_EQ(b.m_backTestAmounts, d.m_backTestAmounts);
    EXPECT_EQ(b.m_backTestNums, d.m_backTestNums);
    // After both conversions the original and the new detail still share one object, so neither
    // may treat it as its own private copy.
    EXPECT_EQ(b.m_backtestparam.get(), d.m_backtestparam.get());
    EXPECT_EQ(b.m_nEngineValue, d.m_nEngineValue);
    EXPECT_EQ(b.m_strBasketText, d.m_strBasketText);
    EXPECT_EQ(b.m_realScript, d.m_realScript);
    // Lost on the way.
    EXPECT_TRUE(b.tradeName.isEmpty());
    // These members were all given non-empty values above, so what is found here is the initial
    // state of a new detail.
    EXPECT_TRUE(b.buyOrderSetting.empty());
    EXPECT_EQ(b.createAccountType, 0);
    EXPECT_TRUE(b.m_vecIntList.isEmpty() && b.m_vecTextList1.isEmpty() && b.m_strText.isEmpty());
    EXPECT_TRUE(b.m_vecNumbers.empty() && b.m_mapIntPairs.empty());
    EXPECT_FALSE(b.m_bLocalFlag);
}

// The tree holds the period in 64 bits and the detail keeps the lower 32 of them. A value outside
// the int range is not rejected or limited but loses its upper half.
TEST(RecordConversions, DefaultPeriodComesBackFromItsLow32Bits)
{
    auto tree = boost::make_shared<se::RPCIndexTree>();
    // The 1 is widened before the shift, since shifting a 32-bit int by 32 is undefined. The
    // result is 4294967296 + 60 = 4294967356, of which the low 32 bits are 60.
    tree->defaultPeriod = (int64_t(1) << 32) | 60;
    EXPECT_EQ(CFormulaDetail(tree).defaultPeriod, 60);
}

// vecTransfer() adds to the target and does not clear it, and a null tree produces no entry. Two
// old details plus two real trees make four, and tree 2 lands at index 3. Positions in the two
// lists therefore cannot be matched, and a caller who wants only the new details has to pass an
// empty vector.
TEST(RecordConversions, VecTransferAppendsAndSkipsEmptyTrees)
{
    // The vector starts with three null pointers, and the one at index 1 is left null on purpose.
    std::vector<boost::shared_ptr<se::RPCIndexTree>> trees(3);
    trees[0] = boost::make_shared<se::RPCIndexTree>();
    trees[0]->realName = "A";
    trees[0]->scriptType = 1;
    trees[2] = boost::make_shared<se::RPCIndexTree>();
    trees[2]->realName = "B";
    QVector<CFormulaDetail> details(2);
    details[0].realName = "old1";
    details[1].realName = "old2";

    CFormulaDetail::vecTransfer(trees, details);
    // An assertion, because the lines below index up to 3.
    ASSERT_EQ(details.size(), 4);
    EXPECT_EQ(details[0].realName, "old1");
    EXPECT_EQ(details[1].realName, "old2");
    EXPECT_EQ(details[2].realName, "A");
    EXPECT_EQ(details[2].scriptType, 1);
    EXPECT_EQ(details[3].realName, "B");
    // A detail can also be built directly from a null tree; its run period is then 86400.
    EXPECT_EQ(CFormulaDetail(boost::shared_ptr<se::RPCIndexTree>()).m_runPeriod, 86400);
}

// The engine's attribute lists do not map to the client's by number. E1 and E2 keep their place,
// E4, E5 and E6 move up to attributes 3, 4 and 5, and E3 goes to the end as attribute 6.
TEST(RecordConversions, MetaResultColumnsAndTheSwappedSixthAttribute)
{
    se::RPCFormulaMetaResult m;
    m.m_nMetaFlag = 3;
    m.m_vecNames = {"DIF", "DEA", "\xe9\x87\x91\xe5\x8f\x89"}; // "金叉"
    // The inner lists may differ in length and keep their own sizes.
    m.m_vecColumnInts = {{1, 9}, {2}, {3}};
    // The tens digit tells the source list and the units digit the column, so a misplaced list can
    // be read from the failing value: 31 is the first column of E3.
    m.m_vecE1 = {11, 12, 13};
    m.m_vecE2 = {21, 22, 23};
    m.m_vecE3 = {31, 32, 33};
    m.m_vecE4 = {41, 42, 43};
    m.m_vecE5 = {51, 52, 53};
    m.m_vecE6 = {61, 62, 63};
    const CFormulaMetaResult c(m);
    EXPECT_EQ(c.m_nMetaFlag, 3);
    EXPECT_EQ(c.m_vecNames, (QVector<QString>{"DIF", "DEA", QString::fromUtf8("\xe9\x87\x91\xe5\x8f\x89")}));
    EXPECT_EQ(c.m_vecColumnInts, (QVector<QVector<int>>{{1, 9}, {2}, {3}}));
    EXPECT_EQ(c.m_vecColumnAttr1, (QVector<int>{11, 12, 13}));
    EXPECT_EQ(c.m_vecColumnAttr2, (QVector<int>{21, 22, 23}));
    EXPECT_EQ(c.m_vecColumnAttr3, (QVector<int>{41, 42, 43}));
    EXPECT_EQ(c.m_vecColumnAttr4, (QVector<int>{51, 52, 53}));
    EXPECT_EQ(c.m_vecColumnAttr5, (QVector<int>{61, 62, 63}));
    EXPECT_EQ(c.m_vecColumnAttr6, (QVector<int>{31, 32, 33}));
}

// The number of names sets the number of columns. Lists that are shorter are filled up instead of
// being read beyond their end: two names with one E1 entry give {7, 0}, a missing inner list
// becomes an empty one, and the wholly absent E3 gives {0, 0} in attribute 6.
TEST(RecordConversions, MetaResultWithShortListsIsNotReadPastTheirEnds)
{
    se::RPCFormulaMetaResult m;
    m.m_vecNames = {"A", "B"};
    m.m_vecColumnInts = {{1}};
    m.m_vecE1 = {7};
    const CFormulaMetaResult c(m);
    EXPECT_EQ(c.m_vecColumnInts, (QVector<QVector<int>>{{1}, {}}));
    EXPECT_EQ(c.m_vecColumnAttr1, (QVector<int>{7, 0}));
    EXPECT_EQ(c.m_vecColumnAttr6, (QVector<int>{0, 0}));
}

// Covers the results that travel from the engine to the client. The nested value and text lists
// are not taken over, and converting a client record towards the engine yields an empty one, so
// these types cannot be used to send results.
TEST(RecordConversions, ResultAndInstantResultFromTheEngine)
{
    se::RPCFormulaResult r;
    r.m_vecTimes = {quoter::TimeSeq(1, 0), quoter::TimeSeq(2, 1)};
    // One entry against two times: the lists are copied with their own lengths and are not brought
    // to a common size.
    r.m_vecInts1 = {1};
    r.m_vecInts2 = {5, 6};
    r.m_vecValues = {{1.0, 2.0}, {3.0}};
    // Filled so that the empty list expected below shows a member that is not carried over, not
    // one that had no data.
    r.m_vecValueLists = {{{9.0}}};
    r.m_vecTexts = {{"a", "\xe4\xb9\xb0"}}; // "买"
    r.m_vecTextLists = {{{"z"}}};
    r.m_vecInts3 = {3};
    r.m_vecInts4 = {4};
    r.m_nExtra1 = std::numeric_limits<int64_t>::min();
    r.m_nExtra2 = -1;
    CFormulaResult c(r);
    EXPECT_EQ(c.m_vecTimes, (QVector<quoter::TimeSeq>{quoter::TimeSeq(1, 0), quoter::TimeSeq(2, 1)}));
    EXPECT_EQ(c.m_vecRowInts1, QVector<int>{1});
    EXPECT_EQ(c.m_vecRowInts2, (QVector<int>{5, 6}));
    EXPECT_EQ(c.m_vecValues, (QVector<QVector<double>>{{1.0, 2.0}, {3.0}}));
    EXPECT_TRUE(c.m_vecValueLists.isEmpty());
    EXPECT_EQ(c.m_vecTexts, (QVector<QVector<QString>>{{"a", QString::fromUtf8("\xe4\xb9\xb0")}}));
    EXPECT_TRUE(c.m_vecTextLists.isEmpty());
    EXPECT_EQ(c.m_vecRowInts3, QVector<int>{3});
    EXPECT_EQ(c.m_vecRowInts4, QVector<int>{4});
    EXPECT_EQ(c.m_nExtra1, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(c.m_nExtra2, -1);
    EXPECT_TRUE(c.toRPCFormulaResult().m_vecTimes.empty()); // nothing goes back

    // The instant result has one time and flat lists where the full result has several times and
    // lists of lists.
    se::RPCFormulaInstantResult i;
    i.m_time = quoter::TimeSeq(5, 6);
    i.m_vecValues = {1.0, 2.0};
    i.m_vecValueLists = {{1.0}};
    i.m_vecTexts = {"x", "y"};
    CFormulaInstantResult ci(i);
    EXPECT_EQ(ci.m_time, quoter::TimeSeq(5, 6));
    EXPECT_EQ(ci.m_vecValues, (QVector<double>{1.0, 2.0}));
    EXPECT_EQ(ci.m_vecTexts, (QVector<QString>{"x", "y"}));
    EXPECT_TRUE(ci.m_vecValueLists.isEmpty() && ci.m_vecTextLists.isEmpty());
    EXPECT_TRUE(ci.toRPCFormulaInstantResult().m_vecValues.empty());
    EXPECT_TRUE(CFormulaMetaResult(se::RPCFormulaMetaResult()).toRPCFormulaMetaResult().m_vecNames.empty());
}

// Seven texts and two numbers go in, five texts and one number come out. Client texts 3 and 7 and
// the second number stay behind, and texts 4, 5 and 6 arrive one place lower, so equal member
// names on the two sides do not mean equal content.
TEST(RecordConversions, SystemIndexSendsFiveTextsAndOneNumber)
{
    CSystemIndex s;
    s.m_strText1 = "1";
    s.m_strText2 = "2";
    s.m_strText3 = "3";
    s.m_strText4 = "4";
    s.m_strText5 = "5";
    s.m_strText6 = "6";
    s.m_strText7 = "7";
    s.m_nValue1 = 11;
    s.m_nValue2 = 22;
    const se::RPCSystemIndex r = s.toRPCSystemIndex();
    EXPECT_EQ(r.m_strText1, "1");
    EXPECT_EQ(r.m_strText2, "2");
    // From here on the engine's text n is the client's text n + 1.
    EXPECT_EQ(r.m_strText3, "4");
    EXPECT_EQ(r.m_strText4, "5");
    EXPECT_EQ(r.m_strText5, "6");
    EXPECT_EQ(r.m_nValue, 11);
}

// The code list at index i belongs to the market at index i. The engine record gets as many code
// lists as there are markets: with three markets and two lists the third market is sent with an
// empty list, and the pairing of the first two is kept.
TEST(RecordConversions, HistoryDataParamPairsMarketsWithCodeListsByPosition)
{
    CHistoryDataParam h;
    h.m_vecMarkets = {"SHFE", "SH", "SZ"};
    h.m_vecCodes = {{"cu2409", "al2409"}, {"600000"}}; // shorter than the markets
    h.m_nValue1 = -1;
    h.m_nValue2 = std::numeric_limits<int64_t>::max();
    h.m_nValue3 = 3;
    h.m_nValue4 = 4;
    h.m_nValue5 = 5;
    const se::RPCHistoryDataParam r = h.toRPCHistoryDataParam();
    EXPECT_EQ(r.m_vecMarkets, (std::vector<std::string>{"SHFE", "SH", "SZ"}));
    // Checked first because the lines below read index 2.
    ASSERT_EQ(r.m_vecCodes.size(), 3u);
    EXPECT_EQ(r.m_vecCodes[0], (std::vector<std::string>{"cu2409", "al2409"}));
    EXPECT_EQ(r.m_vecCodes[1], (std::vector<std::string>{"600000"}));
    EXPECT_TRUE(r.m_vecCodes[2].empty());
    EXPECT_EQ(r.m_nValue1, -1);
    EXPECT_EQ(r.m_nValue2, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(r.m_nValue3, 3);
    EXPECT_EQ(r.m_nValue4, 4);
}

} // namespace
