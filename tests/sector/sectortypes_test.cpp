/*
 * Checks the free functions that turn sector types, sector names and instrument codes into one
 * another and into paths. Type numbers give names, names give folders below the external data
 * directory, and a sector name with a type gives the file that holds its members. Members are
 * written in such files as code, dot, market, and the conversions lead from there to an instrument
 * record or to a key with the market in front. The tests that need a data directory or installed
 * instruments run on the shared sector fixture; the others call the functions directly.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "runsite/appfolders.h"
#include "sector/sectortypes.h"
#include "sector_fixture.h"
#include "support/logcapture.h"

namespace {

using namespace sectortest;

TEST(SectorTypes, NamesAndNumbersBothWays)
{
    for (int type = 2; type <= 27; ++type) {
        const QString name = KQ::getSectorTypeName(type);
        // The two directions are not exact inverses. Type 19 has no name although "星空图指数" gives
        // 19, and type 24 is named "系统", which leads back to 0, because the name that gives 24 is
        // "系统等权".
        if (type == 19) {
            EXPECT_TRUE(name.isEmpty());
            continue;
        }
        ASSERT_FALSE(name.isEmpty()) << type;
        if (type != 24) {
            EXPECT_EQ(KQ::getSectorNameType(name), type) << name.toStdString();
        }
    }
    EXPECT_EQ(KQ::getSectorTypeName(3), QStringLiteral("我的"));
    EXPECT_EQ(KQ::getSectorTypeName(9), QStringLiteral("申万一级行业板块(港股)"));
    EXPECT_EQ(KQ::getSectorTypeName(27), QStringLiteral("中证1000申万行业"));
    EXPECT_EQ(KQ::getSectorNameType(QStringLiteral("星空图指数")), 19);
    EXPECT_EQ(KQ::getSectorTypeName(24), QStringLiteral("系统"));
    EXPECT_EQ(KQ::getSectorNameType(QStringLiteral("系统")), 0);
    EXPECT_EQ(KQ::getSectorNameType(QStringLiteral("系统等权")), 24);
    // Numbers on both sides of the range 2 to 27 give an empty name; 1 and 28 are its nearest
    // neighbours.
    for (int type : {-1, 0, 1, 28, 1000})
        EXPECT_TRUE(KQ::getSectorTypeName(type).isEmpty()) << type;
    EXPECT_EQ(KQ::getSectorNameType(QStringLiteral("t概念")), 0) << "exact comparison";
}

class SectorPaths : public SectorFixture
{
};

TEST_F(SectorPaths, TypeFoldersAndMemberFiles)
{
    const QString sector = KQ::getExternalDataDir() + QStringLiteral("/Sector");
    // Numbers outside the range give the bare sector folder, while the nameless type 19 gives it
    // with a slash at the end. The member files of types 19 and 0 still come out as the same path,
    // with a single slash.
    EXPECT_EQ(KQ::getSectorTypePath(1), sector);
    EXPECT_EQ(KQ::getSectorTypePath(28), sector);
    EXPECT_EQ(KQ::getSectorTypePath(19), sector + QStringLiteral("/"));
    EXPECT_EQ(KQ::getSectorTypePath(3), sector + QStringLiteral("/我的"));
    EXPECT_EQ(KQ::getSectorCacheFile(QStringLiteral("银行"), 3), sector + QStringLiteral("/我的/银行"));
    EXPECT_EQ(KQ::getSectorCacheFile(QStringLiteral("A"), 19), sector + QStringLiteral("/A"));
    EXPECT_EQ(KQ::getSectorCacheFile(QStringLiteral("A"), 0), sector + QStringLiteral("/A"));
}

TEST_F(SectorPaths, HostileNamesGiveNoPathAndOneLogLine)
{
    const QString tooLong(300, QLatin1Char('a'));
    // The explicit length 3 keeps the zero character inside the name; without it the text would
    // end after "a".
    const QString names[] = {QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral(".."), QStringLiteral("."),
                             QString(), QString::fromUtf8("a\0b", 3), QStringLiteral("/etc/passwd"), tooLong};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // A new capture for each name, so the count below belongs to that one refusal.
        qvtest::LogCapture log;
        EXPECT_TRUE(KQ::getSectorCacheFile(name, 3).isEmpty());
        EXPECT_EQ(log.lines().size(), 1u);
    }
    // Names with blanks, dots and Chinese text are used unchanged.
    EXPECT_TRUE(KQ::getSectorCacheFile(QStringLiteral("a.b c"), 3).endsWith(QStringLiteral("/我的/a.b c")));
}

TEST_F(SectorPaths, CacheCodesAndKeys)
{
    // Only these two instruments can be found, which is why 600001.SH below gives a null record.
    install({inst("SH", "600000", "浦发银行"), inst("SHFE", "rb2410")});
    EXPECT_EQ(KQ::instrumentDetail2SectorCacheCode(inst("SH", "600000")), "600000.SH");
    EXPECT_EQ(KQ::instrumentDetail2SectorCacheCode(mwservice::CInstrumentDetailPtr()), "");

    auto found = KQ::sectorCacheCode2InstrumentDetail("600000.SH");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->InstrumentName, "浦发银行");
    EXPECT_TRUE(KQ::sectorCacheCode2InstrumentDetail("SH600000")) << "a text without a dot is a key";
    // The text is cut at the dots: "rb2410" is the code, "SHFE" the market, and the third piece is
    // ignored.
    EXPECT_TRUE(KQ::sectorCacheCode2InstrumentDetail("rb2410.SHFE.x")) << "first and second piece";
    EXPECT_FALSE(KQ::sectorCacheCode2InstrumentDetail("600001.SH"));
    EXPECT_FALSE(KQ::sectorCacheCode2InstrumentDetail(""));

    // Swaps the two pieces, so 600000.SH becomes SH600000. A text without a dot comes back
    // unchanged, so a key may be passed in as well.
    EXPECT_EQ(KQ::sectorCacheCode2CodeKey("600000.SH"), "SH600000");
    EXPECT_EQ(KQ::sectorCacheCode2CodeKey("SH600000"), "SH600000");
    EXPECT_EQ(KQ::sectorCacheCode2CodeKey(""), "");
}

TEST(SectorTypesFree, FutureOptionLookAlikes)
{
    // The rows mark the edges of the rule. "abcdefghiC" has ten characters and counts, "abcdefghC"
    // has nine and does not, and an ampersand or an opening bracket rules a code out even when
    // length and letter fit.
    struct Case
    {
        const char* code;
        bool option;
    } cases[] = {
        {"m2409-C-3000", true},   // basekit's own test
        {"abcdefghiC", true},     // ten characters with a C
        {"abcdefghiP", true},
        {"abcdefghC", false},     // nine characters
        {"abcdefghij", false},    // neither letter
        {"SP a&bC1234", false},   // ampersand, not an option by basekit
        {"abc(defghC", false},
        {"IO2406-C-3500", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KQ::isTryFutureOptionInstrument(c.code), c.option) << c.code;
}

TEST(SectorTypesFree, TransDatastructDescribesTheIndexAndAnswersFalse)
{
    KQ::CIndexDetail index(QString(), QStringLiteral("MYIDX"), QStringLiteral("我的指数"));
    mwservice::CInstrumentDetailPtr record(new mwservice::CInstrumentDetail("SH", "1"));
    // False is the answer even though the record has been filled, so a caller cannot read it as a
    // failure. The old values SH and 1 show that exchange and code are overwritten.
    EXPECT_FALSE(KQ::transDatastruct(record, &index));
    EXPECT_EQ(record->ExchangeID, "CD");
    EXPECT_EQ(record->InstrumentID, "MYIDX");
    EXPECT_EQ(record->InstrumentName, "我的指数");
    mwservice::CInstrumentDetailPtr none;
    // A null record is accepted and gives the same false.
    EXPECT_FALSE(KQ::transDatastruct(none, &index));
}

} // namespace
