/*
 * Turns the sector exports of other terminals into one tree of `SectorInfoNode`. A table goes from
 * bytes to lines, fields and a category path, and the member code lands on the node at the path's
 * end. The block folder takes two passes: the definition text makes the group and block nodes,
 * then a walk over the tree reads each block's member file. Repeated reads extend the same tree in
 * `m_listNodes`.
 */
#include "sector/sectorinfo.h"

#include <QFile>

#include "codehelp/filehelpers.h"
#include "common/log.h"
#include "common/safepath.h"
#include "common/textutil.h"
#include "sector/outertext.h"

namespace KQ {

namespace {

const char kOle2Signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

} // namespace

// `m_listNodes` keeps the order and `m_topIndex` serves the look-up, so a new node goes into both;
// one missing from the index would be made twice.
SectorInfoNode::Ptr CSectorInfo::topNode(const QString& name)
{
    auto it = m_topIndex.constFind(name);
    if (it != m_topIndex.constEnd())
        return it.value();
    SectorInfoNode::Ptr node(new SectorInfoNode(name, false));
    m_listNodes.append(node);
    m_topIndex.insert(name, node);
    return node;
}

// Path {"T行业", "A"} and name "B" give the top node "T行业", its child "A" and that one's child "B";
// an empty path makes `name` itself a top node.
SectorInfoNode::Ptr CSectorInfo::getNode(const QString& name, const QStringList& path)
{
    if (path.isEmpty())
        return topNode(name);
    SectorInfoNode::Ptr node = topNode(path.first());
    for (int i = 1; i < path.size(); ++i)
        node = node->getOrCreateChild(path.at(i), false);
    return node->getOrCreateChild(name, false);
}

// --- the tables ------------------------------------------------------------------------

bool CSectorInfo::readSectorText(const QString& path)
{
    if (!path.contains(QStringLiteral("行业")))
        return true;
    QByteArray bytes;
    if (!QReadBytes(path, bytes))
        return true;
    if (!readSectorBytes(bytes, path.contains(QStringLiteral("概念")))) {
        QV_WARN(g_MWStdLogger, "[CSectorInfo::readSectorText] not a text export, kept: " + toUtf8(path));
        return false;
    }
    return true;
}

bool CSectorInfo::readSectorBytes(const QByteArray& bytes, bool concept)
{
    if (bytes.startsWith(kOle2Signature) || bytes.contains('\0'))
        return false;
    const QString group = concept ? QStringLiteral("T概念") : QStringLiteral("T行业");
    // Column 3 needs at least 4 fields and column 2 at least 3, so `fields.at(column)` below stays
    // in range for every line that passes the size test.
    const int column = concept ? 3 : 2;
    const int minFields = concept ? 4 : 3;

    QStringList lines = splitOuterLines(decodeOuterText(bytes));
    lines.removeAll(QString());
    topNode(group);
    if (lines.isEmpty())
        return true;
    const QChar separator = lines.first().contains(QLatin1Char(',')) ? QLatin1Char(',') : QLatin1Char('\t');
    bool truncated = false;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).split(separator, Qt::SkipEmptyParts);
        if (fields.size() < minFields)
            continue;
        const QString code = fields.first().trimmed();
        QString categories = fields.at(column);
        categories.remove(QStringLiteral("【"));
        categories.remove(QStringLiteral("】"));
        for (const QString& rawPart : categories.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString part = rawPart.trimmed();
            if (part == QLatin1String("--"))
                continue;
            // The path starts with the group, and a level already on it is skipped: "A-B-B" gives
            // {group, A, B}.
            QStringList path{group};
            for (const QString& level : part.split(QLatin1Char('-'), Qt::KeepEmptyParts)) {
                // Empty levels ("a--b", a trailing "-") name nothing.
                if (level.isEmpty() || path.contains(level))
                    continue;
                // The group counts as one level, so 15 fit below it; the stock of a deeper line is
                // filed under the 15th.
                if (path.size() == kMaxCategoryLevels) {
                    truncated = true;
                    break;
                }
                path.append(level);
            }
            if (path.size() < 2)
                continue; // nothing below the group
            const QString leaf = path.takeLast();
            SectorInfoNode::Ptr node = getNode(leaf, path);
            // Only the leaf is marked. With "A" in one line and "A-B" in another, "A" has both
            // members and a child.
            node->hasStock = true;
            node->addStock(code);
        }
    }
    if (truncated)
        QV_WARN(g_MWStdLogger, utils::bfmt("[CSectorInfo::readSectorText] category levels below %1% are not read",
                                           kMaxCategoryLevels));
    return true;
}

