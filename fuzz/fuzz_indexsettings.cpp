// fuzz-libs: qv_sector
//
// Settings bytes through the depth-checked XML reader and the "CustomIndex"
// element reader: never a crash or an exception; every record read is
// written as an element and read back to the same code, lists and (within
// a double's precision) start time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QDomDocument>

#include "common/xmlread.h"
#include "sector/indexsettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QDomDocument doc;
    if (!KQ::readXmlDocument(bytes, doc))
        return 0;
    QList<KQ::CIndexDetail> records;
    try {
        records = KQ::CIndexSettings::read(doc.documentElement());
    } catch (...) {
        abort();
    }
    QDomDocument out;
    QDomElement root = out.createElement(QStringLiteral("Settings"));
    out.appendChild(root);
    QDomElement list = out.createElement(QStringLiteral("CustomIndex"));
    root.appendChild(list);
    for (const KQ::CIndexDetail& record : records)
        list.appendChild(KQ::CIndexSettings::write(record, out));
    const QList<KQ::CIndexDetail> again = KQ::CIndexSettings::read(root);
    if (again.size() != records.size())
        abort();
    for (int i = 0; i < records.size(); ++i) {
        if (again[i].code != records[i].code || again[i].marketstock != records[i].marketstock
            || again[i].stockAmount != records[i].stockAmount)
            abort();
        // "time" is read through a double: exact up to 2^53.
        const int64_t t = records[i].time;
        if (t > -(int64_t(1) << 53) && t < (int64_t(1) << 53) && again[i].time != t)
            abort();
    }
    return 0;
}
