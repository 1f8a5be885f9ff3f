/*
 * Converts a formula record to BSON and back, with each member under the same key in both
 * directions. appendElements adds fields to a builder the caller owns, so the record can be
 * embedded in a larger document. bsonValueFromObj overlays an object on the record's present state
 * and passes one ok flag through the readers, carrying on to the end whatever fails. A key or type
 * changed on one side must change on the other, or the value is lost on the round trip.
 */
#include "rpcdefs/rpcindextree.h"

#include "rpcdefs/bsonread_p.h"

namespace se {

using namespace detail;

void RPCIndexTree::appendElements(bson::BSONObjBuilder& b) const
{
    b.append("showName", showName);
    b.append("realName", realName);
    b.append("luaScript", luaScript);
    b.append("mainGraph", mainGraph);
    appendArray(b, "arguName", arguName);
    appendArray(b, "arguMax", arguMax);
    appendArray(b, "arguMin", arguMin);
    appendArray(b, "argDefault", argDefault);
    appendArray(b, "arguSteps", arguSteps);
    appendArray(b, "arguTypes", arguTypes);
    appendArray(b, "strArguName", strArguName);
    appendArray(b, "strArguDefault", strArguDefault);
    appendArray(b, "strArguInits", strArguInits);
    appendArray(b, "outputVarsPrecise", outputVarsPrecise);
    appendArray(b, "outPutVars", outPutVars);
    {
        // The sub-array grows in the parent's buffer, so done() has to close it before anything
        // else is appended to b.
        bson::BSONArrayBuilder a(b.subarrayStart("dataType"));
        for (const RPCIndexDataType& t : dataType)
            a.append(BSON("type" << t.type << "needYAxis" << t.needYAxis));
        a.done();
    }
    b.append("m_runStock", m_runStock);
    b.append("m_runPeriod", m_runPeriod);
    // The cast picks the builder's long long overload on platforms where int64_t is plain long.
    b.append("defaultPeriod", static_cast<long long>(defaultPeriod));
    b.append("m_nDrType", m_nDrType);
    b.append("minDataCount", minDataCount);
    b.append("visualAndEditableLevel", visualAndEditableLevel);
    b.append("intro", intro);
    b.append("pwd", pwd);
    b.append("isEncrypt", isEncrypt);
    b.append("exportUsePwd", exportUsePwd);
    b.append("brief", brief);
    b.append("m_bEngineFlag", m_bEngineFlag);
    appendArray(b, "m_vecEngineTexts", m_vecEngineTexts);
    appendArray(b, "childFormula", childFormula);
    b.append("dataUpdateTime", dataUpdateTime);
    b.append("tradeBuyParam", tradeBuyParam);
    b.append("tradeSellParam", tradeSellParam);
    {
        bson::BSONObjBuilder w(b.subobjStart("investWeights"));
        for (const auto& e : investWeights)
            w.append(e.first, e.second);
        w.done();
    }
    b.append("sellOrderSetting", sellOrderSetting);
    b.append("closeUpdate", closeUpdate);
    b.append("scriptType", scriptType);
    b.append("m_backTestOff", m_backTestOff);
    b.append("m_backTestMoney", m_backTestMoney);
    b.append("m_backTestDeposit", m_backTestDeposit);
    b.append("m_backTestSlippage", m_backTestSlippage);
    appendArray(b, "m_backTestTypes", m_backTestTypes);
    appendArray(b, "m_backTestAmounts", m_backTestAmounts);
    appendArray(b, "m_backTestNums", m_backTestNums);
    // A null pointer writes no key, and a reader of the result then leaves its own pointer as it
    // was.
    if (m_backtestparam) {
        bson::BSONObjBuilder p(b.subobjStart("m_backtestparam"));
        m_backtestparam->appendElements(p);
        p.done();
    }
    b.append("m_nEngineValue", m_nEngineValue);
    b.append("m_strBasketText", m_strBasketText);
    b.append("m_realScript", m_realScript);
}

// A false result does not mean an untouched record: nothing is rolled back, and good keys before
// and after the bad one still take effect. To get a record that reflects the object alone, start
// from a default-constructed one.
bool RPCIndexTree::bsonValueFromObj(const bson::BSONObj& o)
{
    bool ok = true;
    readText(o, "showName", showName, ok);
    readText(o, "realName", realName, ok);
    readText(o, "luaScript", luaScript, ok);
    readInt(o, "mainGraph", mainGraph, ok);
    readTexts(o, "arguName", arguName, ok);
    readDoubles(o, "arguMax", arguMax, ok);
    readDoubles(o, "arguMin", arguMin, ok);
    readDoubles(o, "argDefault", argDefault, ok);
    readDoubles(o, "arguSteps", arguSteps, ok);
    readInts(o, "arguTypes", arguTypes, ok);
    readTexts(o, "strArguName", strArguName, ok);
    readTexts(o, "strArguDefault", strArguDefault, ok);
    readTexts(o, "strArguInits", strArguInits, ok);
    readInts(o, "outputVarsPrecise", outputVarsPrecise, ok);
    readTexts(o, "outPutVars", outPutVars, ok);
    std::vector<bson::BSONElement> items;
    if (arrayOf(o, "dataType", items, ok)) {
        // Cleared only once the key has yielded a list. A non-object item is dropped without a
        // placeholder: three items with a number in the middle leave two types and a false result.
        dataType.clear();
        for (const auto& i : items) {
            if (i.type() != bson::Object) {
                ok = false;
                continue;
            }
            // A fresh t for each item keeps one item's needYAxis from carrying over to the next
            // when the key is absent there.
            RPCIndexDataType t;
            readInt(i.Obj(), "type", t.type, ok);
            readBool(i.Obj(), "needYAxis", t.needYAxis, ok);
            dataType.push_back(t);
        }
    }
    readText(o, "m_runStock", m_runStock, ok);
    readInt(o, "m_runPeriod", m_runPeriod, ok);
    // Seeded with the present value, so an absent key writes the same period back.
    long long period = defaultPeriod;
    readInt64(o, "defaultPeriod", period, ok);
    defaultPeriod = period;
    readInt(o, "m_nDrType", m_nDrType, ok);
    readInt(o, "minDataCount", minDataCount, ok);
    readInt(o, "visualAndEditableLevel", visualAndEditableLevel, ok);
    readText(o, "intro", intro, ok);
    readText(o, "pwd", pwd, ok);
    readBool(o, "isEncrypt", isEncrypt, ok);
    readBool(o, "exportUsePwd", exportUsePwd, ok);
    readText(o, "brief", brief, ok);
    readBool(o, "m_bEngineFlag", m_bEngineFlag, ok);
    readTexts(o, "m_vecEngineTexts", m_vecEngineTexts, ok);
    readTexts(o, "childFormula", childFormula, ok);
    readInt(o, "dataUpdateTime", dataUpdateTime, ok);
    readText(o, "tradeBuyParam", tradeBuyParam, ok);
    readText(o, "tradeSellParam", tradeSellParam, ok);
    bson::BSONElement weights = o.getField("investWeights");
    // getField answers a missing key with an end-of-object element; that keeps the old weights and
    // is no error.
    if (!weights.eoo()) {
        if (weights.type() == bson::Object) {
            // The object replaces the whole map; it is not merged. {A: 1, B: "x"} leaves only A,
            // widened to 1.0, and turns ok false.
            investWeights.clear();
            bson::BSONObjIterator it(weights.Obj());
            while (it.more()) {
                bson::BSONElement e = it.next();
                if (e.isNumber())
                    investWeights[e.fieldName()] = e.numberDouble();
                else
                    ok = false;
            }
        } else {
            ok = false;
        }
    }
    readText(o, "sellOrderSetting", sellOrderSetting, ok);
    readInt(o, "closeUpdate", closeUpdate, ok);
    readInt(o, "scriptType", scriptType, ok);
    readInt(o, "m_backTestOff", m_backTestOff, ok);
    readDouble(o, "m_backTestMoney", m_backTestMoney, ok);
    readDouble(o, "m_backTestDeposit", m_backTestDeposit, ok);
    readDouble(o, "m_backTestSlippage", m_backTestSlippage, ok);
    readInts(o, "m_backTestTypes", m_backTestTypes, ok);
    readDoubles(o, "m_backTestAmounts", m_backTestAmounts, ok);
    readDoubles(o, "m_backTestNums", m_backTestNums, ok);
    bson::BSONElement bt = o.getField("m_backtestparam");
    if (!bt.eoo()) {
        if (bt.type() == bson::Object) {
            // An existing object is filled in place, so other holders of this shared pointer see
            // the new values too.
            if (!m_backtestparam)
                m_backtestparam.reset(new BackTestParam);
            // The call stands left of && so that it runs even when ok is already false; the other
            // way round, an earlier bad key would skip it.
            ok = m_backtestparam->bsonValueFromObj(bt.Obj()) && ok;
        } else {
            ok = false;
        }
    }
    readInt(o, "m_nEngineValue", m_nEngineValue, ok);
    readText(o, "m_strBasketText", m_strBasketText, ok);
    readText(o, "m_realScript", m_realScript, ok);
    return ok;
}

} // namespace se
