// fuzz-libs: qv_sector
//
// Any bytes as an exported industry or concept table (the first byte picks
// the group): never a crash; the tree keeps its rules: sibling names unique,
// no empty name, no path deeper than the bound, members once per node.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QSet>

#include "sector/sectorinfo.h"

namespace {

void check(const KQ::SectorInfoNode::Ptr& node, int depth)
{
    if (depth > KQ::CSectorInfo::kMaxCategoryLevels || node->name.isEmpty())
        abort();
    if (QSet<QString>(node->stocks.begin(), node->stocks.end()).size() != node->stocks.size())
        abort();
    QSet<QString> names;
    for (const KQ::SectorInfoNode::Ptr& child : node->children) {
        if (names.contains(child->name))
            abort();
        names.insert(child->name);
        check(child, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1));
    KQ::CSectorInfo info;
    info.readSectorBytes(bytes, (data[0] & 1) != 0);
    for (const KQ::SectorInfoNode::Ptr& node : info.m_listNodes)
        check(node, 1);
    return 0;
}
