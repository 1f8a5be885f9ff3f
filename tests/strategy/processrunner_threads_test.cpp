// The Python process runner on the stand-in interpreter (tests/strategy/
// fakepython) and, where python3 is installed, on the real bootstrap.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "formula/formulamanager.h"
#include "runsite/appfolders.h"
#include "runsite/config.h"
#include "strategy/childprocess_p.h"
#include "strategy/processrunner_p.h"
#include "strategy/processrunners_p.h"
#include "support/qvtest.h"
#include "strategy_fixture.h"

using namespace strategytest;

namespace {

// Runs real child processes through the manager's runCmd, or through runPythonRun when a script
// goes in on standard input, and checks the output records, the status signals, the process table
// and the fate of the processes themselves. A run that reads output blocks until its process ends,
// so it goes on a foreign thread while the GUI loop spins. The records are queued to m_receiver on
// the GUI thread, so a test has to spin that loop before textOf() can find them. waitGone() polls
// every 10 ms and looks once more after the deadline, so an end during the last sleep still
// counts.
bool waitGone(pid_t pid, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (processGone(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return processGone(pid);
}

class ProcessRunnerTest : public StrategyFixture
{
protected:
    void SetUp() override
    {
        StrategyFixture::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        KQ::setRootDir(m_dir.path());
        KQ::getConfig()->setValue(QStringLiteral("strategy/pythonInterpreter"), QStringLiteral(QV_FAKE_PYTHON));
        // m_receiver as the context brings the records to the GUI thread, so m_records needs no
        // lock, and it ends the connection to the longer-lived manager when the fixture goes.
        QObject::connect(utils::CSingletonT<KQ::CFormulaManager>::instance(),
                         &KQ::CFormulaManager::sig_outputPythonInfo, &m_receiver,
                         [this](se::RPCStdOutPutDataPtr record) { m_records.push_back(record); });
    }
    void TearDown() override
    {
        // Undone while m_dir still exists, so that later tests are not left with a root folder
        // that has been deleted.
        KQ::getConfig()->remove(QStringLiteral("strategy/pythonInterpreter"));
        KQ::resetAppFolders();
        StrategyFixture::TearDown();
    }

    /** The texts of the records of one run id, joined. */
    std::string textOf(const std::string& id) const
    {
        // Keeps the order of arrival, so a text cut into several reads comes back in one piece,
        // with the closing line of the run at its end.
        std::string out;
        for (const se::RPCStdOutPutDataPtr& r : m_records) {
            if (r->m_strId == id)
                out += r->m_strText;
        }
        return out;
    }

    /** Runs the command with the read flag on a foreign thread, spinning the GUI loop; its result. */
    int runCmdAndWait(const std::string& command, const std::string& runId, const std::string& name,
                      int timeoutMs = 15000)
    {
        int result = 0;
        KQ::CStrategyTradeManager* m = manager();
        EXPECT_TRUE(qvtest::runOnForeignThread([&] { result = m->runCmd(command, runId, name, true); }, timeoutMs));
        // The call may return while its last records are still queued; this lets them arrive.
        qvtest::spin(50);
        return result;
    }

    /** Runs one interpreter process on the runner with `input` on its standard input. */
    int runWithInput(const std::vector<std::string>& argv, const std::string& input, const std::string& runId,
                     int timeoutMs = 20000)
    {
        KQ::detail::PythonRun run;
        run.argv = argv;
        run.runId = runId;
        run.name = "n";
        run.outputPath = "p.py";
        // The input goes to the child's standard input, where the interpreter finds its commands
        // or its script.
        run.feedInput = true;
        run.input = input;
        int result = 0;
        KQ::CStrategyTradeManager* m = manager();
        const std::shared_ptr<KQ::detail::ProcessRunners> runners = std::make_shared<KQ::detail::ProcessRunners>();
        EXPECT_TRUE(qvtest::runOnForeignThread([&] { result = KQ::detail::runPythonRun(run, m, runners); },
                                               timeoutMs));
        qvtest::spin(50);
        return result;
    }

    QTemporaryDir m_dir;
    QObject m_receiver;
    std::vector<se::RPCStdOutPutDataPtr> m_records;
};

TEST_F(ProcessRunnerTest, RunCmdPassesEachArgumentAsItIsAndReportsTheRun)
{
    QSignalSpy status(manager(), &KQ::CStrategyTradeManager::sigProcessStatus);
    // Quotes group words and are dropped, and a backslash keeps a quote as text. The five
    // arguments and the interpreter as ARG0 make ARGC 6; the third is ARG3, with its $(id) and
    // backquotes untouched, and a\"b becomes a"b.
    const int result = runCmdAndWait("--cmd=argv \"--cmd=print a b\" \"x;$(id) `y` 'z'\" a\\\"b \"--cmd=exit 0\"",
                                     "run-A", "A");
    // 1 stands for a process that started, whatever became of it later; -1 means that it could not
    // be started.
    EXPECT_EQ(result, 1);
    const std::string text = textOf("run-A");
    EXPECT_NE(text.find("ARGC:6\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ARG0:" QV_FAKE_PYTHON "\n"), std::string::npos);
    EXPECT_NE(text.find("ARG3:x;$(id) `y` 'z'\n"), std::string::npos) << "no shell";
    EXPECT_NE(text.find("ARG4:a\"b\n"), std::string::npos);
    EXPECT_NE(text.find("a b\n"), std::string::npos);
    EXPECT_EQ(m_records.back()->m_strText, "[A]结束运行");
    EXPECT_EQ(m_records.back()->m_strPath, KQ::getPythonDir().toStdString() + "/A.py");
    // One signal with true at the start and one with false at the end, both with the run id first.
    ASSERT_EQ(status.count(), 2);
    EXPECT_EQ(status.at(0).at(2).toBool(), true);
    EXPECT_EQ(status.at(1).at(2).toBool(), false);
    EXPECT_EQ(status.at(1).at(0).value<std::string>(), "run-A");
    EXPECT_TRUE(manager()->processTable().isEmpty());
}

TEST_F(ProcessRunnerTest, ChildGetsItsOwnGroupDefaultSignalsOnlyItsPipeAndTheEncoding)
{
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    // An ignored signal stays ignored across exec, so the child would inherit this unless the
    // runner resets it. The old action is restored as soon as the run is over.
    sigaction(SIGUSR1, &ignore, &previous);
    EXPECT_EQ(runCmdAndWait("--cmd=pgid --cmd=sigusr1 --cmd=fds \"--cmd=env PYTHONIOENCODING\" \"--cmd=env HOME\" "
                            "\"--cmd=exit 0\"",
                            "e", "e"),
              1);
    sigaction(SIGUSR1, &previous, nullptr);
    const std::string text = textOf("e");
    const size_t at = text.find("PGID:");
    ASSERT_NE(at, std::string::npos) << text;
    // Skips the five characters of "PGID:" and reads up to the next space, so "PGID:42 " gives
    // "42". A group id equal to the pid makes the child the leader, and the group can then be
    // signalled without touching the host.
    const std::string group = text.substr(at + 5, text.find(' ', at) - at - 5);
    EXPECT_NE(text.find("PID:" + group + "\n"), std::string::npos) << "leader of its own group: " << text;
    EXPECT_NE(text.find("SIGUSR1:dfl"), std::string::npos);
    EXPECT_NE(text.find("FDS: 0 1 2\n"), std::string::npos) << "no other descriptor reaches the child: " << text;
    // With "replace", Python writes a substitute for a character GBK lacks instead of raising an
    // error in the script.
    EXPECT_NE(text.find("ENV:PYTHONIOENCODING=gbk:replace"), std::string::npos);
    if (const char* home = getenv("HOME")) {
        EXPECT_NE(text.find(std::string("ENV:HOME=") + home), std::string::npos) << "the host's environment";
    }
}

TEST_F(ProcessRunnerTest, MissingInterpreterFailsWithTheFailureLine)
{
    KQ::getConfig()->setValue(QStringLiteral("strategy/pythonInterpreter"), m_dir.path() + "/no-such-python");
    QSignalSpy status(manager(), &KQ::CStrategyTradeManager::sigProcessStatus);
    EXPECT_EQ(runCmdAndWait("x", "f", "f"), -1);
    // The whole text is compared, so this also shows that no closing line follows a run that never
    // began.
    EXPECT_EQ(textOf("f"), "create process error");
    EXPECT_EQ(status.count(), 0);
    EXPECT_TRUE(manager()->processTable().isEmpty());
    // Without the read flag the failure is not reported as output.
    m_records.clear();
    EXPECT_EQ(manager()->runCmd("x", "f", "f", false), -1);
    qvtest::spin(30);
    EXPECT_TRUE(m_records.empty());
}

TEST_F(ProcessRunnerTest, OutputPastThePipeCapacityIsReadWhole)
{
    // More than a pipe holds by default on Linux (65536 bytes), so the child gets to its exit only
    // if the runner reads while it runs. At 1023 bytes a read, this takes at least 196 records.
    EXPECT_EQ(runCmdAndWait("\"--cmd=write 200000\" \"--cmd=exit 0\"", "big", "big"), 1);
    const std::string text = textOf("big");
    EXPECT_EQ(text, std::string(200000, 'x') + "[big]结束运行");
    size_t largest = 0;
    for (const se::RPCStdOutPutDataPtr& r : m_records)
        largest = std::max(largest, r->m_strText.size());
    EXPECT_LE(largest, 1023u) << "chunks of at most 1023 bytes";
}

TEST_F(ProcessRunnerTest, AGbkCharacterCutByAReadArrivesWhole)
{
    // One write of 1022 ASCII bytes and the two bytes of 中: the first read
    // of 1023 bytes ends on the lead byte.
    std::string hex;
    for (int i = 0; i < 1022; ++i)
        hex += "61";
    hex += "d6d0";
    EXPECT_EQ(runCmdAndWait("\"--cmd=hex " + hex + "\" \"--cmd=exit 0\"", "g", "g"), 1);
    EXPECT_EQ(textOf("g"), std::string(1022, 'a') + "中" + "[g]结束运行");
    // The letters, the character and the closing line. The lead byte d6 waits for d0 from the next
    // read, since converting it alone would spoil the character.
    ASSERT_GE(m_records.size(), 3u);
    EXPECT_EQ(m_records[0]->m_strText, std::string(1022, 'a')) << "the lead byte was carried";
}

TEST_F(ProcessRunnerTest, ReadFlagOffDrainsNothingYetNeverBlocksOrLeavesAZombie)
{
    const QString record = m_dir.path() + "/rec.txt";
    // The file is written after the flood, so its appearance shows that the child got through a
    // mebibyte nobody reads.
    const std::string command = "\"--cmd=write 1048576\" \"--cmd=record " + record.toStdString() + "\" \"--cmd=exit 0\"";
    QSignalSpy status(manager(), &KQ::CStrategyTradeManager::sigProcessStatus);
    // Called straight from the test's thread, because without the read flag it does not wait for
    // the child.
    EXPECT_EQ(manager()->runCmd(command, "q", "q", false), 1);
    EXPECT_TRUE(manager()->processTable().isEmpty()) << "recorded and removed at once";
    // The size is checked as well, since the file may exist for a moment before its first line is
    // in it.
    ASSERT_TRUE(qvtest::waitFor([&] { return QFile::exists(record) && QFileInfo(record).size() > 0; }, 10000))
        << "the flood went to the null device, so the child got on";
    std::ifstream in(record.toStdString());
    std::string first;
    std::getline(in, first);
    // Skips the four characters before the pid.
    const pid_t pid = static_cast<pid_t>(std::stol(first.substr(4)));
    EXPECT_TRUE(waitGone(pid, 5000)) << "reaped by the library";
    // The one signal is the start.
    EXPECT_EQ(status.count(), 1) << "no end report without reading";
    qvtest::spin(30);
    EXPECT_TRUE(m_records.empty());
}

TEST_F(ProcessRunnerTest, EachOfTwoRunsEndsWhenItsOwnProcessEnds)
{
    std::mutex mutex;
    std::map<std::string, std::chrono::steady_clock::time_point> ends;
    // The direct connection takes the time on the thread that reports the end, not when the GUI
    // loop gets round to it. Both runs can arrive at once, so the map is locked.
    QObject::connect(manager(), &KQ::CStrategyTradeManager::sigProcessStatus, &m_receiver,
                     [&](const std::string& id, const std::string&, bool running) {
                         if (!running) {
                             std::lock_guard<std::mutex> lock(mutex);
                             ends[id] = std::chrono::steady_clock::now();
                         }
                     },
                     Qt::DirectConnection);
    KQ::CStrategyTradeManager* m = manager();
    const auto start = std::chrono::steady_clock::now();
    std::thread slow([m] { m->runCmd("\"--cmd=sleep 1500\" \"--cmd=exit 0\"", "slow", "slow", true); });
    std::thread quick([m] { m->runCmd("\"--cmd=sleep 200\" \"--cmd=exit 0\"", "quick", "quick", true); });
    ASSERT_TRUE(qvtest::waitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return ends.size() == 2;
    }, 10000));
    slow.join();
    quick.join();
    const auto quickAfter = std::chrono::duration_cast<std::chrono::milliseconds>(ends["quick"] - start).count();
    // The limit lies between the two sleeps of 200 and 1500 ms. Had the slow child inherited the
    // write end of the quick one's pipe, the quick run would see no end of file before the slow
    // child ended.
    EXPECT_LT(quickAfter, 1200) << "the quick run is not held by the slow one";
}

TEST_F(ProcessRunnerTest, StopEndsAHangingChildAndItsGrandchildAtOnce)
{
    const QString record = m_dir.path() + "/hang.txt";
    KQ::CStrategyTradeManager* m = manager();
    int result = 0;
    // The call blocks until the child ends, so it needs a thread of its own while this one does
    // the stopping.
    std::thread runner([&] {
        result = m->runCmd("\"--cmd=record " + record.toStdString() + "\" \"--cmd=grandchild 60000\" --cmd=hang",
                           "h", "h", true);
    });
    ASSERT_TRUE(qvtest::waitFor([&] { return !m->processTable().isEmpty() && QFileInfo(record).size() > 0; }));
    // The grandchild must be running before the stop, or its end would show nothing.
    ASSERT_TRUE(qvtest::waitFor([&] { return textOf("h").find("GRANDCHILD:") != std::string::npos; }));
    const std::string text = textOf("h");
    // Eleven is the length of "GRANDCHILD:"; stol stops at the first character that is no digit.
    const pid_t grandchild = static_cast<pid_t>(std::stol(text.substr(text.find("GRANDCHILD:") + 11)));
    // Read before the stop, which takes the entry out of the table.
    const pid_t child = static_cast<pid_t>(m->processTable().value(QStringLiteral("h")));

    const auto start = std::chrono::steady_clock::now();
    m->stopStrategyProcess(QStringLiteral("h"));
    EXPECT_TRUE(m->processTable().isEmpty());
    // The child is reaped by the runner; the grandchild, orphaned, by whoever adopts it.
    ASSERT_TRUE(qvtest::waitFor([&] { return processGone(child) && processDead(grandchild); }, 3000));
    // The grandchild would sleep for 60 seconds, so an end within one second means that the stop
    // reached it too and not just the child.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(),
              1000);
    runner.join();
    // A stopped run still counts as one that started.
    EXPECT_EQ(result, 1);
}

