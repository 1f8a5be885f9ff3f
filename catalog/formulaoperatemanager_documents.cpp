// The formula BSON form of the catalog manager.
#include "catalog/formulaoperatemanager.h"

#include "catalog/bsonfields_p.h"
#include "common/jsonread.h"
#include "common/textutil.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {

// Copies a Qt vector into the std::vector form handed to the BSON builder; an empty list gives an
// empty vector.
template <typename T>
std::vector<T> stdVector(const QVector<T>& values)
{
    return std::vector<T>(values.begin(), values.end());
}

std::string u8(const QString& text)
{
    return toUtf8(text);
}

} // namespace

// ---------------------------------------------------------------------------
// Conversions

void CFormulaOperateManager::toStdVec(QVector<QString> from, std::vector<std::string>& to)
{
    // Sizing first lets the loop assign by index and drops surplus old entries, so the target ends
    // up with exactly the source's length.
    to.resize(static_cast<size_t>(from.size()));
    for (int i = 0; i < from.size(); ++i)
        to[static_cast<size_t>(i)] = toUtf8(from.at(i));
}

// Reverse of toStdVec: the target is resized to the source and each entry is converted back to a
// QString at the same index.
void CFormulaOperateManager::fromStdVec(std::vector<std::string> from, QVector<QString>& to)
{
    to.resize(static_cast<int>(from.size()));
    for (size_t i = 0; i < from.size(); ++i)
        to[static_cast<int>(i)] = ZB::sToQs(from[i]);
}

void CFormulaOperateManager::fromBeVec(std::vector<bson::BSONElement> from, QVector<QString>& to)
{
    to.resize(static_cast<int>(from.size()));
    for (size_t i = 0; i < from.size(); ++i) {
        from[i].String(); // must be a string: the library's error otherwise
        to[static_cast<int>(i)] = ZB::sToQs(detail::stringBytes(from[i]));
    }
}

// Strict form: Int() raises the library's error for an element that is not a 32-bit integer, so a
// double such as 1.0 is refused, not rounded.
void CFormulaOperateManager::fromBeVec(std::vector<bson::BSONElement> from, QVector<int>& to)
{
    to.resize(static_cast<int>(from.size()));
    for (size_t i = 0; i < from.size(); ++i)
        to[static_cast<int>(i)] = from[i].Int();
}

void CFormulaOperateManager::fromBeVec(std::vector<bson::BSONElement> from, QVector<float>& to)
{
    // fill both resizes and zeroes the target, so an element skipped below leaves 0 and the others
    // keep their index. The array [1.5, "x", 2] becomes 1.5, 0, 2. 64-bit integers are not among
    // the accepted types and also give 0.
    to.fill(0.0f, static_cast<int>(from.size()));
    for (size_t i = 0; i < from.size(); ++i) {
        if (from[i].type() == bson::NumberDouble || from[i].type() == bson::NumberInt)
            to[static_cast<int>(i)] = detail::narrowToFloat(from[i].numberDouble());
    }
}

void CFormulaOperateManager::fromBeVec(std::vector<bson::BSONElement> from, QVector<double>& to)
{
    // Same rule as the float form: the length always matches the array, and elements other than
    // double or 32-bit integer stay 0.
    to.fill(0.0, static_cast<int>(from.size()));
    for (size_t i = 0; i < from.size(); ++i) {
        if (from[i].type() == bson::NumberDouble || from[i].type() == bson::NumberInt)
            to[static_cast<int>(i)] = from[i].numberDouble();
    }
}

// ---------------------------------------------------------------------------
// The document

