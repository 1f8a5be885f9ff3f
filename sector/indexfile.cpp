/*
 * Converts a user index between its in-memory record and the JSON text of an index file. Reading
 * takes two stages: read parses the text, checks presence and types and fills a CIndexFileFields,
 * then the apply functions copy those fields onto a record. The split lets the importer ask about
 * an existing index and create the new record before anything is filled in. Writing goes straight
 * from record to text, with the member names and the comma separator that reading expects.
 */
#include "sector/indexfile.h"

#include <QStringList>

#include <cmath>

#include "common/bsondefs.h"
#include "common/jsonread.h"
#include "common/log.h"
#include "common/textutil.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {

// A number the driver read as a 64-bit integer or a double is refused here, not narrowed to int.
bool isInt(const bson::BSONElement& e)
{
    return e.type() == bson::NumberInt;
}

bool isInteger(const bson::BSONElement& e)
{
    return e.type() == bson::NumberInt || e.type() == bson::NumberLong;
}

// The driver reads its own 64-bit form ({"$numberLong": "..."}) back as the
// smallest type it thinks fits: a 32-bit integer, a double for magnitudes
// between 2^30 and 2^40, else a 64-bit integer. A double that holds a whole
// number in the 64-bit range is therefore a 64-bit integer here.
bool isWholeDouble(const bson::BSONElement& e)
{
    if (e.type() != bson::NumberDouble)
        return false;
    const double d = e._numberDouble();
    // The bounds keep the later cast to int64_t defined: 2^63 is the first double above the range
    // and fails. 1.5 fails because trunc gives 1; infinities and nan fail on isfinite.
    return std::isfinite(d) && std::trunc(d) == d && d > -9223372036854775808.0 && d < 9223372036854775808.0;
}

// The function pointer must take exactly a const reference to the container's element type, which
// is why the helpers below take even float and int by reference.
template <typename T>
QString joined(const T& values, QString (*text)(const typename T::value_type&))
{
    QStringList parts;
    for (const auto& v : values)
        parts << text(v);
    return parts.join(QLatin1Char(','));
}

QString weightText(const float& w)
{
    // Six digits drop the tail that widening adds: 0.1f becomes 0.10000000149 as a double and is
    // written as 0.1. QString::number ignores the locale, so no decimal comma can clash with the
    // separator.
    return QString::number(double(w), 'g', 6);
}

QString amountText(const int& a)
{
    return QString::number(a);
}

QString keyText(const QString& k)
{
    return k;
}

} // namespace

// Assigns `out` only at the end, for ReadOk and ReadNoMembers; after the other results the
// caller's struct is unchanged.
CIndexFile::EReadResult CIndexFile::read(const std::string& text, CIndexFileFields& out)
{
    // The driver reads an empty text as an empty object; for an index file
    // it is no JSON at all.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        QV_WARN(g_MWStdLogger, "[CIndexFile::read] an empty index file");
        return ReadNotJson;
    }
    bson::BSONObj obj;
    try {
        obj = parseJsonText(text);
    } catch (const std::exception& e) {
        QV_WARN(g_MWStdLogger, "[CIndexFile::read] not an index file: " + jsonErrorText(e));
        return ReadNotJson;
    }
    // Presence is tested before types because the importer treats the results differently: a
    // missing code or name ends its run, while a wrong type only skips the file.
    if (!obj.hasField("code") || !obj.hasField("name")) {
        QV_WARN(g_MWStdLogger, "[CIndexFile::read] an index file without code or name");
        return ReadNoCodeOrName;
    }

    // Every value's type first, so a rejected file leaves nothing behind.
    const bson::BSONElement code = obj["code"];
    const bson::BSONElement name = obj["name"];
    bool typed = code.type() == bson::String && name.type() == bson::String;
    // These strings are optional at this point: a missing one leaves `typed` as it is and shows up
    // later as ReadNoMembers.
    for (const char* key : {"stockList", "weights", "amount"}) {
        if (obj.hasField(key))
            typed = typed && obj[key].type() == bson::String;
    }
    if (obj.hasField("starttime"))
        typed = typed && (isInteger(obj["starttime"]) || isWholeDouble(obj["starttime"]));
    for (const char* key : {"weighttype", "refreshperiod", "timeunit", "dividtype"}) {
        if (obj.hasField(key))
            typed = typed && isInt(obj[key]);
    }
    if (obj.hasField("fullipo"))
        typed = typed && obj["fullipo"].type() == bson::Bool;
    if (!typed) {
        QV_WARN(g_MWStdLogger, "[CIndexFile::read] an index file with a value of the wrong type");
        return ReadMistyped;
    }

    CIndexFileFields fields;
    fields.code = ZB::sToQs(code.str());
    fields.name = ZB::sToQs(name.str());
    if (obj.hasField("starttime")) {
        const bson::BSONElement e = obj["starttime"];
        fields.hasStartTime = true;
        // The last branch sees only doubles that isWholeDouble accepted, so the cast is exact. A
        // start time of 5000000000 lies between 2^30 and 2^40, arrives as a double and takes that
        // branch.
        if (e.type() == bson::NumberLong)
            fields.startTime = e._numberLong();
        else if (e.type() == bson::NumberInt)
            fields.startTime = e._numberInt();
        else
            fields.startTime = static_cast<int64_t>(e._numberDouble());
    }
    // This field has no part in the type checks above. A string here gives 0 and still sets
    // hasInitValue, so applyOptional will overwrite the record's point with 0.
    if (obj.hasField("initvalue")) {
        const bson::BSONElement e = obj["initvalue"];
        fields.hasInitValue = true;
        if (e.type() == bson::NumberDouble)
            fields.initValue = e._numberDouble();
        else if (e.type() == bson::NumberInt)
            fields.initValue = double(e._numberInt());
        else
            fields.initValue = 0.0;
    }
    // The table points into the local `fields`, so it must be used up before `fields` is copied
    // out. The values need no type test here, since isInt has already passed them.
    struct IntField
    {
        const char* key;
        bool* has;
        int* value;
    } ints[] = {{"weighttype", &fields.hasWeightType, &fields.weightType},
                {"refreshperiod", &fields.hasRefreshPeriod, &fields.refreshPeriod},
                {"timeunit", &fields.hasTimeUnit, &fields.timeUnit},
                {"dividtype", &fields.hasDividType, &fields.dividType}};
    for (const IntField& f : ints) {
        if (obj.hasField(f.key)) {
            *f.has = true;
            *f.value = obj[f.key]._numberInt();
        }
    }
    if (obj.hasField("fullipo")) {
        fields.hasFullIpo = true;
        fields.fullIpo = obj["fullipo"].boolean();
    }
    // With one string missing, the other two are not copied either, so members never arrive
    // without their weights and amounts.
    fields.hasMembers = obj.hasField("stockList") && obj.hasField("weights") && obj.hasField("amount");
    if (fields.hasMembers) {
        fields.stockList = ZB::sToQs(obj["stockList"].str());
        fields.weights = ZB::sToQs(obj["weights"].str());
        fields.amount = ZB::sToQs(obj["amount"].str());
    }
    out = fields;
    return fields.hasMembers ? ReadOk : ReadNoMembers;
}

