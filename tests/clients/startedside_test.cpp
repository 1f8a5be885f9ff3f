// The started side: the link file left for this process is read once,
// trusted only when it is this user's own, and removed.
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "basekit/filehelper.h"
#include "basekit/loggers.h"
#include "basekit/process.h"
#include "clients_fixture.h"
#include "support/logcapture.h"

namespace clientstest {
namespace {

using namespace KQ;

// A complete link file: every key has a value, and clienttype=0 is the number that the first test
// reads back as ECT_PDR. The user name is written as escaped UTF-8 bytes, so the expected value
// does not depend on the encoding of this source.
const char kLink[] = "[local]\nuser=\xe5\xbc\xa0\xe4\xb8\x89\npwd=0123456789abcdef0123456789abcdef01234567\n"
                     "actpwd=second pass\naddress=10.0.0.7:56000\nclienttype=0\nstarttype=2\nclient=pb\n";

class StartedSide : public SiblingFixture
{
protected:
    // This process plays the sibling in `folder`; its link file goes where
    // the starting side leaves it. Returns the link file's path.
    std::string leaveLinkFile(const QString& folder, const char* name, const std::string& text, mode_t mode = 0600)
    {
        // The folder of this process has to be set before a manager looks for its link file,
        // because the tests then expect the path below that same folder.
        utils::setAppDir(folder.toStdString());
        const std::string dir = privateFolder(folder);
        QDir().mkpath(QString::fromStdString(dir));
        // Both folder levels get owner-only rights explicitly, since mkpath leaves their mode to
        // the umask. The file's own state is then the one thing a test varies.
        chmod((runtimeDir() + "/siblings").toUtf8().constData(), 0700);
        chmod(dir.c_str(), 0700);
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(utils::FileHelper::write(path, text));
        // The mode is set after the write, so the umask cannot alter it and a case gets exactly
        // the bits it asks for.
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path;
    }
};

TEST_F(StartedSide, ReadsTheLinkFileOnceAndRemovesIt)
{
    const std::string path = leaveLinkFile(roDir(), "linkPdr", kLink);
    EXPECT_EQ(trading()->getOtherLoginInfo().clientType, ECT_TRADE); // before any read
    qvtest::LogCapture log;
    trading()->setClientType(ECT_PDR);
    const COtherClientLoginInfo info = trading()->getOtherLoginInfo();
    EXPECT_EQ(info.user, "\xe5\xbc\xa0\xe4\xb8\x89");
    EXPECT_EQ(info.pwd, "0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(info.actPwd, "second pass");
    EXPECT_EQ(info.address, "10.0.0.7:56000");
    EXPECT_EQ(info.clientType, ECT_PDR);
    EXPECT_EQ(info.startType, 2);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    // The prefix holds the manager's address as well as the function name, so the line must come
    // from this very object.
    const std::string prefix = utils::logPrefix(trading(), "KQ::CMultiClientManager::setClientType");
    EXPECT_TRUE(log.contains(prefix + "set client type:0", 20000));
    EXPECT_TRUE(log.contains(utils::logPrefix(trading(), "KQ::CMultiClientManager::loadLinkFile") + "config exist :" + path,
                             20000));
    // The second password was read from the file, yet it must not show up in any captured line.
    EXPECT_FALSE(log.containsPart("second pass"));

    // A second call finds nothing and keeps what the first one read.
    log.clear();
    trading()->setClientType(ECT_PDR);
    EXPECT_TRUE(log.contains(utils::logPrefix(trading(), "KQ::CMultiClientManager::loadLinkFile")
                                 + "config not exist :" + path,
                             20000));
    EXPECT_EQ(trading()->getOtherLoginInfo().user, info.user);
    EXPECT_EQ(trading()->getOtherLoginInfo().actPwd, "second pass");
}

TEST_F(StartedSide, MissingKeysGiveTheDefaultsOfEachFamily)
{
    const std::string text = "[local]\nuser=bob\n";
    leaveLinkFile(roDir(), "linkPdr", text);
    // The argument chooses which link file is read; it is not stored as the answer. ECT_PDR finds
    // linkPdr, but with no clienttype key the info below still says ECT_TRADE.
    trading()->setClientType(ECT_PDR);
    COtherClientLoginInfo info = trading()->getOtherLoginInfo();
    EXPECT_EQ(info.user, "bob");
    EXPECT_EQ(info.pwd, "");
    EXPECT_EQ(info.address, "");
    EXPECT_EQ(info.clientType, ECT_TRADE);
    EXPECT_EQ(info.startType, ECST_NORMAL);

    EXPECT_EQ(wexa()->getOtherLoginInfo().clientType, ECT_WEXA); // before any read
    // This call also moves the program folder over to the management client's side, so it has to
    // come before that manager reads.
    leaveLinkFile(wexaDir(), "linkWexa", text);
    qvtest::LogCapture log;
    wexa()->setClientType(ECT_WEXA);
    info = wexa()->getOtherLoginInfo();
    EXPECT_EQ(info.user, "bob");
    EXPECT_EQ(info.clientType, ECT_WEXA);
    EXPECT_EQ(info.startType, ECST_NORMAL);
    EXPECT_TRUE(log.contains(utils::logPrefix(wexa(), "KQ::CMultiWexaClientManager::setClientType")
                                 + "wexa set client type:4",
                             20000));
}

TEST_F(StartedSide, UntrustedLinkFileIsIgnoredAndLeftAlone)
{
    struct Case
    {
        const char* name;
        // Runs on a good link file already in place, so the change it makes is the only reason for
        // a refusal.
        std::function<void(const std::string& path)> spoil;
    };
    // The link's target holds valid text, so the symbolic link case can fail only because of the
    // link itself. The end of the test checks that this file was not altered.
    const std::string elsewhere = root().toStdString() + "/planted";
    ASSERT_TRUE(utils::FileHelper::write(elsewhere, kLink));
    const Case cases[] = {
        {"writable by others", [](const std::string& p) { chmod(p.c_str(), 0602); }},
        {"writable by the group", [](const std::string& p) { chmod(p.c_str(), 0620); }},
        {"a symbolic link",
         [&](const std::string& p) {
             unlink(p.c_str());
             // An ASSERT inside a lambda returns from the lambda only; the loop goes on, with the
             // failure recorded.
             ASSERT_EQ(symlink(elsewhere.c_str(), p.c_str()), 0);
         }},
        {"a folder",
         [](const std::string& p) {
             unlink(p.c_str());
             mkdir(p.c_str(), 0700);
         }},
        {"another user's", [](const std::string& p) { ASSERT_EQ(chown(p.c_str(), 4242, 4242), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (geteuid() != 0 && std::string(c.name) == "another user's")
            continue; // only root can give a file away
        // A manager keeps what it has read, so each case needs a new one for the empty user and
        // default type below to mean that nothing was loaded.
        releaseManagers();
        const std::string path = leaveLinkFile(roDir(), "linkPdr", kLink);
        c.spoil(path);
        qvtest::LogCapture log;
        trading()->setClientType(ECT_PDR);
        // A refused file gives the same line as an absent one.
        EXPECT_TRUE(log.contains(utils::logPrefix(trading(), "KQ::CMultiClientManager::loadLinkFile")
                                     + "config not exist :" + path,
                                 20000));
        EXPECT_EQ(trading()->getOtherLoginInfo().user, "");
        EXPECT_EQ(trading()->getOtherLoginInfo().clientType, ECT_TRADE);
        // lstat looks at the entry itself, so in the symbolic link case it is the link that must
        // still be there, not its target.
        struct stat st {};
        EXPECT_EQ(lstat(path.c_str(), &st), 0); // not removed
        releaseManagers();
        // Clears the path for the next case whatever the entry is: rmdir removes a folder and
        // fails on anything else, unlink handles files and links. A leftover would stand where the
        // next link file is written.
        rmdir(path.c_str());
        unlink(path.c_str());
    }
    EXPECT_EQ(fileText(QString::fromStdString(elsewhere)), kLink);
}

} // namespace
} // namespace clientstest
