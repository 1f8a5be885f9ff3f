// The start road and the completion watch against real sibling processes
// (the fake program under the sibling names).
#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include "basekit/filehelper.h"
#include "basekit/loggers.h"
#include "basekit/process.h"
#include "clients_fixture.h"
#include "runsite/config.h"
#include "support/logcapture.h"
#include "support/qvtest.h"

namespace clientstest {
namespace {

using namespace KQ;

// Builds the whole expected line, for example the prefix for
// KQ::CMultiClientManager::doStartProcess followed by the message. The manager's address is part
// of the prefix, so a line from another instance does not match.
std::string roadLine(const void* manager, const char* cls, const std::string& message)
{
    return utils::logPrefix(manager, (std::string(cls) + "::doStartProcess").c_str()) + message;
}

class StartRoad : public SiblingFixture
{
protected:
    bool exists(const std::string& path) const { return QFile::exists(QString::fromStdString(path)); }
};

TEST_F(StartRoad, StartsTheSiblingWithItsLinkNameAndSeesItsMarkerOnce)
{
    // The marker is due 300 ms after the start, and a runms of -1 keeps the sibling up until
    // stopSibling, so a completion here cannot come from the process ending.
    const QString program =
        installSibling(roDir(), "QvRoClient", {{"markerms", "300"}, {"runms", "-1"}});
    const std::string marker = privateFolder(roDir()) + "/completePdr";
    qvtest::LogCapture log;
    CMultiClientManager* m = trading();
    // The counter is attached before the start so that no completion can slip past it.
    CompletionCounter done(m);
    m->setLoginUserPwd("alice", "pw", "second");
    m->startClientProcess();

    std::map<std::string, std::string> report = waitForReport(roDir());
    // Two arguments means the program name plus the link name. The account data is not on the
    // command line; it travels in the link file, which the sibling has removed by the time it
    // reports.
    EXPECT_EQ(report["argc"], "2");
    EXPECT_EQ(report["arg1"], "linkPdr");
    EXPECT_EQ(report["user"], "alice");
    EXPECT_EQ(report["linkleft"], "0");
    EXPECT_TRUE(log.contains(roadLine(m, "KQ::CMultiClientManager", "start process:" + program.toStdString()), 20000));
    EXPECT_TRUE(m->isClientRuning());

    // An assertion rather than an expectation, because the steps below make sense only once the
    // watch has ended.
    ASSERT_TRUE(qvtest::waitFor([&] { return done.count() == 1; }, 20000));
    EXPECT_FALSE(exists(marker));
    // The watch is over: a marker written now stays, and nothing follows.
    ASSERT_TRUE(utils::FileHelper::write(marker, ""));
    // That nothing happens can only be shown by letting the event loop run for a while. A watch
    // still alive would take the new marker away or count a second completion.
    qvtest::spin(2500);
    EXPECT_EQ(done.count(), 1);
    EXPECT_TRUE(exists(marker));
    EXPECT_TRUE(stopSibling(roDir(), program));
}

TEST_F(StartRoad, StaleMarkerDoesNotCountAQuickOneDoes)
{
    // A marker left from an earlier run is gone before the sibling starts.
    QString program = installSibling(roDir(), "QvRoClient", {{"runms", "-1"}});
    CMultiClientManager* m = trading();
    // The call is needed for its side effect too: the write below needs the folder to exist.
    const std::string marker = m->getProcessConfigPath(ECT_PDR, ECCT_COMPLETE); // makes the folder
    ASSERT_EQ(marker, privateFolder(roDir()) + "/completePdr");
    ASSERT_TRUE(utils::FileHelper::write(marker, ""));
    {
        // The inner scope ends this counter before the second half, which starts its own from
        // zero.
        CompletionCounter done(m);
        m->startClientProcess();
        waitForReport(roDir());
        qvtest::spin(2500);
        // The sibling is still running and has written no marker, so a count of 1 here could only
        // come from the stale one.
        EXPECT_EQ(done.count(), 0);
        EXPECT_TRUE(stopSibling(roDir(), program));
        // The end of the process also completes the watch, even with no marker.
        EXPECT_TRUE(qvtest::waitFor([&] { return done.count() == 1; }, 20000));
    }
    // A sibling that writes its marker at once, before the watch's first
    // tick: the watch sees it while the sibling still runs.
    program = installSibling(roDir(), "QvRoClient", {{"markerms", "0"}, {"runms", "-1"}});
    CompletionCounter done(m);
    m->startClientProcess();
    EXPECT_TRUE(qvtest::waitFor([&] { return done.count() == 1; }, 20000));
    // With the process still alive, it was the marker and not an exit that completed the watch.
    EXPECT_TRUE(isRunning(program));
    EXPECT_FALSE(exists(marker));
    EXPECT_TRUE(stopSibling(roDir(), program));
}

TEST_F(StartRoad, RaisesARunningSiblingAndStartsNothing)
{
    const QString program = installSibling(roDir(), "QvRoClient", {{"readlink", "0"}, {"runms", "-1"}});
    // Started by hand with no link name, hence the single argument in its report. A result of 0
    // would mean that no process was made.
    ASSERT_NE(utils::startProcess(program.toStdString(), ""), 0u);
    EXPECT_EQ(waitForReport(roDir())["argc"], "1");
    // Both starts would write the same report file, so removing the first makes any later one
    // proof of a second start.
    QFile::remove(roDir() + "/sibling.report");

    qvtest::LogCapture log;
    CMultiClientManager* m = trading();
    CompletionCounter done(m);
    m->setLoginUserPwd("alice", "pw", "second");
    m->startClientProcess();
    const std::string path = program.toStdString();
    EXPECT_TRUE(qvtest::waitFor([&] { return log.contains(roadLine(m, "KQ::CMultiClientManager", "process is alive:" + path)); }));
    EXPECT_TRUE(log.contains("[makeTopWindowByPath] no window system, path=" + path));
    const std::string link = privateFolder(roDir()) + "/linkPdr";
    EXPECT_TRUE(qvtest::waitFor([&] { return !exists(link); })); // it would never be read
    qvtest::spin(2500);
    // A sibling that was only raised keeps running without a marker, so there is nothing to report
    // yet.
    EXPECT_EQ(done.count(), 0);
    EXPECT_FALSE(QFile::exists(roDir() + "/sibling.report")); // no second sibling
    EXPECT_FALSE(log.containsPart("start process:"));
    EXPECT_TRUE(stopSibling(roDir(), program));
}

TEST_F(StartRoad, RefusedProgramIsNotStartedAndReportedAtTheFirstTick)
{
    const QString other = root() + "/other/bin.x64";
    // This one could really run, so only its name can be the reason to refuse it. The two entries
    // below have the right name but are a plain script file and a folder.
    const QString wrongName = installSibling(other, "QvMiniPdr", {{"runms", "-1"}});
    QDir().mkpath(other + "/plain");
    ASSERT_TRUE(utils::FileHelper::write((other + "/plain/QvRoClient").toStdString(), "#!/bin/sh\n"));
    QDir().mkpath(other + "/folder/QvRoClient");
    struct Case
    {
        const char* name;
        QString program;
    };
    const Case cases[] = {
        {"another program's name", wrongName},
        {"not executable", other + "/plain/QvRoClient"},
        {"a folder", other + "/folder/QvRoClient"},
        {"missing", other + "/missing/QvRoClient"},
        {"the default program, missing", roDir() + "/QvRoClient"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new manager, so neither the configured path nor a watch carries over
        // from the case before.
        releaseManagers();
        CMultiClientManager* m = trading();
        m->setOtherExecPath(c.program);
        CompletionCounter done(m);
        qvtest::LogCapture log;
        m->setLoginUserPwd("alice", "pw", "second");
        m->startClientProcess();
        const std::string link = m->getProcessConfigPath(ECT_PDR, ECCT_LINK);
        // A refused start still gives one completion, so whoever waits for the sibling is not left
        // waiting.
        EXPECT_TRUE(qvtest::waitFor([&] { return done.count() == 1; }, 20000));
        EXPECT_TRUE(log.contains(roadLine(m, "KQ::CMultiClientManager", "start process refused:" + c.program.toStdString())));
        // The refusal line does not match this text, because there the word "refused" stands
        // between "process" and the colon.
        EXPECT_FALSE(log.containsPart("start process:"));
        // The link file would hold the account data, so it must not stay behind when no sibling
        // will read it.
        EXPECT_FALSE(exists(link));
        EXPECT_FALSE(m->isClientRuning());
    }
    // The program with the wrong name would have left its report here if it had been run.
    EXPECT_FALSE(QFile::exists(other + "/sibling.report"));
}

TEST_F(StartRoad, FailedStartIsReportedAtTheFirstTick)
{
    // Executable, but no program the system can run.
    const std::string program = (roDir() + "/QvRoClient").toStdString();
    // The literal is split after \x7f because E is a hex digit and would be taken into the escape.
    // The length 16 is that byte plus the 15 characters after it.
    ASSERT_TRUE(utils::FileHelper::write(program, std::string("\x7f" "ELF? not really", 16)));
    // With the execute bit set the file gets past the refusal, so the failure comes from the
    // system when it tries to run it.
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    qvtest::LogCapture log;
    CMultiClientManager* m = trading();
    CompletionCounter done(m);
    m->startClientProcess();
    EXPECT_TRUE(qvtest::waitFor([&] { return done.count() == 1; }, 20000));
    // Unlike a refusal, the start is announced first and then fails inside startProcess.
    EXPECT_TRUE(log.contains(roadLine(m, "KQ::CMultiClientManager", "start process:" + program)));
    EXPECT_TRUE(log.containsPart("[utils::startProcess] cannot start " + program));
    EXPECT_FALSE(exists(privateFolder(roDir()) + "/linkPdr"));
}

TEST_F(StartRoad, SiblingThatEndsWithoutMarkerIsReportedOnce)
{
    // With a run time of 0 and no marker asked for, the end of the process is all the watch can
    // see.
    const QString program = installSibling(roDir(), "QvRoClient", {{"runms", "0"}});
    CMultiClientManager* m = trading();
    CompletionCounter done(m);
    m->startClientProcess();
    EXPECT_EQ(waitForReport(roDir())["linkleft"], "0");
    EXPECT_TRUE(qvtest::waitFor([&] { return done.count() == 1; }, 20000));
    // Leaves time for a second completion, which would show that the watch went on after the
    // first.
    qvtest::spin(2000);
    EXPECT_EQ(done.count(), 1);
    EXPECT_FALSE(isRunning(program));
}

TEST_F(StartRoad, ConfiguredSiblingIsTheOneWatched)
{
    // The default program does not run; the configured one does and has not
    // finished: no completion yet.
    const QString other = root() + "/other/bin.x64";
    // Nothing is installed at the default path, so a watch on that path would find no process and
    // report completion too early.
    const QString program = installSibling(other, "QvRoClient", {{"runms", "-1"}});
    CMultiClientManager* m = trading();
    m->setOtherExecPath(program);
    CompletionCounter done(m);
    m->setLoginUserPwd("alice", "pw", "second");
    m->startClientProcess();
    // The report appears in the configured program's folder, which shows which program was
    // started.
    std::map<std::string, std::string> report = waitForReport(other);
    EXPECT_EQ(report["user"], "alice"); // its link file was in its own private folder
    EXPECT_EQ(report["linkleft"], "0");
    EXPECT_TRUE(m->isClientRuning());
    qvtest::spin(2500);
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(stopSibling(other, program));
    EXPECT_TRUE(qvtest::waitFor([&] { return done.count() == 1; }, 20000));
    EXPECT_FALSE(m->isClientRuning());
}

TEST_F(StartRoad, ManagementClientIsStartedAndWatched)
{
    // Only the port of this address changes on its way to the sibling: 56000 goes in and the
    // report shows 63500, with the same host.
    KQ::getConfig()->setValue("serverAddress", "10.0.0.1:56000");
    const QString program = installSibling(
        wexaDir(), "QvWexaClient", {{"family", "wexa"}, {"clienttype", "4"}, {"markerms", "300"}, {"runms", "-1"}});
    qvtest::LogCapture log;
    CMultiWexaClientManager* m = wexa();
    CompletionCounter done(m);
    m->setLoginUserPwd("alice", "pw", "second");
    m->startClientProcess();
    std::map<std::string, std::string> report = waitForReport(wexaDir());
    EXPECT_EQ(report["arg1"], "linkWexa");
    EXPECT_EQ(report["address"], "10.0.0.1:63500");
    EXPECT_EQ(report["clienttype"], "3");
    EXPECT_TRUE(log.contains(roadLine(m, "KQ::CMultiWexaClientManager", "wexa start process:" + program.toStdString()),
                             20000));
    ASSERT_TRUE(qvtest::waitFor([&] { return done.count() == 1; }, 20000));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(privateFolder(wexaDir()) + "/completeWexa")));
    // Completion means that the marker was seen, not that the process has ended.
    EXPECT_TRUE(m->isClientRuning());

    // Its liveness query asks about the configured program as it is given.
    const QString second = installSibling(root() + "/wexa2/bin.x64", "QvWexaClient", {{"readlink", "0"}});
    m->setOtherExecPath(second);
    EXPECT_FALSE(m->isClientRuning());
    EXPECT_TRUE(stopSibling(wexaDir(), program));
}

} // namespace
} // namespace clientstest
