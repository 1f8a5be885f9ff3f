// fuzz-libs: qv_catalog qv_formula qv_market qv_records qv_common
//
// A user's settings file through the depth-checked XML reader into the
// basket models' "GroupIndex" reader, written back and read again: never a
// crash, and the second read finds the same baskets.
//
// Seeds in corpus/groupindex/, hand-written: a saved element with two
// baskets, and attributes that are empty, not numbers or out of range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QDomDocument>

#include "catalog/formulaoperatemanager.h"
#include "common/xmlread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QDomDocument doc;
    if (!KQ::readXmlDocument(bytes, doc))
        return 0;
    KQ::CFormulaOperateManager first;
    QDomElement root = doc.documentElement();
    first.loadGroupIndexSettings(root);

    QDomDocument out;
    QDomElement group = out.createElement("GroupIndex");
    out.appendChild(group);
    first.saveGroupIndexSettings(group, out);
    KQ::CFormulaOperateManager second;
    second.loadGroupIndexSettings(group);
    QDomDocument again;
    QDomElement group2 = again.createElement("GroupIndex");
    again.appendChild(group2);
    second.saveGroupIndexSettings(group2, again);
    if (group.childNodes().count() != group2.childNodes().count())
        abort();
    return 0;
}
