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
 * Coordinates the trading client with the management client QvWexaClient,
 * exactly as `CMultiClientManager` does with the trading family (link file,
 * start or raise, completion watch, settings, "ringBufPath.ini"; the same
 * threads, private folder and removals), except:
 *
 *  - the other side is always type 4; program "QvWexaClient" in the folder
 *    "QvWexaClient" (beside the trading client's installation), start
 *    parameter and link file "linkWexa" for every type; the marker
 *    "completeWexa" exists for type 4 only, so the management client must be
 *    told type 4 (`setClientType`) before `noticeWindowComplete`;
 *  - the link file's "address" is the configuration's main address with
 *    every "56000" made "63500", and its login is always the caller's
 *    (`setLoginUserPwd`), never the deployment settings;
 *  - a link file without "clienttype" gives type 4 (also the value before any
 *    link file is read);
 *  - settings "multiwexaclientsetting" without "autoStartStrategy";
 *  - `isClientRuning` tests the configured program as it is given, while the
 *    watch tests the program that the start road uses;
 *  - log messages begin with "wexa ".
 *
 * GUI thread for every operation; `sigOtherClientComplete` comes from an RPC
 * engine thread.
 */
class QV_EXPORT CMultiWexaClientManager : public QObject,
                                          public IMultiClientManager,
                                          public utils::CSingletonT<CMultiWexaClientManager>
{
    Q_OBJECT

public:
    CMultiWexaClientManager();
    ~CMultiWexaClientManager() override;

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
    void setOtherExecPath(const QString& path) override;
    QString getOtherExecPath() const override;
    void setOtherExecStartType(EClientStartType type) override;
    EClientStartType getOtherExecStartType() const override;
    void setOtherExecVersion(const QString& version) override;
    QString getOtherExecVersion() const override;

signals:
    /** The management client reported completion or is not running. Emitted on an RPC engine thread. */
    void sigOtherClientComplete();

private:
    std::unique_ptr<detail::CSiblingClient> m_pClient;
};

} // namespace KQ