// --- the block folder -------------------------------------------------------------------

void CSectorInfo::readBlockDef(const QString& dir, const QStringList& filter)
{
    QByteArray bytes;
    if (!QReadBytes(dir + QStringLiteral("/BLOCK.DEF"), bytes))
        return;
    readBlockDefBytes(bytes, dir, filter);
}

void CSectorInfo::readBlockDefBytes(const QByteArray& bytes, const QString& dir, const QStringList& filter)
{
    QString group;
    QStringList names;
    // Runs at each new header and once at the end, as a group's blocks are complete only when the
    // next group starts. Names before the first header meet an empty `group` and are dropped.
    auto finish = [&]() {
        if (!group.isEmpty() && filter.contains(group)) {
            SectorInfoNode::Ptr node = getNode(group, QStringList());
            for (const QString& name : names)
                node->getOrCreateChild(name, true);
        }
        names.clear();
    };
    for (const QString& rawLine : splitOuterLines(decodeOuterText(bytes))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue; // an empty line makes no block
        const int close = line.indexOf(QLatin1Char(']'), 1);
        if (line.startsWith(QLatin1Char('[')) && close == line.size() - 1) {
            finish();
            group = line.mid(1, close - 1);
        } else {
            names.append(line);
        }
    }
    finish();
    for (const SectorInfoNode::Ptr& node : m_listNodes) {
        if (filter.contains(node->name))
            readBlkFile(dir, node, 0);
    }
}

QStringList CSectorInfo::readBlkRecords(const QByteArray& bytes)
{
    QStringList keys;
    const int kHeader = 4;
    const int kRecord = 12;
    const int kKey = 8;
    // With 30 bytes, records start at 4 and 16; the next would start at 28 and need 40 bytes, so
    // the last 2 bytes are left out.
    for (int at = kHeader; at + kRecord <= bytes.size(); at += kRecord) {
        const char* record = bytes.constData() + at;
        int length = 0;
        while (length < kKey && record[length] != '\0')
            ++length;
        bool printable = length > 0;
        // A space fails this test too. Where `char` is signed, bytes from 0x80 up are negative and
        // fail the first comparison.
        for (int i = 0; i < length && printable; ++i)
            printable = record[i] > 0x20 && record[i] < 0x7F;
        if (printable)
            keys.append(QString::fromLatin1(record, length));
    }
    return keys;
}

void CSectorInfo::readBlkFile(const QString& dir, const SectorInfoNode::Ptr& node, int depth)
{
    // The filtered group is depth 0 and its blocks depth 1; the limit bounds the recursion.
    if (depth > kMaxCategoryLevels)
        return;
    if (node->hasStock) {
        QString path;
        if (!safeFilePath(dir, node->name, QStringLiteral(".BLK"), path)) {
            QV_WARN(g_MWStdLogger, "[CSectorInfo::readBlkFile] no member file for the block " + toUtf8(node->name));
        } else {
            QByteArray bytes;
            if (QReadBytes(path, bytes)) {
                for (const QString& key : readBlkRecords(bytes))
                    node->addStock(key);
            }
        }
    }
    for (const SectorInfoNode::Ptr& child : node->children)
        readBlkFile(dir, child, depth + 1);
}

} // namespace KQ