TEST_F(ProcessRunnerTest, RunIdsThatAreNoStrategyStopNothing)
{
    StrategyPtr a = plainRecord("a"), b = plainRecord("b");
    manager()->addStrategy(a); // id 1
    manager()->addStrategy(b); // id 2
    ASSERT_TRUE(a->run());
    ASSERT_TRUE(b->run());
    // When a run ends, the strategy whose id equals the run id is stopped. "x1" and "12" both
    // contain a valid id, so a match on part of the text would stop a strategy that has nothing to
    // do with the run.
    EXPECT_EQ(runCmdAndWait("\"--cmd=exit 0\"", "x1", "x"), 1);  // not a number
    EXPECT_EQ(runCmdAndWait("\"--cmd=exit 0\"", "12", "1"), 1);  // contains the name
    // Time for a wrong stop to show before the status is checked.
    qvtest::spin(50);
    EXPECT_EQ(a->m_nRunStatus, 1);
    EXPECT_EQ(b->m_nRunStatus, 1);
    // The id 2 is b's and decides alone; the name "other" belongs to neither strategy.
    EXPECT_EQ(runCmdAndWait("\"--cmd=exit 0\"", "2", "other"), 1);
    ASSERT_TRUE(qvtest::waitFor([&] { return b->m_nRunStatus == 2; }));
    EXPECT_EQ(a->m_nRunStatus, 1);
}

