/*
 * Checks how a folder, a name and a suffix are joined into a path, and that a name which is not a
 * single plain component is refused. The name check alone and the full join must agree on each
 * name in the table. A refusal empties the output path and logs one line that leaves out the name.
 */
#include <gtest/gtest.h>

#include <QString>

#include "common/safepath.h"
#include "support/logcapture.h"

namespace {

struct NameCase
{
    const char* label;
    QString name;
    bool accepted;
};

TEST(SafeFilePath, RefusesEveryNameThatIsNotOnePlainComponent)
{
    const QString tooLong(256, QLatin1Char('a'));
    // Lengths are tried on both sides of the limit: 255 bytes pass, 256 do not. The NUL entry
    // passes its length of 3 explicitly, since otherwise the string would end after the first
    // letter.
    const NameCase cases[] = {
        {"plain", QStringLiteral("MA"), true},
        {"chinese", QString::fromUtf8("\xe6\x88\x91\xe7\x9a\x84\xe8\x87\xaa\xe9\x80\x89"), true},
        {"dots inside", QStringLiteral("a..b"), true},
        {"three dots", QStringLiteral("..."), true},
        {"blank", QStringLiteral("a b"), true},
        {"empty", QString(), false},
        {"dot", QStringLiteral("."), false},
        {"dot dot", QStringLiteral(".."), false},
        {"parent escape", QStringLiteral("../x"), false},
        {"absolute", QStringLiteral("/etc/passwd"), false},
        {"backslash", QStringLiteral("a\\b"), false},
        {"nul", QString::fromUtf8("a\0b", 3), false},
        {"300 bytes", QString(300, QLatin1Char('x')), false},
        {"256 bytes", tooLong, false},
        {"255 bytes", QString(255, QLatin1Char('x')), true},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.label);
        qvtest::LogCapture capture;
        // Starting from a non-empty value shows that a refusal really clears the path and does not
        // merely leave it alone.
        QString path = QStringLiteral("stale");
        EXPECT_EQ(KQ::safeFilePath(QStringLiteral("/data/sectors"), c.name, QString(), path), c.accepted);
        EXPECT_EQ(KQ::isSafeFileName(c.name), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(path, QStringLiteral("/data/sectors/") + c.name);
            EXPECT_FALSE(capture.containsPart("[safeFilePath]"));
        } else {
            EXPECT_TRUE(path.isEmpty());
            // Counted rather than searched for, so that a refusal logged twice would fail as well.
            int lines = 0;
            for (const qvtest::LogLine& line : capture.lines())
                lines += line.message.find("[safeFilePath]") != std::string::npos;
            EXPECT_EQ(lines, 1);
        }
    }
}

TEST(SafeFilePath, SuffixCountsTowardTheLengthAndFolderSlashIsNotDoubled)
{
    QString path;
    ASSERT_TRUE(KQ::safeFilePath(QStringLiteral("/d/"), QStringLiteral("MA"), QStringLiteral(".py"), path));
    EXPECT_EQ(path, QStringLiteral("/d/MA.py"));
    // 253 characters plus the 3 of the suffix make 256, one over the limit, although the name
    // alone would fit.
    EXPECT_FALSE(KQ::safeFilePath(QStringLiteral("/d"), QString(253, QLatin1Char('x')), QStringLiteral(".py"), path));
    // The root folder is nothing but its slash, which must be neither doubled nor lost.
    ASSERT_TRUE(KQ::safeFilePath(QStringLiteral("/"), QStringLiteral("x"), QString(), path));
    EXPECT_EQ(path, QStringLiteral("/x"));
}

TEST(SafeFilePath, RefusalLogLineDoesNotCarryTheName)
{
    qvtest::LogCapture capture;
    QString path;
    EXPECT_FALSE(KQ::safeFilePath(QStringLiteral("/d"), QStringLiteral("secret/../x"), QString(), path));
    for (const qvtest::LogLine& line : capture.lines())
        EXPECT_EQ(line.message.find("secret"), std::string::npos);
}

} // namespace
