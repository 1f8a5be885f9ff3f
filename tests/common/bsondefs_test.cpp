/*
 * Checks the BSON library through the project's header: new object ids differ and print as 24
 * characters, and a missing field reads as end-of-object instead of throwing.
 */
#include <gtest/gtest.h>

#include "common/bsondefs.h"

namespace {

TEST(BsonDriver, ObjectIdsAreUniqueAfterLazyInit)
{
    bson::OID a = KQ::newObjectId();
    bson::OID b = KQ::newObjectId();
    EXPECT_NE(a.toString(), b.toString());
    EXPECT_EQ(a.toString().size(), 24u);
}

TEST(BsonDriver, MissingFieldIsEoo)
{
    bson::BSONObjBuilder b;
    b.append("a", 1);
    bson::BSONObj o = b.obj();
    EXPECT_TRUE(o["missing"].eoo());
    EXPECT_EQ(o["a"].numberInt(), 1);
    EXPECT_EQ(bson::fromjson("{\"x\":2}")["x"].numberInt(), 2);
}

} // namespace
