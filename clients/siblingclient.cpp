/*
 * Hands a login from one client program to another through a link file, starts or raises that
 * program, and has a watch wait for its completion marker. The GUI thread writes the link file and
 * gathers paths and stamps into a job; a start thread then works from that job rather than from
 * the changeable settings. Traits supply the names and rules that differ between the managers. The
 * stop flag and the done marks of the runs share one mutex. The client type must be set before
 * files are read or written, because the paths depend on it.
 */
#include "clients/siblingclient_p.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <system_error>

#include "basekit/configuration.h"
#include "basekit/process.h"
#include "basekit/sha1.h"
#include "codehelp/filehelpers.h"
#include "common/log.h"
#include "runsite/appfolders.h"
#include "runsite/config.h"
#include "strkit/strconv.h"

// Every line of the managers: INFO on the shared logger, the manager's
// address and the qualified method name in brackets, then the message.
#define SIBLING_INFO(method, message) QV_INFO(g_MWStdLogger, logLine(method, message))
// Both macros call the member logLine, so they can be used only inside the methods of
// CSiblingClient.
#define SIBLING_WARN(method, message) QV_WARN(g_MWStdLogger, logLine(method, message))

namespace KQ {
namespace detail {
namespace {

// Link files and settings files use the same section name, and the writing and reading sides must
// agree on it.
const char kSection[] = "local";

// The deployment settings of the trading family that replace the login and
// the address of a link file; empty when not set.
const char kLinkUserSetting[] = "multiClient/linkUser";
// One setting stands for both passwords: in the link file it appears as a digest under "pwd" and
// as it is under "actpwd".
const char kLinkPasswordSetting[] = "multiClient/linkPassword";
const char kLinkServerSetting[] = "multiClient/linkServerAddress";

// An empty result means that writeLinkFile keeps the value it already has.
std::string configText(const char* key)
{
    return KQ::getConfig()->value(QString::fromLatin1(key)).toString().toStdString();
}

// The password as the link file carries it: the 40 hexadecimal digits of
// its SHA-1 digest, or the text itself when it already has 40 characters.
std::string passwordDigest(const std::string& password)
{
    // The length counts UTF-16 units, not UTF-8 bytes: 20 two-byte letters are 40 bytes but have
    // size 20, so they are hashed.
    if (QString::fromStdString(password).size() == 40)
        return password;
    // The 20 digest bytes become 40 digits, so a digest passed through here again comes back
    // unchanged.
    unsigned char digest[SHA1_DIGEST_LENGTH] = {0};
    sha1_checksum(digest, password.data(), password.size());
    return hexlify(digest, sizeof digest);
}

} // namespace

CSiblingClient::CSiblingClient(const SiblingTraits& traits, const void* owner, std::function<void()> notifyComplete)
    : m_traits(traits), m_pOwner(owner)
{
    m_otherLoginInfo.clientType = m_traits.defaultLinkType;
    m_pStrand = utils::CSingletonT<net::RPCEngine>::instance()->getStrand("common");
    m_pWatch = std::make_shared<CSiblingWatch>(m_pStrand, std::move(notifyComplete));
    // The default path is set first because loadSetting returns early without a readable file and
    // then leaves this value in place.
    m_qsOtherExecPath = QString::fromStdString(getProcessFilePath(ECT_TRADE));
    loadSetting();
}

// The order matters: start threads may still call the watch, so they are joined before it is
// closed, and the files go last, when no thread of this object can need them.
CSiblingClient::~CSiblingClient()
{
    {
        // Setting the flag under the mutex keeps a thread that has just tested it, but is not yet
        // asleep, from missing the wake-up.
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_bStopping = true;
    }
    m_stopCondition.notify_all();
    for (const std::shared_ptr<StartRun>& run : m_startRuns) {
        if (run->thread.joinable())
            run->thread.join();
    }
    m_pWatch->close();
    const EClinetType other = getStartOtherType();
    delProcessConfigFile(other, ECCT_LINK);
    delProcessConfigFile(other, ECCT_COMPLETE);
}

// Start threads call this too; it reads only the traits and the owner's address, so it takes no
// lock.
std::string CSiblingClient::logLine(const char* method, const std::string& message) const
{
    const std::string function = std::string(m_traits.className) + "::" + method;
    return utils::logPrefix(m_pOwner, function.c_str()) + m_traits.messagePrefix + message;
}

void CSiblingClient::setClientType(EClinetType type)
{
    SIBLING_INFO("setClientType", utils::bfmt("set client type:%1%", static_cast<int>(type)));
    // Stored before the read, since loadLinkFile derives both the folder and the file name from
    // it.
    m_eClientType = type;
    loadLinkFile();
}

EClinetType CSiblingClient::getStartOtherType() const
{
    return m_traits.otherType(m_eClientType);
}

std::string CSiblingClient::getProcessStartParam(EClinetType type) const
{
    return m_traits.linkName(type);
}

QString CSiblingClient::getClientDir() const
{
    return QString::fromLatin1(m_traits.clientDir);
}

// For the trading client in "/opt/kq/bin" with the client folder "QvRoClient" the result is
// "/opt/kq/QvRoClient/bin.x64"; cleanPath removes the "bin/.." step.
std::string CSiblingClient::programFolder() const
{
    const QString app = QString::fromStdString(utils::getAppDir());
    if (m_eClientType != ECT_TRADE)
        return app.toStdString();
    // The trading client's siblings are installed beside its own installation.
    return (QDir::cleanPath(app + QStringLiteral("/..")) + QLatin1Char('/') + getClientDir()
            + QStringLiteral("/bin.x64"))
        .toStdString();
}

std::string CSiblingClient::getProcessFilePath(EClinetType type) const
{
    return programFolder() + "/" + m_traits.programName(type);
}

std::string CSiblingClient::getProcessConfigPath(EClinetType type, EClientConfigType kind) const
{
    // The settings path ignores the type, so loadSetting and saveSetting reach the same file
    // although they pass different types.
    if (kind == ECCT_SETTING)
        return (KQ::getConfigDir() + QLatin1Char('/') + QString::fromLatin1(m_traits.settingsFile)).toStdString();
    const char* name = kind == ECCT_LINK ? m_traits.linkName(type)
                       : kind == ECCT_COMPLETE ? m_traits.markerName(type)
                                               : nullptr;
    // A null name has to stop here, because appending it to the folder below would be undefined
    // behaviour.
    if (!name)
        return std::string();
    // The files hold the login, so they live in a private folder of the
    // user, one per installation, keyed by the folder the sibling runs from.
    std::string key;
    // Both sides must arrive at the same key: the started side takes the folder it runs from, the
    // trading client the folder of the program it is going to start.
    if (m_eClientType != ECT_TRADE) {
        key = canonicalFolder(QString::fromStdString(utils::getAppDir()));
    } else {
        const QString defaultPath = QString::fromStdString(defaultExecPath());
        // A configured path that differs from the default decides the folder whatever type is
        // asked for; otherwise the type's default program does.
        key = resolvedProgramFolder(m_qsOtherExecPath != defaultPath ? m_qsOtherExecPath
                                                                     : QString::fromStdString(getProcessFilePath(type)));
    }
    const std::string folder = privateSiblingFolder(key);
    return folder.empty() ? std::string() : folder + "/" + name;
}

void CSiblingClient::delProcessConfigFile(EClinetType type, EClientConfigType kind)
{
    const std::string path = getProcessConfigPath(type, kind);
    if (!path.empty())
        ::unlink(path.c_str()); // a missing file is no error
}

// Only the trading client follows the configured path; other types compute the default program of
// their other side and ignore the setting.
std::string CSiblingClient::startRoadProgram() const
{
    if (m_eClientType == ECT_TRADE)
        return m_qsOtherExecPath.toStdString();
    return getProcessFilePath(getStartOtherType());
}

bool CSiblingClient::isStartRoadAccepted(const std::string& program) const
{
    // Only the trading client starts what the settings name; a program found
    // by its default place is the installation's own.
    if (m_eClientType != ECT_TRADE)
        return true;
    return isAcceptedProgram(QString::fromStdString(program),
                             QString::fromLatin1(m_traits.programName(getStartOtherType())));
}

bool CSiblingClient::isClientRuning() const
{
    // With the trait set, the configured path is scanned without the acceptance test; otherwise a
    // program that the start road would refuse counts as not running.
    std::string program = m_traits.runningTestsConfiguredPath ? m_qsOtherExecPath.toStdString() : startRoadProgram();
    SIBLING_INFO("isClientRuning", utils::bfmt("check process is run:%1%", program));
    if (!m_traits.runningTestsConfiguredPath && !isStartRoadAccepted(program))
        return false; // never started from there
    std::string pid;
    return utils::isProcessAliveFull(program, pid);
}

// Resolves all paths on the calling thread, so the start thread need not read fields that the
// setters may change meanwhile.
CSiblingWatch::Target CSiblingClient::watchTarget(bool accepted, const std::string& program) const
{
    const EClinetType other = getStartOtherType();
    CSiblingWatch::Target target;
    target.marker = getProcessConfigPath(other, ECCT_COMPLETE);
    // An empty program means there is nothing to wait for; doStartProcess uses the same sign after
    // a failed start.
    target.program = accepted ? program : std::string();
    target.link = getProcessConfigPath(other, ECCT_LINK);
    // Records the link file as it is now, so that later removals can go through removeFileIfSame
    // and not by the path alone.
    target.linkStamp = fileStamp(target.link);
    return target;
}

void CSiblingClient::startCheckOtherClient()
{
    const std::string program = startRoadProgram();
    m_pWatch->start(watchTarget(isStartRoadAccepted(program), program));
}

void CSiblingClient::setLoginUserPwd(const QString& user, const QString& pwd, const QString& actpwd)
{
    m_qsUser = user;
    m_qsPwd = pwd;
    m_qsActPwd = actpwd;
}

// The link file is written before the job is built, because the job carries its stamp, and before
// the thread runs, because the sibling may read it as soon as it starts.
void CSiblingClient::startClientProcess()
{
    joinFinishedStarts();
    writeLinkFile();

    StartJob job;
    job.program = startRoadProgram();
    job.param = getProcessStartParam(getStartOtherType());
    job.accepted = isStartRoadAccepted(job.program);
    job.watch = watchTarget(job.accepted, job.program); // with the link file just written

    // The list and the thread share the run: the thread sets the done mark, while the GUI thread
    // joins the handle.
    auto run = std::make_shared<StartRun>();
    try {
        run->thread = std::thread([this, job, run] {
            doStartProcess(job);
            // Set as the last step, so a later join of a run marked done returns almost at once.
            std::lock_guard<std::mutex> lock(m_stopMutex);
            run->done = true;
        });
    } catch (const std::system_error& e) {
        SIBLING_WARN("startClientProcess", utils::bfmt("no start thread:%1%", e.what()));
        // No sibling will be started to read the file, so the login must not stay on disk.
        removeFileIfSame(job.watch.link, job.watch.linkStamp);
        return;
    }
    m_startRuns.push_back(run);
}

// Collects only runs marked done, so the GUI thread does not sit through the pauses at the end of
// doStartProcess.
void CSiblingClient::joinFinishedStarts()
{
    for (auto it = m_startRuns.begin(); it != m_startRuns.end();) {
        bool done = false;
        {
            std::lock_guard<std::mutex> lock(m_stopMutex);
            done = (*it)->done;
        }
        if (done) {
            (*it)->thread.join();
            // The join has to come before the erase: destroying a std::thread that is still
            // joinable ends the process.
            it = m_startRuns.erase(it);
        } else {
            ++it;
        }
    }
}

// True when the object is being destroyed, false when the time ran out. Zero seconds makes it a
// plain test of the flag, and the predicate also covers a stop set before the wait and spurious
// wake-ups.
bool CSiblingClient::waitForStop(int seconds)
{
    std::unique_lock<std::mutex> lock(m_stopMutex);
    return m_stopCondition.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_bStopping; });
}

