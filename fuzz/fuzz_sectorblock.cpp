// fuzz-libs: qv_sector
//
// "BLOCK.DEF" bytes with its ".BLK" member files: the input is split at its
// first NUL byte into the definition and the bytes every block's member
// file then holds (written below a private temporary folder for the blocks
// whose names can be file names). Never a crash, every member read is a key
// of printable ASCII of at most 8 bytes, and the record reader on the raw
// bytes never reads a member from an incomplete record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/safepath.h"
#include "sector/sectorinfo.h"

namespace {

QTemporaryDir& scratch()
{
    static QTemporaryDir s_dir;
    return s_dir;
}

void checkMembers(const KQ::SectorInfoNode::Ptr& node)
{
    for (const QString& key : node->stocks) {
        if (key.isEmpty() || key.size() > 8)
            abort();
        for (QChar c : key) {
            if (c.unicode() <= 0x20 || c.unicode() >= 0x7F)
                abort();
        }
    }
    for (const KQ::SectorInfoNode::Ptr& child : node->children)
        checkMembers(child);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (KQ::CSectorInfo::readBlkRecords(input).size() > (input.size() > 4 ? (input.size() - 4) / 12 : 0))
        abort();

    const int split = input.indexOf('\0');
    const QByteArray def = split < 0 ? input : input.left(split);
    const QByteArray blk = split < 0 ? QByteArray() : input.mid(split + 1);
    const QString dir = scratch().path() + QStringLiteral("/block");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);

    // The member files of the blocks named in the definition.
    KQ::CSectorInfo names;
    names.readBlockDefBytes(def, scratch().path() + QStringLiteral("/none"), {QStringLiteral("G"), QStringLiteral("大智慧概念")});
    for (const KQ::SectorInfoNode::Ptr& group : names.m_listNodes) {
        for (const KQ::SectorInfoNode::Ptr& block : group->children) {
            QString path;
            if (KQ::isSafeFileName(block->name, QStringLiteral(".BLK"))
                && KQ::safeFilePath(dir, block->name, QStringLiteral(".BLK"), path)) {
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.write(blk);
            }
        }
    }
    KQ::CSectorInfo info;
    info.readBlockDefBytes(def, dir, {QStringLiteral("G"), QStringLiteral("大智慧概念")});
    for (const KQ::SectorInfoNode::Ptr& node : info.m_listNodes)
        checkMembers(node);
    return 0;
}
