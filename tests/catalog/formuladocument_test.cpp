// The formula BSON form.
#include "catalog_fixture.h"

#include "common/bsondefs.h"
#include "common/jsonread.h"

namespace catalogtest {
namespace {

// fullRecord and expectSameMembers serve the round trip, one filling a record and the other
// comparing two. minimal serves the tests of single keys: it supplies what fromBson insists on, so
// that the key under test alone decides the outcome.
class FormulaDocument : public CatalogFixture
{
protected:
    // Scalars are non-zero and strings and lists non-empty, so a member lost on the way cannot
    // pass for one left at zero or empty. A member added to the record needs a value here, a line
    // in expectSameMembers and its key in the expected list.
    static KQ::CFormulaDetail fullRecord()
    {
        KQ::CFormulaDetail d;
        d.showName = "Full";
        d.realName = "full_real";
        d.luaScript = "X:=MA(C,5);\n注释";
        d.mainGraph = 1;
        d.m_runPeriod = 60;
        d.m_runStock = "SH600000";
        d.m_nDrType = 1;
        d.minDataCount = 30;
        d.arguName = {"N", "M"};
        d.arguMax = {100, 2.5};
        d.arguMin = {1, 0.5};
        d.argDefault = {5, 1.5};
        d.arguSteps = {1, 0.1};
        d.outPutVars = {"X", "Y"};
        d.outputVarsPrecise = {2, 3};
        d.defaultPeriod = 86400;
        // A script type of 1 also makes fromBson append ".py" to the real name.
        d.scriptType = 1;
        d.visualAndEditableLevel = 2;
        d.intro = "介绍";
        d.isEncrypt = true;
        d.pwd = "p@ss";
        d.exportUsePwd = true;
        d.brief = "brief";
        d.arguTypes = {0, 1};
        d.childFormula = {"MA", "EMA"};
        d.strArguName = {"S"};
        d.strArguDefault = {"abc"};
        d.strArguInits = {"a,b"};
        d.investNames = {"SH600000", "SZ000001"};
        d.tradeBuyParam = "buy";
        d.tradeSellParam = "sell";
        d.tradeName = "trade";
        // The explicit length covers three bytes: b, the control character 0x01 and y. It has to
        // survive both BSON and the JSON text.
        d.buyOrderSetting = std::string("b\x01y", 3);
        d.sellOrderSetting = "s";
        d.createAccountType = 2;
        d.closeUpdate = 1;
        d.dataUpdateTime = 1500;
        d.dataType = {{1, true}, {2, false}};
        d.m_backTestOff = 1;
        d.m_backTestMoney = 500000.5;
        d.m_backTestDeposit = 0.2;
        d.m_backTestSlippage = 0.01;
        d.m_backTestTypes = {1, 2};
        d.m_backTestAmounts = {10.5, 20};
        d.m_backTestNums = {3, 4.25};
        d.m_backtestparam.reset(new se::BackTestParam);
        d.m_backtestparam->m_dFeeRate = 0.0003;
        d.m_backtestparam->m_mapOptions = {{"k", "v"}};
        d.m_realScript = "real";
        return d;
    }

