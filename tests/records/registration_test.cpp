/*
 * Checks the registry that describes the record types: its entries must exist before anything here
 * calls the registration, and registering again must return 0 and keep the same objects.
 * Descriptors and default instances are compared by address, so an equal but rebuilt object would
 * fail.
 */
#include <gtest/gtest.h>

#include <vector>

#include "recbase/structdes.h"
#include "recbase/typemanager.h"
#include "records/clearconfig.h"
#include "records/clearrecordtypes.h"
#include "records/productbasicinfo.h"
#include "records_fixture.h"

namespace {

using namespace mwservice;

// The library registered the types while loading; nothing here calls the
// registration before these checks.
TEST(RecordRegistration, DoneAtLoadWithEveryTypeInTheRegistry)
{
    // Parallel to rectest::typeIds(): entry i is the field count of type i, so both lists must
    // change together. The counts add up to the 90 checked at the end.
    const int expectedFields[] = {10, 16, 12, 11, 6, 8, 7, 4, 10, 6};
    int total = 0;
    for (size_t i = 0; i < rectest::typeIds().size(); ++i) {
        const int id = rectest::typeIds()[i];
        SCOPED_TRACE(id);
        const StructDes* des = TypeManager::instance().getStructDes(id);
        ASSERT_NE(des, nullptr);
        EXPECT_EQ(des->fieldCount(), expectedFields[i]);
        // A field id is derived from its position, so inserting a field shifts the ids after it:
        // type 2609 has 260901 at position 0 and 260902 at position 1.
        for (int p = 0; p < des->fieldCount(); ++p)
            EXPECT_EQ(des->fields()[p].id(), id * 100 + p + 1) << "declaration order";
        total += des->fieldCount();
        EXPECT_NE(des->defaultInstance(), nullptr);
        EXPECT_FALSE(des->hasRefusedField());
    }
    EXPECT_EQ(total, 90);
}

TEST(RecordRegistration, RepeatedRegistrationChangesNothing)
{
    // Addresses taken before the repeated calls, to show that the default instances are not
    // replaced.
    std::vector<const IData*> defaults;
    for (int id : rectest::typeIds())
        defaults.push_back(TypeManager::instance().getStructDes(id)->defaultInstance());
    EXPECT_EQ(registerClearRecordTypes(), 0);
    EXPECT_EQ(registerClearRecordTypes(), 0);
    for (size_t i = 0; i < rectest::typeIds().size(); ++i) {
        const StructDes* des = TypeManager::instance().getStructDes(rectest::typeIds()[i]);
        EXPECT_EQ(des->defaultInstance(), defaults[i]);
        EXPECT_EQ(des->fieldCount(), rectest::desOf(rectest::typeIds()[i]).fieldCount());
    }
    EXPECT_EQ(CClearConfig::structDes().fieldCount(), 10);
    EXPECT_EQ(CProductBasicInfo::structDes().fieldCount(), 6);
}

TEST(RecordRegistration, OneDescriptorPerTypeForEveryRecord)
{
    CProductBasicInfo a, b;
    EXPECT_EQ(&a.getStructDes(), &b.getStructDes());
    EXPECT_EQ(&a.getStructDes(), &CProductBasicInfo::structDes());
    EXPECT_EQ(&a.getStructDes(), &CProductBasicInfo::structDes().defaultInstance()->getStructDes());
    EXPECT_EQ(&a.getStructDes(), &a.copy()->getStructDes());
    EXPECT_NE(&a.getStructDes(), &CClearConfig::structDes());
}

} // namespace