// Runs on a start thread and takes one of three roads: refused, already running, or started. A
// running sibling gets no watch, so that road leads to no completion signal.
void CSiblingClient::doStartProcess(const StartJob& job)
{
    if (waitForStop(0))
        return; // released before the start began; the destructor removes the link file
    const std::string& link = job.watch.link;
    if (!job.accepted) {
        SIBLING_INFO("doStartProcess", utils::bfmt("start process refused:%1%", job.program));
        removeFileIfSame(link, job.watch.linkStamp);
        m_pWatch->start(job.watch); // reports at its first tick
        return;
    }
    std::string pid;
    if (utils::isProcessAliveFull(job.program, pid)) {
        KQ::makeTopWindowByPath(QString::fromStdString(job.program));
        SIBLING_INFO("doStartProcess", utils::bfmt("process is alive:%1%", job.program));
        // A running sibling never reads a link file.
        removeFileIfSame(link, job.watch.linkStamp);
        // Keeps this run unfinished for up to 3 seconds; the destructor cuts the pause short
        // through the condition variable.
        waitForStop(3);
        return;
    }
    SIBLING_INFO("doStartProcess", utils::bfmt("start process:%1%", job.program));
    // A copy, because the job is const and a failed start has to clear the program.
    CSiblingWatch::Target watch = job.watch;
    // The stale marker goes before the start, not after it: a quick sibling's
    // own marker must not be removed by the watch that waits for it.
    if (!watch.marker.empty())
        ::unlink(watch.marker.c_str());
    // Zero is treated as a failed start: no sibling will read the link file, so it is removed
    // here.
    if (utils::startProcess(job.program, job.param) == 0) {
        removeFileIfSame(link, job.watch.linkStamp);
        watch.program.clear(); // nothing to wait for: reported at the first tick
    }
    // The false tells the watch not to remove the marker itself, since that was done before the
    // start and the sibling may have created its own by now.
    m_pWatch->start(watch, false);
    waitForStop(5);
}

