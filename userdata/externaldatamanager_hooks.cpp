// The external-data store: the engine hooks, message type 24, the worker
// pool, generation tasks and server downloads.
#include "userdata/externaldatamanager.h"

#include <limits>

#include "basekit/threadname.h"
#include "calcor/enginehooks.h"
#include "common/log.h"
#include "common/textutil.h"
#include "common/callbackguard.h"
#include "formula/enginehook.h"
#include "formula/formulamanager.h"
#include "formula/messagecentermanager.h"
#include "strkit/strconv.h"
#include "tickbase/tsmetainfo.h"
#include "userdata/externaldatamanager_p.h"

namespace KQ {

namespace {
// onReceiveMsg takes this type only and returns on others without touching the catalog.
const int kExternalDataMessage = 24;
const int kNoDataMessage = 5;
const char* const kNoDataText = "1_1";
const int kPoolThreads = 8;

// The four hook types are taken from the engine's own declarations, so a lambda whose signature no
// longer fits fails to compile here. A default-constructed one is the empty hook that clearHooks
// installs.
typedef decltype(se::s_getExternalDataList) ListHook;
typedef decltype(se::s_createExternalData) CreateHook;
typedef decltype(se::s_loadExternalData) LoadHook;
typedef decltype(se::s_createExternalDataFolder) FolderHook;
} // namespace

using namespace externaldata;

// --- Hooks ---------------------------------------------------------------------------

void CExternalDataManager::installHooks()
{
    // Each lambda holds its own copy of the guard pointer, so the guard object lives as long as a
    // hook that uses it. The results are declared outside the guarded body: if the guard does not
    // run the body, the engine gets an empty list or name.
    const detail::CallbackGuardPtr guard = m_pHookGuard;
    setEngineHook(se::s_getExternalDataList, ListHook([this, guard] {
                          std::vector<std::string> names;
                          guard->run([&] { names = hookGetExternalDataList(); });
                          return names;
                      }));
    // The two unnamed vectors hold the series' times and values. They are left unread, because
    // this hook only registers the name in the catalog.
    setEngineHook(se::s_createExternalData,
                      CreateHook([this, guard](const std::string& catalog, const std::string& name, long long periodMs,
                                               std::vector<long long>&, std::vector<double>&, bool reuse) {
                          std::string used;
                          guard->run([&] { used = hookCreateExternalData(catalog, name, periodMs, reuse); });
                          return used;
                      }));
    setEngineHook(se::s_loadExternalData, LoadHook([this, guard] { guard->run([&] { reload(); }); }));
    setEngineHook(se::s_createExternalDataFolder,
                      FolderHook([this, guard](const std::string& parent, const std::string& name, bool reuse) {
                          std::string used;
                          guard->run([&] { used = hookCreateExternalDataFolder(parent, name, reuse); });
                          return used;
                      }));
}

void CExternalDataManager::clearHooks()
{
    // Each slot filled by installHooks is emptied here; a hook added there needs its line here
    // too, or the engine keeps a lambda that points at this manager.
    setEngineHook(se::s_getExternalDataList, ListHook());
    setEngineHook(se::s_createExternalData, CreateHook());
    setEngineHook(se::s_createExternalDataFolder, FolderHook());
    setEngineHook(se::s_loadExternalData, LoadHook());
}

std::vector<std::string> CExternalDataManager::hookGetExternalDataList()
{
    // The lock stays held while the keys are copied, so the map cannot change during the walk. The
    // names cover folders as well as series, since both live in the same map.
    CatalogScope scope(this);
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(m_mapDataInfo.size()));
    for (auto it = m_mapDataInfo.constBegin(); it != m_mapDataInfo.constEnd(); ++it)
        names.push_back(toUtf8(it.key()));
    return names;
}

// Finds a name that no folder or series has. The caller must hold the catalog lock from this call
// until the name is inserted, or another thread could take it in between.
QString CExternalDataManager::freeName(const QString& requested) const
{
    if (!m_mapDataInfo.contains(requested))
        return requested;
    // The number is added to the requested name, not to the last candidate: with "abc" and "abc1"
    // taken the result is "abc2". If "abc1" itself is requested and taken, the first try is
    // "abc11".
    for (int n = 1;; ++n) {
        const QString candidate = requested + QString::number(n);
        if (!m_mapDataInfo.contains(candidate))
            return candidate;
    }
}

// Registers a series and returns the UTF-8 name the engine has to use, which differs from the
// requested one when that is taken and reuse is off. An empty string means refusal.
std::string CExternalDataManager::hookCreateExternalData(const std::string& catalog, const std::string& name,
                                                         long long periodMs, bool reuse)
{
    QString folder = ZB::sToQs(catalog);
    if (folder.isEmpty())
        folder = defaultFolderName();
    const QString requested = ZB::sToQs(name);
    // Refused before anything else: the engine writes the series file under
    // the name it gets back, also a reused one.
    if (!checkItemName(requested, "s_createExternalData"))
        return std::string();
    // The engine counts in milliseconds, the catalog in whole seconds: 86400000 becomes 86400, and
    // 1500 becomes 1 because the division drops the rest.
    const long long seconds = periodMs / 1000;
    // Checked while still 64 bits wide, since the cast to int below would change a larger value:
    // 2147483647 seconds pass, 2147483648 are refused.
    if (seconds < std::numeric_limits<int>::min() || seconds > std::numeric_limits<int>::max()) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][s_createExternalData] period out of range");
        return std::string();
    }
    // One scope covers the lookup, the choice of a free name and the insertion, so two threads
    // asking for the same name cannot both get it.
    CatalogScope scope(this);
    // A reused entry keeps its folder and period; the ones passed in are not compared with it.
    if (m_mapDataInfo.contains(requested) && reuse)
        return name;
    const QString used = freeName(requested);
    // An added number makes this a different name from the one checked above, so it has to pass
    // the same test.
    if (!checkItemName(used, "s_createExternalData"))
        return std::string();
    if (!addData(used, static_cast<int>(seconds), folder, 0))
        return std::string();
    return toUtf8(used);
}

