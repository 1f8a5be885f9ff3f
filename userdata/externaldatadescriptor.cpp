/*
 * Turns one catalog record into the flat JSON text of its descriptor and back. Writing is done by
 * hand: the put helpers append one member after another to a growing string. Reading leaves the
 * parsing to the BSON library and then fetches members by key, mostly through small tables that
 * pair a key with a pointer to a field. The read helpers leave their output alone when they return
 * false, so a value set beforehand serves as the default for a missing or unusable member.
 */
#include "userdata/externaldatadescriptor.h"

#include <cmath>
#include <limits>

#include "common/bsondefs.h"
#include "common/jsonread.h"
#include "common/textutil.h"

namespace KQ {

namespace {

const char* const kLegacyFolders[] = {"UE外部数据", "归因产品分析"};
const char* const kInvestingFolder = "投中产品分析";

// The length decides on the separator, so the text must have been started with the two characters
// of "{ ". At size 2 the first key follows directly, giving { "name" : and from then on the text
// is longer and ", " comes first. Keys are written unescaped and must be plain literals.
void appendKey(std::string& out, const char* key)
{
    if (out.size() > 2)
        out += ", ";
    out += '"';
    out += key;
    out += "\" : ";
}

void putString(std::string& out, const char* key, const QString& value)
{
    appendKey(out, key);
    out += CExternalDataDescriptor::quoteJson(toUtf8(value));
}

void putInt(std::string& out, const char* key, long long value)
{
    appendKey(out, key);
    out += std::to_string(value);
}

void putBool(std::string& out, const char* key, bool value)
{
    appendKey(out, key);
    out += value ? "true" : "false";
}

// A number element as a 64-bit integer: doubles are truncated; a double
// outside the 64-bit range (or not finite) is no number.
bool readInt64(const bson::BSONElement& e, long long& out)
{
    switch (e.type()) {
    case bson::NumberInt:
        out = e._numberInt();
        return true;
    case bson::NumberLong:
        out = e._numberLong();
        return true;
    case bson::NumberDouble: {
        // Truncation is toward zero: 20240131.9 gives 20240131 and -1.5 gives -1. The range test
        // is negated because a NaN fails both comparisons and has to be refused too; casting a
        // double that does not fit is undefined.
        const double d = std::trunc(e._numberDouble());
        // [-2^63, 2^63): both bounds are exact doubles.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            return false;
        out = static_cast<long long>(d);
        return true;
    }
    default:
        return false;
    }
}

bool readInt32(const bson::BSONElement& e, int32_t& out)
{
    // Read at full width first, so a number too large is refused and not wrapped: 4294967297
    // counts as no number and does not become 1.
    long long wide = 0;
    if (!readInt64(e, wide))
        return false;
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int32_t>(wide);
    return true;
}

bool readString(const bson::BSONElement& e, QString& out)
{
    if (e.type() != bson::String)
        return false;
    // The BSON size counts the terminating zero byte, so "abc" reports 4 and 3 bytes are decoded.
    // Passing the length keeps zero bytes inside the string.
    out = QString::fromUtf8(e.valuestr(), e.valuestrsize() - 1);
    return true;
}

} // namespace

// Works byte by byte, which suits UTF-8: the bytes of a multi-byte character are 0x80 or above and
// cannot be mistaken for a quote, a backslash or a control character.
std::string CExternalDataDescriptor::quoteJson(const std::string& utf8)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char ch : utf8) {
        // Where char is signed, UTF-8 bytes are negative and would pass the test for values below
        // 0x20; the unsigned copy prevents that.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xf];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

std::string CExternalDataDescriptor::toText(const CExternalDataInfo& info)
{
    std::string out = "{ ";
    putString(out, "name", info.name);
    putString(out, "formula", info.formula);
    putString(out, "index", info.index);
    putString(out, "market", info.market);
    putString(out, "code", info.code);
    putString(out, "m_qsStrategy", info.m_qsStrategy);
    putString(out, "m_qsProductCode", info.m_qsProductCode);
    putInt(out, "period", info.period);
    putBool(out, "closeupdate", info.closeupdate);
    putInt(out, "type", info.type);
    const QString parentName = info.parent ? info.parent->name : info.parentname;
    // A parent with an empty name, such as the catalog root, leaves the member out even if the
    // parentname field is set.
    if (!parentName.isEmpty())
        putString(out, "parentname", parentName);
    putInt(out, "datatype", info.datatype);
    putInt(out, "lastdate", info.lastdate);
    putInt(out, "m_nHsDate", info.m_nHsDate);
    putInt(out, "m_nDealDate", info.m_nDealDate);
    putInt(out, "m_nPositionDate", info.m_nPositionDate);
    putInt(out, "m_nAccountDate", info.m_nAccountDate);
    putInt(out, "m_nValueDate", info.m_nValueDate);
    putInt(out, "m_nNetUploadDate", info.m_nNetUploadDate);
    putInt(out, "producttype", info.producttype);
    // Written as 1 or 0, unlike closeupdate, which is true or false; fromText accepts both forms
    // for this flag and for customInfo.
    putInt(out, "hasrecords", info.hasrecords ? 1 : 0);
    putInt(out, "productid", info.productid);
    putInt(out, "m_nWexaID", info.m_nWexaID);
    putInt(out, "m_nErdsID", info.m_nErdsID);
    putInt(out, "m_nValueID", info.m_nValueID);
    putString(out, "reportnum", info.reportnum);
    putInt(out, "customInfo", info.customInfo ? 1 : 0);
    out += " }";
    return out;
}

bool CExternalDataDescriptor::fromText(const std::string& text, CExternalDataInfo& info, Extras& extras,
                                       std::string* error)
{
    // One object: the library's reader also takes an empty text or a
    // top-level array as an object.
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || text[first] != '{') {
        if (error)
            *error = "not a JSON object";
        return false;
    }
    bson::BSONObj obj;
    // Malformed text and excessive nesting surface as exceptions from the parser; they end here as
    // false plus a message.
    try {
        obj = parseJsonText(text);
    } catch (const std::exception& e) {
        if (error)
            *error = jsonErrorText(e);
        return false;
    }

    // Fields are filled in a copy that starts from the caller's record, so members that are
    // skipped keep its values, and its tree links come back unchanged with the final assignment.
    CExternalDataInfo read = info;
    Extras more;
    // Strings that default to empty when absent or of another type.
    struct TextField
    {
        const char* key;
        QString CExternalDataInfo::*field;
    };
    static const TextField kTexts[] = {
        {"name", &CExternalDataInfo::name},     {"formula", &CExternalDataInfo::formula},
        {"index", &CExternalDataInfo::index},   {"market", &CExternalDataInfo::market},
        {"code", &CExternalDataInfo::code},
    };
    for (const TextField& f : kTexts) {
        QString value;
        // The result is ignored on purpose: a missing key yields an end-of-object element, whose
        // type no read helper accepts, so value stays empty and overwrites the field.
        readString(obj.getField(f.key), value);
        read.*f.field = value;
    }
    // Strings taken only when present.
    static const TextField kOptionalTexts[] = {
        {"m_qsStrategy", &CExternalDataInfo::m_qsStrategy},
        {"m_qsProductCode", &CExternalDataInfo::m_qsProductCode},
        {"reportnum", &CExternalDataInfo::reportnum},
    };
    // Read straight into the field, so a missing member leaves the starting value, where the loop
    // above would clear it.
    for (const TextField& f : kOptionalTexts)
        readString(obj.getField(f.key), read.*f.field);

    int32_t period = 0;
    // A missing or unusable period becomes 0, not the 86400 of a default record.
    read.period = readInt32(obj.getField("period"), period) ? period : 0;

    const bson::BSONElement closeUpdate = obj.getField("closeupdate");
    // Only a JSON boolean counts here; a numeric 1 reads as false.
    read.closeupdate = closeUpdate.type() == bson::Bool && closeUpdate.boolean();

    struct IntField
    {
        const char* key;
        int32_t CExternalDataInfo::*field;
    };
    static const IntField kInts[] = {
        {"type", &CExternalDataInfo::type},          {"producttype", &CExternalDataInfo::producttype},
        {"m_nWexaID", &CExternalDataInfo::m_nWexaID}, {"m_nErdsID", &CExternalDataInfo::m_nErdsID},
        {"m_nValueID", &CExternalDataInfo::m_nValueID},
    };
    for (const IntField& f : kInts)
        readInt32(obj.getField(f.key), read.*f.field);

    struct FlagField
    {
        const char* key;
        bool CExternalDataInfo::*field;
    };
    static const FlagField kFlags[] = {
        {"hasrecords", &CExternalDataInfo::hasrecords},
        {"customInfo", &CExternalDataInfo::customInfo},
    };
    // A boolean is taken as it is, a number through truncation: 2 sets the flag, 0.5 becomes 0 and
    // clears it, and a string leaves it unchanged.
    for (const FlagField& f : kFlags) {
        const bson::BSONElement e = obj.getField(f.key);
        int32_t value = 0;
        if (e.type() == bson::Bool)
            read.*f.field = e.boolean();
        else if (readInt32(e, value))
            read.*f.field = value != 0;
    }

    struct DateField
    {
        const char* key;
        int64_t CExternalDataInfo::*field;
    };
    static const DateField kDates[] = {
        {"lastdate", &CExternalDataInfo::lastdate},
        {"m_nHsDate", &CExternalDataInfo::m_nHsDate},
        {"m_nDealDate", &CExternalDataInfo::m_nDealDate},
        {"m_nPositionDate", &CExternalDataInfo::m_nPositionDate},
        {"m_nAccountDate", &CExternalDataInfo::m_nAccountDate},
        {"m_nValueDate", &CExternalDataInfo::m_nValueDate},
        {"m_nNetUploadDate", &CExternalDataInfo::m_nNetUploadDate},
    };
    for (const DateField& f : kDates) {
        // readInt64 fills a long long, while int64_t may be a different type of the same width, so
        // the value goes through a local.
        long long value = 0;
        if (readInt64(obj.getField(f.key), value))
            read.*f.field = value;
    }

    int32_t productId = -1;
    // The separate flag tells a written -1 from no member at all; toText writes -1 for a record
    // without an id.
    if (readInt32(obj.getField("productid"), productId)) {
        more.hasProductId = true;
        more.productId = productId;
    }
    QString parentName;
    if (readString(obj.getField("parentname"), parentName) && !parentName.isEmpty()) {
        more.hasParentName = true;
        more.parentName = parentName;
    }

    // Both outputs are assigned only here, after the parsing that can fail.
    info = read;
    extras = more;
    return true;
}

// The match is exact and case-sensitive. Two old names give one new name, so a caller mapping a
// list can meet the same name twice, as recursiveLoadSettings does.
QString CExternalDataDescriptor::mapLegacyFolderName(const QString& name)
{
    for (const char* legacy : kLegacyFolders) {
        if (name == QString::fromUtf8(legacy))
            return QString::fromUtf8(kInvestingFolder);
    }
    return name;
}

} // namespace KQ