// Collects the login and address, lets the deployment settings override them in the trading
// family, and writes them for the sibling's loadLinkFile to read.
void CSiblingClient::writeLinkFile()
{
    std::string user = m_qsUser.toStdString();
    std::string pwd = m_qsPwd.toStdString();
    std::string actPwd = m_qsActPwd.toStdString();
    KQ::CConfig* config = KQ::getConfig();
    std::string address;
    if (m_traits.managementLink) {
        address = config->serverAddress().replace(QStringLiteral("56000"), QStringLiteral("63500")).toStdString();
    } else {
        // Both conditions are needed: an alternative address that is switched on but empty falls
        // back to the main one.
        const bool alternative = config->isAltServerEnabled() && !config->altServerAddress().isEmpty();
        address = (alternative ? config->altServerAddress() : config->serverAddress()).toStdString();
        const std::string linkUser = configText(kLinkUserSetting);
        const std::string linkPassword = configText(kLinkPasswordSetting);
        const std::string linkServer = configText(kLinkServerSetting);
        // Each setting is tested by itself, so with only the user set, the passwords and the
        // address stay as they were.
        if (!linkUser.empty())
            user = linkUser;
        if (!linkPassword.empty())
            pwd = actPwd = linkPassword;
        if (!linkServer.empty())
            address = linkServer;
    }

    // Named after the other side's type, because the sibling looks for the file under its own
    // type.
    const std::string path = getProcessConfigPath(getStartOtherType(), ECCT_LINK);
    if (path.empty())
        return; // no private folder: logged there
    utils::Configuration conf(path, true);
    conf.load(std::string()); // keys of an older file that are not written again stay
    conf.write(kSection, "user", user);
    conf.write(kSection, "pwd", passwordDigest(pwd));
    conf.write(kSection, "actpwd", actPwd);
    conf.write(kSection, "address", address);
    // This is the writer's own type, which the reader gets as the type of the program that started
    // it.
    conf.write(kSection, "clienttype", static_cast<int>(m_eClientType));
    conf.write(kSection, "starttype", static_cast<int>(m_eOtherExecStartType));
    conf.write(kSection, "client", "pb");
    // The second password is in clear here, so the file is saved for its owner only.
    conf.save(utils::Configuration::SaveMode::OwnerOnly);
    SIBLING_INFO("writeLinkFile", utils::bfmt("create link file:%1%", path));
}