bool CFormulaOperateManager::toBson(const QString& name, bson::BSONObj& out)
{
    // An unknown name returns false before out is touched.
    const CFormulaDetailPtr record = getFormula(name);
    if (!record)
        return false;
    const CFormulaDetail& d = *record;
    // The string lists need converting to UTF-8 std::string vectors before they can be appended;
    // the numeric lists go through stdVector instead.
    std::vector<std::string> arguName, outPutVars, childFormula, strArguName, strArguDefault, strArguInits,
        investNames;
    toStdVec(d.arguName, arguName);
    toStdVec(d.outPutVars, outPutVars);
    toStdVec(d.childFormula, childFormula);
    toStdVec(d.strArguName, strArguName);
    toStdVec(d.strArguDefault, strArguDefault);
    toStdVec(d.strArguInits, strArguInits);
    toStdVec(d.investNames, investNames);

    bson::BSONObjBuilder b;
    b.append("showName", u8(d.showName));
    b.append("realName", u8(d.realName));
    b.append("luaScript", u8(d.luaScript));
    b.append("mainGraph", d.mainGraph);
    b.append("m_runPeriod", d.m_runPeriod);
    b.append("m_runStock", u8(d.m_runStock));
    b.append("m_nDrType", d.m_nDrType);
    // The same value is written again below as minDataCount. fromBson reads both keys, and
    // minDataCount is read last.
    b.append("DataCount", d.minDataCount);
    b.append("arguName", arguName);
    b.append("arguMax", stdVector(d.arguMax));
    b.append("arguMin", stdVector(d.arguMin));
    b.append("argDefault", stdVector(d.argDefault));
    b.append("arguSteps", stdVector(d.arguSteps));
    b.append("outPutVars", outPutVars);
    b.append("outputVarsPrecise", stdVector(d.outputVarsPrecise));
    b.append("defaultPeriod", d.defaultPeriod);
    b.append("scriptType", d.scriptType);
    b.append("minDataCount", d.minDataCount);
    b.append("visualAndEditableLevel", d.visualAndEditableLevel);
    b.append("intro", u8(d.intro));
    b.append("isEncrypt", d.isEncrypt);
    b.append("pwd", u8(d.pwd));
    b.append("exportUsePwd", d.exportUsePwd);
    b.append("brief", u8(d.brief));
    b.append("arguTypes", stdVector(d.arguTypes));
    b.append("childFormula", childFormula);
    b.append("strArguName", strArguName);
    b.append("strArguDefault", strArguDefault);
    b.append("strArguInits", strArguInits);
    b.append("investNames", investNames);
    b.append("tradeBuyParam", u8(d.tradeBuyParam));
    b.append("tradeSellParam", u8(d.tradeSellParam));
    b.append("tradeName", u8(d.tradeName));
    // The two order settings are appended without u8, and fromBson likewise stores them without a
    // QString conversion.
    b.append("buyOrderSetting", d.buyOrderSetting);
    b.append("sellOrderSetting", d.sellOrderSetting);
    b.append("createAccountType", d.createAccountType);
    b.append("closeUpdate", d.closeUpdate);
    b.append("dataUpdateTime", d.dataUpdateTime);
    // Each data type is stored as a JSON text inside a string array, not as a nested object: type
    // 1 with an axis becomes { "type" : 1, "needYAxis" : true }. fromBson parses each string back,
    // so both sides must keep these two key names.
    std::vector<std::string> dataType;
    for (const se::RPCIndexDataType& t : d.dataType)
        dataType.push_back(BSON("type" << t.type << "needYAxis" << t.needYAxis).jsonString(bson::Strict, false));
    b.append("dataType", dataType);
    // Repeats scriptType under a second key with a capital S. fromBson reads both, so the two have
    // to carry the same value.
    b.append("ScriptType", d.scriptType);
    b.append("m_backTestOff", d.m_backTestOff);
    b.append("m_backTestMoney", d.m_backTestMoney);
    b.append("m_backTestDeposit", d.m_backTestDeposit);
    b.append("m_backTestSlippage", d.m_backTestSlippage);
    b.append("m_backTestTypes", stdVector(d.m_backTestTypes));
    b.append("m_backTestAmounts", stdVector(d.m_backTestAmounts));
    b.append("m_backTestNums", stdVector(d.m_backTestNums));
    // The key is left out when the record has no such object, and fromBson treats it as optional.
    if (d.m_backtestparam) {
        // The nested builder writes straight into b's buffer, so done() has to close it before
        // anything else is appended to b.
        bson::BSONObjBuilder sub(b.subobjStart("m_backtestparam"));
        d.m_backtestparam->appendElements(sub);
        sub.done();
    }
    b.append("m_realScript", u8(d.m_realScript));
    // obj() finishes the document and hands its buffer over to out, so b cannot be used after
    // this.
    out = b.obj();
    return true;
}

