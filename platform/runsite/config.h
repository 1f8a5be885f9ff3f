#pragma once

#include <QReadWriteLock>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace KQ {

/**
 * The application configuration: the edition switch, the server addresses
 * and named settings. Values come from the host (`setValue`) or from an INI
 * file (`load`); every getter answers its default until then. Thread-safe.
 *
 * Known keys and their defaults are listed where they are read; the ones of
 * this class:
 *   "dovaClient"            false
 *   "serverAddress"         ""
 *   "altServerAddress"      ""
 *   "altServerEnabled"      false
 */
class CConfig
{
public:
    virtual ~CConfig() = default;

    bool isDovaClient() const;
    QString serverAddress() const;
    QString altServerAddress() const;
    bool isAltServerEnabled() const;

    /** A named setting, or `defaultValue` when it is not set. */
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    /** Forgets every setting. */
    void clear();

    /**
     * Reads every key of an INI file ("section/key" for keys in sections)
     * over the current settings. False when the file cannot be read; the
     * settings are then unchanged.
     */
    bool load(const QString& iniPath);

private:
    mutable QReadWriteLock m_lock;
    QVariantMap m_values;
};

/** The application configuration; never null. */
CConfig* getConfig();

/**
 * Brings the top window of the running program with that path to the front.
 * This build has no window system of its own to ask: the request is logged
 * and false is returned.
 */
bool makeTopWindowByPath(const QString& programPath);

} // namespace KQ