    // showName and realName are not compared, because fromBson derives both from the name it is
    // given and not from the document.
    static void expectSameMembers(const KQ::CFormulaDetail& a, const KQ::CFormulaDetail& b)
    {
        EXPECT_EQ(a.luaScript, b.luaScript);
        EXPECT_EQ(a.mainGraph, b.mainGraph);
        EXPECT_EQ(a.m_runPeriod, b.m_runPeriod);
        EXPECT_EQ(a.m_runStock, b.m_runStock);
        EXPECT_EQ(a.m_nDrType, b.m_nDrType);
        EXPECT_EQ(a.minDataCount, b.minDataCount);
        EXPECT_EQ(a.arguName, b.arguName);
        EXPECT_EQ(a.arguMax, b.arguMax);
        EXPECT_EQ(a.arguMin, b.arguMin);
        EXPECT_EQ(a.argDefault, b.argDefault);
        EXPECT_EQ(a.arguSteps, b.arguSteps);
        EXPECT_EQ(a.outPutVars, b.outPutVars);
        EXPECT_EQ(a.outputVarsPrecise, b.outputVarsPrecise);
        EXPECT_EQ(a.defaultPeriod, b.defaultPeriod);
        EXPECT_EQ(a.scriptType, b.scriptType);
        EXPECT_EQ(a.visualAndEditableLevel, b.visualAndEditableLevel);
        EXPECT_EQ(a.intro, b.intro);
        EXPECT_EQ(a.isEncrypt, b.isEncrypt);
        EXPECT_EQ(a.pwd, b.pwd);
        EXPECT_EQ(a.exportUsePwd, b.exportUsePwd);
        EXPECT_EQ(a.brief, b.brief);
        EXPECT_EQ(a.arguTypes, b.arguTypes);
        EXPECT_EQ(a.childFormula, b.childFormula);
        EXPECT_EQ(a.strArguName, b.strArguName);
        EXPECT_EQ(a.strArguDefault, b.strArguDefault);
        EXPECT_EQ(a.strArguInits, b.strArguInits);
        EXPECT_EQ(a.investNames, b.investNames);
        EXPECT_EQ(a.tradeBuyParam, b.tradeBuyParam);
        EXPECT_EQ(a.tradeSellParam, b.tradeSellParam);
        EXPECT_EQ(a.tradeName, b.tradeName);
        EXPECT_EQ(a.buyOrderSetting, b.buyOrderSetting);
        EXPECT_EQ(a.sellOrderSetting, b.sellOrderSetting);
        EXPECT_EQ(a.createAccountType, b.createAccountType);
        EXPECT_EQ(a.closeUpdate, b.closeUpdate);
        EXPECT_EQ(a.dataUpdateTime, b.dataUpdateTime);
        EXPECT_EQ(a.dataType, b.dataType);
        EXPECT_EQ(a.m_backTestOff, b.m_backTestOff);
        EXPECT_EQ(a.m_backTestMoney, b.m_backTestMoney);
        EXPECT_EQ(a.m_backTestDeposit, b.m_backTestDeposit);
        EXPECT_EQ(a.m_backTestSlippage, b.m_backTestSlippage);
        EXPECT_EQ(a.m_backTestTypes, b.m_backTestTypes);
        EXPECT_EQ(a.m_backTestAmounts, b.m_backTestAmounts);
        EXPECT_EQ(a.m_backTestNums, b.m_backTestNums);
        // Both pointers must be null or both set. The ASSERT leaves the helper on a mismatch, so
        // the comparison below never dereferences a null.
        ASSERT_EQ(!a.m_backtestparam, !b.m_backtestparam);
        if (a.m_backtestparam) {
            EXPECT_TRUE(*a.m_backtestparam == *b.m_backtestparam);
        }
        EXPECT_EQ(a.m_realScript, b.m_realScript);
    }

