// The ".info" descriptor: the exact written form, and the reader's rules
// for numbers, absent keys and bad text.
#include <gtest/gtest.h>

#include <string>

#include "common/bsondefs.h"
#include "common/textutil.h"
#include "userdata/externaldatadescriptor.h"

using KQ::CExternalDataDescriptor;
using KQ::CExternalDataInfo;

namespace {

// The six dates, the product type and the last three ids count from 1 to 10, so two of them
// written under each other's keys would show. The datatype is not set and appears in the text as
// its default, 2. A value changed here must be changed in the expected text below too.
CExternalDataInfo knownRecord()
{
    CExternalDataInfo r;
    r.name = QString::fromUtf8("净值A");
    r.formula = "f";
    r.index = "i";
    r.market = "m";
    r.code = "c";
    r.m_qsStrategy = "s";
    r.m_qsProductCode = "p";
    r.period = 60;
    r.closeupdate = true;
    r.type = 3;
    r.parentname = QString::fromUtf8("我的");
    r.lastdate = 20240102;
    r.m_nHsDate = 1;
    r.m_nDealDate = 2;
    r.m_nPositionDate = 3;
    r.m_nAccountDate = 4;
    r.m_nValueDate = 5;
    r.m_nNetUploadDate = 6;
    r.producttype = 7;
    r.hasrecords = true;
    r.productid = 1700000000;
    r.m_nWexaID = 8;
    r.m_nErdsID = 9;
    r.m_nValueID = 10;
    r.reportnum = "R1";
    r.customInfo = true;
    return r;
}

// The expected text is split where "parentname" belongs, the one member that comes and goes. The
// head ends with a comma and a space, so head and tail joined directly are still a valid object.
const char* const kKnownHead =
    "{ \"name\" : \"净值A\", \"formula\" : \"f\", \"index\" : \"i\", \"market\" : \"m\", \"code\" : \"c\", "
    "\"m_qsStrategy\" : \"s\", \"m_qsProductCode\" : \"p\", \"period\" : 60, \"closeupdate\" : true, \"type\" : 3, ";
// The two flags here are written as the number 1, whereas closeupdate in the head is written as
// true. The reader makes the same distinction.
const char* const kKnownTail =
    "\"datatype\" : 2, \"lastdate\" : 20240102, \"m_nHsDate\" : 1, \"m_nDealDate\" : 2, \"m_nPositionDate\" : 3, "
    "\"m_nAccountDate\" : 4, \"m_nValueDate\" : 5, \"m_nNetUploadDate\" : 6, \"producttype\" : 7, \"hasrecords\" : 1, "
    "\"productid\" : 1700000000, \"m_nWexaID\" : 8, \"m_nErdsID\" : 9, \"m_nValueID\" : 10, \"reportnum\" : \"R1\", "
    "\"customInfo\" : 1 }";

// For texts that are expected to parse: the error message is dropped and only the result is
// returned.
bool readText(const std::string& text, CExternalDataInfo& info, CExternalDataDescriptor::Extras& extras)
{
    std::string error;
    return CExternalDataDescriptor::fromText(text, info, extras, &error);
}

} // namespace

TEST(ExternalDataDescriptor, WritesTheKnownRecordByteForByte)
{
    CExternalDataInfo r = knownRecord();
    // The comparison is byte for byte, so it fixes member order and spacing as well as values.
    // With no parent linked, the name comes from the parentname field.
    EXPECT_EQ(std::string(kKnownHead) + "\"parentname\" : \"我的\", " + kKnownTail, CExternalDataDescriptor::toText(r));

    // The parent's name wins over the field; no parent and no field leaves the member out.
    CExternalDataInfo folder(QString::fromUtf8("外部数据"), KQ::eExternalFixedCatalog, nullptr);
    // The field still holds 我的 at this point, so 外部数据 in the output can only come from the linked
    // folder.
    r.parent = &folder;
    EXPECT_EQ(std::string(kKnownHead) + "\"parentname\" : \"外部数据\", " + kKnownTail,
              CExternalDataDescriptor::toText(r));
    // Both sources must be empty before the member disappears; it is left out altogether, not
    // written as an empty string.
    r.parent = nullptr;
    r.parentname.clear();
    EXPECT_EQ(std::string(kKnownHead) + kKnownTail, CExternalDataDescriptor::toText(r));
}

