#pragma once

#include <QString>

namespace KQ {

/**
 * The application folders. Each defaults to a folder below the root, and the
 * root defaults to "qvformula" in the user's data folder
 * ($XDG_DATA_HOME, else ~/.local/share):
 *
 *   root             <root>
 *   data             <root>/datadir
 *   config           <root>/config
 *   index config     <root>/config/indexConfig
 *   python           <root>/python
 *   app data         <root>/userdata
 *   external data    <root>/externaldata
 *   program folder   `utils::getAppDir` (the running program's folder)
 *   runtime          the user's private runtime folder, not below the root:
 *                    Qt's runtime location ($XDG_RUNTIME_DIR; Qt insists on
 *                    a folder owned by the user and 0700, and makes one in
 *                    the temporary folder when the variable is unset); empty
 *                    when Qt finds none it can use
 *
 * The host (and tests) may move the root or any single folder; a folder set on
 * its own stays where it was put when the root moves. No folder is created
 * here: callers create what they write into. Paths have no trailing separator.
 * The getters may be called from any thread; the setters belong to start-up.
 */
QString getRootDir();
QString getDataDir();
QString getConfigDir();
QString getIndexConfigDir();
QString getPythonDir();
QString getQvAppDataDir();
QString getExternalDataDir();
QString getAppBinDir();
QString getRuntimeDir();

enum class EAppFolder
{
    Data,
    Config,
    IndexConfig,
    Python,
    QvAppData,
    ExternalData,
    AppBin,
    Runtime,
};

/** Moves the root; folders not set on their own follow it. */
void setRootDir(const QString& root);
/** Pins one folder; an empty path returns it to its default below the root. */
void setAppFolder(EAppFolder folder, const QString& path);
/** Forgets every setting: the defaults hold again. */
void resetAppFolders();

} // namespace KQ