    /** A document that fromBson accepts: the required keys of a default record, then `extra`. */
    static bson::BSONObj minimal(const bson::BSONObj& extra = bson::BSONObj())
    {
        bson::BSONObjBuilder b;
        b.append("luaScript", "s");
        b.append("mainGraph", 0);
        // A key that extra supplies is left out here, because the builder does not merge and the
        // document would hold it twice. Only these array keys and minDataCount are checked this
        // way, so extra must not carry the other required keys, such as luaScript or intro.
        for (const char* key : {"arguName", "arguMax", "arguMin", "argDefault", "arguSteps", "outPutVars",
                                "outputVarsPrecise", "arguTypes", "dataType"}) {
            if (!extra.hasField(key))
                b.appendArray(key, bson::BSONObj());
        }
        b.append("defaultPeriod", 0);
        if (!extra.hasField("minDataCount"))
            b.append("minDataCount", 0);
        b.append("visualAndEditableLevel", 0);
        b.append("intro", "");
        b.append("isEncrypt", false);
        b.append("pwd", "");
        b.append("exportUsePwd", false);
        b.append("brief", "");
        // The extra keys come last, after every required one.
        b.appendElements(extra);
        return b.obj();
    }
};

// The record goes to BSON, back into a record, then through JSON text into a third, and all three
// must agree. The expected list holds both "scriptType" and "ScriptType", and both "DataCount" and
// "minDataCount"; these are separate keys, as BSON names are case-sensitive.
TEST_F(FormulaDocument, AFullRecordRoundTripsWithTheKeysInOrder)
{
    manager()->formulaDataCallback({fullRecord()});
    bson::BSONObj doc;
    ASSERT_TRUE(manager()->toBson("FULL", doc));
    std::vector<std::string> keys;
    for (bson::BSONObjIterator it(doc); it.more();)
        keys.push_back(it.next().fieldName());
    const std::vector<std::string> expected = {
        "showName", "realName", "luaScript", "mainGraph", "m_runPeriod", "m_runStock", "m_nDrType", "DataCount",
        "arguName", "arguMax", "arguMin", "argDefault", "arguSteps", "outPutVars", "outputVarsPrecise",
        "defaultPeriod", "scriptType", "minDataCount", "visualAndEditableLevel", "intro", "isEncrypt", "pwd",
        "exportUsePwd", "brief", "arguTypes", "childFormula", "strArguName", "strArguDefault", "strArguInits",
        "investNames", "tradeBuyParam", "tradeSellParam", "tradeName", "buyOrderSetting", "sellOrderSetting",
        "createAccountType", "closeUpdate", "dataUpdateTime", "dataType", "ScriptType", "m_backTestOff",
        "m_backTestMoney", "m_backTestDeposit", "m_backTestSlippage", "m_backTestTypes", "m_backTestAmounts",
        "m_backTestNums", "m_backtestparam", "m_realScript"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(doc.getField("realName").String(), "full_real");
    // Each dataType entry is stored as a string of JSON text, not as a nested object, so its exact
    // spacing is part of the stored form.
    EXPECT_EQ(doc.getField("dataType").Array()[0].String(), "{ \"type\" : 1, \"needYAxis\" : true }");

    KQ::CFormulaDetail back;
    // The document says "Full" and "full_real", but the name argument wins for both members.
    ASSERT_TRUE(manager()->fromBson("Other", doc, back));
    EXPECT_EQ(back.showName, "Other");
    EXPECT_EQ(back.realName, "Other.py"); // script type 1
    expectSameMembers(back, *manager()->getFormula("full"));

    // Through the JSON text as exports carry it: 1.0 comes back as int32, read all the same.
    KQ::CFormulaDetail viaJson;
    // Doubles are compared exactly afterwards, so the text must carry enough digits for values
    // like 0.0003.
    ASSERT_TRUE(manager()->fromBson("Other", KQ::parseJsonText(doc.jsonString(bson::Strict, false)), viaJson));
    expectSameMembers(viaJson, back);

    // Without back-test parameters there is no "m_backtestparam".
    KQ::CFormulaDetail plain = fullRecord();
    plain.showName = "Plain";
    plain.m_backtestparam.reset();
    manager()->formulaDataCallback({plain});
    ASSERT_TRUE(manager()->toBson("plain", doc));
    EXPECT_FALSE(doc.hasField("m_backtestparam"));
    // One fewer than the 49 keys expected above. doc still held the full record before this call,
    // so the count also shows that toBson replaces the old content.
    EXPECT_EQ(doc.nFields(), 48);
}

// Each block uses a fresh record, because fromBson leaves members alone when their key is absent
// and appends to dataType; a shared record would carry values from one check to the next.
TEST_F(FormulaDocument, LenientAndOptionalKeys)
{
    KQ::CFormulaDetail d;
    // Numeric arrays take int and double alike. An entry that is no number becomes 0.0 instead of
    // being dropped, so the positions still match those in arguName.
    manager()->fromBson("A", minimal(BSON("arguMax" << BSON_ARRAY(1 << 2.5 << "x"))), d);
    EXPECT_EQ(d.arguMax, (QVector<double>{1.0, 2.5, 0.0}));
    EXPECT_EQ(d.scriptType, 0);
    EXPECT_EQ(d.realName, "A");

    KQ::CFormulaDetail m;
    // Whole numbers are accepted for the double members: 1000 reads as 1000.0 and the amount 2 as
    // 2.0.
    manager()->fromBson("A", minimal(BSON("m_backTestOff" << 2 << "m_backTestMoney" << 1000 << "m_backTestTypes"
                                                            << BSON_ARRAY(1) << "m_backTestAmounts" << BSON_ARRAY(2)
                                                            << "m_backTestNums" << BSON_ARRAY(3.5))),
                        m);
    EXPECT_EQ(m.m_backTestMoney, 1000.0);
    EXPECT_EQ(m.m_backTestOff, 2);
    EXPECT_EQ(m.m_backTestAmounts, QVector<double>{2.0});
    KQ::CFormulaDetail s;
    // A preset value shows that an unreadable key leaves the member as it was rather than setting
    // it to zero.
    s.m_backTestMoney = 7;
    manager()->fromBson("A", minimal(BSON("m_backTestOff" << 1e300 << "m_backTestMoney" << "lots" << "m_backTestTypes"
                                                            << BSON_ARRAY(1) << "m_backTestAmounts" << BSON_ARRAY(2)
                                                            << "m_backTestNums" << BSON_ARRAY(3))),
                        s);
    EXPECT_EQ(s.m_backTestMoney, 7.0); // a string leaves it
    EXPECT_EQ(s.m_backTestOff, 0);     // outside the int range: left

    KQ::CFormulaDetail c;
    // With both keys present minDataCount decides, not DataCount.
    manager()->fromBson("A", minimal(BSON("DataCount" << 5 << "minDataCount" << 9)), c);
    EXPECT_EQ(c.minDataCount, 9);

    KQ::CFormulaDetail t;
    // "ScriptType" is a fallback for the missing "scriptType". It sets the member, but the ".py"
    // ending depends on the lower-case key.
    manager()->fromBson("A", minimal(BSON("ScriptType" << 1)), t);
    EXPECT_EQ(t.scriptType, 1);
    EXPECT_EQ(t.realName, "A"); // no ".py" from "ScriptType"

    KQ::CFormulaDetail g;
    // The trade keys are read as a group that hangs on investNames. Without it tradeName is
    // ignored; with it the rest of the group becomes required, as the incomplete group in the next
    // test shows.
    g.tradeName = "kept";
    manager()->fromBson("A", minimal(BSON("tradeName" << "ignored")), g);
    EXPECT_EQ(g.tradeName, "kept");

    KQ::CFormulaDetail dt;
    // Existing entries stay in front of those read, so a caller that reuses a record must clear
    // this list itself.
    dt.dataType = {{7, false}};
    manager()->fromBson("A", minimal(BSON("dataType" << BSON_ARRAY("{\"type\": 3, \"needYAxis\": true}"))), dt);
    EXPECT_EQ(dt.dataType, (QVector<se::RPCIndexDataType>{{7, false}, {3, true}})); // appended

    KQ::CFormulaDetail bt;
    // The parameter object is created only when the key is present, and a partial one with just
    // feeRate is enough.
    manager()->fromBson("A", minimal(BSON("m_backtestparam" << BSON("feeRate" << 0.5))), bt);
    ASSERT_TRUE(bt.m_backtestparam);
    EXPECT_EQ(bt.m_backtestparam->m_dFeeRate, 0.5);
}

// The first two documents are bare because luaScript and mainGraph are read before the other
// required keys, so they fail there already. The others start from minimal, which leaves the named
// fault as the one thing that can throw. Unlike the back-test numbers, mainGraph does not accept
// an int64.
TEST_F(FormulaDocument, RequiredKeysThrowTheLibrarysError)
{
    const struct
    {
        const char* name;
        bson::BSONObj doc;
    } cases[] = {
        {"missing luaScript", BSON("mainGraph" << 1)},
        {"int64 mainGraph", BSON("luaScript" << "s" << "mainGraph" << static_cast<long long>(1))},
        {"a number in a string array", minimal(BSON("arguName" << BSON_ARRAY(1)))},
        {"a dataType entry that is no JSON", minimal(BSON("dataType" << BSON_ARRAY("{nope")))},
        {"an incomplete trade group", minimal(BSON("investNames" << BSON_ARRAY("x")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KQ::CFormulaDetail d;
        EXPECT_THROW(manager()->fromBson("A", c.doc, d), bson::DBException);
    }
    KQ::CFormulaDetail d;
    try {
        manager()->fromBson("A", BSON("luaScript" << "s" << "mainGraph" << static_cast<long long>(1)), d);
        // Reached only when fromBson does not throw; without it that case would pass unnoticed.
        FAIL();
    } catch (const bson::DBException& e) {
        EXPECT_EQ(e.getCode(), 13111);
    }
    // A throw does not roll back. The record keeps what was read up to the failing key, so a
    // caller has to discard it after an exception.
    EXPECT_EQ(d.luaScript, "s"); // read before the failing key

    // For an unknown name toBson returns false and leaves the caller's document untouched, which
    // the preset key proves.
    bson::BSONObj out = BSON("kept" << 1);
    EXPECT_FALSE(manager()->toBson("nobody", out));
    EXPECT_TRUE(out.hasField("kept"));
}

} // namespace
} // namespace catalogtest
