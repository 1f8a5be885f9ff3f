// The flat name index against the hash of names it replaced (one QHash
// entry per name holding the newest record and the earlier ones in
// delivery order), on random deliveries.
#include <gtest/gtest.h>

#include <QHash>

#include <random>
#include <string>
#include <vector>

#include "market/nameindex.h"
#include "strkit/strconv.h"

namespace {

typedef mwservice::CInstrumentDetailPtr Ptr;

struct PlainEntry
{
    Ptr newest;
    QVector<Ptr> earlier;
};

std::string randomName(std::mt19937& rng)
{
    static const char* const kPieces[] = {"A", "b", "7", " ", "浦发", "银行", "ETF", "\xE2\x80\x94", "期货", "x"};
    std::string name;
    // Lengths around the in-place limit of 12 characters, empty names included.
    for (unsigned n = rng() % 16; n > 0; --n)
        name += kPieces[rng() % 10];
    if (rng() % 40 == 0)
        name += std::string(1, '\0') + "z"; // an embedded NUL stays part of the name
    return name;
}

TEST(NameIndexTest, RandomDeliveriesAnswerAsThePlainHash)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        KQ::detail::NameIndex index;
        QHash<QString, PlainEntry> plain;
        std::vector<std::string> names;
        for (int i = 0; i < 300; ++i)
            names.push_back(randomName(rng));
        if (seed % 2)
            index.reserve(100);
        for (int i = 0; i < 2000; ++i) {
            const std::string& name = names[rng() % names.size()];
            const Ptr record(new mwservice::CInstrumentDetail("SH", std::to_string(i), name));
            index.add(name, record, &ZB::sToQs);
            PlainEntry& entry = plain[ZB::sToQs(name)];
            if (entry.newest)
                entry.earlier.append(entry.newest);
            entry.newest = record;
        }
        ASSERT_EQ(index.size(), plain.size());
        for (auto it = plain.cbegin(); it != plain.cend(); ++it) {
            const KQ::detail::NameIndex::Entry* found = index.find(it.key());
            ASSERT_TRUE(found) << it.key().toStdString();
            EXPECT_EQ(found->newest, it.value().newest);
            EXPECT_EQ(found->earlier, it.value().earlier);
        }
        for (int i = 0; i < 300; ++i) {
            const QString absent = ZB::sToQs(randomName(rng) + "#");
            EXPECT_EQ(index.find(absent) != nullptr, plain.contains(absent));
        }
        index.clear();
        EXPECT_EQ(index.size(), 0);
        EXPECT_FALSE(index.find(plain.cbegin().key()));
    }
}

} // namespace
