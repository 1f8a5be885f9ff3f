/*
 * Runs a strategy's script as a child interpreter process and ends it on request. `doRunByProcess`
 * collects the script, gives the run a fresh token and hands copies to a detached thread, where
 * the static `doRun` builds the command and stays until the process has ended. The decimal
 * strategy id names the run on both sides, so `doStopByProcess` can ask the manager for it without
 * knowing the thread.
 */
#include "strategy/tradestrategydata.h"

#include <QDateTime>
#include <QFile>

#include <atomic>
#include <exception>
#include <thread>

#include "basekit/timehelpers.h"
#include "common/log.h"
#include "common/textutil.h"
#include "runsite/appfolders.h"
#include "strategy/processrunner_p.h"
#include "strategy/processrunners_p.h"
#include "strategy/strategycatalog_p.h"
#include "strategy/strategytrademanager.h"

namespace KQ {

namespace {

// Shared by all records, so a restart gets a new number; counting starts at 1 because 0 in a
// record means no process run.
std::atomic<uint64_t> s_nextToken{1};

const char* const kWorker = "KQ::CTradeStrategyData::doRun";

} // namespace

void CTradeStrategyData::doRunByProcess()
{
    QString path;
    QString script;
    bool haveScript = false;
    // A refusal returns before request id, script path and token are touched, so they keep their
    // former values.
    if (!strategycatalog::pythonScript(m_qsName, path, script, haveScript)) {
        QV_ERROR(g_MWStdLogger, utils::logPrefix(this, "KQ::CTradeStrategyData::doRunByProcess") +
                                    utils::bfmt("invalid script name: %1%", toUtf8(m_qsName)));
        return;
    }
    m_qsRequestID = QString::number(m_nID);
    m_qsScriptPath = path;
    const uint64_t token = s_nextToken.fetch_add(1);
    m_nProcessToken = token;
    detail::postPythonOutput(toUtf8(path), toUtf8(m_qsRequestID), "[" + toUtf8(m_qsName) + "]开始运行");

    CStrategyTradeManager* manager = utils::CSingletonT<CStrategyTradeManager>::instance();
    const std::shared_ptr<detail::ProcessRunners> runners = manager->m_pRunners;
    // Entered before the thread exists; the matching `leave` comes from the worker, or from the
    // catch below.
    if (!runners->enter())
        return;
    const QByteArray text = haveScript ? script.toUtf8() : QByteArray();
    const QString name = m_qsName;
    const int id = m_nID;
    const CTradeStrategyData* self = this;
    try {
        // Everything is captured by value because the record may be gone while the worker runs;
        // `self` serves only as an address for the log.
        std::thread([self, path, name, id, text, haveScript, token, manager, runners] {
            doRun(self, path, name, id, text, haveScript, token, manager, runners);
            runners->leave();
        }).detach();
    } catch (...) {
        // The thread did not start, so its own `leave` will not happen and is made up for here.
        runners->leave();
        throw;
    }
}

void CTradeStrategyData::doRun(const CTradeStrategyData* record, const QString& scriptPath, const QString& name, int id,
                               const QByteArray& script, bool haveScript, uint64_t token,
                               CStrategyTradeManager* manager, const std::shared_ptr<detail::ProcessRunners>& runners)
{
    const std::string prefix = utils::logPrefix(record, kWorker);
    if (!QFile::exists(scriptPath)) {
        QV_ERROR(g_MWStdLogger, prefix + utils::bfmt("file not exists: %1%", toUtf8(scriptPath)));
        return;
    }
    try {
        // Ends in the catch below, so an unreadable script is logged as an exec error and no
        // process starts.
        if (!haveScript)
            throw std::runtime_error("script not readable");
        const std::string appData = toUtf8(getQvAppDataDir());
        const std::string ms = std::to_string(static_cast<int64_t>(utils::getTime()));
        // The command as it is shown; the arguments below are passed one by one.
        const std::string shown = " -u \"" + toUtf8(scriptPath) + "\" \"" + appData + "\" " + ms;
        QV_INFO(g_MWStdLogger, prefix + utils::bfmt("execude cmd: %1%", shown));

        detail::PythonRun run;
        run.argv = {detail::pythonInterpreter(), "-u", "-c", detail::pythonBootstrap(), toUtf8(scriptPath), appData, ms};
        run.runId = std::to_string(id);
        run.name = toUtf8(name);
        run.outputPath = toUtf8(scriptPath);
        run.read = true;
        run.feedInput = true;
        // The length is passed explicitly, so a zero byte in the text does not cut it short.
        run.input.assign(script.constData(), static_cast<size_t>(script.size()));
        run.endStop = detail::PythonRun::EEndStop::ByToken;
        run.strategyId = id;
        // With token 5 for this run and 6 after a restart, the end of run 5 leaves the newer run
        // alone.
        run.token = token;
        const int result = detail::runPythonRun(run, manager, runners);
        QV_INFO(g_MWStdLogger, prefix + utils::bfmt("return code:%1%", result));
    } catch (const std::exception&) {
        // An exception that left the thread function would terminate the whole program.
        QV_ERROR(g_MWStdLogger, prefix + utils::bfmt("exec error:%1%", toUtf8(scriptPath)));
    }
}

void CTradeStrategyData::doStopByProcess()
{
    const QString runId = QString::number(m_nID);
    // No manager is left during shutdown; the stop message is posted all the same.
    if (CStrategyTradeManager* manager = liveManager())
        manager->stopStrategyProcess(runId);
    detail::postPythonOutput(toUtf8(m_qsScriptPath), toUtf8(runId), "停止运行");
}

} // namespace KQ
