#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <string>

#include "clients/imulticlientmanager.h"
#include "common/qvexport.h"
#include "common/singleton.h"

namespace KQ {

namespace detail {
class CSiblingClient;
}

/**
 * Coordinates this client with its siblings of the trading family:
 * QvRoClient (type 0) and QvMiniPdr (1) start each other; the trading client
 * (3, the default) and every other type start QvRoClient.
 *
 * Starting side: `setLoginUserPwd`, then `startClientProcess` writes the link
 * file and, on a thread of its own, raises the running sibling (nothing else
 * happens) or starts it with the link file's name as its one argument and
 * watches it: `sigOtherClientComplete` follows once the sibling has created
 * its marker or no longer runs. Started side: `setClientType` reads and
 * removes the link file (`getOtherLoginInfo`); `noticeWindowComplete` creates
 * the marker.
 *
 * Places (all "/"-joined, UTF-8):
 *  - program folder: for the trading client, the parent of the application
 *    folder (`utils::getAppDir`), "QvRoClient", "bin.x64"; for every other
 *    type the application folder. `getProcessFilePath` adds "QvRoClient",
 *    "QvMiniPdr" (1) or "QvWexaClient" (4).
 *  - link file ("linkPdr", "linkMini" for 1, "linkHN" for 5) and marker
 *    ("completePdr" for 0, "completeMini" for 1; no other type has one):
 *    `KQ::getRuntimeDir()` + "/siblings/" + the hex SHA-1 of the canonical
 *    folder the sibling runs from, a folder of this user made 0700 (refused,
 *    and the path empty, when it is anybody else's or open to others). For
 *    the trading client that folder is the configured program's when it is
 *    not the default, else the default program's; every other type uses its
 *    own application folder. The link file is written 0600.
 *  - settings: `KQ::getConfigDir()` + "/multiclientsetting", section
 *    "local": "startpath", "starttype", "clienttype" (written, never read),
 *    "lastversion", "autoStartStrategy" (only 1 is true).
 *
 * The link file carries the login: "user", "pwd" (the 40 hex digits of the
 * password's SHA-1, or the password itself when it has 40 characters),
 * "actpwd" (the second password in clear), "address" (the configuration's
 * alternative address when set and switched on, else its main address),
 * "clienttype", "starttype" and "client" = "pb". The settings
 * "multiClient/linkUser", "multiClient/linkPassword" (both passwords) and
 * "multiClient/linkServerAddress" of `KQ::getConfig`, when set, replace them.
 * Whoever reads the file can log in as the user: that is why it lives in the
 * private folder and is removed on every road (read by the sibling, sibling
 * already running, start refused or failed, watch over, destruction).
 *
 * The trading client starts its configured program ("startpath") only when
 * its file name is "QvRoClient" and it resolves to a regular executable
 * file; otherwise the start is refused (logged, link file removed, and the
 * watch reports at its first tick). `isClientRuning` and the watch test the
 * program that the start road uses.
 *
 * GUI thread for every operation. The start road runs on a thread of the
 * manager; the watch ticks on the RPC engine's strand "common", where
 * `sigOtherClientComplete` is emitted. `release` stops and joins the start
 * thread and closes the watch (no signal after it), then removes the other
 * side's link file and marker; the RPC engine must still exist then.
 * Failures are only logged.
 */
class QV_EXPORT CMultiClientManager : public QObject,
                                      public IMultiClientManager,
                                      public utils::CSingletonT<CMultiClientManager>
{
    Q_OBJECT

public:
    /** Type 3, the default program path, then the settings file. */
    CMultiClientManager();
    ~CMultiClientManager() override;

    void setClientType(EClinetType type) override;
    void startClientProcess() override;
    bool isClientRuning() const override;
    bool isQuickLogin() const override;
    void setQuickLogin(bool quick) override;
    COtherClientLoginInfo getOtherLoginInfo() const override;
    std::string getProcessStartParam(EClinetType type) const override;
    void setLoginUserPwd(const QString& user, const QString& pwd, const QString& actpwd) override;
    void noticeWindowComplete() override;
    void startCheckOtherClient() override;
    EClinetType getStartOtherType() const override;
    std::string getProcessFilePath(EClinetType type) const override;
    std::string getProcessConfigPath(EClinetType type, EClientConfigType kind) const override;
    QString getClientDir() const override;
    /**
     * Also writes "ringBufPath.ini" ("ringBufPath=" and `KQ::getRootDir()` +
     * "/miniquote/userdata_mini", forward slashes, no line end) into the
     * existing folder "config" beside the program's folder, when the path is
     * not the default and would be started (never creates the folder).
     */
    void setOtherExecPath(const QString& path) override;
    QString getOtherExecPath() const override;
    void setOtherExecStartType(EClientStartType type) override;
    EClientStartType getOtherExecStartType() const override;
    void setOtherExecVersion(const QString& version) override;
    QString getOtherExecVersion() const override;

    /** Whether strategies start together with the trading client ("autoStartStrategy"). */
    bool isStartStrategyWithTradeClient() const;
    /** Sets it and saves the settings. */
    void setStartStrategyWithTradeClient(bool start);

signals:
    /** The sibling reported completion or is not running. Emitted on an RPC engine thread. */
    void sigOtherClientComplete();

private:
    std::unique_ptr<detail::CSiblingClient> m_pClient;
};

} // namespace KQ
