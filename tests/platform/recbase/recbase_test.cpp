/*
 * Tests the record base: field descriptors, the type registry, and encoding and decoding of
 * records to BSON. A small record type with int members is described field by field in a
 * StructDes, whose fields point to a codec. The record base walks those fields and calls the
 * codec, which reads or writes the int at the field's offset and notes its arguments for the
 * tests. Descriptors and codec are shared static objects, so a test that counts codec calls clears
 * the notes first.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "common/bsondefs.h"
#include "recbase/fielddes.h"
#include "recbase/idata.h"
#include "recbase/ifieldparse.h"
#include "recbase/indexkeys.h"
#include "recbase/structdes.h"
#include "recbase/typemanager.h"
#include "support/logcapture.h"

namespace {

using mwservice::FieldDes;
using mwservice::IData;
using mwservice::StructDes;

// A plain int codec that also notes what the record base handed it.
class IntCodec : public mwservice::IFieldParse
{
public:
    // One codec call as noted by the methods below. Arguments that an operation does not receive
    // keep their defaults or a neutral value; a read, for instance, has index -1.
    struct Call
    {
        std::string op;
        int index = -1;
        bool complete = false;
        bool narrowing = false;
        bool scaling = false;
        int scale = 0;
        bool referenceFlag = false;
        const IData* reference = nullptr;
    };
    // Mutable because the codec interface is const. The list grows across tests, since codec()
    // hands out one shared object.
    mutable std::vector<Call> calls;

    // The offset counts from the IData part of the record, not from the start of the derived
    // object. makeDes measures it the same way, and the two must stay in step or the cast would
    // hit the wrong bytes.
    static int& at(IData* r, const FieldDes& d) { return *reinterpret_cast<int*>(reinterpret_cast<char*>(r) + d.offset()); }
    static int at(const IData* r, const FieldDes& d)
    {
        return *reinterpret_cast<const int*>(reinterpret_cast<const char*>(r) + d.offset());
    }

    // An end-of-object element stands for an absent field; the call is noted but the member keeps
    // its value.
    void readElement(IData* r, const bson::BSONElement& e, const FieldDes& d, const int& scale, const bool& scaling,
                     const bool&, const IData* ref) const override
    {
        calls.push_back({"read", -1, false, false, scaling, scale, false, ref});
        if (!e.eoo())
            at(r, d) = e.numberInt();
    }
    void appendNamed(bson::BSONObjBuilder& b, const IData* r, const FieldDes& d) const override
    {
        b.append(d.memberName(), at(r, d));
    }
    // In this form the codec itself leaves out fields equal to the reference. With a null
    // reference or one of another type isFieldEqual is false, so the field is written.
    void appendIndexed(bson::BSONObjBuilder& b, const IData* r, const bool& complete, const IData* ref,
                       const FieldDes& d, int index) const override
    {
        calls.push_back({"indexed", index, complete, false, false, 0, false, ref});
        if (!complete && isFieldEqual(r, ref, d))
            return;
        // indexKey gives null for a position outside 0 to 99, and such a field is not written.
        if (const char* key = mwservice::indexKey(index))
            b.append(key, at(r, d));
    }
    // Makes no comparison with the reference, unlike appendIndexed: in the compact form the record
    // base drops equal fields before it calls the codec.
    void appendCompact(bson::BSONObjBuilder& b, const IData* r, const bool& narrowing, const int& scale,
                       const bool& scaling, bool referenceFlag, const FieldDes& d, int index,
                       const IData* ref) const override
    {
        calls.push_back({"compact", index, false, narrowing, scaling, scale, referenceFlag, ref});
        if (const char* key = mwservice::indexKey(index))
            b.append(key, at(r, d));
    }
    // The type ids are compared before the members are read, because an offset is meaningful only
    // within the record type it was measured on.
    bool isFieldEqual(const IData* a, const IData* b, const FieldDes& d) const override
    {
        return a && b && a->getStructDes().typeId() == b->getStructDes().typeId() && at(a, d) == at(b, d);
    }
    bool toInt32(const IData*, int&, const FieldDes&) const override { return false; }
    // Does nothing for a null record, for a copy onto itself, or across types, where the same
    // offset could mean another member.
    void copyField(IData* dest, const IData* src, const FieldDes& d) const override
    {
        if (dest && src && dest != src && dest->getStructDes().typeId() == src->getStructDes().typeId())
            at(dest, d) = at(src, d);
    }
};

// One codec serves all the descriptors built here, so its address stays valid for the whole run
// and the tests can read its notes.
IntCodec& codec()
{
    static IntCodec c;
    return c;
}

// Record types with int members only: Probe (three fields) and Other (one).
template <int TypeId, int Fields>
class IntRecord : public IData
{
public:
    IntRecord() { constructor(TypeId); }
    ~IntRecord() override { destruct(TypeId); }
    // Built on first use and never freed, so references to the descriptor and its fields stay
    // valid until the process ends. Each instantiation of the template has its own.
    static StructDes& des()
    {
        static StructDes* d = makeDes();
        return *d;
    }
    const StructDes& getStructDes() const override { return des(); }
    boost::shared_ptr<IData> copy() const override
    {
        auto c = boost::make_shared<IntRecord>();
        c->assign(this);
        return c;
    }
    std::ostringstream& toStream(std::ostringstream& s) const override { return s; }
    std::ostringstream& toLogStream(std::ostringstream& s) const override { return s; }
    long long getHashKey(long long seed) const override { return seed; }
    static boost::shared_ptr<IData> create() { return boost::make_shared<IntRecord>(); }

    int m_v[Fields] = {};

private:
    // Runs while the static in des() is being initialised, so nothing in here may call des():
    // entering that initialisation again is undefined behaviour.
    static StructDes* makeDes()
    {
        auto* d = new StructDes(TypeId, -1, "IntRecord" + std::to_string(TypeId), nullptr);
        // A live object is needed to measure the member offsets; its values do not matter.
        IntRecord probe;
        const char* noText[1] = {""};
        for (int i = 0; i < Fields; ++i) {
            const std::string name = "m_v" + std::to_string(i);
            const int offset = static_cast<int>(reinterpret_cast<const char*>(&probe.m_v[i]) -
                                                reinterpret_cast<const char*>(static_cast<IData*>(&probe)));
            // Field ids come from the type id: type 9001 with i = 1 gives 9001 * 100 + 1 + 1 =
            // 900102.
            d->insertField(TypeId * 100 + i + 1, mwservice::EXT_DATA_INT32, 1, noText, 1, 0, -1, 0x7fe, "int", 0,
                           nullptr, name.c_str(), &codec(), offset, 0);
        }
        return d;
    }
};

typedef IntRecord<9001, 3> Probe;
typedef IntRecord<9002, 3> Other;

bson::BSONObj v2(const IData& r, bool complete, const IData* ref)
{
    bson::BSONObjBuilder b;
    r.appendElements_v2(b, complete, ref);
    return b.obj();
}

// The default scale of 0 leaves scaling off; a test that wants it passes a scale such as 100.
bson::BSONObj v3(const IData& r, bool complete, const IData* ref, int scale = 0)
{
    bson::BSONObjBuilder b;
    r.appendElements_v3(b, complete, ref, scale);
    return b.obj();
}

TEST(RecbaseIndexKeys, KeyTableAndItsInverse)
{
    EXPECT_STREQ(mwservice::indexKey(0), "0");
    EXPECT_STREQ(mwservice::indexKey(7), "7");
    EXPECT_STREQ(mwservice::indexKey(99), "99");
    EXPECT_EQ(mwservice::indexKey(100), nullptr);
    EXPECT_EQ(mwservice::indexKey(-1), nullptr);
    // Compares the pointers, not the text: both calls must return the same table entry.
    EXPECT_EQ(mwservice::indexKey(42), mwservice::indexKey(42)) << "one shared table";

    struct Case { const char* name; int expected; };
    // Only the exact spelling the table would produce counts as a position. "07" and "+7" are
    // numbers but not keys, and "100" is one past the last key, 99.
    const Case cases[] = {{"0", 0}, {"9", 9}, {"10", 10}, {"99", 99}, {"100", -1}, {"07", -1},
                          {"+7", -1}, {"-1", -1}, {"", -1}, {"m_nID", -1}, {"1a", -1}, {"a", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mwservice::indexFromKey(c.name, std::strlen(c.name)), c.expected);
    }
}

TEST(RecbaseStructDes, RefusesTheHundredAndFirstFieldAndTheRegistry)
{
    qvtest::LogCapture log;
    StructDes des(9100, -1, "Wide", nullptr);
    const char* noText[1] = {""};
    // Fills the descriptor to its limit of 100, positions 0 to 99, which are the positions that
    // have an index key.
    for (int i = 0; i < 100; ++i) {
        const std::string name = "m_n" + std::to_string(i);
        ASSERT_TRUE(des.insertField(910000 + i, mwservice::EXT_DATA_INT32, 1, noText, 1, 0, -1, 0x7fe, "int", 0,
                                    nullptr, name.c_str(), &codec(), 0, 0));
    }
    // Still false with exactly 100 fields; the next insert sets it. A refused field is not added,
    // but the descriptor remembers the refusal.
    EXPECT_FALSE(des.hasRefusedField());
    EXPECT_FALSE(des.insertField(910100, mwservice::EXT_DATA_INT32, 1, noText, 1, 0, -1, 0x7fe, "int", 0, nullptr,
                                 "m_n100", &codec(), 0, 0));
    EXPECT_EQ(des.fieldCount(), 100);
    EXPECT_TRUE(des.hasRefusedField());
    EXPECT_TRUE(log.containsPart("[StructDes::insertField] Wide: field 910100 (m_n100) refused", 40000));

    const mwservice::TypeManager::Factory factory = &Probe::create;
    // The factory is a working one, so the refusal comes from the descriptor. The id must then
    // stay unknown to both lookup and creation.
    EXPECT_FALSE(mwservice::TypeManager::instance().registerType(&des, factory));
    EXPECT_EQ(mwservice::TypeManager::instance().getStructDes(9100), nullptr);
    EXPECT_FALSE(mwservice::TypeManager::instance().create(9100));
}

TEST(RecbaseStructDes, RefusesFieldsWithoutCodecOrWithATakenName)
{
    StructDes des(9101, -1, "Bad", nullptr);
    const char* text[1] = {"说明"};
    EXPECT_TRUE(des.insertField(910101, mwservice::EXT_DATA_INT32, 1, text, 1, 0, -1, 0x7fa, "int", 0x2000, nullptr,
                                "m_nA", &codec(), 8, 0));
    // The id is new, so the name already in use is the one reason for refusal. In the next call
    // the name is new too and the codec is null.
    EXPECT_FALSE(des.insertField(910102, mwservice::EXT_DATA_INT32, 1, text, 1, 0, -1, 0x7fe, "int", 0, nullptr,
                                 "m_nA", &codec(), 12, 0));
    EXPECT_FALSE(des.insertField(910103, mwservice::EXT_DATA_INT32, 1, text, 1, 0, -1, 0x7fe, "int", 0, nullptr,
                                 "m_nB", nullptr, 12, 0));
    ASSERT_EQ(des.fieldCount(), 1);
    const FieldDes& f = des.fields()[0];
    EXPECT_EQ(f.id(), 910101);
    EXPECT_EQ(f.description(), "说明");
    EXPECT_EQ(f.flags(), 0x7faU);
    EXPECT_TRUE(f.isKey());
    EXPECT_EQ(f.offset(), 8);
    // Compares addresses: the lookup returns the stored field, not a copy. An id whose insert was
    // refused is not found.
    EXPECT_EQ(des.fieldById(910101), &f);
    EXPECT_EQ(des.fieldById(910102), nullptr);
}

TEST(RecbaseTypeManager, RegistersOnceAndCreatesByTypeId)
{
    mwservice::TypeManager& tm = mwservice::TypeManager::instance();
    const mwservice::TypeManager::Factory factory = &Probe::create;
    ASSERT_TRUE(tm.registerType(&Probe::des(), factory));
    EXPECT_TRUE(tm.registerType(&Probe::des(), factory)) << "the same descriptor again is no change";
    EXPECT_EQ(tm.getStructDes(9001), &Probe::des());

    // Same type id but another descriptor object. The registry tells them apart by address, so
    // re-registering Probe's own descriptor succeeds while this one is refused and the first
    // holder stays.
    StructDes impostor(9001, -1, "Impostor", nullptr);
    qvtest::LogCapture log;
    EXPECT_FALSE(tm.registerType(&impostor, factory));
    EXPECT_TRUE(log.containsPart("the id is held by IntRecord9001", 40000));
    EXPECT_EQ(tm.getStructDes(9001), &Probe::des());
    EXPECT_FALSE(tm.registerType(nullptr, factory));
    EXPECT_FALSE(tm.registerType(&Probe::des(), nullptr));

    boost::shared_ptr<IData> made = tm.create(9001);
    ASSERT_TRUE(made);
    EXPECT_EQ(&made->getStructDes(), &Probe::des());
    EXPECT_EQ(made->typeId(), 9001);
    // An id nobody registered gives an empty pointer.
    EXPECT_FALSE(tm.create(123456));
}

TEST(RecbaseEncoding, ByNameAndIndexAndTypeIdDocument)
{
    Probe p;
    p.m_v[0] = 10;
    p.m_v[1] = 20;
    p.m_v[2] = 30;
    // The same three values in each form: keyed by member name, keyed by position, and with the
    // type id placed before the named fields.
    bson::BSONObjBuilder named;
    p.appendElements(named);
    EXPECT_EQ(named.obj().toString(), "{ m_v0: 10, m_v1: 20, m_v2: 30 }");
    EXPECT_EQ(v2(p, true, nullptr).toString(), "{ 0: 10, 1: 20, 2: 30 }");
    EXPECT_EQ(p.toBsonWithBson().toString(), "{ _typeid: 9001, m_v0: 10, m_v1: 20, m_v2: 30 }");
    bson::BSONObjBuilder noTypeId;
    p.appendElementsWithNoTypeIdWithBson(noTypeId);
    EXPECT_EQ(noTypeId.obj().toString(), "{ m_v0: 10, m_v1: 20, m_v2: 30 }");
}

TEST(RecbaseEncoding, NonCompleteFormsLeaveOutFieldsEqualToTheReference)
{
    Probe p, ref;
    p.m_v[0] = 10;
    p.m_v[1] = 20;
    p.m_v[2] = 30;
    ref.m_v[0] = 10;
    // The one field that differs, so the form against the reference is reduced to { 1: 20 }. Kept
    // fields retain their own position as key.
    ref.m_v[1] = 21;
    ref.m_v[2] = 30;
    Other other;

    struct Case { const char* name; bool complete; const IData* ref; const char* expected; };
    const Case cases[] = {
        {"complete ignores the reference", true, &ref, "{ 0: 10, 1: 20, 2: 30 }"},
        {"against the reference", false, &ref, "{ 1: 20 }"},
        {"no reference", false, nullptr, "{ 0: 10, 1: 20, 2: 30 }"},
        {"reference of another type", false, &other, "{ 0: 10, 1: 20, 2: 30 }"},
    };
    // Both forms must agree, though equal fields are dropped in different places: by the codec in
    // v2, by the record base in v3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(v2(p, c.complete, c.ref).toString(), c.expected);
        EXPECT_EQ(v3(p, c.complete, c.ref).toString(), c.expected);
    }
}

TEST(RecbaseEncoding, CompactFormPassesScaleAndFlags)
{
    Probe p;
    // Discards what earlier tests left in the shared codec, so that the count below covers this
    // encoding alone.
    codec().calls.clear();
    v3(p, true, nullptr, 100);
    ASSERT_EQ(codec().calls.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const IntCodec::Call& c = codec().calls[i];
        EXPECT_EQ(c.op, "compact");
        EXPECT_EQ(c.index, i);
        EXPECT_TRUE(c.narrowing);
        // Scaling follows from the scale: on for 100 here, off for 0 in the second half of the
        // test.
        EXPECT_TRUE(c.scaling);
        EXPECT_EQ(c.scale, 100);
        EXPECT_FALSE(c.referenceFlag);
    }
    codec().calls.clear();
    Probe ref;
    // p is all zeros, so field 1 alone differs from the reference and the codec is called once,
    // with index 1.
    ref.m_v[1] = 5;
    v3(p, false, &ref, 0);
    ASSERT_EQ(codec().calls.size(), 1u) << "equal fields are left out before the codec is asked";
    EXPECT_EQ(codec().calls[0].index, 1);
    EXPECT_FALSE(codec().calls[0].scaling);
    EXPECT_TRUE(codec().calls[0].referenceFlag);
    EXPECT_EQ(codec().calls[0].reference, &ref);
}

TEST(RecbaseDecoding, MatchesElementsByIndexKeyOrMemberName)
{
    struct Case { const char* name; const char* json; int v0, v1, v2; };
    // Expected values of 7 mark members the document did not touch. In the fourth case "1": 2 sets
    // field 1 first, so the later "m_v1": 5 and the repeated "1": 6 are both ignored.
    const Case cases[] = {
        {"index keys", "{\"0\": 1, \"1\": 2, \"2\": 3}", 1, 2, 3},
        {"member names", "{\"m_v2\": 3, \"m_v0\": 1}", 1, 7, 3},
        {"mixed", "{\"m_v1\": 2, \"2\": 3}", 7, 2, 3},
        {"first element of a field wins", "{\"1\": 2, \"m_v1\": 5, \"1\": 6}", 7, 2, 7},
        {"unknown names and positions beyond the fields are ignored",
         "{\"3\": 9, \"99\": 9, \"07\": 9, \"m_v9\": 9, \"_typeid\": 9001}", 7, 7, 7},
        {"empty document keeps everything", "{}", 7, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe p;
        p.m_v[0] = p.m_v[1] = p.m_v[2] = 7;
        p.bsonValueFromObj(bson::fromjson(c.json));
        EXPECT_EQ(p.m_v[0], c.v0);
        EXPECT_EQ(p.m_v[1], c.v1);
        EXPECT_EQ(p.m_v[2], c.v2);
    }
}

TEST(RecbaseDecoding, NonCompleteTakesAbsentFieldsFromTheReference)
{
    Probe ref;
    ref.m_v[0] = 10;
    ref.m_v[1] = 21;
    ref.m_v[2] = 30;
    Probe p;
    p.m_v[0] = p.m_v[1] = p.m_v[2] = 7;
    // Element "1" supplies 20 for field 1; fields 0 and 2 are absent and take 10 and 30 from the
    // reference, replacing the 7s.
    p.bsonValueFromObj(bson::fromjson("{\"1\": 20}"), false, &ref);
    EXPECT_EQ(p.m_v[0], 10);
    EXPECT_EQ(p.m_v[1], 20);
    EXPECT_EQ(p.m_v[2], 30);

    Other other;
    other.m_v[0] = other.m_v[2] = 99;
    Probe q;
    q.m_v[0] = q.m_v[1] = q.m_v[2] = 7;
    // The type does not match, so absent fields keep their 7 instead of taking 99.
    q.bsonValueFromObj(bson::fromjson("{\"1\": 20}"), false, &other);
    EXPECT_EQ(q.m_v[0], 7) << "a reference of another type is not read";
    EXPECT_EQ(q.m_v[2], 7);

    // Round trip of the non-complete compact form.
    Probe src;
    src.m_v[0] = 10;
    src.m_v[1] = -4;
    src.m_v[2] = 30;
    Probe back;
    // Only -4 differs from the reference, so the document holds field 1 alone. The decoder needs
    // the same reference to bring back 10 and 30; with another one the result would differ.
    back.bsonValueFromObj(v3(src, false, &ref), false, &ref);
    EXPECT_TRUE(back.isEqual(&src));
}

TEST(RecbaseRecord, AssignEqualityAndOffsets)
{
    Probe a;
    a.m_v[1] = 5;
    a.m_strTag = "tag";
    Probe b;
    EXPECT_FALSE(b.isEqual(&a));
    // Copies the base member m_strTag along with the described fields.
    b.assign(&a);
    EXPECT_TRUE(b.isEqual(&a));
    EXPECT_EQ(b.m_strTag, "tag");
    EXPECT_FALSE(b.isEqual(nullptr));

    Other o;
    EXPECT_FALSE(o.isEqual(&a)) << "records of different types are never equal";
    qvtest::LogCapture log;
    // A marker value: a refused assign has to leave the target as it was, and a holds 5 here.
    o.m_v[1] = 1;
    o.assign(&a);
    EXPECT_EQ(o.m_v[1], 1);
    EXPECT_TRUE(log.contains("[IData::assign] a record of type 9002 cannot take a record of type 9001", 40000));

    // Id 900102 belongs to field 1. The next check measures the real distance from the IData part,
    // and 900104 lies past the last field, 900103, which gives -1.
    EXPECT_EQ(a.getOffset(900102), Probe::des().fields()[1].offset());
    EXPECT_EQ(reinterpret_cast<const char*>(&a.m_v[1]) - reinterpret_cast<const char*>(static_cast<IData*>(&a)),
              a.getOffset(900102));
    EXPECT_EQ(a.getOffset(900104), -1);
}

} // namespace