std::string CIndexFile::write(const CIndexDetail& record)
{
    bson::BSONObjBuilder b;
    b.append("name", toUtf8(record.name));
    b.append("code", toUtf8(record.code));
    b.append("stockList", toUtf8(joined(record.marketstock, keyText)));
    b.append("weights", toUtf8(joined(record.stockweight, weightText)));
    b.append("amount", toUtf8(joined(record.stockAmount, amountText)));
    // The cast selects the builder's 64-bit overload, so even a small time is written in the
    // $numberLong form.
    b.append("starttime", static_cast<long long>(record.time));
    b.append("initvalue", record.point);
    b.append("weighttype", record.weighttype);
    b.append("refreshperiod", record.refresh);
    b.append("timeunit", record.timeUnit);
    b.append("dividtype", record.dividType);
    b.append("fullipo", record.fullipo);
    return b.obj().jsonString(bson::Strict, false);
}

// The flags tell an absent field from a written 0: without them an absent field would overwrite
// the record's own value with the struct's default.
void CIndexFile::applyOptional(const CIndexFileFields& fields, CIndexDetail& record)
{
    if (fields.hasStartTime)
        record.time = fields.startTime;
    if (fields.hasInitValue)
        record.point = fields.initValue;
    if (fields.hasWeightType)
        record.weighttype = fields.weightType;
    if (fields.hasRefreshPeriod)
        record.refresh = fields.refreshPeriod;
    if (fields.hasTimeUnit)
        record.timeUnit = fields.timeUnit;
    if (fields.hasDividType)
        record.dividType = fields.dividType;
    if (fields.hasFullIpo)
        record.fullipo = fields.fullIpo;
}

// Appends without clearing, so the record must come with empty lists; otherwise the new entries
// land behind the old ones.
void CIndexFile::applyMembers(const CIndexFileFields& fields, CIndexDetail& record)
{
    for (const QString& key : fields.stockList.split(QLatin1Char(','), Qt::KeepEmptyParts))
        record.marketstock.append(key);
    // Entries belong together by position, so empty parts must stay: "0.5,,0.3" gives 0.5, 0 and
    // 0.3, and the third member keeps its own weight.
    for (const QString& weight : fields.weights.split(QLatin1Char(','), Qt::KeepEmptyParts))
        record.stockweight.append(weight.toFloat());
    for (const QString& amount : fields.amount.split(QLatin1Char(','), Qt::KeepEmptyParts))
        record.stockAmount.append(amount.toInt(nullptr, 10));
}

} // namespace KQ