TEST(ExternalDataDescriptor, EqualsTheLibrarysStrictTextWithoutLongMembers)
{
    // Strings with every character class the escaping distinguishes.
    const std::string tricky = std::string("q\"b\\/ \b\f\n\r\t\x01\x1f\x7f") + "数据";
    CExternalDataInfo r = knownRecord();
    r.formula = QString::fromUtf8(tricky.data(), int(tricky.size()));
    // The explicit length keeps the embedded zero character; without it the string would end after
    // "a". The writer has to escape that character and carry on.
    r.reportnum = QString::fromUtf8("a\0b", 3);

    // Builds the same record through the library, in the order the writer uses. Value types matter
    // as much as order: closeupdate goes in as a boolean, while hasrecords and customInfo go in as
    // integers, because the printed forms differ.
    bson::BSONObjBuilder b;
    b.append("name", KQ::toUtf8(r.name)).append("formula", tricky).append("index", "i").append("market", "m");
    b.append("code", "c").append("m_qsStrategy", "s").append("m_qsProductCode", "p").append("period", 60);
    b.append("closeupdate", true).append("type", 3).append("parentname", "我的").append("datatype", 2);
    // The dates fit in 32 bits here, so the library prints them plainly too.
    b.append("lastdate", 20240102).append("m_nHsDate", 1).append("m_nDealDate", 2).append("m_nPositionDate", 3);
    b.append("m_nAccountDate", 4).append("m_nValueDate", 5).append("m_nNetUploadDate", 6);
    b.append("producttype", 7).append("hasrecords", 1).append("productid", 1700000000).append("m_nWexaID", 8);
    b.append("m_nErdsID", 9).append("m_nValueID", 10).append("reportnum", std::string("a\0b", 3));
    b.append("customInfo", 1);
    // Strict mode prints a 64-bit member as an object with "$numberLong", so the match holds only
    // while the numbers stay 32-bit. The second argument turns pretty printing off.
    EXPECT_EQ(b.obj().jsonString(bson::Strict, false), CExternalDataDescriptor::toText(r));
}

TEST(ExternalDataDescriptor, RoundTripKeepsEveryStoredField)
{
    CExternalDataInfo r = knownRecord();
    // Well above 2147483647, so a writer or reader that passed the date through a 32-bit integer
    // would fail here.
    r.lastdate = 1700000000000LL; // beyond 32 bits
    CExternalDataInfo back;
    CExternalDataDescriptor::Extras extras;
    ASSERT_TRUE(readText(CExternalDataDescriptor::toText(r), back, extras));
    EXPECT_EQ(r.name, back.name);
    EXPECT_EQ(r.formula, back.formula);
    EXPECT_EQ(r.code, back.code);
    EXPECT_EQ(r.m_qsStrategy, back.m_qsStrategy);
    EXPECT_EQ(r.m_qsProductCode, back.m_qsProductCode);
    EXPECT_EQ(60, back.period);
    EXPECT_TRUE(back.closeupdate);
    EXPECT_EQ(3, back.type);
    EXPECT_EQ(1700000000000LL, back.lastdate);
    EXPECT_EQ(6, back.m_nNetUploadDate);
    EXPECT_EQ(7, back.producttype);
    EXPECT_TRUE(back.hasrecords);
    EXPECT_EQ(10, back.m_nValueID);
    EXPECT_EQ(r.reportnum, back.reportnum);
    EXPECT_TRUE(back.customInfo);
    // The product id and the parent name reach the caller through the extras, with flags that tell
    // whether they were there. The record keeps its default id of -1 and an empty parentname.
    EXPECT_TRUE(extras.hasProductId);
    EXPECT_EQ(1700000000, extras.productId);
    EXPECT_TRUE(extras.hasParentName);
    EXPECT_EQ(QString::fromUtf8("我的"), extras.parentName);
    // The parent link and the stored "datatype" are never read.
    EXPECT_EQ(-1, back.productid);
    EXPECT_EQ(QString(), back.parentname);
}

