#include <gtest/gtest.h>

#include "common/singleton.h"

namespace {

struct Counted : public utils::CSingletonT<Counted>
{
    static int s_live;
    static int s_made;
    Counted() { ++s_live; ++s_made; }
    ~Counted() override { --s_live; }
};
int Counted::s_live = 0;
int Counted::s_made = 0;

TEST(SingletonT, OneObjectUntilReleaseThenANewOne)
{
    EXPECT_FALSE(Counted::exists());
    Counted* a = Counted::instance();
    EXPECT_EQ(a, Counted::instance());
    EXPECT_EQ(Counted::s_live, 1);
    EXPECT_EQ(Counted::s_made, 1);

    Counted::release();
    EXPECT_EQ(Counted::s_live, 0); // deleted through the virtual destructor
    EXPECT_FALSE(Counted::exists());

    Counted* b = Counted::instance();
    EXPECT_EQ(Counted::s_made, 2);
    EXPECT_EQ(b, Counted::instance());
    Counted::release();
    Counted::release(); // releasing nothing is harmless
    EXPECT_EQ(Counted::s_live, 0);
}

} // namespace
