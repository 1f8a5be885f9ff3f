// Strategies whose catalog node has `simpleRun`: their script runs as a
// child interpreter process (the stand-in of tests/strategy/fakepython,
// which takes the script text as its commands).
#include <QFile>
#include <QSignalSpy>

#include <fstream>

#include "basekit/timehelpers.h"
#include "formula/formulamanager.h"
#include "runsite/appfolders.h"
#include "runsite/config.h"
#include "support/logcapture.h"
#include "support/qvtest.h"
#include "strategy_fixture.h"

using namespace strategytest;

namespace {

// Starts strategies as child interpreter processes and watches them from two sides: the output
// records collected in m_records, and the manager's process table, keyed by run id. Both fill some
// time after run() returns, so the tests poll for them with waitFor instead of reading them at
// once.
class StrategyProcessTest : public StrategyFixture
{
protected:
    void SetUp() override
    {
        StrategyFixture::SetUp();
        KQ::getConfig()->setValue(QStringLiteral("strategy/pythonInterpreter"), QStringLiteral(QV_FAKE_PYTHON));
        installInstruments({inst("SH", "600000")});
        // m_receiver is the context object of the connection: the lambda runs in that object's
        // thread even when a worker emits, so m_records needs no lock, and the connection ends
        // when m_receiver is destroyed.
        QObject::connect(utils::CSingletonT<KQ::CFormulaManager>::instance(),
                         &KQ::CFormulaManager::sig_outputPythonInfo, &m_receiver,
                         [this](se::RPCStdOutPutDataPtr record) { m_records.push_back(record); });
    }
    void TearDown() override
    {
        KQ::getConfig()->remove(QStringLiteral("strategy/pythonInterpreter"));
        StrategyFixture::TearDown();
    }

    /** A Python strategy run as a process, with `script` saved (enciphered) as its file; id `id`. */
    StrategyPtr processRecord(const QString& name, const QString& script, int id = 0)
    {
        addFormula(formula(name, 1, name + ".py"), true, true);
        // A null script means no file is written; an empty but non-null one would still be saved.
        // The missing-file tests pass QString() for this reason.
        if (!script.isNull()) {
            EXPECT_TRUE(catalog()->savePythonScript(name, script));
        }
        StrategyPtr record = formulaRecord(name, QStringLiteral("SH600000"));
        // Fillers push the record to the wanted position. With id 12 and an empty manager the loop
        // stops at eleven fillers, so the record goes in as the twelfth. Id 0 skips the loop.
        while (id > 0 && manager()->getStrategySize() + 1 < id) {
            StrategyPtr filler = plainRecord();
            manager()->addStrategy(filler);
        }
        manager()->addStrategy(record);
        return record;
    }

    // Joins the records of one run in order of arrival, each closed by a newline, so a search text
    // ending in \n matches up to the end of a line.
    std::string textOf(const std::string& id) const
    {
        std::string out;
        for (const se::RPCStdOutPutDataPtr& r : m_records) {
            if (r->m_strId == id)
                out += r->m_strText + "\n";
        }
        return out;
    }

    // 0 stands for "no entry", so a wait for a value above 0 is a wait for the process to be
    // listed.
    int64_t tablePid(const QString& runId) { return manager()->processTable().value(runId, 0); }