TEST_F(ProcessRunnerTest, StopAllEndsLiveEntriesAndKeepsPlaceholders)
{
    // Started directly and not through runCmd, so no runner reaps it and the test can read how it
    // ended.
    KQ::detail::ChildProcess child;
    KQ::detail::ChildProcess::Spec spec;
    spec.argv = {QV_FAKE_PYTHON, "--cmd=hang"};
    spec.capture = false;
    std::string error;
    bool pipeFailed = false;
    ASSERT_TRUE(child.start(spec, error, pipeFailed)) << error;
    manager()->updatepProcessID(QStringLiteral("a"), child.pid());
    // A placeholder: the entry is there, but no process belongs to it yet.
    manager()->updatepProcessID(QStringLiteral("b"), -1);
    manager()->onQuit();
    const QMap<QString, int64_t> table = manager()->processTable();
    EXPECT_EQ(table.keys(), QStringList({QStringLiteral("b")}));
    EXPECT_EQ(table.value(QStringLiteral("b")), -1);
    child.waitExited();
    siginfo_t info{};
    // WNOWAIT reads the status and leaves the child waitable, so that the ChildProcess object can
    // still reap it.
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(info.si_code, CLD_KILLED);
    EXPECT_EQ(info.si_status, SIGKILL);
    // The placeholder must never reach kill() as a pid, because kill(-1) signals every process the
    // user is allowed to signal.
    manager()->stopStrategyProcess(QStringLiteral("b"));
    EXPECT_EQ(manager()->processTable().size(), 1) << "-1 means no process";
    manager()->removeProcessID(QStringLiteral("b"));
    EXPECT_TRUE(manager()->processTable().isEmpty());
}

