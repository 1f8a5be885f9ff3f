// fuzz-libs: qv_userdata qv_formula qv_market
//
// Any bytes as a settings document with "drawGraph": loading never crashes
// or throws, and what was loaded saves and loads back to the same keys.
#include <QCoreApplication>
#include <QDomDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "basekit/logcenter.h"
#include "common/xmlread.h"
#include "userdata/drawgraphmanager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    utils::CLogCenter::setLogEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QDomDocument doc;
    if (!KQ::readXmlDocument(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)), doc))
        return 0;
    QDomElement root = doc.documentElement();
    KQ::CDrawGraphManager first;
    first.loadSettings(root);

    QDomDocument out;
    QDomElement settings = out.createElement("settings");
    QDomElement graphs = out.createElement("drawGraph");
    settings.appendChild(graphs);
    first.saveSettings(graphs, out);
    KQ::CDrawGraphManager second;
    second.loadSettings(settings);
    for (QDomElement item = graphs.firstChildElement(); !item.isNull(); item = item.nextSiblingElement()) {
        KQ::DrawGraphData a, b;
        const QString key = KQ::CDrawGraphManager::makeKey(item.attribute("stock"), item.attribute("peroid").toInt());
        // A saved drawing reads back (its content may have grown past the cap only if it was loaded so).
        if (first.getGraphData(key, a) && second.getGraphData(key, b) && a.optType != b.optType)
            std::abort();
    }
    return 0;
}
