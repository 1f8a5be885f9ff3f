/*
 * Keeps named settings in one map behind a read-write lock, filled by setValue or from an INI
 * file. The typed getters are lookups through value() with fixed keys, so a change to the map
 * shows at their next call.
 */
#include "runsite/config.h"

#include <QFileInfo>
#include <QSettings>

#include "common/log.h"

namespace KQ {

bool CConfig::isDovaClient() const { return value(QStringLiteral("dovaClient"), false).toBool(); }
QString CConfig::serverAddress() const { return value(QStringLiteral("serverAddress")).toString(); }
QString CConfig::altServerAddress() const { return value(QStringLiteral("altServerAddress")).toString(); }
bool CConfig::isAltServerEnabled() const { return value(QStringLiteral("altServerEnabled"), false).toBool(); }

QVariant CConfig::value(const QString& key, const QVariant& defaultValue) const
{
    QReadLocker locker(&m_lock);
    auto it = m_values.constFind(key);
    // A key stored with a null QVariant counts as set and is returned in place of the default.
    return it == m_values.constEnd() ? defaultValue : it.value();
}

void CConfig::setValue(const QString& key, const QVariant& value)
{
    QWriteLocker locker(&m_lock);
    m_values.insert(key, value);
}

void CConfig::remove(const QString& key)
{
    QWriteLocker locker(&m_lock);
    m_values.remove(key);
}

void CConfig::clear()
{
    QWriteLocker locker(&m_lock);
    m_values.clear();
}

bool CConfig::load(const QString& iniPath)
{
    QFileInfo info(iniPath);
    if (!info.isFile() || !info.isReadable()) {
        QV_ERROR(g_MWStdLogger, "[CConfig::load] cannot read " + iniPath);
        return false;
    }
    QSettings ini(iniPath, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        QV_ERROR(g_MWStdLogger, "[CConfig::load] malformed " + iniPath);
        return false;
    }
    // Collected before the lock is taken, so readers do not wait for the file and a failed load
    // changes nothing.
    QVariantMap read;
    for (const QString& key : ini.allKeys())
        read.insert(key, ini.value(key));
    QWriteLocker locker(&m_lock);
    // Merges over the present settings: keys the file lacks keep their values, keys in both take
    // the file's.
    for (auto it = read.constBegin(); it != read.constEnd(); ++it)
        m_values.insert(it.key(), it.value());
    return true;
}

CConfig* getConfig()
{
    static CConfig* s = new CConfig();
    return s;
}

bool makeTopWindowByPath(const QString& programPath)
{
    QV_INFO(g_MWStdLogger, "[makeTopWindowByPath] no window system, path=" + programPath);
    return false;
}

} // namespace KQ
