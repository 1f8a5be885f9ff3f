#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "common/qvexport.h"
#include "sector/sectorinfonode.h"

namespace KQ {

/**
 * Reads the sector exports of two other terminals into one tree of
 * `SectorInfoNode`: the industry and concept tables of 同花顺 (text tables,
 * one member a line with its categories) and the block folder of 大智慧
 * ("BLOCK.DEF" with the groups and their blocks, one ".BLK" member file per
 * block). A short-lived object: the sector manager makes one for a start,
 * reads the files and takes `m_listNodes`.
 *
 * Text is decoded with `decodeOuterText` (UTF-8 with or without mark, else
 * GBK) and lines end at CR LF, LF or CR. Not thread-safe (one thread reads).
 */
class QV_EXPORT CSectorInfo : public QObject
{
    Q_OBJECT

public:
    /** The deepest category path a table line is read to (the group included); deeper levels are dropped, logged. */
    static constexpr int kMaxCategoryLevels = 16;

    CSectorInfo() = default;

    /**
     * Reads one exported table into "T行业", or into "T概念" when the path
     * also holds "概念"; a path without "行业" is ignored, a missing file
     * read as nothing. Returns false only for a file that is not a text
     * export (it starts with the signature of a real spreadsheet or holds
     * NUL bytes): it is not read, logged, and should be kept.
     */
    bool readSectorText(const QString& path);
    /** The same over a table's bytes; `concept` chooses "T概念". */
    bool readSectorBytes(const QByteArray& bytes, bool concept);

    /**
     * Reads "BLOCK.DEF" in `dir`: the blocks of the groups in `filter`
     * (case-sensitive) become sectors of their group, and the members of each
     * come from its ".BLK" file in `dir`. A block name that cannot be a file
     * name reads no file (logged); a missing ".BLK" leaves the block empty.
     */
    void readBlockDef(const QString& dir, const QStringList& filter);
    /** The same over the bytes of "BLOCK.DEF"; member files are read from `dir`. */
    void readBlockDefBytes(const QByteArray& bytes, const QString& dir, const QStringList& filter);

    /**
     * The members of a ".BLK" file: after a 4-byte header, records of 12
     * bytes whose first 8 bytes hold the key ("SZ000063") up to a zero byte.
     * Empty keys, keys with a byte that is not printable ASCII and an
     * incomplete last record are skipped; repeats are kept. Pure.
     */
    static QStringList readBlkRecords(const QByteArray& bytes);

    /**
     * The node named `name` whose ancestors, top first, are `path`; missing
     * ones are made (as folders). An existing node keeps its kind.
     */
    SectorInfoNode::Ptr getNode(const QString& name, const QStringList& path);

    /** The top-level nodes in order of creation; names unique. */
    QList<SectorInfoNode::Ptr> m_listNodes;

private:
    SectorInfoNode::Ptr topNode(const QString& name);
    void readBlkFile(const QString& dir, const SectorInfoNode::Ptr& node, int depth);

    QHash<QString, SectorInfoNode::Ptr> m_topIndex;
};

} // namespace KQ
