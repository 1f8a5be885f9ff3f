#include "sector/sectormanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <boost/thread/locks.hpp>

#include <algorithm>

#include "basekit/filehelper.h"
#include "codehelp/filehelpers.h"
#include "codehelp/indexdetail.h"
#include "common/log.h"
#include "common/safepath.h"
#include "common/textutil.h"
#include "runsite/appfolders.h"
#include "sector/indexmanager.h"
#include "sector/sectorarchive.h"
#include "sector/sectormanager_p.h"

namespace KQ {

namespace {

const QString& indexGroupName()
{
    static const QString s_name = QStringLiteral("指数板块");
    return s_name;
}

QString sectorArchivePath()
{
    return getExternalDataDir() + QStringLiteral("/Sector.zip");
}

// The typed groups below "指数板块", in the order they are made.
const int kIndexGroupTypes[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 21, 22, 23, 24, 25, 26, 27};
// The groups the staging folder refills, in the order they are rebuilt.
const int kStagedGroupTypes[] = {15, 21, 22, 23, 5, 24, 25, 26, 27};
// The folders the archive replaces, in the order they are removed.
const int kArchiveTypes[] = {5, 4, 6, 7};

// A staged file into the type folder: a new file in one step, the staged one kept.
bool copyStagedFile(const QString& from, const QString& to, QString* reason)
{
    QByteArray bytes;
    if (!QReadBytes(from, bytes)) {
        *reason = QStringLiteral("cannot read it");
        return false;
    }
    return utils::FileHelper::writeWhole(to, bytes, reason);
}

} // namespace

// --- the loaders of the whole-catalogue load ------------------------------------------

void CSectorManager::loadCustomSelectSector()
{
    CSectorDetail* mine = getSectorUnlocked(QStringLiteral("我的"));
    if (!mine)
        mine = addSector(m_pRootSector, QStringLiteral("我的"), 3, 0, 3);
    m_pUserSector = mine;
    testLoadCustomSector(mine);
    if (!getSectorUnlocked(QStringLiteral("我的自选")))
        addSector(mine, QStringLiteral("我的自选"), 2, 2, 0);
}

void CSectorManager::loadIndexAllSector()
{
    CSectorDetail* group = getSectorUnlocked(indexGroupName());
    if (!group)
        return;
    const QString archive = sectorArchivePath();
    if (QFileInfo::exists(archive) || QFileInfo(archive).isSymLink())
        unpackSectorArchive(archive);

    for (int type : kIndexGroupTypes) {
        const QString folder = getSectorTypePath(type);
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
            QV_ERROR(g_MWStdLogger, "[CSectorManager::loadIndexAllSector] cannot make the folder " + toUtf8(folder));
        CSectorDetail* typed = addSector(group, getSectorTypeName(type), 3, 0, type);
        testLoadCustomSector(typed);
    }
}

void CSectorManager::loadWindDBSector()
{
    CSectorDetail* wind = getSectorUnlocked(QStringLiteral("WIND数据库"));
    if (!wind)
        wind = addSector(m_pRootSector, QStringLiteral("WIND数据库"), 3, 0, 18);
    testLoadCustomSector(wind);
}

// --- the sector archive -------------------------------------------------------------------

bool CSectorManager::unpackSectorArchive(const QString& archive)
{
    CSectorArchive unpacker(getExternalDataDir(), CSectorArchive::configuredLimits());
    if (!unpacker.stage(archive)) {
        // A write error (logged by the unpacker) keeps the archive for the next start.
        if (unpacker.archiveAtFault())
            setAsideSectorArchive(archive);
        return false;
    }
    // Cached members go back to their files first, so that none is written
    // over an unpacked file later; the replaced folders go next (a link
    // standing for one goes as a link: what it points to is kept).
    m_pLruCache->saveAll();
    for (int type : kArchiveTypes) {
        const QString folder = getSectorTypePath(type);
        QString reason;
        if (!utils::FileHelper::removeTree(folder, &reason))
            QV_ERROR(g_MWStdLogger, "[CSectorManager::loadIndexAllSector] folder not fully removed: " + toUtf8(folder) +
                                        " (" + toUtf8(reason) + ")");
    }
    const int moved = unpacker.install();
    QV_INFO(g_MWStdLogger, utils::bfmt("[CSectorManager::loadIndexAllSector] sector archive unpacked: %1% of %2% files",
                                       moved, unpacker.stagedFiles().size()));
    QString reason;
    if (!utils::FileHelper::remove(archive, &reason))
        QV_ERROR(g_MWStdLogger, "[CSectorManager::loadIndexAllSector] archive not deleted: " + toUtf8(archive) + " (" +
                                    toUtf8(reason) + ")");
    return true;
}

void CSectorManager::setAsideSectorArchive(const QString& archive)
{
    const QString bad = archive + QStringLiteral(".bad");
    QString reason;
    if (!utils::FileHelper::removeTree(bad, &reason))
        QV_ERROR(g_MWStdLogger, "[CSectorManager::loadIndexAllSector] older refused archive not removed: " + toUtf8(bad) +
                                    " (" + toUtf8(reason) + ")");
    if (utils::FileHelper::rename(archive, bad, false, &reason)) {
        QV_ERROR(g_MWStdLogger, "[CSectorManager::loadIndexAllSector] sector archive refused, folders kept, set aside as "
                                    + toUtf8(bad));
    } else {
        QV_ERROR(g_MWStdLogger, "[CSectorManager::loadIndexAllSector] sector archive refused, folders kept; "
                                "it could not be set aside: " + toUtf8(archive) + " (" + toUtf8(reason) + ")");
    }
}

// --- user indices and the staging folder ----------------------------------------------------

void CSectorManager::loadCusotmIndexSector()
{
    const QString name = QStringLiteral("自定义指数");
    if (!getSectorUnlocked(name))
        return;
    for (CIndexDetail* index : utils::CSingletonT<CIndexManager>::instance()->getIndexList()) {
        if (index)
            addIndexToSector(name, index->code);
    }
}

void CSectorManager::reloadOtherSector()
{
    CSectorDetail* group = getSectorUnlocked(indexGroupName());
    if (!group)
        return;
    for (int type : kStagedGroupTypes) {
        m_bInited = false;
        const QString typeName = getSectorTypeName(type);
        // Each group is one change on disk: the staged files are copied
        // into the type folder, then the group's tree file names them, then
        // the old sectors' files and the staged files go. Stopped anywhere,
        // the next start finds the old group or the new one, and what was
        // staged stays staged until the new group is on disk.
        QStringList copied;
        {
            DeferredSaves rebuilding(m_nDeferSaves);
            TreeSteps steps;
            if (CSectorDetail* old = group->findChild(typeName.toUpper()))
                removeSubtree(old, steps);
            CSectorDetail* typed = addSector(group, typeName, 3, 0, type);

            const QDir staging(getExternalDataDir() + QStringLiteral("/Sector/Temple/") + typeName);
            const QStringList files =
                staging.exists() ? staging.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted)
                                 : QStringList();
            const QString folder = getSectorTypePath(type);
            if (!files.isEmpty() && !QFileInfo(folder).isDir() && !QDir().mkpath(folder))
                QV_ERROR(g_MWStdLogger, "[CSectorManager::reloadOtherSector] cannot make the folder " + toUtf8(folder));
            for (const QString& file : files) {
                if (!isSafeFileName(file)) {
                    QString ignored;
                    safeFilePath(staging.path(), file, QString(), ignored); // logs the reason
                    continue;
                }
                CSectorDetail* sector = addSector(typed, file, 3, 2, type);
                if (!sector)
                    continue;
                // The member file is read under the registered (upper-cased) name.
                QString target;
                if (!safeFilePath(folder, sector->sectorName(), QString(), target))
                    continue;
                // A removed sector of the group may leave its file to the new one.
                auto replaced = std::find_if(steps.retired.begin(), steps.retired.end(), [&](const RetiredMembers& r) {
                    return QDir::cleanPath(r.cache->filePath()) == QDir::cleanPath(target);
                });
                const QFileInfo existing(target);
                QString reason;
                if (((existing.exists() || existing.isSymLink()) && replaced == steps.retired.end()) ||
                    !copyStagedFile(staging.filePath(file), target, &reason)) {
                    QV_WARN(g_MWStdLogger, "[CSectorManager::reloadOtherSector] staged file not moved, kept: " +
                                               toUtf8(staging.filePath(file)) +
                                               (reason.isEmpty() ? std::string() : " (" + toUtf8(reason) + ")"));
                    continue;
                }
                if (replaced != steps.retired.end())
                    steps.retired.erase(replaced);
                m_pLruCache->removeCache(sector->sectorName());
                copied << staging.filePath(file);
            }
            commitTreeSteps(steps, false);
        }
        QSet<QString> failed;
        writePendingTrees(failed);
        settleRetired(failed.isEmpty());
        if (!isTreeWaiting(type)) {
            for (const QString& path : copied) {
                QString reason;
                if (!utils::FileHelper::remove(path, &reason))
                    QV_WARN(g_MWStdLogger, "[CSectorManager::reloadOtherSector] staged file not removed: " +
                                               toUtf8(path) + " (" + toUtf8(reason) + ")");
            }
        }
        m_bInited = true;
        if (type == 15) {
            WriteLock lock(m_lgtMutex);
            m_listLgtCodeHash.clear();
        }
    }
    m_bInited = true;
    loadConvertibleASector();
}

} // namespace KQ
