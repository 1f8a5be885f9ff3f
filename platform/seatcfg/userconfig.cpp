/*
 * Holds one user's settings behind a read-write lock and hands out the current configuration
 * object through an atomic pointer. Getters take the lock shared, setters take it exclusively.
 * Replacing the configuration swaps the pointer and parks the old object, so a caller still
 * holding it keeps a valid object but does not see settings made on the new one.
 */
#include "seatcfg/userconfig.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace KQ {

bool CUserConfig::hasUserAuth(int right) const
{
    QReadLocker locker(&m_lock);
    return m_rights.value(right, false);
}

void CUserConfig::setUserAuth(int right, bool granted)
{
    QWriteLocker locker(&m_lock);
    m_rights[right] = granted;
}

int CUserConfig::getDovaUserType() const
{
    QReadLocker locker(&m_lock);
    return m_nDovaUserType;
}

void CUserConfig::setDovaUserType(int type)
{
    QWriteLocker locker(&m_lock);
    m_nDovaUserType = type;
}

QVector<CAccountPtr> CUserConfig::getAccountDatas() const
{
    QReadLocker locker(&m_lock);
    // The vector is copied but its pointers are shared: a CAccount changed through one of them
    // changes for the other holders too, outside m_lock.
    return m_accounts;
}

void CUserConfig::setAccountDatas(const QVector<CAccountPtr>& accounts)
{
    QWriteLocker locker(&m_lock);
    m_accounts = accounts;
}

bool CUserConfig::isClipboardEnabled() const
{
    // No lock is taken here: switchValue takes it, and a QReadWriteLock is not recursive by
    // default.
    return switchValue(QStringLiteral("clipboard"), false).toBool();
}

void CUserConfig::setClipboardEnabled(bool enabled)
{
    setSwitchValue(QStringLiteral("clipboard"), enabled);
}

QVariant CUserConfig::switchValue(const QString& name, const QVariant& defaultValue) const
{
    QReadLocker locker(&m_lock);
    return m_switches.value(name, defaultValue);
}

void CUserConfig::setSwitchValue(const QString& name, const QVariant& value)
{
    QWriteLocker locker(&m_lock);
    m_switches[name] = value;
}

namespace {

// Retired configurations are kept until exit: a caller on another thread may
// still hold the pointer it was given.
struct Holder
{
    std::mutex mutex;
    std::atomic<CUserConfig*> current{new CUserConfig()};
    std::vector<std::unique_ptr<CUserConfig>> retired;
};

Holder& holder()
{
    static Holder* h = new Holder();
    return *h;
}

} // namespace

CUserConfig* getUserConfig()
{
    return holder().current.load(std::memory_order_acquire);
}

void setUserConfigPresent(bool present)
{
    Holder& h = holder();
    std::lock_guard<std::mutex> lock(h.mutex);
    // Publishes a fully built object, paired with the acquire load in getUserConfig. The old
    // pointer is null after an earlier call with false.
    CUserConfig* old = h.current.exchange(present ? new CUserConfig() : nullptr);
    if (old)
        h.retired.emplace_back(old);
}

} // namespace KQ
