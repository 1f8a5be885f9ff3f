#include "sector/sectormanager.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>


#include "basekit/filehelper.h"
#include "common/log.h"
#include "common/textutil.h"
#include "sector/sectormanager_p.h"

namespace KQ {

namespace {

// The typed groups that keep a "sectorConfig.xml", in the order a save writes them.
const int kSavedTreeTypes[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 21, 22, 23, 24, 25, 26, 27};

QString treeFilePath(int type)
{
    return getSectorTypePath(type) + QStringLiteral("/sectorConfig.xml");
}

bool onDisk(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Member files the manager reads by their path, whatever the tree names.
bool isReadByPath(int type, const QString& name)
{
    return type == 24 && name == QStringLiteral("可转债正股等权");
}

} // namespace

int CSectorManager::savedTreeType(const QString& upperName)
{
    static const QHash<QString, int> s_types = [] {
        QHash<QString, int> types;
        for (int type : kSavedTreeTypes)
            types.insert(getSectorTypeName(type).toUpper(), type);
        return types;
    }();
    return s_types.value(upperName, 0);
}

int CSectorManager::treeOf(const CSectorDetail* node) const
{
    for (const CSectorDetail* up = node; up; up = up->parent()) {
        const int type = savedTreeType(up->sectorName());
        if (type && getSectorUnlocked(up->sectorName()) == up)
            return type;
    }
    return 0;
}

bool CSectorManager::flushMembersBelow(const CSectorDetail* group, QSet<QString>& failed)
{
    bool ok = true;
    std::vector<const CSectorDetail*> todo{group};
    while (!todo.empty()) {
        const CSectorDetail* node = todo.back();
        todo.pop_back();
        for (const CSectorDetail* child : node->getChilds())
            todo.push_back(child);
        const QString name = node->sectorName().toUpper();
        const CSectorLruCache::CachePtr cache = m_pLruCache->findCache(name);
        if (!cache || !cache->isDirty() || cache->isRemoved())
            continue;
        if (failed.contains(name) || !cache->flush()) {
            failed.insert(name);
            ok = false;
        }
    }
    return ok;
}

bool CSectorManager::writeTree(int type, QSet<QString>& failed)
{
    CSectorDetail* group = getSectorUnlocked(getSectorTypeName(type).toUpper());
    if (!group) {
        // The group left the tree: its file names nothing any more.
        const QString path = treeFilePath(type);
        QString reason;
        if (onDisk(path) && !utils::FileHelper::remove(path, &reason)) {
            QV_ERROR(g_MWStdLogger, "[CSectorManager::saveSettings] tree file of a removed group not deleted: " +
                                        toUtf8(path) + " (" + toUtf8(reason) + ")");
            return false;
        }
        return true;
    }
    if (!flushMembersBelow(group, failed)) {
        QV_ERROR(g_MWStdLogger, "[CSectorManager::saveSettings] not written, the old file kept, while member files of "
                                "its sectors are not: " +
                                    toUtf8(treeFilePath(group->fileType())));
        return false;
    }
    return writeTypedTree(group);
}

void CSectorManager::saveTypedTrees(QSet<QString>& failed, const QSet<int>& skip)
{
    for (int type : kSavedTreeTypes) {
        if (!skip.contains(type) && getSectorUnlocked(getSectorTypeName(type).toUpper()))
            writeTree(type, failed);
    }
}

void CSectorManager::commitTreeSteps(TreeSteps& steps, bool now)
{
    QSet<QString> failed;
    for (const CSectorLruCache::CachePtr& cache : steps.members) {
        if (!cache->flush())
            failed.insert(QString::fromStdString(cache->name()));
    }
    // The edit's tree files wait as one group, in their order.
    if (!steps.trees.isEmpty() && !m_listPendingTrees.contains(steps.trees))
        m_listPendingTrees << steps.trees;
    m_listRetired.insert(m_listRetired.end(), steps.retired.begin(), steps.retired.end());
    steps = TreeSteps();

    if (now)
        writePendingTrees(failed);
    settleRetired(failed.isEmpty(), !now);
}

bool CSectorManager::writePendingTrees(QSet<QString>& failed, QSet<int>* written)
{
    // A tree file written holds every change made to its tree so far, so
    // it goes only when it stands first in every edit that waits for it
    // (an edit's new place before its old one). Edits waiting on each
    // other in a ring go in the order they were made. A file that fails
    // holds back what stands behind it.
    QSet<int> failedTypes;
    auto standsBehind = [this](int type, const QSet<int>* only) {
        for (const QList<int>& group : m_listPendingTrees) {
            const int index = group.indexOf(type);
            for (int i = 0; i < index; ++i) {
                if (!only || only->contains(group.at(i)))
                    return true;
            }
        }
        return false;
    };
    for (;;) {
        int next = 0;
        for (const QList<int>& group : m_listPendingTrees) {
            const int head = group.first();
            if (!failedTypes.contains(head) && !standsBehind(head, nullptr)) {
                next = head;
                break;
            }
        }
        for (auto group = m_listPendingTrees.cbegin(); !next && group != m_listPendingTrees.cend(); ++group) {
            const int head = group->first();
            if (!failedTypes.contains(head) && !standsBehind(head, &failedTypes))
                next = head;
        }
        if (!next)
            break;
        if (!writeTree(next, failed)) {
            failedTypes.insert(next);
            continue;
        }
        if (written)
            written->insert(next);
        for (auto group = m_listPendingTrees.begin(); group != m_listPendingTrees.end();) {
            group->removeAll(next);
            group = group->isEmpty() ? m_listPendingTrees.erase(group) : group + 1;
        }
    }
    return m_listPendingTrees.isEmpty();
}

bool CSectorManager::isTreeWaiting(int type) const
{
    for (const QList<int>& group : m_listPendingTrees) {
        if (group.contains(type))
            return true;
    }
    return false;
}

void CSectorManager::settleRetired(bool membersWritten, bool treelessOnly)
{
    if (!membersWritten)
        return;
    for (auto it = m_listRetired.begin(); it != m_listRetired.end();) {
        const RetiredMembers& retired = *it;
        if (!retired.cache->isRemovePending()) {  // revived: its file is written again
            it = m_listRetired.erase(it);
            continue;
        }
        const bool due = retired.tree == 0 || (!treelessOnly && !isTreeWaiting(retired.tree));
        if (!due || !retired.cache->removeFile()) {
            ++it;
            continue;
        }
        if (retired.drop)
            m_pLruCache->removeCache(retired.cache);
        it = m_listRetired.erase(it);
    }
}

void CSectorManager::retypeMembers(CSectorDetail* node, int oldFileType, int oldTree, TreeSteps& steps)
{
    const QString name = node->sectorName().toUpper();
    const QString oldPath = getSectorCacheFile(name, oldFileType);
    const QString newPath = getSectorCacheFile(name, node->fileType());
    if (oldPath.isEmpty() || QDir::cleanPath(oldPath) == QDir::cleanPath(newPath))
        return;  // a name kept in memory only, or one file for both types
    CSectorLruCache::CachePtr old = m_pLruCache->findCache(name);
    if (old && old->isRemoved())
        old.reset();
    if (old && QDir::cleanPath(old->filePath()) == QDir::cleanPath(newPath))
        return;  // its cache is the new type's already
    const std::string utf8 = toUtf8(name);
    auto retireOldFile = [&](CSectorLruCache::CachePtr cache) {
        if (!cache) {
            if (!onDisk(oldPath))
                return;
            cache.reset(new SecotrCache(utf8, oldFileType));
        }
        cache->retire();
        steps.retired.push_back({cache, oldTree, false});
    };

    // The host's move carries the members, and so does a load that moves a
    // node whose members are not saved yet; otherwise the new type's file
    // holds them and is read at the next look-up.
    if (!isHostEdit() && !(old && old->isDirty())) {
        if (old)
            m_pLruCache->removeCache(old);
        retireOldFile(CSectorLruCache::CachePtr());
        return;
    }
    std::vector<std::string> codes;
    if (old) {
        old->getCodes(codes);
    } else if (onDisk(oldPath)) {
        SecotrCache saved(utf8, oldFileType);
        saved.load();
        saved.getCodes(codes);
    } else {
        return;  // nothing to carry
    }
    CSectorLruCache::CachePtr moved(new SecotrCache(utf8, node->fileType()));
    moved->clear();  // written even when empty: no older file there comes back
    moved->addCodes(codes);
    m_pLruCache->replaceCache(moved);
    steps.members.push_back(moved);
    retireOldFile(old);
}

void CSectorManager::finishVendorTakeOver()
{
    if (m_listVendorTables.isEmpty())
        return;
    const QStringList tables = m_listVendorTables;
    m_listVendorTables.clear();
    // The sectors taken over are saved before their tables go: a start
    // stopped earlier takes the tables over again.
    QSet<QString> failed;
    for (int type : {5, 6}) {
        if (getSectorUnlocked(getSectorTypeName(type).toUpper()) && !writeTree(type, failed)) {
            QV_WARN(g_MWStdLogger, "[CSectorManager::init] the sectors taken over are not saved; their tables stay "
                                   "for the next start");
            return;
        }
    }
    for (const QString& path : tables) {
        QString reason;
        if (!utils::FileHelper::remove(path, &reason))
            QV_WARN(g_MWStdLogger, "[CSectorManager::init] vendor table not removed: " + toUtf8(path) + " (" +
                                       toUtf8(reason) + ")");
    }
}

void CSectorManager::forgetPendingSaves()
{
    m_listRetired.clear();
    m_listPendingTrees.clear();
    m_pLruCache->dropRetired();
}

void CSectorManager::sweepMemberFolders()
{
    for (int type : kSavedTreeTypes) {
        if (!m_setReadTrees.contains(type))
            continue;
        const QString folder = getSectorTypePath(type);
        if (QFileInfo(folder).isSymLink())
            continue;
        QStringList removed;
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            if ((entry.isDir() && !entry.isSymLink()) || name == QLatin1String("sectorConfig.xml") ||
                getSectorUnlocked(name) || isReadByPath(type, name) || m_pLruCache->findCache(name))
                continue;
            QString reason;
            if (utils::FileHelper::remove(entry.filePath(), &reason))
                removed << name;
            else
                QV_WARN(g_MWStdLogger, "[CSectorManager::init] left-over member file not removed: " +
                                           toUtf8(entry.filePath()) + " (" + toUtf8(reason) + ")");
        }
        if (!removed.isEmpty())
            QV_INFO(g_MWStdLogger, "[CSectorManager::init] member files no sector names removed from " +
                                       toUtf8(folder) + ": " + toUtf8(removed.join(QLatin1Char(','))));
    }
}

} // namespace KQ