TEST(ExternalDataDescriptor, NumbersOfEveryFormAndRange)
{
    // The expected result of one text. The id is compared only when hasId is set, so the -1 in the
    // other rows is a filler.
    struct Case
    {
        const char* text;
        int period;
        long long lastdate;
        int type;
        bool hasId;
        int id;
    };
    // The limits are those of the target field. 2147483647 is the largest int and is accepted;
    // 4294967297 is 2^32 + 1 and must count as absent, where plain truncation would give 1. The
    // value 1e300 does not fit 64 bits either, so lastdate stays 0. Fractions are cut towards
    // zero: 60.9 gives 60 and 5.9 gives 5.
    const Case cases[] = {
        // double truncated, int32, int64, $numberLong
        {"{\"period\": 60.9, \"lastdate\": 7.5, \"type\": 2.0, \"productid\": 5.9}", 60, 7, 2, true, 5},
        {"{\"period\": 300, \"lastdate\": 20240102, \"type\": 1, \"productid\": 12}", 300, 20240102, 1, true, 12},
        {"{\"period\": 86400, \"lastdate\": 1700000000000, \"productid\": 2147483647}", 86400, 1700000000000LL, 0, true,
         2147483647},
        {"{\"period\": {\"$numberLong\": \"60\"}, \"lastdate\": {\"$numberLong\": \"1700000000001\"},"
         " \"productid\": {\"$numberLong\": \"77\"}}",
         60, 1700000000001LL, 0, true, 77},
        // out of a field's range counts as absent: period 0, type and id keep their defaults
        {"{\"period\": 3000000000, \"type\": -3000000000, \"productid\": 4294967297}", 0, 0, 0, false, -1},
        {"{\"period\": 1e300, \"lastdate\": 1e300, \"productid\": -1e12}", 0, 0, 0, false, -1},
        // wrong types count as absent
        {"{\"period\": \"60\", \"lastdate\": \"1\", \"type\": true, \"productid\": \"9\"}", 0, 0, 0, false, -1},
        // missing "period" and "productid"
        {"{\"name\": \"x\"}", 0, 0, 0, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // New objects for each row, because absent members keep what was there before and a value
        // from the previous row could otherwise pass as a result.
        CExternalDataInfo info;
        CExternalDataDescriptor::Extras extras;
        // A number of the wrong type or range does not make the text bad: the call still succeeds
        // and just that member counts as absent.
        ASSERT_TRUE(readText(c.text, info, extras));
        EXPECT_EQ(c.period, info.period);
        EXPECT_EQ(c.lastdate, info.lastdate);
        EXPECT_EQ(c.type, info.type);
        EXPECT_EQ(c.hasId, extras.hasProductId);
        // The flag has to be looked at before the id, since the id has no checked meaning when the
        // flag is false.
        if (c.hasId) {
            EXPECT_EQ(c.id, extras.productId);
        }
    }
}

TEST(ExternalDataDescriptor, AbsentKeysKeepDefaultsAndFlagsReadAsNumbers)
{
    CExternalDataInfo info;
    // Both members are given values other than their defaults, so that being left alone can be
    // told from being reset.
    info.m_nWexaID = 42; // "taken only when present"
    info.reportnum = "keep";
    CExternalDataDescriptor::Extras extras;
    // Here "name" is present with the wrong type, while the two seeded members are missing from
    // the text. The numbers 2, 0 and 1 test the flags: hasrecords accepts any non-zero number, but
    // closeupdate ignores the 1.
    ASSERT_TRUE(readText("{\"name\": 5, \"hasrecords\": 2, \"customInfo\": 0, \"closeupdate\": 1,"
                         " \"parentname\": \"\"}",
                         info, extras));
    EXPECT_EQ(QString(), info.name);          // not a string: empty
    EXPECT_TRUE(info.hasrecords);             // non-zero
    EXPECT_FALSE(info.customInfo);
    EXPECT_FALSE(info.closeupdate);           // only a boolean counts
    EXPECT_EQ(42, info.m_nWexaID);
    EXPECT_EQ(QString("keep"), info.reportnum);
    EXPECT_FALSE(extras.hasParentName);       // an empty parent names no folder
    // The text has no "datatype", and the record still counts as an item, which is its default
    // kind.
    EXPECT_EQ(KQ::eExternalData, info.datatype);
}

TEST(ExternalDataDescriptor, BadTextIsRefusedWithAnErrorAndNoChange)
{
    std::string deep;
    // Builds 200 nested objects around the number 1, closed again below. The result is well-formed
    // JSON, so its depth alone is the reason for the refusal.
    for (int i = 0; i < 200; ++i)
        deep += "{\"a\":";
    deep += "1";
    for (int i = 0; i < 200; ++i)
        deep += "}";
    // In order: nothing at all, no JSON, an array where an object is required, an object cut off
    // in the middle, and the deep nesting.
    const std::string cases[] = {"", "not json", "[1, 2]", "{\"name\": ", deep};
    for (const std::string& text : cases) {
        // Shortens the trace message, because the nested text is 1201 characters long; the empty
        // text is fine too, as substr may start at the end of a string.
        SCOPED_TRACE(text.substr(0, 20));
        CExternalDataInfo info;
        // The marker shows that a failed parse has written nothing. The reader must therefore
        // finish parsing before it assigns any member.
        info.name = "untouched";
        CExternalDataDescriptor::Extras extras;
        std::string error;
        // Called directly and not through readText, because the error message has to be checked as
        // well.
        EXPECT_FALSE(CExternalDataDescriptor::fromText(text, info, extras, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(QString("untouched"), info.name);
    }
}

TEST(ExternalDataDescriptor, LegacyFolderNames)
{
    // Two old names lead to one folder, so the mapping cannot be reversed. The same rule puts the
    // subfolders of both legacy elements together when a catalog is loaded.
    EXPECT_EQ(QString::fromUtf8("投中产品分析"), CExternalDataDescriptor::mapLegacyFolderName(QString::fromUtf8("UE外部数据")));
    EXPECT_EQ(QString::fromUtf8("投中产品分析"), CExternalDataDescriptor::mapLegacyFolderName(QString::fromUtf8("归因产品分析")));
    // A name that merely resembles a legacy one, here in lower case and shorter, comes back
    // unchanged.
    EXPECT_EQ(QString("ue外部"), CExternalDataDescriptor::mapLegacyFolderName(QString("ue外部")));
}