// On any early return the login read before, or the defaults, stays in m_otherLoginInfo.
void CSiblingClient::loadLinkFile()
{
    const std::string path = getProcessConfigPath(m_eClientType, ECCT_LINK);
    std::string content;
    std::string why;
    if (path.empty() || !readTrustedFile(path, content, why)) {
        // A file that exists but was not accepted gets a warning with the reason; the INFO line
        // below follows in both cases.
        if (fileStamp(path).valid)
            SIBLING_WARN("loadLinkFile", utils::bfmt("link file not trusted:%1%: %2%", path, why));
        SIBLING_INFO("loadLinkFile", utils::bfmt("config not exist :%1%", path));
        return;
    }
    SIBLING_INFO("loadLinkFile", utils::bfmt("config exist :%1%", path));
    utils::Configuration conf(path, true);
    if (!content.empty())
        conf.load(content); // an empty text would make it read the file again
    m_otherLoginInfo.user = conf.read(kSection, "user");
    m_otherLoginInfo.pwd = conf.read(kSection, "pwd");
    m_otherLoginInfo.actPwd = conf.read(kSection, "actpwd");
    m_otherLoginInfo.address = conf.read(kSection, "address");
    // A file without this key yields the manager's own default type, not a fixed one.
    m_otherLoginInfo.clientType =
        static_cast<EClinetType>(conf.readInt(kSection, "clienttype", static_cast<int>(m_traits.defaultLinkType)));
    m_otherLoginInfo.startType = static_cast<EClientStartType>(conf.readInt(kSection, "starttype", 0));
    // Reached only after a successful read; a file refused above is not removed here.
    delProcessConfigFile(m_eClientType, ECCT_LINK);
}

