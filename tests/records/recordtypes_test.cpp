/*
 * Pins down the ten record types from several sides. A golden table fixes their encoded bytes and
 * descriptor details, typed tests run the same checks on defaults, copying and the factory for the
 * ten types, and further tests cover key texts, key hashes and the sharing of child records
 * between copies. The generic checks reach members through the descriptors by way of the fixture's
 * helpers, while the key and sharing tests name members directly. Expected hashes are worked out
 * with the crc helper from the expected key text.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdio>
#include <iomanip>
#include <sstream>
#include <string>

#include "basekit/crc64.h"
#include "recbase/keysplitter.h"
#include "recbase/typemanager.h"
#include "records/clearconfig.h"
#include "records/cleardestable.h"
#include "records/clearfieldconfig.h"
#include "records/clearmoduleconfig.h"
#include "records/clearsubconfig.h"
#include "records/cleartableconfig.h"
#include "records/cleartablefield.h"
#include "records/feetable.h"
#include "records/fileitemmsg.h"
#include "records/productbasicinfo.h"
#include "records_fixture.h"

namespace {

using namespace mwservice;

// The casts carry the bit pattern across, so a negative seed works: -1 enters the CRC as 64 set
// bits. Because the result can be passed in again as a seed, a text can also be hashed piece by
// piece.
long long crc(long long seed, const std::string& text)
{
    return static_cast<long long>(utils::crc64(static_cast<uint64_t>(seed), text.data(), text.size()));
}

// A new stream has default formatting, so integers come out in plain decimal here; the format test
// uses its own stream to get something else.
std::string streamed(const IData& r)
{
    std::ostringstream s;
    r.toStream(s);
    return s.str();
}

// ---- descriptors ----

// One golden document per record type: a record whose fields hold small
// values by position (int i, long long 2^40 + i, double i + 0.5, text "s<i>",
// maps empty) encodes, with its type id, to exactly these bytes, which pin
// the wire type id, every member name, its order and its field code (the
// BSON element type). The field lines pin what no encoding shows: field id,
// description, flags, key mark and type text.
struct Golden
{
    int typeId;
    const char* name;
    // Lower-case hex of the whole document, two digits per byte, in the form hexOf produces.
    const char* hex;
    // One line per field in descriptor order, each ended by a newline: id, description, flags in
    // hex, "key" or "-", and type text, joined by "|". The test builds the same text and compares
    // it as a whole.
    const char* fields;
};

// A new record type needs a row here and an id in rectest::typeIds(), because the golden test
// compares the two counts. Renaming, reordering or retyping a member changes the hex, while a
// changed description or flag value shows only in the field lines. Rows are looked up by their
// typeId, so their order carries no meaning.
const Golden kGolden[] = {
    {2601, "CClearConfig",
         "c3000000105f74797065696400290a0000126d5f6e4944000100000000010000026d5f73747247756964000300000073"
         "3200026d5f737472436f64650003000000733300026d5f7374724e616d650003000000733400106d5f6e547970650005"
         "000000106d5f6e496e6465780006000000026d5f737472446573630003000000733700026d5f73747243726561746554"
         "696d650003000000733800046d5f76537562436f6e66696773000500000000046d5f764465735461626c657300050000"
         "000000",
         "260101||0x7fe|key|long long\n"
         "260102|数据清算GUID|0x7fe|-|std::string\n"
         "260103||0x7fe|-|std::string\n"
         "260104|创建时间|0x7fe|-|std::string\n"
         "260105||0x7fe|-|int\n"
         "260106||0x7fe|-|int\n"
         "260107|创建时间|0x7fe|-|std::string\n"
         "260108|创建时间|0x7fe|-|std::string\n"
         "260109||0x7fa|-|std::map< long long, mwservice::CClearSubConfigPtr >\n"
         "260110||0x7fa|-|std::map< long long, mwservice::CClearDesTablePtr >\n"},
    {2602, "CClearSubConfig",
         "56010000105f747970656964002a0a0000126d5f6e4944000100000000010000026d5f73747247756964000300000073"
         "3200126d5f6e4366674964000300000000010000026d5f737472436667477569640003000000733400026d5f73747243"
         "6f64650003000000733500026d5f7374724e616d650003000000733600126d5f6e507265496400070000000001000010"
         "6d5f6e536f75726365547970650008000000026d5f737472536f757263650003000000733900026d5f737472436f6e66"
         "6967000400000073313000026d5f73747246696c746572436f6e64000400000073313100026d5f737472537461737469"
         "634669656c64000400000073313200026d5f73747247726f75704669656c64000400000073313300026d5f7374724465"
         "7363000400000073313400026d5f73747243726561746554696d65000400000073313500046d5f764d6f64756c657300"
         "050000000000",
         "260201||0x7fa|key|long long\n"
         "260202|清算规则GUID|0x7fe|-|std::string\n"
         "260203||0x7fa|-|long long\n"
         "260204|数据清算GUID|0x7fe|-|std::string\n"
         "260205|清算规则编码|0x7fe|-|std::string\n"
         "260206|审核人|0x7fe|-|std::string\n"
         "260207||0x7fa|-|long long\n"
         "260208||0x7fa|-|int\n"
         "260209||0x7fa|-|std::string\n"
         "260210||0x7fa|-|std::string\n"
         "260211|筛选条件|0x7fe|-|std::string\n"
         "260212|汇总字段|0x7fe|-|std::string\n"
         "260213|汇总条件|0x7fe|-|std::string\n"
         "260214|审核人|0x7fe|-|std::string\n"
         "260215|创建时间|0x7fe|-|std::string\n"
         "260216||0x7fa|-|std::map< long long, mwservice::CClearModuleConfigPtr >\n"},
    {2603, "CClearModuleConfig",
         "09010000105f747970656964002b0a0000126d5f6e4944000100000000010000026d5f73747247756964000300000073"
         "3200126d5f6e5375624964000300000000010000026d5f737472537562477569640003000000733400026d5f73747243"
         "6f64650003000000733500026d5f7374724e616d650003000000733600026d5f73747246696c746572436f6e64000300"
         "0000733700026d5f73747247726f75704669656c640003000000733800026d5f737472537461737469634669656c6400"
         "03000000733900026d5f73747256616c6964436f6e64000400000073313000026d5f73747243726561746554696d6500"
         "0400000073313100046d5f764669656c647300050000000000",
         "260301||0x7fa|key|long long\n"
         "260302|清算模块GUID|0x7fe|-|std::string\n"
         "260303||0x7fa|-|long long\n"
         "260304|清算规则GUID|0x7fe|-|std::string\n"
         "260305||0x7fa|-|std::string\n"
         "260306|审核人|0x7fe|-|std::string\n"
         "260307||0x7fa|-|std::string\n"
         "260308|汇总条件|0x7fe|-|std::string\n"
         "260309|汇总字段|0x7fe|-|std::string\n"
         "260310||0x7fa|-|std::string\n"
         "260311|创建时间|0x7fe|-|std::string\n"
         "260312||0x7fa|-|std::map< long long, mwservice::CClearFieldConfigPtr >\n"},
    {2604, "CClearFieldConfig",
         "f1000000105f747970656964002c0a0000126d5f6e4944000100000000010000126d5f6e4d6f64756c65496400020000"
         "0000010000026d5f7374724d6f64756c65477569640003000000733300106d5f6e496e6465780004000000026d5f7374"
         "724465735461626c650003000000733500026d5f7374724e616d650003000000733600026d5f7374725372634669656c"
         "640003000000733700026d5f7374724465734669656c640003000000733800106d5f6e4465734669656c645479706500"
         "09000000026d5f73747244657363000400000073313000026d5f73747243726561746554696d65000400000073313100"
         "00",
         "260401||0x7fa|key|long long\n"
         "260402||0x7fa|-|long long\n"
         "260403|清算模块GUID|0x7fe|-|std::string\n"
         "260404||0x7fa|-|int\n"
         "260405|目标表|0x7fe|-|std::string\n"
         "260406|字段名称|0x7fe|-|std::string\n"
         "260407|源字段|0x7fe|-|std::string\n"
         "260408|目标字段|0x7fe|-|std::string\n"
         "260409|目标字段|0x7fe|-|int\n"
         "260410|字段描述|0x7fe|-|std::string\n"
         "260411|创建时间|0x7fe|-|std::string\n"},
    {2605, "CClearTableConfig",
         "7f000000105f747970656964002d0a0000126d5f6e4944000100000000010000026d5f73747247756964000300000073"
         "3200026d5f7374724e616d650003000000733300026d5f737472446573630003000000733400026d5f73747243726561"
         "746554696d650003000000733500046d5f764669656c647300050000000000",
         "260501||0x7fa|key|long long\n"
         "260502|清算表格GUID|0x7fe|-|std::string\n"
         "260503||0x7fa|-|std::string\n"
         "260504|对象描述|0x7fe|-|std::string\n"
         "260505|创建时间|0x7fe|-|std::string\n"
         "260506||0x7fa|-|std::map< long long, mwservice::CClearTableFieldPtr >\n"},
    {2606, "CClearTableField",
         "b1000000105f747970656964002e0a0000126d5f6e4944000100000000010000126d5f6e5461626c6549640002000000"
         "00010000026d5f7374724e616d650003000000733300026d5f7374725461626c65477569640003000000733400026d5f"
         "7374724669656c644e616d650003000000733500106d5f6e4669656c64547970650006000000026d5f73747244657363"
         "0003000000733700026d5f73747243726561746554696d65000300000073380000",
         "260601||0x7fa|key|long long\n"
         "260602||0x7fa|-|long long\n"
         "260603||0x7fe|-|std::string\n"
         "260604|清算表格GUID|0x7fe|-|std::string\n"
         "260605|字段名称|0x7fe|-|std::string\n"
         "260606|字段类型|0x7fe|-|int\n"
         "260607|对象描述|0x7fe|-|std::string\n"
         "260608|创建时间|0x7fe|-|std::string\n"},
    {2607, "CClearDesTable",
         "95000000105f747970656964002f0a0000126d5f6e4944000100000000010000126d5f6e436667496400020000000001"
         "0000026d5f737472436667477569640003000000733300106d5f6e496e6465780004000000026d5f7374725461626c65"
         "0003000000733500026d5f73747244656c6574650003000000733600026d5f73747243726561746554696d6500030000"
         "0073370000",
         "260701||0x7fa|key|long long\n"
         "260702||0x7fa|-|long long\n"
         "260703||0x7fe|-|std::string\n"
         "260704||0x7fa|-|int\n"
         "260705||0x7fe|-|std::string\n"
         "260706|字段名称|0x7fe|-|std::string\n"
         "260707|创建时间|0x7fe|-|std::string\n"},
    {2608, "CFileItemMsg",
         "63000000105f74797065696400300a0000126d5f6e43757244617465000100000000010000126d5f6e496e7465724964"
         "000200000000010000126d5f6e496e7465725375624964000300000000010000026d5f7374724e616d65000300000073"
         "340000",
         "260801||0x7fe|-|long long\n"
         "260802||0x7fe|-|long long\n"
         "260803||0x7fe|-|long long\n"
         "260804||0x7fe|-|std::string\n"},
    {2609, "CFeeTable",
         "cb000000105f74797065696400310a0000026d5f7353746f636b4d61726b65740003000000733100026d5f7353746f63"
         "6b547970650003000000733200026d5f73427573696e657373547970650003000000733300026d5f7353746f636b436f"
         "64650003000000733400016d5f64535846000000000000001640016d5f64474846000000000000001a40016d5f645948"
         "53000000000000001e40016d5f645a4746000000000000002140016d5f644a5346000000000000002340016d5f64594a"
         "4c00000000000000254000",
         "260901|交易市场|0x7fe|key|std::string\n"
         "260902|证券类型|0x7fe|key|std::string\n"
         "260903|业务类型|0x7fe|key|std::string\n"
         "260904|证券编码|0x7fe|key|std::string\n"
         "260905|手续费|0x7fe|-|double\n"
         "260906|过户费|0x7fe|-|double\n"
         "260907|印花税|0x7fe|-|double\n"
         "260908|证管费|0x7fe|-|double\n"
         "260909|经手费|0x7fe|-|double\n"
         "260910|佣金率|0x7fe|-|double\n"},
    {2610, "CProductBasicInfo",
         "98000000105f74797065696400320a0000026d5f73747250726f647563744e616d650003000000733100126d5f6e5072"
         "6f647563744944000200000000010000126d5f6e496e697444617465000300000000010000016d5f64496e6974536861"
         "7265000000000000001240016d5f64496e697446756e64000000000000001640016d5f644465706f7369744665650000"
         "00000000001a4000",
         "261001|产品名称|0x7fe|-|std::string\n"
         "261002|产品ID|0x7fe|key|long long\n"
         "261003|初始日期|0x7fe|-|long long\n"
         "261004|初始份额|0x7fe|-|double\n"
         "261005|初始资金|0x7fe|-|double\n"
         "261006|存款利息|0x7fe|-|double\n"},
};

// The golden record of a type: fields by position as the table says.
boost::shared_ptr<IData> goldenRecord(int typeId)
{
    // Positions count from 1 here, unlike the zero-based positions of rectest::setField. In
    // CFeeTable the four texts become "s1" to "s4" and the first double, in fifth place, becomes
    // 5.5.
    boost::shared_ptr<IData> r = TypeManager::instance().create(typeId);
    int position = 0;
    for (const FieldDes& f : r->getStructDes().fields()) {
        ++position;
        switch (f.type()) {
        case EXT_DATA_INT32: rectest::member<int>(*r, f) = position; break;
        // The value lies beyond 32 bits, so a member cut to 32 bits would be seen: position 1
        // gives 1099511627777, which would shrink to 1.
        case EXT_DATA_INT64: rectest::member<long long>(*r, f) = (1LL << 40) + position; break;
        // A small integer plus one half has an exact binary form, so the expected bytes do not
        // depend on rounding.
        case EXT_DATA_DOUBLE: rectest::member<double>(*r, f) = position + 0.5; break;
        case EXT_DATA_STRING: rectest::member<std::string>(*r, f) = "s" + std::to_string(position); break;
        default: break; // maps stay empty
        }
    }
    return r;
}

std::string hexOf(const bson::BSONObj& doc)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (int i = 0; i < doc.objsize(); ++i) {
        // Plain char may be signed; without the cast a byte of 0x80 or more could turn negative
        // and index outside the digit table. The byte 0xc3 gives 12 and 3, written as "c3".
        const unsigned char b = static_cast<unsigned char>(doc.objdata()[i]);
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

TEST(RecordDescriptors, EachTypeEncodesItsGoldenDocument)
{
    // A fatal check, since with differing counts the loop would not cover the same set of types as
    // the other tests.
    ASSERT_EQ(sizeof kGolden / sizeof kGolden[0], rectest::typeIds().size());
    for (const Golden& g : kGolden) {
        SCOPED_TRACE(g.name);
        const boost::shared_ptr<IData> r = goldenRecord(g.typeId);
        // Stops before the descriptor is used; the streams of failed expectations below are
        // labelled with the type name by SCOPED_TRACE.
        ASSERT_TRUE(r);
        EXPECT_EQ(r->getStructDes().name(), g.name);
        EXPECT_EQ(r->getStructDes().baseTypeId(), -1);
        EXPECT_EQ(hexOf(r->toBsonWithBson()), g.hex);
    }
}

TEST(RecordDescriptors, EachFieldKeepsWhatNoEncodingShows)
{
    // The field lines are gathered into one string per type and compared once, so a missing, extra
    // or moved field fails just as a changed one does. The properties that have the same value for
    // every field are checked one by one inside the loop instead of being repeated in the table.
    for (const Golden& g : kGolden) {
        SCOPED_TRACE(g.name);
        std::string lines;
        for (const FieldDes& f : rectest::desOf(g.typeId).fields()) {
            // An "0x" prefix, eight hex digits and the terminator take 11 characters, so a 32-bit
            // flag word fits.
            char flags[16];
            std::snprintf(flags, sizeof flags, "0x%x", f.flags());
            lines += std::to_string(f.id()) + "|" + f.description() + "|" + flags + "|" + (f.isKey() ? "key" : "-")
                     + "|" + f.typeText() + "\n";
            SCOPED_TRACE(f.memberName());
            EXPECT_EQ(f.descriptions().size(), 1u);
            // The key mark is a value apart from the flags: key fields show 0x7fe or 0x7fa in the
            // table, and neither contains the 0x2000 bit.
            EXPECT_EQ(f.keyMark(), f.isKey() ? 0x2000u : 0u);
            EXPECT_EQ(f.visible(), 1);
            EXPECT_EQ(f.precision(), 0);
            EXPECT_EQ(f.length(), -1);
            EXPECT_EQ(f.relations(), nullptr);
            EXPECT_EQ(f.optional(), 0);
            EXPECT_NE(f.codec(), nullptr);
        }
        EXPECT_EQ(lines, g.fields);
    }
}

// ---- the ten types alike ----

template <class R>
class RecordType : public ::testing::Test
{
};

// Each TYPED_TEST of this suite runs once per type listed. The list is separate from
// rectest::typeIds() and kGolden, so a new record type has to be added here as well. The typedef
// gives the list a single name, which keeps its commas out of the macro argument.
typedef ::testing::Types<CClearConfig, CClearSubConfig, CClearModuleConfig, CClearFieldConfig, CClearTableConfig,
                         CClearTableField, CClearDesTable, CFileItemMsg, CFeeTable, CProductBasicInfo>
    RecordTypes;
TYPED_TEST_SUITE(RecordType, RecordTypes);

TYPED_TEST(RecordType, DefaultsAreTheLargestIntegersZeroDoublesAndEmptyTexts)
{
    const TypeParam r;
    EXPECT_EQ(r.typeId(), TypeParam::kTypeId);
    // Compares addresses, not contents: the virtual and the static accessor must lead to the same
    // descriptor object.
    EXPECT_EQ(&r.getStructDes(), &TypeParam::structDes());
    for (const FieldDes& f : r.getStructDes().fields()) {
        SCOPED_TRACE(f.memberName());
        switch (f.type()) {
        case EXT_DATA_INT32: EXPECT_EQ(rectest::member<int>(r, f), 0x7fffffff); break;
        case EXT_DATA_INT64: EXPECT_EQ(rectest::member<long long>(r, f), 0x7fffffffffffffffLL); break;
        case EXT_DATA_DOUBLE: EXPECT_EQ(rectest::member<double>(r, f), 0.0); break;
        case EXT_DATA_STRING: EXPECT_TRUE(rectest::member<std::string>(r, f).empty()); break;
        case EXT_DATA_RECORD_MAP: {
            // The map's C++ type differs from field to field, so emptiness is checked through the
            // named encoding, where a map appears as an array under its member name.
            const bson::BSONObj doc = rectest::encode(r, rectest::Form::Named);
            EXPECT_TRUE(doc[f.memberName()].Array().empty());
            break;
        }
        }
    }
    const IData* def = r.getStructDes().defaultInstance();
    ASSERT_NE(def, nullptr);
    // This can hold for types with maps only because both records are fresh; non-empty maps do not
    // compare equal, as the sharing test shows.
    EXPECT_TRUE(def->isEqual(&r));
    EXPECT_EQ(&def->getStructDes(), &r.getStructDes());
}

// Puts the copy constructor, assignment and the virtual copy() through the same checks, then
// overwrites the three copies and compares the source's encoding with the one taken beforehand.
// Comparing encoded bytes catches a change in the source that a comparison with an already altered
// copy could not.
TYPED_TEST(RecordType, CopiesAndAssignmentsAreIndependentOfTheSource)
{
    TypeParam src;
    rectest::fill(src, 1);
    src.m_strTag = "tag";
    const bson::BSONObj before = rectest::encode(src, rectest::Form::Named);

    TypeParam copied(src);
    EXPECT_TRUE(rectest::sameFields(copied, src));
    // The tag sits on the IData base and sameFields visits only descriptor fields, so it needs a
    // check of its own for each way of copying.
    EXPECT_EQ(copied.m_strTag, "tag");
    TypeParam assigned;
    assigned = src;
    EXPECT_TRUE(rectest::sameFields(assigned, src));
    EXPECT_EQ(assigned.m_strTag, "tag");
    boost::shared_ptr<IData> dup = src.copy();
    ASSERT_TRUE(dup);
    EXPECT_EQ(&dup->getStructDes(), &TypeParam::structDes());
    EXPECT_TRUE(rectest::sameFields(*dup, src));
    EXPECT_EQ(dup->m_strTag, "tag");

    // Refilling does not reach the source's children although the copies share them: fillMap
    // clears the copy's own map and puts new child objects in it rather than writing to the old
    // ones.
    rectest::fill(copied, 2);
    rectest::fill(assigned, 3);
    rectest::fill(*dup, 4);
    EXPECT_TRUE(rectest::encode(src, rectest::Form::Named).binaryEqual(before));

    // Self-assignment must leave the record as it was; an operator that cleared its members before
    // reading them would lose the values here.
    src = src;
    EXPECT_TRUE(rectest::encode(src, rectest::Form::Named).binaryEqual(before));

    // A fresh record is used because isEqual is false for non-empty maps, and the filled source
    // may hold some.
    const TypeParam fresh;
    EXPECT_TRUE(fresh.copy()->isEqual(&fresh)) << "copy() of a record without children is equal to it";
}

// toLogStream has to hand back the same stream with nothing added, even for a filled record. For
// toStream only the returned reference is checked here, since the text depends on the type's key
// and is covered by the key tests.
TYPED_TEST(RecordType, LogStreamStaysUntouched)
{
    TypeParam r;
    rectest::fill(r, 1);
    std::ostringstream s;
    s << "before";
    EXPECT_EQ(&r.toLogStream(s), &s);
    EXPECT_EQ(s.str(), "before");
    EXPECT_EQ(&r.toStream(s), &s);
}

// The dynamic cast proves that the factory built the concrete class and not merely something that
// behaves like IData. isEqual and sameFields then compare the result with a default record by two
// separate routes, the record's own method and the fixture's walk over the descriptors.
TYPED_TEST(RecordType, FactoryMakesADefaultRecord)
{
    boost::shared_ptr<IData> made = TypeManager::instance().create(TypeParam::kTypeId);
    ASSERT_TRUE(made);
    EXPECT_TRUE(boost::dynamic_pointer_cast<TypeParam>(made));
    const TypeParam def;
    EXPECT_TRUE(made->isEqual(&def));
    EXPECT_TRUE(rectest::sameFields(*made, def));
    // The first record is still held while the second is made, so the two cannot share an address
    // by reuse of freed memory.
    EXPECT_NE(made, TypeManager::instance().create(TypeParam::kTypeId)) << "a new record each time";
    EXPECT_EQ(TypeManager::instance().getStructDes(TypeParam::kTypeId), &TypeParam::structDes());
}

// ---- keys and key hashes ----

template <class R>
class IdKeyedType : public ::testing::Test
{
};

// These seven types keep their key in m_nID. The other three have tests of their own below, since
// one uses m_nProductID, one joins four texts and one has no key.
typedef ::testing::Types<CClearConfig, CClearSubConfig, CClearModuleConfig, CClearFieldConfig, CClearTableConfig,
                         CClearTableField, CClearDesTable>
    IdKeyedTypes;
TYPED_TEST_SUITE(IdKeyedType, IdKeyedTypes);

// Ties four routes together: the text from toStream, the static makeKey, the member getHashKey and
// the static makeHashKey. The ids include both ends of the 64-bit range, zero and negative values,
// so the sign and the full width must survive the conversion to text.
TYPED_TEST(IdKeyedType, KeyIsTheDecimalIdAndHashItsCrc)
{
    struct Case { long long id; const char* text; };
    const Case cases[] = {{0x7fffffffffffffffLL, "9223372036854775807"}, {-42, "-42"}, {0, "0"},
                          {-9223372036854775807LL - 1, "-9223372036854775808"}, {1000, "1000"}};
    const long long seeds[] = {0, 12345, -1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TypeParam r;
        r.m_nID = c.id;
        EXPECT_EQ(streamed(r), c.text);
        EXPECT_EQ(TypeParam::makeKey(c.id), c.text);
        for (long long seed : seeds) {
            EXPECT_EQ(r.getHashKey(seed), crc(seed, c.text));
            EXPECT_EQ(TypeParam::makeHashKey(seed, c.id), r.getHashKey(seed));
            const std::string text = c.text;
            // Hashing the text in two pieces must equal hashing it at once. "1000" splits into
            // "10" and "00"; "0" splits into an empty piece and "0", so an empty piece must leave
            // the seed unchanged.
            const size_t half = text.size() / 2;
            EXPECT_EQ(crc(crc(seed, text.substr(0, half)), text.substr(half)), r.getHashKey(seed)) << "chains";
        }
    }
}

// toStream writes the number through the caller's stream, so base, width and fill apply: 255 in
// hex, padded to six places, becomes "0000ff". makeKey and the hash stay decimal, which keeps keys
// built by them independent of stream settings.
TEST(RecordKeys, StreamFormatReachesTheKeyTextButNotMakeKeyOrTheHash)
{
    CClearDesTable r;
    r.m_nID = 255;
    std::ostringstream s;
    s << std::hex << std::setw(6) << std::setfill('0');
    r.toStream(s);
    EXPECT_EQ(s.str(), "0000ff");
    EXPECT_EQ(CClearDesTable::makeKey(255), "255");
    EXPECT_EQ(r.getHashKey(7), crc(7, "255"));
}

TEST(RecordKeys, ProductKeyIsItsProductId)
{
    CProductBasicInfo p;
    // An unset product ID is the largest 64-bit integer, and that default is streamed and hashed
    // like any other value, not treated as an empty key.
    EXPECT_EQ(streamed(p), "9223372036854775807");
    EXPECT_EQ(p.getHashKey(3), crc(3, "9223372036854775807"));
    p.m_nProductID = 1;
    p.m_strProductName = "产品一";
    // The product name was set as well but does not enter the key. The checks at the end confirm
    // that setting these two members left the others at their defaults.
    EXPECT_EQ(streamed(p), "1");
    EXPECT_EQ(CProductBasicInfo::makeKey(1), "1");
    EXPECT_EQ(p.getHashKey(3), crc(3, "1"));
    EXPECT_EQ(CProductBasicInfo::makeHashKey(3, 1), p.getHashKey(3));
    EXPECT_EQ(p.m_nInitDate, 9223372036854775807LL);
    EXPECT_EQ(p.m_dInitShare, 0.0);
    EXPECT_EQ(p.m_dInitFund, 0.0);
    EXPECT_EQ(p.m_dDepositFee, 0.0);
}

// The two forms of the key use different joins: the streamed text has KEY_SPLITTER between its
// parts, whereas the hash is taken over the parts joined by four underscores. Changing the
// splitter therefore alters the key text but not the hash.
TEST(RecordKeys, FeeKeyJoinsFourTextsAndItsHashUsesUnderscores)
{
    const std::string sep = mwservice::KEY_SPLITTER;
    CFeeTable fee;
    // Four empty texts still leave the three separators between them. The hash likewise covers
    // three runs of four underscores, written here as chained calls that equal one call over
    // twelve underscores.
    EXPECT_EQ(streamed(fee), sep + sep + sep);
    EXPECT_EQ(fee.getHashKey(9), crc(crc(crc(9, "____"), "____"), "____"));
    for (double rate : {fee.m_dSXF, fee.m_dGHF, fee.m_dYHS, fee.m_dZGF, fee.m_dJSF, fee.m_dYJL})
        EXPECT_EQ(rate, 0.0);

    fee.m_sStockMarket = "SH";
    fee.m_sStockType = "A";
    fee.m_sBusinessType = "买入";
    fee.m_sStockCode = "600000";
    EXPECT_EQ(streamed(fee), "SH" + sep + "A" + sep + "买入" + sep + "600000");
    EXPECT_EQ(CFeeTable::makeKey("SH", "A", "买入", "600000"), streamed(fee));
    EXPECT_EQ(fee.getHashKey(9), crc(9, "SH____A____买入____600000"));
    // The seed comes last in this makeHashKey, while the versions for the numeric keys take it
    // first.
    EXPECT_EQ(CFeeTable::makeHashKey("SH", "A", "买入", "600000", 9), fee.getHashKey(9));

    // "S" with "HA" and "SH" with "A" join to the same letters. The separator keeps them apart, as
    // S____HA differs from SH____A, so a value that slips from one part to the next changes the
    // hash.
    CFeeTable moved;
    moved.m_sStockMarket = "S";
    moved.m_sStockType = "HA";
    moved.m_sBusinessType = "买入";
    moved.m_sStockCode = "600000";
    EXPECT_NE(moved.getHashKey(9), fee.getHashKey(9));
}

// With no key, toStream writes nothing and the hash is the seed passed in, even when the fields
// are filled. Every record of this type therefore has the same hash for a given seed, and the hash
// cannot tell two of them apart.
TEST(RecordKeys, FileItemMessageHasNoKey)
{
    CFileItemMsg m;
    rectest::fill(m, 2);
    m.m_strName = "file";
    EXPECT_EQ(streamed(m), "");
    EXPECT_EQ(m.getHashKey(77), 77);
    EXPECT_EQ(m.getHashKey(-5), -5);
    EXPECT_EQ(CFileItemMsg::makeKey(), "");
    EXPECT_EQ(CFileItemMsg::makeHashKey(77), 77);
    const CFileItemMsg fresh;
    EXPECT_EQ(fresh.m_nCurDate, 0x7fffffffffffffffLL);
    EXPECT_EQ(fresh.m_nInterId, 0x7fffffffffffffffLL);
    EXPECT_EQ(fresh.m_nInterSubId, 0x7fffffffffffffffLL);
}

// ---- child sharing ----

TEST(RecordCopies, ConfigurationCopiesShareTheirRules)
{
    // A copy owns its map but not the children in it: the shared pointers are copied, so each
    // child object belongs to the source and its copies together. This holds for the copy
    // constructor, assignment and copy() alike.
    CClearConfig src;
    src.m_nID = 1;
    src.m_vSubConfigs[1] = boost::make_shared<CClearSubConfig>();
    src.m_vSubConfigs[2] = boost::make_shared<CClearSubConfig>();
    src.m_vDesTables[1] = boost::make_shared<CClearDesTable>();

    CClearConfig copied(src);
    CClearConfig assigned;
    assigned = src;
    // copy() returns a pointer to the IData base, so it is cast back to reach the maps.
    boost::shared_ptr<CClearConfig> dup = boost::dynamic_pointer_cast<CClearConfig>(src.copy());
    ASSERT_TRUE(dup);
    for (const CClearConfig* c : {&copied, &assigned, dup.get()}) {
        ASSERT_EQ(c->m_vSubConfigs.size(), 2u);
        // Comparing shared pointers compares addresses, so this demands the very same child object
        // and would fail for a deep copy with equal contents.
        EXPECT_EQ(c->m_vSubConfigs.at(1), src.m_vSubConfigs.at(1));
        EXPECT_EQ(c->m_vSubConfigs.at(2), src.m_vSubConfigs.at(2));
        EXPECT_EQ(c->m_vDesTables.at(1), src.m_vDesTables.at(1));
    }
    // The child is shared, so a change made through the copy is visible in the source. Code that
    // needs a private child has to put a new object in the map.
    copied.m_vSubConfigs[1]->m_strName = "审核人甲";
    EXPECT_EQ(src.m_vSubConfigs[1]->m_strName, "审核人甲");
    // Erasing or clearing acts on the copy's own map alone. The source keeps both entries, and its
    // pointers keep the children alive.
    copied.m_vSubConfigs.erase(1);
    assigned.m_vSubConfigs.clear();
    EXPECT_EQ(src.m_vSubConfigs.size(), 2u);
    // The result is false although dup holds the very same child pointers, so isEqual cannot be
    // used to tell whether records with children match; sameFields compares them by content.
    EXPECT_FALSE(src.isEqual(dup.get())) << "non-empty maps never compare equal";
}

} // namespace