    QObject m_receiver;
    std::vector<se::RPCStdOutPutDataPtr> m_records;
};

TEST_F(StrategyProcessTest, RunPassesTheScriptOnStandardInputAndEndsByItself)
{
    TestClock clock;
    // The half second shows that the fraction is kept: 1700000000.5 s must reach the script as
    // 1700000000500 ms.
    clock.set(1700000000.5);
    clock.install();
    qvtest::LogCapture log;
    // The blank in the name ends up in the script path and so tests the quoting of the command
    // line. The id has two digits and is set by fillers, so it can't be mistaken for a default.
    StrategyPtr record = processRecord("A B", "argv\nprint deciphered\nhex c4e3bac30a\n", 12);
    ASSERT_EQ(record->m_nID, 12);
    QSignalSpy status(manager(), &KQ::CStrategyTradeManager::sigProcessStatus);

    ASSERT_TRUE(record->run());
    // A process run uses the record's own id as its request id, so a rerun has the same one. The
    // process table and the output records go by it too.
    EXPECT_EQ(record->m_qsRequestID, QStringLiteral("12"));
    ASSERT_TRUE(qvtest::waitFor([&] { return record->m_nRunStatus == 2; }, 10000)) << "stopped when it ended";
    QString path;
    ASSERT_TRUE(catalog()->getPythonScriptPath("A B", path));
    const std::string text = textOf("12");
    EXPECT_NE(text.find("[A B]开始运行\n"), std::string::npos) << text;
    // Seven counts indexes 0 to 6, with the program itself at 0. To a Python interpreter -u means
    // unbuffered output and -c takes the next argument as the program, so the script's own
    // arguments begin at ARG4.
    EXPECT_NE(text.find("ARGC:7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ARG1:-u\nARG2:-c\n"), std::string::npos);
    EXPECT_NE(text.find("ARG4:" + path.toStdString() + "\n"), std::string::npos) << "one argument, blanks and all";
    EXPECT_NE(text.find("ARG5:" + KQ::getQvAppDataDir().toStdString() + "\n"), std::string::npos);
    EXPECT_NE(text.find("ARG6:1700000000500\n"), std::string::npos) << "ms of the test clock";
    EXPECT_NE(text.find("deciphered\n"), std::string::npos) << "the deciphered script was the child's input";
    EXPECT_NE(text.find("你好\n"), std::string::npos) << "the child's GBK arrives as UTF-8";
    EXPECT_NE(text.find("[A B]结束运行\n"), std::string::npos);
    for (const se::RPCStdOutPutDataPtr& r : m_records)
        EXPECT_EQ(r->m_strPath, path.toStdString());
    EXPECT_TRUE(log.containsPart("execude cmd:  -u \"" + path.toStdString() + "\" \""));
    EXPECT_TRUE(log.containsPart("return code:1"));

    // One signal for the start and one for the end, each with run id, name and a running flag.
    ASSERT_EQ(status.count(), 2);
    EXPECT_EQ(status.at(0).at(0).value<std::string>(), "12");
    EXPECT_EQ(status.at(0).at(1).value<std::string>(), "A B");
    EXPECT_TRUE(status.at(0).at(2).toBool());
    EXPECT_FALSE(status.at(1).at(2).toBool());
    EXPECT_TRUE(manager()->processTable().isEmpty());
}

TEST_F(StrategyProcessTest, StopEndsTheProcessAndItsGrandchild)
{
    for (const QString& script : {QStringLiteral("hang\n"), QStringLiteral("grandchild 60000\nhang\n")}) {
        SCOPED_TRACE(script.toStdString());
        // Both rounds use the same name; leftover output could satisfy the second round's text
        // waits if the id came back too.
        m_records.clear();
        StrategyPtr record = processRecord(QStringLiteral("HANG"), script);
        const QString runId = QString::number(record->m_nID);
        ASSERT_TRUE(record->run());
        ASSERT_TRUE(qvtest::waitFor([&] { return tablePid(runId) > 0; }));
        // The pid has to be read before stop(), which empties the table.
        const int64_t pid = tablePid(runId);
        int64_t grandchild = 0;
        if (script.startsWith("grandchild")) {
            ASSERT_TRUE(qvtest::waitFor([&] { return textOf(runId.toStdString()).find("GRANDCHILD:") != std::string::npos; }));
            const std::string text = textOf(runId.toStdString());
            // The marker is 11 characters long, so the number starts right behind it, and stoll
            // ends at the newline: "GRANDCHILD:4321\n" gives 4321.
            grandchild = std::stoll(text.substr(text.find("GRANDCHILD:") + 11));
        }
        QElapsedTimer timer;
        timer.start();
        record->stop();
        // Status and table are checked without a wait: stop() must have changed both by the time
        // it returns, while the process itself may take a little longer to end.
        EXPECT_EQ(record->m_nRunStatus, 2);
        EXPECT_TRUE(manager()->processTable().isEmpty());
        // The grandchild gets a different check because this program isn't its parent and so can't
        // reap it.
        ASSERT_TRUE(qvtest::waitFor([&] { return processGone(pid) && (!grandchild || processDead(grandchild)); }, 3000));
        EXPECT_LT(timer.elapsed(), 1000);
        // The closing line may arrive after the process has gone, hence one more wait.
        ASSERT_TRUE(qvtest::waitFor([&] { return textOf(runId.toStdString()).find("结束运行") != std::string::npos; }));
        EXPECT_NE(textOf(runId.toStdString()).find("停止运行"), std::string::npos);
        manager()->removeStrategy(record->m_nID);
    }
}

// run() still reports success, because the absent file is noticed only later and then just logged.
// The status stays 1 until stop() is called, which must work without a process.
TEST_F(StrategyProcessTest, MissingScriptLeavesTheRecordRunningWithoutAProcess)
{
    qvtest::LogCapture log;
    StrategyPtr record = processRecord(QStringLiteral("GONE"), QString());
    QString path;
    ASSERT_TRUE(catalog()->getPythonScriptPath("GONE", path));
    ASSERT_TRUE(record->run());
    ASSERT_TRUE(qvtest::waitFor([&] { return log.containsPart("file not exists: " + path.toStdString()); }));
    EXPECT_EQ(record->m_nRunStatus, 1);
    EXPECT_TRUE(manager()->processTable().isEmpty());
    record->stop();
    EXPECT_EQ(record->m_nRunStatus, 2);
}

// These names would lead out of the script folder or into another one. The refusal is logged
// before run() returns, yet the record still counts as running and has to be stopped.
TEST_F(StrategyProcessTest, HostileNamesStartNothing)
{
    for (const QString& name : {QStringLiteral("../up"), QStringLiteral("a/b"), QStringLiteral("..")}) {
        SCOPED_TRACE(name.toStdString());
        qvtest::LogCapture log;
        QSignalSpy status(manager(), &KQ::CStrategyTradeManager::sigProcessStatus);
        StrategyPtr record = processRecord(name, QString());
        ASSERT_TRUE(record->run());
        EXPECT_EQ(record->m_nRunStatus, 1);
        EXPECT_TRUE(log.containsPart("invalid script name: " + name.toStdString(), 40000));
        // Leaves time for a late start to show up; checked at once, the two expectations below
        // would prove little.
        qvtest::spin(100);
        EXPECT_EQ(status.count(), 0);
        EXPECT_TRUE(manager()->processTable().isEmpty());
        record->stop();
        manager()->removeStrategy(record->m_nID);
    }
}

TEST_F(StrategyProcessTest, ARestartSurvivesTheOldRunsEnd)
{
    StrategyPtr record = processRecord(QStringLiteral("AGAIN"), QStringLiteral("hang\n"));
    const QString runId = QString::number(record->m_nID);
    ASSERT_TRUE(record->run());
    ASSERT_TRUE(qvtest::waitFor([&] { return tablePid(runId) > 0; }));
    const int64_t first = tablePid(runId);

    // Stop and run again at once: the old worker is still ending.
    record->stop();
    ASSERT_TRUE(record->run());
    // Comparing with the first pid makes sure the entry belongs to the new run, since both runs
    // share one key.
    ASSERT_TRUE(qvtest::waitFor([&] { return tablePid(runId) > 0 && tablePid(runId) != first; }));
    const int64_t second = tablePid(runId);
    ASSERT_TRUE(qvtest::waitFor([&] { return processGone(first); }, 3000));
    qvtest::spin(300); // the old run's end report lands
    // An end report matched by run id alone would set the status to 2 and drop the new run's
    // entry.
    EXPECT_EQ(record->m_nRunStatus, 1);
    EXPECT_EQ(tablePid(runId), second);
    EXPECT_FALSE(processDead(second));

    // A proxy restart of a stock-market strategy: the same.
    const std::string ip;
    // Qt finds the slot by the spelling of its argument types, and here that is "string" without
    // std::, so Q_ARG(std::string, ip) would not match.
    ASSERT_TRUE(QMetaObject::invokeMethod(manager(), "slotStatusCallBack", Q_ARG(int, 0), Q_ARG(int, 0),
                                          QGenericArgument("string", &ip)));
    ASSERT_TRUE(qvtest::waitFor([&] { return tablePid(runId) > 0 && tablePid(runId) != second; }));
    const int64_t third = tablePid(runId);
    ASSERT_TRUE(qvtest::waitFor([&] { return processGone(second); }, 3000));
    qvtest::spin(300);
    EXPECT_EQ(record->m_nRunStatus, 1);
    EXPECT_EQ(tablePid(runId), third);
    record->stop();
    ASSERT_TRUE(qvtest::waitFor([&] { return processGone(third); }, 3000));
}

TEST_F(StrategyProcessTest, TheStopRoadIsTheOneTheRunTook)
{
    StrategyPtr record = processRecord(QStringLiteral("ROAD"), QStringLiteral("hang\n"));
    const QString runId = QString::number(record->m_nID);
    ASSERT_TRUE(record->run());
    ASSERT_TRUE(qvtest::waitFor([&] { return tablePid(runId) > 0; }));
    const int64_t pid = tablePid(runId);
    // The node loses its flag while the process runs.
    catalog()->getCatalog(QStringLiteral("ROAD"))->setSimpleRun(false);
    // If stop() asked the node again, it would now take the engine road and leave the process
    // behind.
    record->stop();
    ASSERT_TRUE(qvtest::waitFor([&] { return processGone(pid); }, 3000)) << "stopped all the same";
}

TEST_F(StrategyProcessTest, ReleaseEndsTheProcessesAndWaitsForTheirRunners)
{
    // The pids are kept here because the table goes away with the manager.
    std::vector<int64_t> pids;
    for (int i = 0; i < 3; ++i) {
        StrategyPtr record = processRecord(QString("REL%1").arg(i), QStringLiteral("grandchild 60000\nhang\n"));
        const QString runId = QString::number(record->m_nID);
        ASSERT_TRUE(record->run());
        ASSERT_TRUE(qvtest::waitFor([&] { return tablePid(runId) > 0; }));
        pids.push_back(tablePid(runId));
    }
    utils::CSingletonT<KQ::CStrategyTradeManager>::release();
    // No waitFor on purpose: release() itself has to do the waiting.
    for (int64_t pid : pids)
        EXPECT_TRUE(processGone(pid)) << "ended and reaped before release returned";
    // A runner still alive would have this time to ask for the singleton and thereby create it
    // anew.
    qvtest::spin(200);
    EXPECT_FALSE(managerExists()) << "no runner built a new manager";
}

} // namespace
