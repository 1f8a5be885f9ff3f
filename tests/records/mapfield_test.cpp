/*
 * Checks the codec for map members, which stores a map from integer keys to child records as one
 * flat BSON array: key, child, key, child. Most tests fill the map of a table configuration, write
 * it in the named, indexed or compact form through a common helper, and look at the array or read
 * it into another record. Others hand the reader arrays with duplicate keys, gaps or wrong types.
 * In the compact form a child holds only what differs from the child before it, so writer and
 * reader must walk the array in the same order.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

#include "common/bsondefs.h"
#include "records/clearconfig.h"
#include "records/clearsubconfig.h"
#include "records/cleartableconfig.h"
#include "records/cleartablefield.h"
#include "records/fieldparse.h"
#include "records_fixture.h"

namespace {

using mwservice::CClearConfig;
using mwservice::CClearSubConfig;
using mwservice::CClearSubConfigPtr;
using mwservice::CClearTableConfig;
using mwservice::CClearTableField;
using mwservice::CClearTableFieldPtr;
using mwservice::FieldDes;
using rectest::Form;

// CClearTableConfig::m_vFields, position 5; CClearConfig::m_vSubConfigs, position 8.
const FieldDes& tableFields() { return CClearTableConfig::structDes().fields().at(5); }
const FieldDes& subConfigs() { return CClearConfig::structDes().fields().at(8); }

// The remaining members keep their defaults, so two children made here differ only in id and name.
CClearTableFieldPtr field(long long id, const std::string& name)
{
    auto f = boost::make_shared<CClearTableField>();
    f->m_nID = id;
    f->m_strName = name;
    f->m_nTableId = 1;
    return f;
}

// The indexed and compact forms get position 5, which becomes the key of the array in the
// document. keyOf repeats that number and has to change together with it.
bson::BSONObj mapIn(const CClearTableConfig& t, Form form)
{
    bson::BSONObjBuilder b;
    const FieldDes& f = tableFields();
    switch (form) {
    case Form::Named: f.codec()->appendNamed(b, &t, f); break;
    case Form::Index: f.codec()->appendIndexed(b, &t, true, nullptr, f, 5); break;
    case Form::Compact: f.codec()->appendCompact(b, &t, true, 0, false, false, f, 5, nullptr); break;
    }
    return b.obj();
}

const char* keyOf(Form form) { return form == Form::Named ? "m_vFields" : "5"; }

// Entries are added to whatever the map already holds, so a test that wants only the document's
// entries passes a fresh record.
void readInto(CClearTableConfig& t, const bson::BSONElement& e)
{
    tableFields().codec()->readElement(&t, e, tableFields(), 0, false, true, nullptr);
}

// The document {"m": [items...]} from JSON text of the array.
bson::BSONObj arrayDoc(const char* arrayJson)
{
    return bson::fromjson(std::string("{\"m\": ") + arrayJson + "}");
}

TEST(MapField, KeysAscendWithTheirChildrenInEveryEncoding)
{
    CClearTableConfig t;
    // Key 5 goes in before key 3 so that the ascending order in the array cannot come from the
    // order of insertion. The result is [3, child 30, 5, child 50], four items for two entries.
    t.m_vFields[5] = field(50, "five");
    t.m_vFields[3] = field(30, "three");
    const Form forms[] = {Form::Named, Form::Index, Form::Compact};
    for (Form form : forms) {
        SCOPED_TRACE(keyOf(form));
        const bson::BSONObj doc = mapIn(t, form);
        ASSERT_EQ(doc.firstElement().type(), bson::Array);
        // The elements in this vector only point into the buffer of doc, which must outlive them.
        const std::vector<bson::BSONElement> items = doc[keyOf(form)].Array();
        ASSERT_EQ(items.size(), 4u);
        EXPECT_EQ(items[0].numberLong(), 3);
        EXPECT_EQ(items[2].numberLong(), 5);
        ASSERT_EQ(items[1].type(), bson::Object);
        ASSERT_EQ(items[3].type(), bson::Object);
        const bson::BSONObj child = items[1].embeddedObject();
        if (form == Form::Named)
            EXPECT_EQ(child["m_nID"].numberLong(), 30);
        else
            EXPECT_EQ(child["0"].numberLong(), 30);

        CClearTableConfig back;
        readInto(back, doc[keyOf(form)]);
        // isEqual would not do for this check, because maps with entries never compare equal, not
        // even to themselves.
        EXPECT_TRUE(rectest::sameFields(t, back));
    }
}

TEST(MapField, KeyTypesPerEncoding)
{
    CClearTableConfig t;
    t.m_vFields[7] = field(1, "a");
    // 4294967296 is 2^32 and does not fit 32 bits, so the compact form needs a 64-bit key for it,
    // while 7 shrinks to an int32. As the larger key it comes second, at item 2.
    t.m_vFields[4294967296LL] = field(2, "b");
    struct Case { Form form; bson::BSONType small, large; };
    const Case cases[] = {{Form::Named, bson::NumberLong, bson::NumberLong},
                          {Form::Index, bson::NumberLong, bson::NumberLong},
                          {Form::Compact, bson::NumberInt, bson::NumberLong}};
    for (const Case& c : cases) {
        SCOPED_TRACE(keyOf(c.form));
        const bson::BSONObj doc = mapIn(t, c.form);
        const std::vector<bson::BSONElement> items = doc[keyOf(c.form)].Array();
        ASSERT_EQ(items.size(), 4u);
        EXPECT_EQ(items[0].type(), c.small);
        EXPECT_EQ(items[2].type(), c.large);
        EXPECT_EQ(items[2].numberLong(), 4294967296LL);
    }
}

TEST(MapField, EmptyMaps)
{
    CClearTableConfig t, ref;
    EXPECT_EQ(mapIn(t, Form::Compact).toString(), "{ 5: [] }");
    EXPECT_EQ(mapIn(t, Form::Named).toString(), "{ m_vFields: [] }");

    bson::BSONObjBuilder b;
    // The map is left out only because the reference is equal. Once the reference has an entry,
    // the same call writes an empty array.
    tableFields().codec()->appendIndexed(b, &t, false, &ref, tableFields(), 5);
    EXPECT_EQ(b.obj().nFields(), 0) << "both empty: equal, left out";
    EXPECT_TRUE(tableFields().codec()->isFieldEqual(&t, &ref, tableFields()));

    ref.m_vFields[1] = field(1, "x");
    bson::BSONObjBuilder c;
    tableFields().codec()->appendIndexed(c, &t, false, &ref, tableFields(), 5);
    EXPECT_EQ(c.obj().toString(), "{ 5: [] }");

    // The temporary document lives until the end of the full expression, so its element stays
    // valid for the whole read.
    readInto(t, arrayDoc("[]")["m"]);
    EXPECT_TRUE(t.m_vFields.empty());
}

TEST(MapField, CompactChildrenChainToThePreviousChild)
{
    CClearTableConfig t;
    t.m_vFields[1] = field(10, "same");
    t.m_vFields[2] = field(10, "other"); // differs from the first in its name only
    t.m_vFields[3] = field(11, "other"); // differs from the second in its id only
    const bson::BSONObj doc = mapIn(t, Form::Compact);
    const std::vector<bson::BSONElement> items = doc["5"].Array();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[1].embeddedObject().nFields(), 8) << "the first child is complete";
    // Position 2 is the name and position 0 the id. The second child repeats id 10 and leaves it
    // out; the third repeats "other" and writes only its id 11. Compared with the first child, the
    // third would need both.
    EXPECT_EQ(items[3].embeddedObject().toString(), "{ 2: \"other\" }");
    EXPECT_EQ(items[5].embeddedObject().toString(), "{ 0: 11 }");

    CClearTableConfig back;
    // The third child must take its name from the second as already completed. Read against the
    // first, it would come back as "same".
    readInto(back, doc["5"]);
    EXPECT_TRUE(rectest::sameFields(t, back)) << "read the same chain: the second against the first, and on";

    // After an empty pointer the next child is written complete.
    t.m_vFields[2].reset();
    const bson::BSONObj gapDoc = mapIn(t, Form::Compact);
    const std::vector<bson::BSONElement> gap = gapDoc["5"].Array();
    // Key 2 keeps its place in the array, with an empty document as its child. The third child
    // then has nothing to be compared with and is written with all eight fields.
    EXPECT_EQ(gap[3].embeddedObject().nFields(), 0);
    EXPECT_EQ(gap[5].embeddedObject().nFields(), 8);
}

TEST(MapField, ReadingAddsEntriesWithoutClearing)
{
    struct Case { const char* name; const char* array; std::vector<long long> keys; std::vector<bool> present; };
    const Case cases[] = {
        {"duplicate keys keep the first child", "[7, {\"0\": 1}, 7, {\"0\": 2}]", {7}, {true}},
        {"a child that is no document gives an empty pointer", "[4, \"text\", 6, {}]", {4, 6}, {false, true}},
        {"an odd length ends with a key without child", "[4, {}, 6]", {4}, {true}},
        {"keys of other types read as 0", "[\"k\", {}]", {0}, {true}},
        {"double keys are truncated", "[2.9, {}]", {2}, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CClearTableConfig t;
        readInto(t, arrayDoc(c.array)["m"]);
        // The loop below indexes the expected keys by position, so a wrong size has to stop the
        // test here.
        ASSERT_EQ(t.m_vFields.size(), c.keys.size());
        size_t i = 0;
        for (const auto& entry : t.m_vFields) {
            EXPECT_EQ(entry.first, c.keys[i]);
            EXPECT_EQ(static_cast<bool>(entry.second), static_cast<bool>(c.present[i]));
            ++i;
        }
    }

    CClearTableConfig t;
    readInto(t, arrayDoc("[7, {\"0\": 1}, 7, {\"0\": 2}]")["m"]);
    // The child with id 2 came later under the same key and was dropped.
    EXPECT_EQ(t.m_vFields[7]->m_nID, 1);

    // An existing entry stays with its child; the others are added.
    CClearTableConfig held;
    const CClearTableFieldPtr mine = field(70, "mine");
    held.m_vFields[7] = mine;
    readInto(held, arrayDoc("[7, {\"0\": 1}, 8, {\"0\": 2}]")["m"]);
    ASSERT_EQ(held.m_vFields.size(), 2u);
    // The same pointer with id 70 shows that the child was neither replaced nor filled from the
    // document.
    EXPECT_EQ(held.m_vFields[7], mine);
    EXPECT_EQ(mine->m_nID, 70);
    EXPECT_EQ(held.m_vFields[8]->m_nID, 2);

    // A document or a missing element is not a map.
    readInto(held, bson::fromjson("{\"m\": {\"0\": 9, \"1\": {}}}")["m"]);
    readInto(held, bson::fromjson("{}")["m"]);
    EXPECT_EQ(held.m_vFields.size(), 2u);
}

TEST(MapField, EmptyPointerWrittenAsEmptyDocumentReadsBackAsDefaultChild)
{
    CClearTableConfig t;
    readInto(t, arrayDoc("[4, \"text\"]")["m"]);
    // The count has to come first: operator[] on the next line would itself insert an empty
    // pointer for a missing key and hide the error.
    ASSERT_EQ(t.m_vFields.count(4), 1u);
    EXPECT_FALSE(t.m_vFields[4]);
    const bson::BSONObj again = mapIn(t, Form::Index);
    EXPECT_EQ(again.toString(), "{ 5: [ 4, {} ] }");
    CClearTableConfig back;
    readInto(back, again["5"]);
    // The form has no mark for an empty pointer. It is written as {}, and {} is read as a child
    // with default values, so the difference is lost after one round trip.
    ASSERT_TRUE(back.m_vFields[4]);
    CClearTableField fresh;
    EXPECT_TRUE(back.m_vFields[4]->isEqual(&fresh));
}

TEST(MapField, KeyGapsKeepThePreviousKey)
{
    // Positions 0 and 2 missing: no key before the first child, so it is
    // dropped; position 4 gives key 9, position 6 missing keeps 9 (taken).
    CClearTableConfig t;
    readInto(t, bson::fromjson("{\"m\": {\"1\": {\"0\": 1}, \"4\": 9, \"5\": {\"0\": 2}, \"7\": {\"0\": 3}}}")["m"]);
    EXPECT_TRUE(t.m_vFields.empty()) << "not an array";
    bson::BSONObjBuilder b;
    {
        // A plain object builder on the subarray lets the test choose the positions, where an
        // array builder would number them without gaps. The inner braces matter: its destructor
        // closes the array before b is finished.
        bson::BSONObjBuilder arr(b.subarrayStart("m"));
        arr.append("1", bson::BSONObjBuilder().append("0", 1LL).obj());
        arr.append("4", 9LL);
        arr.append("5", bson::BSONObjBuilder().append("0", 2LL).obj());
        arr.append("7", bson::BSONObjBuilder().append("0", 3LL).obj());
    }
    readInto(t, b.obj()["m"]);
    ASSERT_EQ(t.m_vFields.size(), 1u);
    // Id 2 is the child at position 5. The one at position 7 finds key 9 taken and is dropped.
    EXPECT_EQ(t.m_vFields[9]->m_nID, 2);
}

TEST(MapField, ChainedChildrenInheritOnlyWhatAWriterCanLeaveOut)
{
    // A later child is read against the one before it, but a text over 300
    // bytes is never left out by a writer: a document that leaves it out must
    // not have it copied into every following child (a few bytes per child
    // would otherwise cost the whole text each).
    const std::string longText(301, 'x');
    bson::BSONObjBuilder b;
    {
        bson::BSONArrayBuilder arr(b.subarrayStart("m"));
        arr.append(1LL);
        // The name has 301 bytes, one over the limit, and the guid is short. The second child is
        // an empty document, so what it holds after the read is either inherited or a default.
        arr.append(bson::BSONObjBuilder().append("2", longText).append("3", "guid").obj());
        arr.append(2LL);
        arr.append(bson::BSONObj());
    }
    CClearTableConfig t;
    readInto(t, b.obj()["m"]);
    ASSERT_EQ(t.m_vFields.size(), 2u);
    EXPECT_EQ(t.m_vFields[1]->m_strName, longText);
    EXPECT_EQ(t.m_vFields[2]->m_strTableGuid, "guid") << "a short text is inherited";
    EXPECT_EQ(t.m_vFields[2]->m_strName, "") << "a long text is not";
}

TEST(MapField, ArrayPositionsTheLibraryRefusesThrow)
{
    bson::BSONObjBuilder b;
    {
        bson::BSONObjBuilder arr(b.subarrayStart("m"));
        arr.append("0", 1LL);
        // Two elements are enough to claim position 1000000. The library's exception comes out of
        // the read, so callers have to expect it from a malformed array.
        arr.append("1000000", bson::BSONObj());
    }
    CClearTableConfig t;
    EXPECT_THROW(readInto(t, b.obj()["m"]), bson::DBException);
}

TEST(MapField, NonEmptyMapsNeverCompareEqual)
{
    CClearTableConfig a, b;
    EXPECT_TRUE(a.isEqual(&b));
    const CClearTableFieldPtr shared = field(1, "x");
    a.m_vFields[1] = shared;
    // Both maps hold the very same child under the same key, so the result cannot come from a
    // difference in content.
    b.m_vFields[1] = shared;
    EXPECT_FALSE(tableFields().codec()->isFieldEqual(&a, &b, tableFields()));
    EXPECT_FALSE(a.isEqual(&b));
    EXPECT_FALSE(a.isEqual(&a));
    int out = 0;
    EXPECT_FALSE(tableFields().codec()->toInt32(&a, out, tableFields()));
}

TEST(MapField, CopyFieldSharesTheChildren)
{
    CClearConfig src;
    auto rule = boost::make_shared<CClearSubConfig>();
    rule->m_strName = "rule";
    src.m_vSubConfigs[1] = rule;
    src.m_vSubConfigs[2] = boost::make_shared<CClearSubConfig>();

    CClearConfig dst;
    // Key 9 exists only in the destination and must be gone after the copy.
    dst.m_vSubConfigs[9] = boost::make_shared<CClearSubConfig>();
    subConfigs().codec()->copyField(&dst, &src, subConfigs());
    ASSERT_EQ(dst.m_vSubConfigs.size(), 2u) << "the destination is emptied first";
    EXPECT_EQ(dst.m_vSubConfigs[1], rule);
    // The copied map holds the same child objects, so a change through one record shows in the
    // other. The maps themselves are separate: erasing an entry from one leaves the other whole.
    dst.m_vSubConfigs[1]->m_strName = "changed";
    EXPECT_EQ(src.m_vSubConfigs[1]->m_strName, "changed");
    dst.m_vSubConfigs.erase(2);
    EXPECT_EQ(src.m_vSubConfigs.size(), 2u);

    // As a copy empties its destination first, a record copied onto itself would lose its entries
    // if this case were not handled.
    subConfigs().codec()->copyField(&src, &src, subConfigs());
    EXPECT_EQ(src.m_vSubConfigs.size(), 2u);
}

} // namespace