void CSiblingClient::noticeWindowComplete()
{
    if (!m_traits.markerName(m_eClientType)) {
        // Such a marker would have the link file's name.
        SIBLING_INFO("noticeWindowComplete",
                     utils::bfmt("no completion marker for client type:%1%", static_cast<int>(m_eClientType)));
        return;
    }
    const std::string path = getProcessConfigPath(m_eClientType, ECCT_COMPLETE);
    if (path.empty())
        return;
    // Only the marker's existence counts, so it is closed empty. O_TRUNC accepts one left from
    // before, and O_NOFOLLOW makes the open fail if the name is a symbolic link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

void CSiblingClient::loadSetting()
{
    const std::string path = getProcessConfigPath(m_eClientType, ECCT_SETTING);
    utils::Configuration conf(path, true);
    // The empty argument makes the configuration read the file at its path; if that fails, the
    // fields keep their constructor values.
    if (!conf.load(std::string())) {
        SIBLING_INFO("loadSetting", utils::bfmt("config load error :%1%", path));
        return;
    }
    const QString startPath = ZB::sToQs(conf.read(kSection, "startpath"));
    // An empty entry means the default program, so the path is not left blank by a file without
    // "startpath".
    m_qsOtherExecPath = startPath.isEmpty() ? QString::fromStdString(defaultExecPath()) : startPath;
    m_eOtherExecStartType = static_cast<EClientStartType>(conf.readInt(kSection, "starttype", 0));
    m_qsOtherExecVersion = ZB::sToQs(conf.read(kSection, "lastversion"));
    if (m_traits.autoStartStrategy)
        m_bStartStrategyWithTradeClient = conf.readInt(kSection, "autoStartStrategy", 0) == 1;
}

void CSiblingClient::saveSetting()
{
    const std::string path = getProcessConfigPath(getStartOtherType(), ECCT_SETTING);
    utils::Configuration conf(path, true);
    // Loading first keeps keys in the file that are not written below.
    conf.load(std::string());
    conf.write(kSection, "startpath", m_qsOtherExecPath.toStdString());
    conf.write(kSection, "starttype", static_cast<int>(m_eOtherExecStartType));
    conf.write(kSection, "clienttype", static_cast<int>(m_eClientType));
    conf.write(kSection, "lastversion", m_qsOtherExecVersion.toStdString());
    if (m_traits.autoStartStrategy)
        conf.write(kSection, "autoStartStrategy", m_bStartStrategyWithTradeClient ? 1 : 0);
    conf.save();
}

// The field is set before the two calls because both read it and not the argument. The default
// program needs no ring buffer file, so it skips the second call.
void CSiblingClient::setOtherExecPath(const QString& path)
{
    m_qsOtherExecPath = path;
    saveSetting();
    if (path != QString::fromStdString(defaultExecPath()))
        writeRingBufPath();
}

void CSiblingClient::writeRingBufPath()
{
    const QString otherName = QString::fromLatin1(m_traits.programName(getStartOtherType()));
    if (!isAcceptedProgram(m_qsOtherExecPath, otherName)) {
        SIBLING_INFO("setOtherExecPath", utils::bfmt("ring buffer path not written, program refused:%1%",
                                                     m_qsOtherExecPath.toStdString()));
        return;
    }
    // For "/opt/x/bin.x64/QvRoClient" the folder is "/opt/x/config": the file name is dropped,
    // then one level up.
    const QString configFolder = QDir::cleanPath(QFileInfo(m_qsOtherExecPath).absolutePath() + QStringLiteral("/../config"));
    if (!QFileInfo(configFolder).isDir()) {
        SIBLING_INFO("setOtherExecPath", utils::bfmt("ring buffer path not written, no folder:%1%",
                                                     configFolder.toStdString()));
        return;
    }
    QString line = QStringLiteral("ringBufPath=") + KQ::getRootDir() + QStringLiteral("/miniquote/userdata_mini");
    // Changes the separators in the whole line, including those that came with the root folder.
    line.replace(QLatin1Char('\\'), QLatin1Char('/'));
    KQ::stdWriteFile((configFolder + QStringLiteral("/ringBufPath.ini")).toStdString(), line.toStdString(), "wb");
}

// A link file already written keeps the old start type; the new one goes out with the next
// startClientProcess.
void CSiblingClient::setOtherExecStartType(EClientStartType type)
{
    m_eOtherExecStartType = type;
    saveSetting();
}

void CSiblingClient::setOtherExecVersion(const QString& version)
{
    m_qsOtherExecVersion = version;
    saveSetting();
}

// Without the autoStartStrategy trait the value is held in memory only, as saveSetting then leaves
// it out.
void CSiblingClient::setStartStrategyWithTradeClient(bool start)
{
    m_bStartStrategyWithTradeClient = start;
    saveSetting();
}

} // namespace detail
} // namespace KQ
