// The managers' settings files and the ring-buffer path file.
#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include "basekit/filehelper.h"
#include "basekit/loggers.h"
#include "basekit/process.h"
#include "clients_fixture.h"
#include "runsite/appfolders.h"
#include "support/logcapture.h"

namespace clientstest {
namespace {

using namespace KQ;

// Tests what the managers save to and load from their files in the configuration folder. A manager
// loads its file when it is built, so a test that wants a prepared file read must write it before
// the first trading() or wexa() call, or release the managers first.
class ClientSettings : public SiblingFixture
{
protected:
    QString settingsPath(const char* name) const { return configDir() + "/" + name; }
    // A failed ASSERT in here leaves only this helper; the calling test goes on.
    void writeSettings(const char* name, const std::string& text)
    {
        ASSERT_TRUE(utils::FileHelper::write(settingsPath(name).toStdString(), text));
    }
};

// Each setter saves at once, so the file can be compared straight after the last one.
TEST_F(ClientSettings, RoundTripInTheOrderOfTheFile)
{
    // Nothing is installed at this path: the manager keeps and saves it without the program being
    // there.
    const QString other = root() + "/other/bin.x64/QvRoClient";
    trading()->setOtherExecPath(other);
    trading()->setOtherExecStartType(static_cast<EClientStartType>(2));
    // A non-ASCII character, to show that the version is stored as UTF-8 and comes back intact.
    trading()->setOtherExecVersion(QString::fromUtf8("2.1 \xe7\x89\x88"));
    trading()->setStartStrategyWithTradeClient(true);
    EXPECT_EQ(fileText(settingsPath("multiclientsetting")),
              "[local]\nstartpath=" + other.toStdString()
                  + "\nstarttype=2\nclienttype=3\nlastversion=2.1 \xe7\x89\x88\nautoStartStrategy=1\n");

    // The new manager can know these values only from the file.
    releaseManagers();
    EXPECT_EQ(trading()->getOtherExecPath(), other);
    EXPECT_EQ(trading()->getOtherExecStartType(), 2);
    EXPECT_EQ(trading()->getOtherExecVersion(), QString::fromUtf8("2.1 \xe7\x89\x88"));
    EXPECT_TRUE(trading()->isStartStrategyWithTradeClient());

    // The management client keeps its own file, without the strategy flag.
    wexa()->setOtherExecStartType(static_cast<EClientStartType>(1));
    wexa()->setOtherExecVersion("9");
    // startpath was never set here, yet the default path is written out with the rest.
    EXPECT_EQ(fileText(settingsPath("multiwexaclientsetting")),
              "[local]\nstartpath=" + (wexaDir() + "/QvWexaClient").toStdString()
                  + "\nstarttype=1\nclienttype=3\nlastversion=9\n");
}

// Feeds handwritten files to a new manager each time and checks what it makes of them.
TEST_F(ClientSettings, ValuesAsTheyAreRead)
{
    struct Case
    {
        const char* name;
        std::string text;
        QString path;       // expected program path
        int startType;
        bool strategy;
    };
    const QString byDefault = roDir() + "/QvRoClient";
    // The strategy flag is on for exactly 1; 2, -1 and text leave it off. A start type that is no
    // number becomes 0, while 5 is taken as it stands. An empty start path counts as none, so the
    // default applies. The last text needs its length of 12 spelled out, because it begins with a
    // zero byte that would otherwise end the string.
    const Case cases[] = {
        {"strategy 1", "[local]\nautoStartStrategy=1\n", byDefault, 0, true},
        {"strategy 2", "[local]\nautoStartStrategy=2\n", byDefault, 0, false},
        {"strategy -1", "[local]\nautoStartStrategy=-1\n", byDefault, 0, false},
        {"strategy text", "[local]\nautoStartStrategy=yes\n", byDefault, 0, false},
        {"empty start path", "[local]\nstartpath=\nstarttype=5\n", byDefault, 5, false},
        {"start path", "[local]\nstartpath=/opt/x/QvRoClient\n", "/opt/x/QvRoClient", 0, false},
        {"not a number", "[local]\nstarttype=two\n", byDefault, 0, false},
        {"client type is not read", "[local]\nclienttype=0\n", byDefault, 0, false},
        {"not INI at all", std::string("\x00\xff garbage\n[", 12), byDefault, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the manager of the previous case would answer from what it had already
        // loaded.
        releaseManagers();
        writeSettings("multiclientsetting", c.text);
        EXPECT_EQ(trading()->getOtherExecPath(), c.path);
        EXPECT_EQ(trading()->getOtherExecStartType(), c.startType);
        EXPECT_EQ(trading()->isStartStrategyWithTradeClient(), c.strategy);
        EXPECT_EQ(trading()->getStartOtherType(), ECT_PDR); // still the trading client
    }

    // The management client never reads (nor writes) the strategy flag, and
    // keeps a key it did not write.
    writeSettings("multiwexaclientsetting", "[local]\nautoStartStrategy=1\nlastversion=3\n");
    EXPECT_EQ(wexa()->getOtherExecVersion(), "3");
    wexa()->setOtherExecVersion("4");
    // Keys already in the file keep their places, with lastversion changed from 3 to 4 where it
    // stood; the keys that were missing are appended behind them.
    EXPECT_EQ(fileText(settingsPath("multiwexaclientsetting")),
              "[local]\nautoStartStrategy=1\nlastversion=4\nstartpath=" + (wexaDir() + "/QvWexaClient").toStdString()
                  + "\nstarttype=0\nclienttype=3\n");
}

TEST_F(ClientSettings, UnloadableFileLeavesTheDefaults)
{
    // A folder in the file's place makes loading fail whatever rights the test runs with.
    ASSERT_TRUE(QDir().mkpath(settingsPath("multiclientsetting")));
    qvtest::LogCapture log;
    // The load happens inside this first call, so the log capture has to exist before it.
    CMultiClientManager* m = trading();
    // The prefix is made from the manager itself, so the expected line can be put together only
    // once the manager exists.
    EXPECT_TRUE(log.contains(utils::logPrefix(m, "KQ::CMultiClientManager::loadSetting") + "config load error :"
                                 + settingsPath("multiclientsetting").toStdString(),
                             20000));
    EXPECT_EQ(m->getOtherExecPath(), roDir() + "/QvRoClient");
    EXPECT_EQ(m->getOtherExecStartType(), 0);
    EXPECT_EQ(m->getOtherExecVersion(), "");
    EXPECT_FALSE(m->isStartStrategyWithTradeClient());

    // A missing file too; the next change creates it.
    releaseManagers();
    QDir(settingsPath("multiclientsetting")).removeRecursively();
    // Otherwise the line from the first failure would satisfy the check below.
    log.clear();
    EXPECT_EQ(trading()->getOtherExecPath(), roDir() + "/QvRoClient");
    EXPECT_TRUE(log.containsPart("config load error :", 20000));
    trading()->setOtherExecVersion("1");
    EXPECT_TRUE(QFile::exists(settingsPath("multiclientsetting")));
}

// setOtherExecPath is what writes the file, into the "config" folder next to the program's own
// folder: for other/bin.x64/QvRoClient that is other/config. The content names the data folder
// under this side's root, not under the other installation.
TEST_F(ClientSettings, RingBufferPathFileOnlyBesideAnAcceptedProgram)
{
    // A root with a backslash in it: the file holds forward slashes only.
    const QString odd = root() + "/data\\root";
    // Moves only the root. The application folder stays as SetUp left it, so the default program
    // is still the one in roDir().
    KQ::setRootDir(odd);
    const QString other = root() + "/other";
    installSibling(other + "/bin.x64", "QvRoClient");
    // The folder has to be there beforehand, as the manager does not create it.
    ASSERT_TRUE(QDir().mkpath(other + "/config"));
    trading()->setOtherExecPath(other + "/bin.x64/QvRoClient");
    EXPECT_EQ(fileText(other + "/config/ringBufPath.ini"),
              "ringBufPath=" + root().toStdString() + "/data/root/miniquote/userdata_mini");

    struct Case
    {
        const char* name;
        QString program;
    };
    installSibling(other + "/bin.x64", "QvMiniPdr");
    // Carries the expected program name, but a file created by a plain open gets no execute
    // permission.
    QFile plain(other + "/bin.x64/NotExecutable/QvRoClient");
    QDir().mkpath(other + "/bin.x64/NotExecutable");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const Case cases[] = {
        {"another program's name", other + "/bin.x64/QvMiniPdr"},
        {"not executable", plain.fileName()},
        {"missing", other + "/bin.x64/Missing/QvRoClient"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(other + "/config/ringBufPath.ini");
        QDir(QFileInfo(c.program).path() + "/../config").removeRecursively();
        trading()->setOtherExecPath(c.program);
        EXPECT_EQ(trading()->getOtherExecPath(), c.program); // kept and saved all the same
        EXPECT_FALSE(QFile::exists(other + "/config/ringBufPath.ini"));
    }

    // The default program writes none; a program without a "config" folder
    // beside it gets none, and the folder is not made.
    ASSERT_TRUE(QDir().mkpath(root() + "/QvRoClient/config"));
    installSibling(roDir(), "QvRoClient");
    // The program is installed and its "config" folder exists, so being the default is what keeps
    // the file from being written.
    trading()->setOtherExecPath(roDir() + "/QvRoClient");
    EXPECT_FALSE(QFile::exists(root() + "/QvRoClient/config/ringBufPath.ini"));
    const QString bare = root() + "/bare";
    installSibling(bare + "/bin.x64", "QvRoClient");
    trading()->setOtherExecPath(bare + "/bin.x64/QvRoClient");
    EXPECT_FALSE(QFileInfo::exists(bare + "/config"));

    // The management client: the same file beside its own program.
    const QString wexaOther = root() + "/wexa2";
    installSibling(wexaOther + "/bin.x64", "QvWexaClient");
    ASSERT_TRUE(QDir().mkpath(wexaOther + "/config"));
    wexa()->setOtherExecPath(wexaOther + "/bin.x64/QvWexaClient");
    // The root with the backslash is still in force, so the text is the same as for the trading
    // client.
    EXPECT_EQ(fileText(wexaOther + "/config/ringBufPath.ini"),
              "ringBufPath=" + root().toStdString() + "/data/root/miniquote/userdata_mini");
}

} // namespace
} // namespace clientstest