// Fills d in place from doc. Optional keys that are absent leave the value d already had, apart
// from scriptType, which is reset. A missing or mistyped field read with Int(), Bool() or Obj()
// raises the library's error, so d may be partly filled when that happens. The return value is
// true whenever the end is reached.
bool CFormulaOperateManager::fromBson(const QString& name, bson::BSONObj doc, CFormulaDetail& d)
{
    using detail::requiredArray;
    using detail::requiredString;
    // A key counts as present even if its value is null; only a missing field gives eoo. A null
    // m_runPeriod therefore passes the check, and Int() then raises.
    auto has = [&doc](const char* key) { return !doc.getField(key).eoo(); };
    auto text = [&doc](const char* key) { return ZB::sToQs(requiredString(doc, key)); };

    // Both names come from the argument; the showName and realName stored in the document are not
    // read.
    d.showName = name;
    d.realName = name;

    d.luaScript = text("luaScript");
    d.mainGraph = doc.getField("mainGraph").Int();
    fromBeVec(requiredArray(doc, "arguName"), d.arguName);
    fromBeVec(requiredArray(doc, "arguMax"), d.arguMax);
    fromBeVec(requiredArray(doc, "arguMin"), d.arguMin);
    fromBeVec(requiredArray(doc, "argDefault"), d.argDefault);
    fromBeVec(requiredArray(doc, "arguSteps"), d.arguSteps);
    fromBeVec(requiredArray(doc, "outPutVars"), d.outPutVars);
    fromBeVec(requiredArray(doc, "outputVarsPrecise"), d.outputVarsPrecise);
    fromBeVec(requiredArray(doc, "arguTypes"), d.arguTypes);

    if (has("strArguName"))
        fromBeVec(requiredArray(doc, "strArguName"), d.strArguName);
    if (has("strArguDefault"))
        fromBeVec(requiredArray(doc, "strArguDefault"), d.strArguDefault);
    if (has("strArguInits"))
        fromBeVec(requiredArray(doc, "strArguInits"), d.strArguInits);
    if (has("childFormula"))
        fromBeVec(requiredArray(doc, "childFormula"), d.childFormula);
    if (has("m_runPeriod"))
        d.m_runPeriod = doc.getField("m_runPeriod").Int();
    if (has("m_runStock"))
        d.m_runStock = text("m_runStock");
    if (has("m_nDrType"))
        d.m_nDrType = doc.getField("m_nDrType").Int();
    if (has("DataCount"))
        d.minDataCount = doc.getField("DataCount").Int();

    // Reset first, so a value left in d cannot decide the suffix below when the document has no
    // scriptType.
    d.scriptType = 0;
    if (has("scriptType"))
        d.scriptType = doc.getField("scriptType").Int();
    // Python formulas differ in their two names: for "ma", showName stays "ma" and realName
    // becomes "ma.py".
    if (d.scriptType == se::EFormulaLanguage_Python)
        d.realName += QStringLiteral(".py");

    // From here the fields are read without a has() check, so the document must carry them.
    d.defaultPeriod = doc.getField("defaultPeriod").Int();
    // Overrides the optional DataCount read above: with DataCount 50 and minDataCount 100, the
    // record ends up with 100.
    d.minDataCount = doc.getField("minDataCount").Int();
    d.visualAndEditableLevel = doc.getField("visualAndEditableLevel").Int();
    d.intro = text("intro");
    d.isEncrypt = doc.getField("isEncrypt").Bool();
    d.pwd = text("pwd");
    d.exportUsePwd = doc.getField("exportUsePwd").Bool();
    d.brief = text("brief");

    // Entries are appended without clearing the list, so d should come in with an empty dataType.
    // String() is called for its type check alone; the text is then parsed as the JSON object that
    // toBson wrote.
    for (const bson::BSONElement& entry : requiredArray(doc, "dataType")) {
        entry.String();
        const bson::BSONObj pair = parseJsonText(detail::stringBytes(entry));
        se::RPCIndexDataType t;
        t.type = pair.getField("type").Int();
        t.needYAxis = pair.getField("needYAxis").Bool();
        d.dataType.append(t);
    }

    // investNames stands for the whole trade group: once it is present, the integer fields below
    // must be there too, or Int() raises. Without it, the group keeps the values already in d.
    if (has("investNames")) {
        fromBeVec(requiredArray(doc, "investNames"), d.investNames);
        d.tradeBuyParam = text("tradeBuyParam");
        d.tradeSellParam = text("tradeSellParam");
        d.tradeName = text("tradeName");
        d.buyOrderSetting = requiredString(doc, "buyOrderSetting");
        d.sellOrderSetting = requiredString(doc, "sellOrderSetting");
        d.createAccountType = doc.getField("createAccountType").Int();
        d.closeUpdate = doc.getField("closeUpdate").Int();
        d.dataUpdateTime = doc.getField("dataUpdateTime").Int();
    }

    // Read after the realName suffix has been chosen, so this key can replace scriptType but does
    // not change the name.
    if (has("ScriptType"))
        d.scriptType = doc.getField("ScriptType").Int();

    // m_backTestOff decides whether the back-test group is read at all.
    if (has("m_backTestOff")) {
        // The number goes through a local and is stored only if lenientInt accepts the field;
        // otherwise d keeps its earlier m_backTestOff.
        int off = 0;
        if (detail::lenientInt(doc.getField("m_backTestOff"), off))
            d.m_backTestOff = off;
        detail::lenientDouble(doc.getField("m_backTestMoney"), d.m_backTestMoney);
        detail::lenientDouble(doc.getField("m_backTestDeposit"), d.m_backTestDeposit);
        detail::lenientDouble(doc.getField("m_backTestSlippage"), d.m_backTestSlippage);
        fromBeVec(requiredArray(doc, "m_backTestTypes"), d.m_backTestTypes);
        fromBeVec(requiredArray(doc, "m_backTestAmounts"), d.m_backTestAmounts);
        fromBeVec(requiredArray(doc, "m_backTestNums"), d.m_backTestNums);
    }

    if (has("m_backtestparam")) {
        const bson::BSONObj sub = doc.getField("m_backtestparam").Obj();
        // An object already held by d is filled in place; a new one is created only when there is
        // none, so the call below has a valid target.
        if (!d.m_backtestparam)
            d.m_backtestparam.reset(new se::BackTestParam);
        d.m_backtestparam->bsonValueFromObj(sub);
    }

    if (has("m_realScript"))
        d.m_realScript = text("m_realScript");
    return true;
}

} // namespace KQ
