/*
 * Encodes filled records to BSON, decodes them into fresh ones and compares the fields, for whole
 * documents and for documents holding only the differences from a reference record. The generic
 * cases reach the types through their ids and descriptors, so they need no code per record class.
 * Later cases decode documents with wrong types or unknown names, and pin the BSON type chosen at
 * the edges of the compact form. Decoding is given the same scale and reference as encoding,
 * because the document alone does not carry them.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <string>

#include "common/bsondefs.h"
#include "recbase/indexkeys.h"
#include "recbase/typemanager.h"
#include "records/clearconfig.h"
#include "records/cleardestable.h"
#include "records/clearfieldconfig.h"
#include "records/clearmoduleconfig.h"
#include "records/clearsubconfig.h"
#include "records/feetable.h"
#include "records/productbasicinfo.h"
#include "records_fixture.h"

namespace {

using mwservice::FieldDes;
using mwservice::IData;
using mwservice::TypeManager;
using rectest::Form;

struct Encoding
{
    const char* name;
    Form form;
    // Factor applied to doubles in the compact form: at 100, -0.57 is stored as the integer -57.
    // The entries that do not scale pass 0.
    int scale;
};

// The reference test picks entries 1 to 3 by position, so reordering this table changes what that
// test covers.
const Encoding kEncodings[] = {
    {"by name", Form::Named, 0},
    {"index", Form::Index, 0},
    {"compact", Form::Compact, 0},
    {"compact at scale 100", Form::Compact, 100},
    {"compact at scale 1000000", Form::Compact, 1000000},
};

// Variants walk every value of every kind's table through every field (the
// tables have 5, 9, 11 and 5 entries), maps alternately empty and filled.
const int kVariants = 12;

// The callers dereference the result unchecked, so the type id has to be a registered one.
boost::shared_ptr<IData> make(int typeId)
{
    return TypeManager::instance().create(typeId);
}

TEST(RecordRoundTrip, EveryTypeAndEncodingComplete)
{
    for (int typeId : rectest::typeIds()) {
        for (const Encoding& enc : kEncodings) {
            for (int variant = 0; variant < kVariants; ++variant) {
                SCOPED_TRACE(std::to_string(typeId) + " " + enc.name + " variant " + std::to_string(variant));
                boost::shared_ptr<IData> r = make(typeId);
                rectest::fill(*r, variant);
                const bson::BSONObj doc = rectest::encode(*r, enc.form, true, nullptr, enc.scale);
                ASSERT_TRUE(doc.valid());
                EXPECT_EQ(doc.nFields(), r->getStructDes().fieldCount()) << "complete writes every field";
                boost::shared_ptr<IData> back = make(typeId);
                // The scale must match the one used for encoding: a stored -57 means -0.57 only to
                // a reader that also uses 100.
                back->bsonValueFromObj(doc, true, nullptr, enc.scale);
                EXPECT_TRUE(rectest::sameFields(*r, *back));
            }
        }
    }
}

TEST(RecordRoundTrip, AgainstAReferenceOnlyChangedFieldsTravel)
{
    const Encoding forms[] = {kEncodings[1], kEncodings[2], kEncodings[3]};
    for (int typeId : rectest::typeIds()) {
        for (const Encoding& enc : forms) {
            for (int variant = 0; variant < kVariants; ++variant) {
                SCOPED_TRACE(std::to_string(typeId) + " " + enc.name + " variant " + std::to_string(variant));
                boost::shared_ptr<IData> ref = make(typeId);
                // Reference and record get the same variant, so they start out equal and the loop
                // below makes the only differences.
                rectest::fill(*ref, variant);
                boost::shared_ptr<IData> r = make(typeId);
                rectest::fill(*r, variant);
                const int fields = r->getStructDes().fieldCount();
                // Changes every second field, starting at 0 for even variants and at 1 for odd
                // ones: variant 3 changes positions 1, 3, 5 and so on. Values of neighbouring
                // variants must differ in each field, or a field counted as changed would be
                // missing from the document.
                for (int p = variant % 2; p < fields; p += 2)
                    rectest::setField(*r, p, variant + 1);

                const bson::BSONObj doc = rectest::encode(*r, enc.form, false, ref.get(), enc.scale);
                for (int p = 0; p < fields; ++p) {
                    const FieldDes& f = r->getStructDes().fields()[p];
                    const bool changed = p % 2 == variant % 2;
                    // A map written with children is exempt from the presence check, since it may
                    // appear although it was not changed. The eoo() test comes first because
                    // Array() needs an element that is an array. A map that is absent or written
                    // empty is still checked.
                    const bool mapWithChildren = f.type() == mwservice::EXT_DATA_RECORD_MAP &&
                                                 !doc[mwservice::indexKey(p)].eoo() &&
                                                 !doc[mwservice::indexKey(p)].Array().empty();
                    if (!mapWithChildren) {
                        EXPECT_EQ(doc.hasField(mwservice::indexKey(p)), changed) << f.memberName();
                    }
                }

                boost::shared_ptr<IData> back = make(typeId);
                // The target starts as a fresh record, so fields missing from the document can
                // only match if decoding takes them from the reference.
                back->bsonValueFromObj(doc, false, ref.get(), enc.scale);
                EXPECT_TRUE(rectest::sameFields(*r, *back));
            }
        }
    }
}

TEST(RecordRoundTrip, ConfigurationTreeThroughEveryEncoding)
{
    // A configuration with two rules (one of them with a module holding two
    // field mappings) and a destination table.
    mwservice::CClearConfig cfg;
    rectest::fill(cfg, 1, 0);
    auto mapping = boost::make_shared<mwservice::CClearFieldConfig>();
    rectest::fill(*mapping, 5, 0);
    // A copy rather than a second pointer to the same object, so that the new text below leaves
    // the first mapping as it was.
    auto second = boost::make_shared<mwservice::CClearFieldConfig>(*mapping);
    second->m_strDesField = "\xe7\x9b\xae\xe6\xa0\x87"; // UTF-8 目标
    auto module = boost::make_shared<mwservice::CClearModuleConfig>();
    rectest::fill(*module, 4, 0);
    module->m_vFields[1] = mapping;
    module->m_vFields[2] = second;
    auto rule = boost::make_shared<mwservice::CClearSubConfig>();
    rectest::fill(*rule, 2, 0);
    rule->m_vModules[-3] = module;
    auto plainRule = boost::make_shared<mwservice::CClearSubConfig>();
    // The key is 2 to the power of 32, which would become 0 if cut to 32 bits. Together with the
    // negative module key above, it shows that map keys survive at full width and with their sign.
    cfg.m_vSubConfigs[4294967296LL] = rule;
    cfg.m_vSubConfigs[2] = plainRule;
    auto table = boost::make_shared<mwservice::CClearDesTable>();
    rectest::fill(*table, 7, 0);
    cfg.m_vDesTables[0] = table;
    for (const Encoding& enc : kEncodings) {
        SCOPED_TRACE(enc.name);
        mwservice::CClearConfig back;
        back.bsonValueFromObj(rectest::encode(cfg, enc.form, true, nullptr, enc.scale), true, nullptr, enc.scale);
        EXPECT_TRUE(rectest::sameFields(cfg, back));
    }
}

TEST(RecordDecoding, WrongTypesMissingAndExtraFieldsGiveDefaults)
{
    for (int typeId : rectest::typeIds()) {
        SCOPED_TRACE(typeId);
        const boost::shared_ptr<IData> fresh = make(typeId);
        const int fields = fresh->getStructDes().fieldCount();

        // Every field present under its index key with a type it does not take.
        bson::BSONObjBuilder wrong;
        for (int p = 0; p < fields; ++p) {
            const FieldDes& f = fresh->getStructDes().fields()[p];
            // Texts get a number and all other kinds get a text, so no field finds a value of its
            // own kind.
            if (f.type() == mwservice::EXT_DATA_STRING)
                wrong.append(mwservice::indexKey(p), 5);
            else
                wrong.append(mwservice::indexKey(p), "text");
        }
        wrong.append("m_extra", 1);
        // An index key far past the last field, as the largest type has 16. It must be skipped
        // like the unknown name above.
        wrong.append("100", 1);
        boost::shared_ptr<IData> r = make(typeId);
        EXPECT_NO_THROW(r->bsonValueFromObj(wrong.obj()));
        for (const FieldDes& f : r->getStructDes().fields()) {
            SCOPED_TRACE(f.memberName());
            switch (f.type()) {
            case mwservice::EXT_DATA_INT32: EXPECT_EQ(rectest::member<int>(*r, f), 0); break;
            case mwservice::EXT_DATA_INT64: EXPECT_EQ(rectest::member<long long>(*r, f), 0); break;
            case mwservice::EXT_DATA_DOUBLE: EXPECT_EQ(rectest::member<double>(*r, f), 0.0); break;
            default: break; // texts and maps keep their defaults, checked below
            }
        }
        // A number present with the wrong type reads as 0, which need not be the default of a
        // fresh record, so the integers are zeroed here. Doubles are not touched, so the
        // comparison also relies on their fresh value matching the 0.0 checked above.
        boost::shared_ptr<IData> expected = make(typeId);
        for (const FieldDes& f : expected->getStructDes().fields()) {
            if (f.type() == mwservice::EXT_DATA_INT32)
                rectest::member<int>(*expected, f) = 0;
            else if (f.type() == mwservice::EXT_DATA_INT64)
                rectest::member<long long>(*expected, f) = 0;
        }
        EXPECT_TRUE(rectest::sameFields(*expected, *r));

        // Only fields it does not know, or nothing at all.
        boost::shared_ptr<IData> s = make(typeId);
        // The same _typeid is given to each type in turn, and it neither changes the record nor
        // makes decoding fail. Absent fields keep their fresh values here, unlike the mistyped
        // numbers above, which become 0.
        s->bsonValueFromObj(bson::fromjson("{\"m_unknown\": 1, \"_typeid\": 2601, \"x\": [1, 2]}"));
        EXPECT_TRUE(rectest::sameFields(*fresh, *s));
        s->bsonValueFromObj(bson::BSONObj());
        EXPECT_TRUE(rectest::sameFields(*fresh, *s));
    }
}

TEST(RecordDecoding, TypeIdDocumentReadsBack)
{
    mwservice::CFeeTable fee;
    rectest::fill(fee, 3);
    const bson::BSONObj doc = fee.toBsonWithBson();
    // The type id must be the first element, ahead of the fields. Decoding then has to pass over
    // it to reach them.
    EXPECT_EQ(doc.firstElement().fieldNameStringData(), "_typeid");
    EXPECT_EQ(doc["_typeid"].numberInt(), 2609);
    mwservice::CFeeTable back;
    back.bsonValueFromObj(doc);
    EXPECT_TRUE(rectest::sameFields(fee, back));
}

TEST(RecordDecoding, CompactIntegerLimitsAndTexts)
{
    mwservice::CProductBasicInfo p;
    // These bytes are not valid UTF-8, yet they must be stored as a BSON string and come back
    // unchanged.
    p.m_strProductName = "\xb2\xfa\xc6\xb7"; // GBK 产品
    p.m_nProductID = 2147483648LL;
    // The int32 minimum, which still fits the short integer type, while the value above is one
    // past the maximum and needs the long one.
    p.m_nInitDate = -2147483648LL;
    // Times 100 this is 2147483647, the int32 maximum, and still it is expected as a double:
    // fitting int32 after scaling is not enough to be stored as an integer.
    p.m_dInitShare = 21474836.47;
    p.m_dInitFund = 1e300;
    p.m_dDepositFee = -0.57;
    const bson::BSONObj doc = rectest::encode(p, Form::Compact, true, nullptr, 100);
    EXPECT_EQ(doc["0"].type(), bson::String);
    EXPECT_EQ(doc["1"].type(), bson::NumberLong) << "one past int32";
    EXPECT_EQ(doc["2"].type(), bson::NumberInt);
    EXPECT_EQ(doc["3"].type(), bson::NumberDouble) << "beyond the scale bound";
    EXPECT_EQ(doc["4"].type(), bson::NumberDouble);
    // Times 100 the product of -0.57 falls just short of -57 in binary floating point, so cutting
    // off the fraction would give -56. The expected -57 needs rounding.
    EXPECT_EQ(doc["5"].numberInt(), -57);
    mwservice::CProductBasicInfo back;
    back.bsonValueFromObj(doc, true, nullptr, 100);
    EXPECT_TRUE(rectest::sameFields(p, back));
    // An exact comparison: the stored -57 has to give back the very double that the literal -0.57
    // denotes, as a division by 100 does.
    EXPECT_EQ(back.m_dDepositFee, -0.57);
}

} // namespace
