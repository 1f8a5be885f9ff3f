/*
 * Checks the text form of generated identifiers and that 1000 of them differ.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "basekit/guid.h"

namespace {

TEST(Guid, RandomVersion4TextForm)
{
    // The fixed 4 is the version digit; 8, 9, a or b holds the variant bits 10.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string g = utils::getGuid();
        ASSERT_TRUE(std::regex_match(g, form)) << g;
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

} // namespace