TEST_F(ProcessRunnerTest, InputTheChildNeverReadsCostsNoSignalAndNoHang)
{
    // Exits at once, leaving a mebibyte unread.
    const std::string text = "exit 0\n" + std::string(1 << 20, '#');
    // Writing to a pipe whose reader has gone raises SIGPIPE, which by default would end the test
    // program itself. The run still gives 1.
    EXPECT_EQ(runWithInput({QV_FAKE_PYTHON}, text, "s1"), 1);
    // Writes past the pipe capacity before it reads: both pipes full at once.
    const std::string padding = "#" + std::string(262144, 'p') + "\n";
    // The child blocks on its output until the runner reads, while the runner still has input to
    // write. Doing one after the other would leave both waiting for good, so the runner has to do
    // both at once.
    EXPECT_EQ(runWithInput({QV_FAKE_PYTHON}, "write 262144\nreadall\n" + padding, "s2"), 1);
    const std::string out = textOf("s2");
    // The mark, 262144 letters and the newline make 262146 bytes, so the input arrived whole.
    EXPECT_NE(out.find("READ:" + std::to_string(padding.size())), std::string::npos);
    EXPECT_EQ(out.compare(0, 262144, std::string(262144, 'x')), 0);
}

TEST_F(ProcessRunnerTest, RealBootstrapRunsTheScriptAsItsFile)
{
    const std::string python = "python3";
    if (std::system("python3 -c 'import sys' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    // A space and Chinese characters in the folder, and more in the file name, show that the path
    // survives the command line and the bootstrap.
    const QString folder = m_dir.path() + "/脚本 目录";
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string path = (folder + "/策略.py").toStdString();
    {
        std::ofstream file(path);
        // The script comes in on standard input, so this content must not run; the path just gives
        // the script its name.
        file << "# the file on disk is not what runs\n";
    }
    const std::string script = "import sys\n"
                               "print('FILE=' + __file__)\n"
                               "print('ARGV=' + '|'.join(sys.argv))\n"
                               "print('PATH0=' + sys.path[0])\n"
                               "print('NAME=' + __name__)\n"
                               "print('中文输出')\n";
    // Under -c Python sets sys.argv[0] to "-c", so the bootstrap has to put the path there and
    // keep the two arguments after it. The script then sees the path, "/data dir" and the number.
    const std::vector<std::string> argv = {python, "-u", "-c", KQ::detail::pythonBootstrap(), path, "/data dir",
                                           "1700000000000"};
    EXPECT_EQ(runWithInput(argv, script, "py"), 1);
    const std::string out = textOf("py");
    EXPECT_NE(out.find("FILE=" + path + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ARGV=" + path + "|/data dir|1700000000000\n"), std::string::npos) << out;
    // Python puts a script's own folder first when it runs a file, and imports of neighbouring
    // modules rely on that.
    EXPECT_NE(out.find("PATH0=" + folder.toStdString() + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("NAME=__main__\n"), std::string::npos) << out;
    EXPECT_NE(out.find("中文输出\n"), std::string::npos) << "GBK from the child, UTF-8 here: " << out;
}

} // namespace
