/*
 * Checks how one record field travels between a C++ member and a BSON element, through the codec
 * that its descriptor hands out. Small helpers pick a descriptor by position, build a one-element
 * document and call the codec for a read or a compact write, so the tests work on single fields
 * and not on whole records. The write tests set a member, write it and look at the BSON type and
 * value, and those on scaled doubles also read the result into a fresh record. The rest covers
 * equality, narrowing, copying and the sharing of codecs between fields.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "common/bsondefs.h"
#include "records/clearconfig.h"
#include "records/clearfieldconfig.h"
#include "records/feetable.h"
#include "records/fieldparse.h"
#include "records/productbasicinfo.h"
#include "records_fixture.h"

namespace {

using mwservice::CClearConfig;
using mwservice::CFeeTable;
using mwservice::CProductBasicInfo;
using mwservice::FieldDes;

// Fields used below, by position in their descriptors.
const FieldDes& productField(int position) { return CProductBasicInfo::structDes().fields().at(position); }
// at() throws for a position past the end, but a field inserted ahead of these in a descriptor
// would quietly shift them to another member, so the numbers must follow the descriptor's order.
const FieldDes& nameField() { return productField(0); }     // std::string m_strProductName
const FieldDes& idField() { return productField(1); }       // long long m_nProductID
const FieldDes& shareField() { return productField(3); }    // double m_dInitShare
const FieldDes& typeField() { return CClearConfig::structDes().fields().at(4); } // int m_nType

// The returned object owns its buffer, while an element taken from it only points into that
// buffer. Callers must keep the document alive for as long as they use the element.
bson::BSONObj one(const std::function<void(bson::BSONObjBuilder&)>& put)
{
    bson::BSONObjBuilder b;
    put(b);
    return b.obj();
}

// With the defaults nothing is scaled. A test that wrote a scaled value must pass the same scale
// and flag here, because the element does not carry them: a stored 150 may mean 150 or 1.5.
void read(mwservice::IData& r, const FieldDes& f, const bson::BSONElement& e, int scale = 0, bool scaling = false)
{
    f.codec()->readElement(&r, e, f, scale, scaling, true, nullptr);
}

// The position argument is 0 whatever the field, so callers find the value under the key "0".
bson::BSONObj compact(const mwservice::IData& r, const FieldDes& f, int scale, bool scaling)
{
    bson::BSONObjBuilder b;
    f.codec()->appendCompact(b, &r, true, scale, scaling, false, f, 0, nullptr);
    return b.obj();
}

TEST(FieldParseRead, NumbersFollowTheBsonLibraryConversions)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { const char* name; bson::BSONObj doc; int asInt; long long asLong; double asDouble; };
    // 4294967297 is 2^32 + 1, so its low 32 bits leave 1 in the int member. 2^63 is one above the
    // largest long long and saturates to 9223372036854775807. A string, bool or null is present
    // but not numeric and gives 0, unlike a missing element, which leaves the member alone.
    const Case cases[] = {
        {"double 3.9", one([](auto& b) { b.append("v", 3.9); }), 3, 3, 3.9},
        {"double -3.9", one([](auto& b) { b.append("v", -3.9); }), -3, -3, -3.9},
        {"int32", one([](auto& b) { b.append("v", -7); }), -7, -7, -7.0},
        {"int64 above int32 keeps its low 32 bits", one([](auto& b) { b.append("v", 4294967297LL); }), 1, 4294967297LL,
         4294967297.0},
        {"string", one([](auto& b) { b.append("v", "5"); }), 0, 0, 0.0},
        {"bool", one([](auto& b) { b.appendBool("v", true); }), 0, 0, 0.0},
        {"null", one([](auto& b) { b.appendNull("v"); }), 0, 0, 0.0},
        // The library's own cast is undefined for these; they saturate instead.
        {"double beyond every integer", one([](auto& b) { b.append("v", 1e30); }), 2147483647,
         9223372036854775807LL, 1e30},
        {"double below every integer", one([](auto& b) { b.append("v", -1e30); }), -2147483647 - 1,
         -9223372036854775807LL - 1, -1e30},
        {"double 2^63", one([](auto& b) { b.append("v", 9223372036854775808.0); }), 2147483647,
         9223372036854775807LL, 9223372036854775808.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CClearConfig cfg;
        read(cfg, typeField(), c.doc["v"]);
        EXPECT_EQ(cfg.m_nType, c.asInt);
        CProductBasicInfo p;
        read(p, idField(), c.doc["v"]);
        EXPECT_EQ(p.m_nProductID, c.asLong);
        read(p, shareField(), c.doc["v"]);
        EXPECT_DOUBLE_EQ(p.m_dInitShare, c.asDouble);
    }

    CProductBasicInfo p;
    const bson::BSONObj nanDoc = one([&](auto& b) { b.append("v", nan); });
    // NaN is neither above nor below an integer range, so saturation cannot settle it: the integer
    // member becomes 0, while the double member keeps the NaN.
    read(p, idField(), nanDoc["v"]);
    EXPECT_EQ(p.m_nProductID, 0);
    read(p, shareField(), nanDoc["v"]);
    EXPECT_TRUE(std::isnan(p.m_dInitShare));
}

TEST(FieldParseRead, MissingElementsAndWrongTypedTextsKeepTheMember)
{
    const bson::BSONObj doc = one([](auto& b) {
        b.append("i", 12);
        // The explicit length 3 keeps the zero byte and the "y"; built from the literal alone, the
        // string would end after "x".
        b.append("s", std::string("x\0y", 3));
        b.append("u", "\xe4\xbd\xa0\xe5\xa5\xbd");
    });
    ASSERT_TRUE(doc["missing"].eoo());

    // The members start with values that are easy to tell from defaults, so a read that reset them
    // would show up as clearly as one that stored something.
    CProductBasicInfo p;
    p.m_strProductName = "old";
    p.m_nProductID = 42;
    p.m_dInitShare = 2.5;
    read(p, nameField(), doc["missing"]);
    read(p, idField(), doc["missing"]);
    read(p, shareField(), doc["missing"]);
    EXPECT_EQ(p.m_strProductName, "old");
    EXPECT_EQ(p.m_nProductID, 42);
    EXPECT_EQ(p.m_dInitShare, 2.5);

    read(p, nameField(), doc["i"]);
    EXPECT_EQ(p.m_strProductName, "old") << "a number does not become text";
    read(p, nameField(), doc["s"]);
    EXPECT_EQ(p.m_strProductName, std::string("x\0y", 3)) << "length comes from the element";
    read(p, nameField(), doc["u"]);
    EXPECT_EQ(p.m_strProductName, "\xe4\xbd\xa0\xe5\xa5\xbd");
}

// The compact form picks the BSON type by value: 2147483647 goes out as a 32-bit integer,
// 2147483648 as a 64-bit one. The named and indexed forms go by the member's type and write a
// 64-bit integer even for 0. The cases sit on both sides of the two int32 limits.
TEST(FieldParseWrite, IntegerFormsPerEncoding)
{
    struct Case { long long value; bson::BSONType compactType; };
    const Case cases[] = {
        {2147483647LL, bson::NumberInt},       {-2147483648LL, bson::NumberInt}, {0, bson::NumberInt},
        {2147483648LL, bson::NumberLong},      {-2147483649LL, bson::NumberLong},
        {9223372036854775807LL, bson::NumberLong}, // the records' default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CProductBasicInfo p;
        p.m_nProductID = c.value;
        const bson::BSONObj packed = compact(p, idField(), 0, false);
        EXPECT_EQ(packed["0"].type(), c.compactType);
        EXPECT_EQ(packed["0"].numberLong(), c.value);

        bson::BSONObjBuilder named, indexed;
        idField().codec()->appendNamed(named, &p, idField());
        idField().codec()->appendIndexed(indexed, &p, true, nullptr, idField(), 1);
        const bson::BSONObj n = named.obj(), i = indexed.obj();
        EXPECT_EQ(n["m_nProductID"].type(), bson::NumberLong);
        EXPECT_EQ(n["m_nProductID"].numberLong(), c.value);
        EXPECT_EQ(i["1"].type(), bson::NumberLong);
    }

    CClearConfig cfg;
    cfg.m_nType = -5;
    bson::BSONObjBuilder named;
    typeField().codec()->appendNamed(named, &cfg, typeField());
    EXPECT_EQ(named.obj()["m_nType"].type(), bson::NumberInt);
    EXPECT_EQ(compact(cfg, typeField(), 100, true)["0"].type(), bson::NumberInt) << "scaling leaves ints alone";
}

TEST(FieldParseWrite, CompactDoublesScaleAndReadBack)
{
    struct Case { const char* name; double value; int scale; bool scaling; bson::BSONType type; double stored; };
    // A scaled value becomes an int32 only when it is below 2147483647 / scale. At 100 that bound
    // is 21474836.47: 21474836.46 is stored as the integer 2147483646, while the bound itself is
    // stored as the double 2147483647.0. Scale 7 still multiplies, 2.0 to 14.0, but stays a
    // double. With scale 1, scale 0 or the flag off, 2.25 is stored as it is.
    const Case cases[] = {
        {"1.5 at 100", 1.5, 100, true, bson::NumberInt, 150},
        {"negative", -1.15, 100, true, bson::NumberInt, -115},
        {"largest int32 at 100", 21474836.46, 100, true, bson::NumberInt, 2147483646},
        {"at the bound of 100", 21474836.47, 100, true, bson::NumberDouble, 2147483647.0},
        {"below the bound of 10", 214748364.6, 10, true, bson::NumberInt, 2147483646},
        {"at the bound of 1000000", 2147.483647, 1000000, true, bson::NumberDouble, 2147483647.0},
        {"below the bound of 1000000", 2147.48, 1000000, true, bson::NumberInt, 2147480000},
        {"small at 10000", 0.0003, 10000, true, bson::NumberInt, 3},
        {"no value is never scaled", 1e300, 100, true, bson::NumberDouble, 1e300},
        {"scale outside the table", 2.0, 7, true, bson::NumberDouble, 14.0},
        {"scale 1", 2.25, 1, true, bson::NumberDouble, 2.25},
        {"scaling clear", 2.25, 100, false, bson::NumberDouble, 2.25},
        {"scale below 1", 2.25, 0, true, bson::NumberDouble, 2.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProductBasicInfo p;
        p.m_dInitShare = c.value;
        const bson::BSONObj doc = compact(p, shareField(), c.scale, c.scaling);
        EXPECT_EQ(doc["0"].type(), c.type);
        EXPECT_DOUBLE_EQ(doc["0"].numberDouble(), c.stored);
        CProductBasicInfo back;
        read(back, shareField(), doc["0"], c.scale, c.scaling);
        // The first term allows for floating-point rounding. Integer storage may lose up to half a
        // step more, 0.005 at scale 100. The case with scale 0 stores a double and so never gets
        // to the division. For 1e300 the tolerance also proves that the reader does not divide it
        // by 100, which would give 1e298.
        EXPECT_NEAR(back.m_dInitShare, c.value, std::fabs(c.value) * 1e-15 + (c.type == bson::NumberInt ? 0.5 / c.scale : 0));
    }
}

// Truncating value x scale stored 1.15 at scale 100 as 114 (1.14 after reading).
TEST(FieldParseWrite, CompactScaledDoubleRoundsToNearest)
{
    struct Case { double value; int stored; };
    // As doubles, 0.57 x 100 falls just short of 57 and -0.57 x 100 just short of -57, so rounding
    // has to work away from zero on both sides. 1.005 x 100 lies just under 100.5 and therefore
    // goes down to 100.
    const Case cases[] = {{1.15, 115}, {0.29, 29}, {0.57, 57}, {4.35, 435}, {-0.57, -57}, {1.005, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CProductBasicInfo p;
        p.m_dInitShare = c.value;
        const bson::BSONObj doc = compact(p, shareField(), 100, true);
        ASSERT_EQ(doc["0"].type(), bson::NumberInt);
        EXPECT_EQ(doc["0"].numberInt(), c.stored);
        // The comparison below is exact: 115 divided by 100 gives the same double as the literal
        // 1.15. 1.005 was stored as 100 and can only come back as 1.0, so it is left out.
        if (c.value != 1.005) { // 1.005 is 1.00499999... as a double
            CProductBasicInfo back;
            read(back, shareField(), doc["0"], 100, true);
            EXPECT_EQ(back.m_dInitShare, c.value);
        }
    }
}

TEST(FieldParseEquality, RulesPerMemberType)
{
    CProductBasicInfo a, b;
    a.m_dInitShare = 0.0;
    // A difference of 9e-9 still counts as equal, and 1e-8 is the first one that does not.
    b.m_dInitShare = 0.000000009;
    EXPECT_TRUE(shareField().codec()->isFieldEqual(&a, &b, shareField()));
    b.m_dInitShare = 0.00000001;
    EXPECT_FALSE(shareField().codec()->isFieldEqual(&a, &b, shareField())) << "the difference must be below 1e-8";

    struct Case { size_t length; bool equal; };
    // A text of 300 bytes can be equal, one of 301 bytes never is. The indexed writer leaves a
    // field out when it equals the reference, so a long text is written again even if it has not
    // changed.
    const Case cases[] = {{0, true}, {300, true}, {301, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        a.m_strProductName = b.m_strProductName = std::string(c.length, 'x');
        EXPECT_EQ(nameField().codec()->isFieldEqual(&a, &b, nameField()), c.equal);
        EXPECT_EQ(nameField().codec()->isFieldEqual(&a, &a, nameField()), c.equal) << "not even to itself";
        bson::BSONObjBuilder out;
        nameField().codec()->appendIndexed(out, &a, false, &b, nameField(), 0);
        EXPECT_EQ(out.obj().hasField("0"), !c.equal) << "written against the reference only when unequal";
    }

    a.m_nProductID = b.m_nProductID = 5;
    EXPECT_TRUE(idField().codec()->isFieldEqual(&a, &b, idField()));
    // A null record on either side makes the fields unequal. A writer without a reference
    // therefore leaves nothing out, as the count of six fields below confirms.
    EXPECT_FALSE(idField().codec()->isFieldEqual(&a, nullptr, idField()));
    EXPECT_FALSE(idField().codec()->isFieldEqual(nullptr, &a, idField()));
    bson::BSONObjBuilder out;
    for (int i = 0; i < CProductBasicInfo::structDes().fieldCount(); ++i)
        productField(i).codec()->appendIndexed(out, &a, false, nullptr, productField(i), i);
    EXPECT_EQ(out.obj().nFields(), 6) << "without a reference every field is written";

    // A fee record and a product record with the same text in their first field.
    CFeeTable fee;
    // Both members hold "SH", so only the difference in record type can make the comparison fail.
    fee.m_sStockMarket = a.m_strProductName = "SH";
    EXPECT_FALSE(nameField().codec()->isFieldEqual(&a, &fee, nameField())) << "records of different types";
}

TEST(FieldParseNarrowing, OnlyLongLongsInTheInt32Range)
{
    struct Case { long long value; bool narrows; };
    const Case cases[] = {{2147483647LL, true}, {-2147483648LL, true}, {2147483648LL, false}, {-2147483649LL, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CProductBasicInfo p;
        p.m_nProductID = c.value;
        // 99 is a marker: after a refused narrowing it must still be there, so callers have to
        // look at the return value before they use the output.
        int out = 99;
        EXPECT_EQ(idField().codec()->toInt32(&p, out, idField()), c.narrows);
        EXPECT_EQ(out, c.narrows ? static_cast<int>(c.value) : 99);
    }
    CClearConfig cfg;
    cfg.m_nType = 3;
    int out = 99;
    EXPECT_FALSE(typeField().codec()->toInt32(&cfg, out, typeField())) << "an int member is not narrowed";
    EXPECT_FALSE(shareField().codec()->toInt32(&cfg, out, shareField()));
    EXPECT_FALSE(nameField().codec()->toInt32(&cfg, out, nameField()));
    EXPECT_EQ(out, 99);
}

TEST(FieldParseCopy, CopiesOnlyBetweenRecordsOfOneType)
{
    CProductBasicInfo a, b;
    a.m_strProductName = "产品";
    a.m_dInitShare = 1.25;
    nameField().codec()->copyField(&b, &a, nameField());
    shareField().codec()->copyField(&b, &a, shareField());
    EXPECT_EQ(b.m_strProductName, "产品");
    EXPECT_EQ(b.m_dInitShare, 1.25);
    // Copying a record's field onto itself must not lose the text.
    nameField().codec()->copyField(&a, &a, nameField());
    EXPECT_EQ(a.m_strProductName, "产品");

    CFeeTable fee;
    fee.m_sStockMarket = "SZ";
    // The source is a fee record, so nothing is copied and the target keeps its earlier text
    // instead of "SZ".
    nameField().codec()->copyField(&b, &fee, nameField());
    EXPECT_EQ(b.m_strProductName, "产品");
}

// Codecs are compared by address. Fields of different records share one as long as their members
// have the same type, so a codec cannot keep data about a single field; this is why the calls
// above pass the descriptor each time.
TEST(FieldParseInstances, OneSharedCodecPerMemberType)
{
    const FieldDes& cfgIndex = CClearConfig::structDes().fields().at(5);                        // int m_nIndex
    const FieldDes& fieldIndex = mwservice::CClearFieldConfig::structDes().fields().at(3);       // int m_nIndex
    EXPECT_EQ(cfgIndex.codec(), typeField().codec());
    EXPECT_EQ(fieldIndex.codec(), typeField().codec());
    EXPECT_EQ(typeField().codec(), (mwservice::CFieldParse<int, int>::instance()));
    EXPECT_EQ(idField().codec(), (mwservice::CFieldParse<long long, long long>::instance()));
    EXPECT_NE(idField().codec(), typeField().codec());
    EXPECT_EQ(CFeeTable::structDes().fields().at(4).codec(), shareField().codec());
}

} // namespace
