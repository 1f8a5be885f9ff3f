#include "strategy/strategytrademanager.h"

#include <signal.h>

#include "strategy/processrunners_p.h"

namespace KQ {

void CStrategyTradeManager::updatepProcessID(QString runId, int64_t pid)
{
    boost::recursive_mutex::scoped_lock lock(m_processMutex);
    m_mapProcessID.insert(runId, pid);
}

void CStrategyTradeManager::removeProcessID(QString runId)
{
    boost::recursive_mutex::scoped_lock lock(m_processMutex);
    m_mapProcessID.remove(runId);
}

void CStrategyTradeManager::removeProcessID(QString runId, int64_t pid)
{
    boost::recursive_mutex::scoped_lock lock(m_processMutex);
    auto it = m_mapProcessID.find(runId);
    if (it != m_mapProcessID.end() && it.value() == pid)
        m_mapProcessID.erase(it);
}

void CStrategyTradeManager::killProcessGroup(int64_t pid)
{
    // Each run is the leader of its own process group; its children go with it.
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
}

void CStrategyTradeManager::stopStrategyProcess(const QString& runId)
{
    boost::recursive_mutex::scoped_lock lock(m_processMutex);
    auto it = m_mapProcessID.find(runId);
    if (it == m_mapProcessID.end() || it.value() == -1)
        return;
    // Under the lock while the entry is present: the runner reaps its child
    // only after its entry is gone, so the id cannot name another process.
    killProcessGroup(it.value());
    m_mapProcessID.erase(it);
}

void CStrategyTradeManager::stopAllProcess()
{
    boost::recursive_mutex::scoped_lock lock(m_processMutex);
    for (auto it = m_mapProcessID.begin(); it != m_mapProcessID.end();) {
        if (it.value() == -1) {
            ++it;
            continue;
        }
        killProcessGroup(it.value());
        it = m_mapProcessID.erase(it);
    }
}

void CStrategyTradeManager::onQuit()
{
    stopAllProcess();
}

QMap<QString, int64_t> CStrategyTradeManager::processTable()
{
    // A deep copy: an implicitly shared one would let the caller read the
    // table's nodes while a runner thread changes them in place once the
    // share count has dropped back (Qt checks it with a relaxed load).
    QMap<QString, int64_t> copy;
    boost::recursive_mutex::scoped_lock lock(m_processMutex);
    for (auto it = m_mapProcessID.constBegin(); it != m_mapProcessID.constEnd(); ++it)
        copy.insert(QString(it.key().constData(), it.key().size()), it.value());
    return copy;
}

int CStrategyTradeManager::runCmd(const std::string& command, const std::string& runId, const std::string& name,
                                  bool read)
{
    return runPythonProcess(command, runId, name, read);
}

void CStrategyTradeManager::onProcessRunEnded(int id, uint64_t token)
{
    StrategyPtr strategy;
    if (!getStrategy(id, strategy) || strategy->m_nProcessToken != token)
        return;
    stopStrategy(id);
}

} // namespace KQ
