/*
 * Starts a Python interpreter as a child process, turns its GBK output into UTF-8 records and
 * reports its start and end. `runPythonProcess` builds a run from a command line and counts itself
 * in with the manager's runners; `runPythonRun` then starts the child, records its pid, pumps its
 * output and removes the pid at the end. The runner touches the manager directly only inside
 * `ProcessRunners::call`. Output records and the stop of a strategy are posted to the GUI thread
 * instead, where they run in the order they were posted.
 */
#include "strategy/processrunner_p.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <boost/make_shared.hpp>

#include <memory>
#include <thread>

#include "common/log.h"
#include "formula/formulamanager.h"
#include "common/textutil.h"
#include "runsite/appfolders.h"
#include "runsite/config.h"
#include "strategy/childprocess_p.h"
#include "strategy/gbkchunkdecoder_p.h"
#include "strategy/processrunners_p.h"
#include "strategy/pythonprocess.h"
#include "strategy/commandline_p.h"
#include "strategy/strategytrademanager.h"

namespace KQ {
namespace detail {

namespace {

/** Runs `fn` on the GUI thread, after what was posted before it. */
template <typename Fn>
void postToGui(Fn&& fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // The queued type makes the call wait for the event loop even when the caller is already on
    // the GUI thread, so `fn` never runs nested inside its caller.
    QMetaObject::invokeMethod(app, std::forward<Fn>(fn), Qt::QueuedConnection);
}

/** The end of a run as the run's kind asks (GUI thread; only a manager that exists then). */
void postEndStop(const PythonRun& run)
{
    switch (run.endStop) {
    case PythonRun::EEndStop::None:
        return;
    case PythonRun::EEndStop::ByToken: {
        // Copied out of `run`, because the posted call can execute after the caller's `PythonRun`
        // is gone.
        const int id = run.strategyId;
        const uint64_t token = run.token;
        postToGui([id, token] {
            if (utils::CSingletonT<CStrategyTradeManager>::exists())
                utils::CSingletonT<CStrategyTradeManager>::instance()->onProcessRunEnded(id, token);
        });
        return;
    }
    case PythonRun::EEndStop::ByRunIdUnlessNamed: {
        // A command started under its own name stops no strategy.
        if (run.runId.find(run.name) != std::string::npos)
            return;
        bool ok = false;
        // A run id of "12" names strategy 12; an empty id or one with letters does not parse and
        // stops nothing.
        const int id = QString::fromStdString(run.runId).toInt(&ok, 10);
        if (!ok)
            return;
        postToGui([id] {
            if (!utils::CSingletonT<CStrategyTradeManager>::exists())
                return;
            CStrategyTradeManager* manager = utils::CSingletonT<CStrategyTradeManager>::instance();
            CStrategyTradeManager::StrategyPtr strategy;
            if (manager->getStrategy(id, strategy))
                manager->stopStrategy(id);
        });
        return;
    }
    }
}

} // namespace

std::string pythonInterpreter()
{
    const QString configured =
        getConfig()->value(QStringLiteral("strategy/pythonInterpreter"), QStringLiteral("python3")).toString();
    // The default given above covers only an absent key; a key saved as empty text falls back
    // here, since an empty argv[0] names no program.
    return configured.isEmpty() ? std::string("python3") : configured.toStdString();
}

const std::string& pythonBootstrap()
{
    // With "-c" Python puts "-c" in sys.argv[0], so dropping the first entry leaves the script
    // path in front. The script runs in the new module's dictionary and does not see the
    // bootstrap's own names; `src` and `m` are not deleted because the last line still needs them.
    static const std::string text =
        "import os, sys, types\n"
        "p = sys.argv[1]\n"
        "src = sys.stdin.buffer.read()\n"
        "sys.argv = sys.argv[1:]\n"
        "sys.path[0] = os.path.dirname(os.path.abspath(p))\n"
        "m = types.ModuleType('__main__')\n"
        "m.__file__ = p\n"
        "m.__builtins__ = __builtins__\n"
        "sys.modules['__main__'] = m\n"
        "del os, sys, types, p\n"
        "exec(compile(src, m.__file__, 'exec'), m.__dict__)\n";
    return text;
}

std::vector<std::string> pythonEnvironment()
{
    // The child writes GBK, which the runner turns into UTF-8.
    return {"PYTHONIOENCODING=gbk:replace"};
}

void postPythonOutput(const std::string& path, const std::string& runId, const std::string& text)
{
    se::RPCStdOutPutDataPtr record = boost::make_shared<se::RPCStdOutPutData>();
    record->m_strPath = path;
    record->m_strId = runId;
    record->m_strText = text;
    // The closure holds a share of the record, which keeps it alive until the posted call has run
    // or been discarded.
    postToGui([record] {
        if (utils::CSingletonT<CFormulaManager>::exists())
            utils::CSingletonT<CFormulaManager>::instance()->outputPythonInfo(record);
    });
}

int runPythonRun(const PythonRun& run, CStrategyTradeManager* manager, const std::shared_ptr<ProcessRunners>& runners)
{
    // False without a manager, without runners or once the link is closed; `fn` has then not run
    // and the manager was not touched.
    auto reach = [&](auto&& fn) { return manager && runners && runners->call(fn); };

    // Shared, because the detached thread of an unread run keeps using the child after this
    // function has returned.
    std::shared_ptr<ChildProcess> child = std::make_shared<ChildProcess>();
    ChildProcess::Spec spec;
    spec.argv = run.argv;
    spec.extraEnv = pythonEnvironment();
    spec.capture = run.read;
    spec.feedInput = run.feedInput;
    spec.input = run.input;
    std::string error;
    bool pipeFailed = false;
    if (!child->start(spec, error, pipeFailed)) {
        QV_ERROR(g_MWStdLogger, "[KQ::runPythonProcess] " + (pipeFailed ? error : "create process error: " + error));
        if (run.read)
            postPythonOutput(run.outputPath, run.runId, pipeFailed ? "create pipe error" : "create process error");
        return -1;
    }
    const QString runId = QString::fromStdString(run.runId);
    const int64_t pid = child->pid();
    // Either the pid enters the table before `close` returns, so the manager's destructor finds it
    // when it stops all processes, or the call is refused and the branch below ends the child.
    const bool recorded = reach([&] {
        manager->updatepProcessID(runId, pid);
        emit manager->sigProcessStatus(run.runId, run.name, true);
    });
    // Without a manager `recorded` is false as well, but such a run simply goes on unrecorded.
    if (!recorded && manager) {
        // The manager is going away and did not see this process: end it here.
        child->killGroupAndReap();
        return 1;
    }

    if (!run.read) {
        reach([&] { manager->removeProcessID(runId, pid); });
        postEndStop(run);
        // Nobody reads the output (it goes to the null device); the child
        // is reaped when it ends.
        std::thread([child] {
            child->waitExited();
            child->killGroupAndReap();
        }).detach();
        return 1;
    }

    // One decoder serves the whole run, because a chunk can end between the two bytes of a GBK
    // character; `finish` gives out what is left after the last chunk.
    GbkChunkDecoder decoder;
    child->pump([&](const char* data, size_t size) {
        const std::string text = decoder.feed(data, size);
        if (!text.empty())
            postPythonOutput(run.outputPath, run.runId, text);
    });
    const std::string rest = decoder.finish();
    if (!rest.empty())
        postPythonOutput(run.outputPath, run.runId, rest);
    postPythonOutput(run.outputPath, run.runId, "[" + run.name + "]结束运行");
    reach([&] { emit manager->sigProcessStatus(run.runId, run.name, false); });

    // The child stays a zombie until its entry is gone, so a stop by the
    // table never signals a recycled id; then the rest of its group goes.
    child->waitExited();
    reach([&] { manager->removeProcessID(runId, pid); });
    child->killGroupAndReap();
    // Posted after the last output record and the end line, so the GUI thread handles those before
    // it stops the strategy.
    postEndStop(run);
    return 1;
}

} // namespace detail

int runPythonProcess(const std::string& command, const std::string& runId, const std::string& name, bool read)
{
    detail::PythonRun run;
    run.argv.push_back(detail::pythonInterpreter());
    for (const std::string& arg : detail::splitWindowsCommandLine(command))
        run.argv.push_back(arg);
    run.runId = runId;
    run.name = name;
    run.outputPath = toUtf8(getPythonDir()) + "/" + name + ".py";
    run.read = read;
    run.endStop = detail::PythonRun::EEndStop::ByRunIdUnlessNamed;
    CStrategyTradeManager* manager = utils::CSingletonT<CStrategyTradeManager>::exists()
                                         ? utils::CSingletonT<CStrategyTradeManager>::instance()
                                         : nullptr;
    // A share of its own keeps the link alive for this runner independently of the manager's
    // member.
    const std::shared_ptr<detail::ProcessRunners> runners = manager ? manager->m_pRunners : nullptr;
    // Refused once the manager is shutting down, before any process is started. Each successful
    // `enter` needs its `leave`, or `waitForAll` in the manager's destructor would block for good.
    if (runners && !runners->enter())
        return -1;
    const int result = detail::runPythonRun(run, manager, runners);
    if (runners)
        runners->leave();
    return result;
}

} // namespace KQ
