#pragma once

// Private to the sibling-client managers: the one implementation behind both
// families, told apart by a table of traits.

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clients/clienttypes.h"
#include "clients/otherclientlogininfo.h"
#include "clients/siblingwatch_p.h"
#include "wirecall/rpcengine.h"

namespace KQ {
namespace detail {

/** What tells one family of sibling programs from the other. */
struct SiblingTraits
{
    const char* className;      ///< qualified class name of the manager, for log lines
    const char* messagePrefix;  ///< put in front of every log message ("" or "wexa ")
    const char* clientDir;      ///< installation folder of the sibling (`getClientDir`)
    const char* settingsFile;   ///< settings file name in the configuration folder
    /** Client type of a new manager's login information and of a link file without "clienttype". */
    EClinetType defaultLinkType;
    bool autoStartStrategy;     ///< the settings carry "autoStartStrategy"
    /**
     * The management client's link file: always the configuration's main
     * address with the port text "56000" made "63500", and always the
     * caller's login, never the deployment settings.
     */
    bool managementLink;
    /** `isClientRuning` tests the configured program as given (else the start road's program). */
    bool runningTestsConfiguredPath;
    EClinetType (*otherType)(EClinetType self);
    const char* (*programName)(EClinetType type);
    const char* (*linkName)(EClinetType type);
    /** The marker name of a type, or null when the type has none. */
    const char* (*markerName)(EClinetType type);
};

/** `KQ::CMultiClientManager`: the trading family (QvRoClient, QvMiniPdr). */
const SiblingTraits& tradingFamilyTraits();
/** `KQ::CMultiWexaClientManager`: the management client QvWexaClient. */
const SiblingTraits& managementClientTraits();

/**
 * A sibling-client manager without its QObject: the operations of
 * `KQ::IMultiClientManager` (documented there and in the manager headers),
 * with the members the managers describe.
 *
 * GUI thread, except where said. The start road runs on a thread of its own
 * that works on copies made on the GUI thread; the watch runs on the strand
 * "common". Destruction stops and joins the start threads, closes the watch
 * (no completion is reported after it) and removes the other side's link
 * file and marker.
 */
class CSiblingClient
{
public:
    /**
     * `owner` is the manager (its address begins the log lines);
     * `notifyComplete` emits its signal and runs on the strand.
     */
    CSiblingClient(const SiblingTraits& traits, const void* owner, std::function<void()> notifyComplete);
    ~CSiblingClient();

    CSiblingClient(const CSiblingClient&) = delete;
    CSiblingClient& operator=(const CSiblingClient&) = delete;

    void setClientType(EClinetType type);
    void startClientProcess();
    bool isClientRuning() const;
    bool isQuickLogin() const { return m_bQuickLogin; }
    void setQuickLogin(bool quick) { m_bQuickLogin = quick; }
    COtherClientLoginInfo getOtherLoginInfo() const { return m_otherLoginInfo; }
    std::string getProcessStartParam(EClinetType type) const;
    void setLoginUserPwd(const QString& user, const QString& pwd, const QString& actpwd);
    void noticeWindowComplete();
    void startCheckOtherClient();
    EClinetType getStartOtherType() const;
    std::string getProcessFilePath(EClinetType type) const;
    std::string getProcessConfigPath(EClinetType type, EClientConfigType kind) const;
    QString getClientDir() const;
    void setOtherExecPath(const QString& path);
    QString getOtherExecPath() const { return m_qsOtherExecPath; }
    void setOtherExecStartType(EClientStartType type);
    EClientStartType getOtherExecStartType() const { return m_eOtherExecStartType; }
    void setOtherExecVersion(const QString& version);
    QString getOtherExecVersion() const { return m_qsOtherExecVersion; }
    bool isStartStrategyWithTradeClient() const { return m_bStartStrategyWithTradeClient; }
    void setStartStrategyWithTradeClient(bool start);

private:
    /** Everything a start thread needs, copied on the GUI thread. */
    struct StartJob
    {
        std::string program;        // program started or raised
        std::string param;          // its one argument
        bool accepted = true;       // the program passed the test of a configured path
        CSiblingWatch::Target watch;
    };
    struct StartRun
    {
        std::thread thread;
        bool done = false; // under m_stopMutex
    };

    void loadLinkFile();
    void writeLinkFile();
    void loadSetting();
    void saveSetting();
    void delProcessConfigFile(EClinetType type, EClientConfigType kind);
    void writeRingBufPath();
    /** The start road, on a start thread. */
    void doStartProcess(const StartJob& job);
    /** Waits up to `seconds` unless the manager is being destroyed; true when it is. */
    bool waitForStop(int seconds);
    void joinFinishedStarts();

    std::string programFolder() const;
    /** The program the start road starts, raises and watches. */
    std::string startRoadProgram() const;
    /** Whether the start road may start that program. */
    bool isStartRoadAccepted(const std::string& program) const;
    CSiblingWatch::Target watchTarget(bool accepted, const std::string& program) const;
    std::string defaultExecPath() const { return getProcessFilePath(m_eClientType); }
    std::string logLine(const char* method, const std::string& message) const;

    const SiblingTraits& m_traits;
    const void* m_pOwner = nullptr;

    EClinetType m_eClientType = ECT_TRADE;
    COtherClientLoginInfo m_otherLoginInfo;
    bool m_bQuickLogin = false;
    bool m_bStartStrategyWithTradeClient = false;
    QString m_qsUser;
    QString m_qsPwd;
    QString m_qsActPwd;
    QString m_qsOtherExecPath;
    EClientStartType m_eOtherExecStartType = ECST_NORMAL;
    QString m_qsOtherExecVersion;
    net::RPCEngine::StrandPtr m_pStrand;
    SiblingWatchPtr m_pWatch;

    std::mutex m_stopMutex;
    std::condition_variable m_stopCondition;
    bool m_bStopping = false;                          // under m_stopMutex
    std::vector<std::shared_ptr<StartRun>> m_startRuns; // GUI thread
};

} // namespace detail
} // namespace KQ