std::string CExternalDataManager::hookCreateExternalDataFolder(const std::string& parent, const std::string& name,
                                                               bool reuse)
{
    QString parentName = ZB::sToQs(parent);
    if (parentName.isEmpty())
        parentName = defaultFolderName();
    CatalogScope scope(this);
    // The parent has to exist already; an unknown one is not created, and the engine gets an empty
    // name.
    CExternalDataInfo* parentNode = folderNode(parentName);
    if (!parentNode)
        return std::string();
    const QString requested = ZB::sToQs(name);
    if (m_mapDataInfo.contains(requested) && reuse)
        return name;
    // Folders and series share one set of names, so a folder can get a number because a series
    // already has its name.
    const QString used = freeName(requested);
    if (!addCatalog(parentNode, used, eExternalCatalog))
        return std::string();
    return toUtf8(used);
}

// --- Message type 24 -------------------------------------------------------------------

void CExternalDataManager::onReceiveMsg(int type, std::string payload)
{
    if (type != kExternalDataMessage)
        return;
    // Keeping empty parts means there is always a first part, even for an empty payload. "a,b"
    // adds a to folder b, and "a" goes to the default folder. "a," has two parts, so its empty
    // folder name is passed on as it is. Parts after the second are ignored.
    const QStringList parts = ZB::sToQs(payload).split(QLatin1Char(','), Qt::KeepEmptyParts);
    const QString catalog = parts.size() < 2 ? defaultFolderName() : parts.at(1);
    addData(parts.at(0), catalog);
}

// --- The pool and generation tasks ----------------------------------------------------------

void CExternalDataManager::startPool()
{
    // The threads share one queue, so tasks posted one after the other can run at the same time
    // and finish in a different order.
    for (int i = 0; i < kPoolThreads; ++i) {
        m_threadGroup.create_thread([this, i] {
            utils::setThreadName("externaldata" + std::to_string(i));
            boost::system::error_code error;
            m_ioService.run(error);
            if (error)
                QV_ERROR(g_MWStdLogger, "[CExternalDataManager] worker stopped: " + error.message());
        });
    }
}

// Must not run on a pool thread, because join_all waits for the pool's threads to end.
void CExternalDataManager::stopPool()
{
    // Dropping the work object alone would let the workers finish the queue first. The stop makes
    // run return as soon as the handlers now running are done, and tasks still queued are not run
    // by these threads. Joining comes last, so no worker uses the manager after this method
    // returns.
    m_pWork.reset();
    m_ioService.stop();
    m_threadGroup.join_all();
}

void CExternalDataManager::generateData(QString name, std::vector<long long>& times, std::vector<double>& values,
                                        long long period, int type)
{
    // The lambda captures copies of both vectors, so the caller may change or free its own as soon
    // as this returns.
    m_ioService.post([this, name, times, values, period, type] { doGenerateData(name, times, values, period, type); });
}

void CExternalDataManager::generateData1(QString name, std::vector<long long>& times, std::vector<double>& values,
                                         CExternalDataInfo info, bool flag)
{
    // The node's data is copied along with the vectors, so the worker reads its own
    // CExternalDataInfo and needs no catalog lock for it.
    m_ioService.post([this, name, times, values, info, flag] { doGenerateData1(name, times, values, info, flag); });
}

void CExternalDataManager::doGenerateData(QString name, std::vector<long long>, std::vector<double>, long long period,
                                          int)
{
    // The engine writes the series; this library keeps none of the values.
    // Wrapping, not overflowing, for periods no series has.
    const long long periodMs = static_cast<long long>(static_cast<unsigned long long>(period) * 1000ULL);
    const quoter::TSMetaInfo meta(kMarket, toUtf8(name), kDataKind, periodMs);
    (void)meta;
}

void CExternalDataManager::doGenerateData1(QString name, std::vector<long long>, std::vector<double>,
                                           CExternalDataInfo info, bool)
{
    const quoter::TSMetaInfo meta(kMarket, toUtf8(name.toUpper()), kDataKind,
                                  static_cast<long long>(info.period) * 1000);
    (void)meta;
}

// --- Server downloads ---------------------------------------------------------------------------

void CExternalDataManager::downServerAndGenerateData(int type, std::vector<std::string>& names)
{
    // Captured by value as in installHooks, because the answer may come after this method has
    // returned.
    const detail::CallbackGuardPtr guard = m_pHookGuard;
    utils::CSingletonT<CFormulaManager>::instance()->downServerAndGenerateData(
        type, names, [this, guard, type](std::vector<std::string>& got, DownloadedSeries series) {
            // The third argument selects the overload that handles an answer, not the one that
            // posts a task to the pool. The series is moved, which avoids copying all its values.
            guard->run([&] { generateData(type, got, std::move(series)); });
        });
}

void CExternalDataManager::generateData(int, std::vector<std::string>&, DownloadedSeries series)
{
    // An answer without series is reported to the message center and leaves the catalog as it is.
    if (series.empty()) {
        utils::CSingletonT<CMessageCenterManager>::instance()->messageCallBack(kNoDataMessage, kNoDataText);
        return;
    }
    // Only the names in the answer are used here: each is passed to removeData, and the values are
    // dropped with the map.
    for (const auto& entry : series)
        removeData(ZB::sToQs(entry.first), QString(), false);
}

} // namespace KQ
