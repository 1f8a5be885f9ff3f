#pragma once

#include <QMap>
#include <QReadWriteLock>
#include <QString>
#include <QVariant>
#include <QVector>

#include <boost/shared_ptr.hpp>

namespace KQ {

/** Rights a logged-in user may hold; asked with `CUserConfig::hasUserAuth`. */
enum EUserAuth
{
    EUserAuth_Model = 12, // the engine's model computation
};

/** One trading account of the logged-in user. */
struct CAccount
{
    QString accountKey;
    QString accountName;
    int accountType = 0;
};
typedef boost::shared_ptr<CAccount> CAccountPtr;

/**
 * The logged-in user's configuration: rights, accounts and the switches the
 * managers read. The host fills it at login; tests set what they need. Every
 * member is thread-safe.
 *
 * Named switches (`switchValue`) used by the library:
 *   "clipboard"          clipboard code recognition on (default false)
 *   "multiStockSort"     multi-stock sorting on (default false)
 *   "multiStockPeriod"   multi-stock refresh period in seconds (default 3)
 *   "strategyKeepTickStart"  a tick or one-second formula strategy starts at
 *                        its instrument's listing day instead of the
 *                        market's last trading day (default false)
 */
class CUserConfig
{
public:
    virtual ~CUserConfig() = default;

    /** Whether the user holds the right. No right is held until granted. */
    bool hasUserAuth(int right) const;
    void setUserAuth(int right, bool granted);

    /** 0 for an ordinary user; 1 and 2 mark the Dova user kinds. */
    int getDovaUserType() const;
    void setDovaUserType(int type);

    QVector<CAccountPtr> getAccountDatas() const;
    void setAccountDatas(const QVector<CAccountPtr>& accounts);

    bool isClipboardEnabled() const;
    void setClipboardEnabled(bool enabled);

    /** A named switch or option; `defaultValue` when unset. */
    QVariant switchValue(const QString& name, const QVariant& defaultValue = QVariant()) const;
    void setSwitchValue(const QString& name, const QVariant& value);

private:
    mutable QReadWriteLock m_lock;
    QMap<int, bool> m_rights;
    int m_nDovaUserType = 0;
    QVector<CAccountPtr> m_accounts;
    QMap<QString, QVariant> m_switches;
};

/**
 * The logged-in user's configuration, or null when no user configuration is
 * present (callers must check). Present by default.
 */
CUserConfig* getUserConfig();

/** Removes (false) or restores a fresh (true) user configuration. Start-up and tests only. */
void setUserConfigPresent(bool present);

} // namespace KQ
