/*
 * Checks the logging macros, the log centre's switches and the two text helpers by reading back
 * what a capture saw. The centre and the loggers are shared by the whole process, so the fixture
 * puts their settings back after each test. In async mode a line must be flushed before it can be
 * read, while a direct line is there at once.
 */
#include <gtest/gtest.h>

#include <QString>

#include "common/log.h"
#include "support/logcapture.h"

namespace {

class LogTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        utils::CLogCenter::setLogEnabled(true);
        utils::CLogCenter::setAsync(false);
        // A null level removes the logger's own setting, so it inherits from its parent again.
        g_MWStdLogger->setLevel(log4cxx::LevelPtr());
    }
    qvtest::LogCapture capture;
};

TEST_F(LogTest, LineCarriesFileFunctionAndLine)
{
    // Must stay directly above the logging line, because the expected number is counted from here.
    const int expectedLine = __LINE__ + 1;
    QV_INFO(g_MWStdLogger, utils::bfmt("[lifecycle] reqid = %1%", 42));
    auto found = capture.find("[lifecycle] reqid = 42", 20000);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].logger, "MWStdLogger");
    EXPECT_NE(found[0].file.find("log_test.cpp"), std::string::npos);
    EXPECT_NE(found[0].function.find("LineCarriesFileFunctionAndLine"), std::string::npos) << found[0].function;
    EXPECT_EQ(found[0].line, expectedLine);
}

TEST_F(LogTest, DisabledCentreWritesNothingAndBuildsNoText)
{
    utils::CLogCenter::setLogEnabled(false);
    int built = 0;
    // Counts how often the message is built. The macro has to test the switch before it evaluates
    // its argument, or disabled logging would still pay for the text.
    auto text = [&built] { ++built; return std::string("never"); };
    QV_ERROR(g_MWStdLogger, text());
    QV_INFO(g_MWFormulaFileLogger, text());
    EXPECT_EQ(built, 0);
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(LogTest, LoggerLevelGatesTheLine)
{
    g_MWStdLogger->setLevel(log4cxx::Level::getInfo());
    QV_DEBUG(g_MWStdLogger, "debug line");
    QV_INFO(g_MWStdLogger, QString::fromUtf8("信息 %1").arg(7));
    EXPECT_FALSE(capture.contains("debug line"));
    EXPECT_TRUE(capture.contains("信息 7", 20000));
}

TEST_F(LogTest, FormulaFileLoggerIsItsOwn)
{
    QV_INFO(g_MWFormulaFileLogger, "compile failed");
    auto found = capture.find("compile failed");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].logger, "MWFormulaFile");
}

TEST_F(LogTest, AsyncModePrefixesThreadAndTime)
{
    utils::CLogCenter::setAsync(true);
    QV_INFO(g_MWStdLogger, "queued line");
    // The worker writes queued lines later, so reading the capture without this could find it
    // empty.
    utils::CLogCenter::flush();
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string& m = lines[0].message;
    EXPECT_EQ(m.front(), '[');
    EXPECT_NE(m.find("] queued line"), std::string::npos);
    // The text is 11 characters long and must end the message; whatever async mode adds goes in
    // front.
    EXPECT_EQ(m.compare(m.size() - 11, 11, "queued line"), 0);
    EXPECT_NE(lines[0].thread, std::string()); // written from the centre's worker
}

TEST_F(LogTest, DirectLineBypassesAsyncMode)
{
    utils::CLogCenter::setAsync(true);
    QV_LOG_DIRECT(g_MWStdLogger, log4cxx::Level::getInfo(), "direct line");
    EXPECT_TRUE(capture.contains("direct line")); // already there, no flush needed
}

TEST(BFmt, ToleratesWrongArgumentCounts)
{
    // A missing argument leaves its place empty and a surplus one is dropped, so a wrong count in
    // a log call does not throw.
    EXPECT_EQ(utils::bfmt("a %1% b %2%", 1), "a 1 b ");
    EXPECT_EQ(utils::bfmt("a %1%", 1, 2), "a 1");
    EXPECT_EQ(utils::bfmt("plain"), "plain");
}

TEST(LogPrefix, AddressAndFunctionInBrackets)
{
    int x = 0;
    std::string p = utils::logPrefix(&x, "KQ::CStockManager::clear");
    EXPECT_EQ(p.front(), '[');
    EXPECT_NE(p.find("] [KQ::CStockManager::clear] "), std::string::npos);
}

} // namespace
