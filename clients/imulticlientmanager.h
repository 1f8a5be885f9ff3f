#pragma once

#include <QString>

#include <string>

#include "clients/clienttypes.h"
#include "clients/otherclientlogininfo.h"
#include "common/qvexport.h"

namespace KQ {

/**
 * What the host asks of a sibling-client manager (`CMultiClientManager` for
 * the trading family, `CMultiWexaClientManager` for the management client).
 *
 * Every operation belongs to the host's GUI thread. Paths are UTF-8.
 *
 * The interface has no virtual destructor: the managers are singletons that
 * only their own `release` deletes, so the destructor is protected here and
 * a manager cannot be deleted through this interface.
 */
class QV_EXPORT IMultiClientManager
{
public:
    /**
     * Tells the manager which kind of client this process is, and reads the
     * link file that the starting side left for it (then removes it). Call it
     * once, at start-up, when this process is not the trading client (3);
     * a second call finds no file and keeps the login read first.
     */
    virtual void setClientType(EClinetType type) = 0;
    /**
     * Writes the other side's link file with the login given to
     * `setLoginUserPwd`, then, on a thread of the manager, brings the running
     * sibling to the front or starts it and watches it until
     * `sigOtherClientComplete`. Returns at once; failures are logged only.
     */
    virtual void startClientProcess() = 0;
    /** Whether the other side's program runs (a scan of the process table). */
    virtual bool isClientRuning() const = 0;
    virtual bool isQuickLogin() const = 0;
    /** A flag that only the host sets and reads. */
    virtual void setQuickLogin(bool quick) = 0;
    /** The login of the last link file read for this side (defaults before any). */
    virtual COtherClientLoginInfo getOtherLoginInfo() const = 0;
    /** The start parameter of a type, which is also its link-file name. */
    virtual std::string getProcessStartParam(EClinetType type) const = 0;
    /** Keeps the login for the next `startClientProcess`; writes nothing. */
    virtual void setLoginUserPwd(const QString& user, const QString& pwd, const QString& actpwd) = 0;
    /** Creates this side's completion marker, for the starting side's watch. */
    virtual void noticeWindowComplete() = 0;
    /**
     * Starts (or restarts) the completion watch on the other side: once a
     * second, on the RPC engine's strand "common", until the marker appears
     * or the program no longer runs.
     */
    virtual void startCheckOtherClient() = 0;
    /** The type of the other side. */
    virtual EClinetType getStartOtherType() const = 0;
    /** The default path of that type's program. */
    virtual std::string getProcessFilePath(EClinetType type) const = 0;
    /**
     * The path of a file of the protocol for that type: the settings file in
     * the configuration folder, or the link file or marker in the private
     * folder of the program's installation (see the managers). Empty when the
     * type has no such file or the private folder cannot be used (logged).
     */
    virtual std::string getProcessConfigPath(EClinetType type, EClientConfigType kind) const = 0;
    /** The name of the sibling's installation folder. */
    virtual QString getClientDir() const = 0;
    /** Sets the sibling program chosen by the user and saves the settings. */
    virtual void setOtherExecPath(const QString& path) = 0;
    virtual QString getOtherExecPath() const = 0;
    /** Sets the start type handed to the sibling and saves the settings. */
    virtual void setOtherExecStartType(EClientStartType type) = 0;
    virtual EClientStartType getOtherExecStartType() const = 0;
    /** Sets the sibling's last known version text and saves the settings. */
    virtual void setOtherExecVersion(const QString& version) = 0;
    virtual QString getOtherExecVersion() const = 0;

protected:
    IMultiClientManager() = default;
    ~IMultiClientManager() = default;
    IMultiClientManager(const IMultiClientManager&) = default;
    IMultiClientManager& operator=(const IMultiClientManager&) = default;
};

} // namespace KQ
