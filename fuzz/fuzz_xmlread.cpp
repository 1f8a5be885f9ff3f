// fuzz-libs: qv_common
//
// XML bytes from disk through the depth-checked reader, then a full walk of
// the tree it gives: never a crash, never a tree deeper than the limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QDomDocument>

#include "common/xmlread.h"

namespace {

int depthOf(const QDomNode& node)
{
    int deepest = 0;
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
        if (child.isElement()) {
            const int d = depthOf(child);
            deepest = d > deepest ? d : deepest;
        }
    return deepest + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QDomDocument doc;
    if (KQ::readXmlDocument(bytes, doc) && depthOf(doc.documentElement()) > KQ::kMaxXmlDepth)
        abort();
    return 0;
}
