/*
 * Tests process-wide services the program reads its surroundings from: folders, message log,
 * clock, settings and user rights. These are global objects reached through accessor functions, so
 * a change made in one test would show in the next. The tests therefore put back or clear what
 * they set, such as pinned folders, an environment variable or the clock.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include "basekit/process.h"
#include "runsite/appfolders.h"
#include "runsite/config.h"
#include "runsite/msgservice.h"
#include "runsite/timeservice.h"
#include "seatcfg/userconfig.h"

namespace {

TEST(AppFolders, FollowTheRootUnlessPinned)
{
    KQ::setRootDir("/tmp/qvroot");
    EXPECT_EQ(KQ::getRootDir(), "/tmp/qvroot");
    EXPECT_EQ(KQ::getConfigDir(), "/tmp/qvroot/config");
    EXPECT_EQ(KQ::getIndexConfigDir(), "/tmp/qvroot/config/indexConfig");
    // Pins this folder, so the root change on the next line moves the data folder but not this
    // one. The trailing slash is dropped from the stored path.
    KQ::setAppFolder(KQ::EAppFolder::Python, "/opt/py/");
    KQ::setRootDir("/tmp/other");
    EXPECT_EQ(KQ::getPythonDir(), "/opt/py");
    EXPECT_EQ(KQ::getDataDir(), "/tmp/other/datadir");
    // Drops the pin and the chosen root together, which brings back the default root.
    KQ::resetAppFolders();
    EXPECT_TRUE(KQ::getRootDir().endsWith("/qvformula"));
    EXPECT_FALSE(KQ::getAppBinDir().isEmpty());
}

TEST(AppFolders, ProgramFolderFollowsTheAppDirOverride)
{
    const QString own = KQ::getAppBinDir();
    EXPECT_EQ(own, QCoreApplication::applicationDirPath());
    utils::setAppDir("/opt/qv/QvTradeClient/bin.x64");
    EXPECT_EQ(KQ::getAppBinDir(), "/opt/qv/QvTradeClient/bin.x64");
    // An empty override means none, so the folder is the running program's own again.
    utils::setAppDir("");
    EXPECT_EQ(KQ::getAppBinDir(), own);
}

TEST(AppFolders, RuntimeFolderFromTheEnvironmentOrPinned)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Saved so the variable can be restored at the end; a null value means it was not set, which
    // differs from set but empty.
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    KQ::setRootDir("/tmp/qvroot");
    EXPECT_EQ(KQ::getRuntimeDir(), dir.path()); // not below the root
    KQ::setAppFolder(KQ::EAppFolder::Runtime, "/run/user/4242/");
    EXPECT_EQ(KQ::getRuntimeDir(), "/run/user/4242");
    // Removes the pin, and the environment decides again.
    KQ::resetAppFolders();
    EXPECT_EQ(KQ::getRuntimeDir(), dir.path());
    if (old.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", old);
}

TEST(MsgService, RecordsEveryMessageWithItsThread)
{
    KQ::CMsgService* svc = KQ::getMsgService();
    svc->clear();
    svc->showMsg("hello", KQ::EMsgType_Trade, mwservice::MsgLevel_Error, true, false, "acct", false);
    auto msgs = svc->messages();
    ASSERT_EQ(msgs.size(), 1);
    EXPECT_EQ(msgs[0].text, "hello");
    // The record stores type and level as plain numbers, 7 and 2 for the enumerators passed above.
    EXPECT_EQ(msgs[0].type, 7);
    EXPECT_EQ(msgs[0].level, 2);
    EXPECT_TRUE(msgs[0].show);
    EXPECT_FALSE(msgs[0].popDialog);
    EXPECT_EQ(msgs[0].title, "acct");
    // The message was shown from the test's own thread, and the record keeps the caller's thread.
    EXPECT_EQ(msgs[0].thread, QThread::currentThread());
    svc->clear();
}

TEST(TimeService, InjectedClock)
{
    const QDateTime fixed(QDate(2024, 3, 1), QTime(9, 30));
    KQ::getTimeService()->setClock([fixed] { return fixed; });
    EXPECT_EQ(KQ::getTimeService()->currentDateTime(), fixed);
    // A null clock returns the service to real time, which can no longer equal the fixed moment in
    // 2024.
    KQ::getTimeService()->setClock(nullptr);
    EXPECT_NE(KQ::getTimeService()->currentDateTime(), fixed);
}

TEST(Config, DefaultsSettingsAndIniFile)
{
    KQ::CConfig* cfg = KQ::getConfig();
    cfg->clear();
    EXPECT_FALSE(cfg->isDovaClient());
    EXPECT_EQ(cfg->value("nothing", 5).toInt(), 5);

    QTemporaryDir dir;
    const QString path = dir.filePath("app.ini");
    {
        // The enclosing block matters: the temporary stream flushes at the end of its statement
        // and the file closes at the brace, so load below reads the complete text.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QTextStream(&f) << "[General]\ndovaClient=true\n[python]\ninterpreter=/usr/bin/python3\n";
    }
    EXPECT_TRUE(cfg->load(path));
    // A key in the [General] section is read without a prefix, while other sections use
    // section/key, as in python/interpreter.
    EXPECT_TRUE(cfg->isDovaClient());
    EXPECT_EQ(cfg->value("python/interpreter").toString(), "/usr/bin/python3");
    EXPECT_FALSE(cfg->load(dir.filePath("missing.ini")));
    EXPECT_TRUE(cfg->isDovaClient()); // a failed load keeps what was there
    cfg->clear();
}

TEST(UserConfig, RightsAndAbsence)
{
    ASSERT_NE(KQ::getUserConfig(), nullptr);
    EXPECT_FALSE(KQ::getUserConfig()->hasUserAuth(KQ::EUserAuth_Model));
    KQ::getUserConfig()->setUserAuth(KQ::EUserAuth_Model, true);
    // Reads the right back by number: 12 is the value of EUserAuth_Model.
    EXPECT_TRUE(KQ::getUserConfig()->hasUserAuth(12));
    // Absence makes getUserConfig return null, so a pointer fetched earlier should not be kept
    // across this call. Turning presence on again gives a configuration without the right granted
    // above.
    KQ::setUserConfigPresent(false);
    EXPECT_EQ(KQ::getUserConfig(), nullptr);
    KQ::setUserConfigPresent(true);
    ASSERT_NE(KQ::getUserConfig(), nullptr);
    EXPECT_FALSE(KQ::getUserConfig()->hasUserAuth(12)); // a fresh configuration
}

} // namespace
