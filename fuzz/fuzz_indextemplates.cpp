// fuzz-libs: qv_catalog qv_formula qv_market qv_records qv_common
//
// A user's settings file through the depth-checked XML reader into the
// chart indicator templates' loadSettings, then both saves into a fresh
// document and a second load: never a crash, and the second load gives the
// same shown indicators and templates.
//
// Seeds in corpus/indextemplates/, hand-written: saved settings of both
// parts, and a file with unknown types, missing attributes and an indicator
// before any template.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QDomDocument>

#include "catalog/indextemplatemanager.h"
#include "common/xmlread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QDomDocument doc;
    if (!KQ::readXmlDocument(bytes, doc))
        return 0;
    KQ::CIndexTemplateManager first;
    QDomElement root = doc.documentElement();
    first.loadSettings(root);

    QDomDocument out;
    QDomElement settings = out.createElement("settings");
    out.appendChild(settings);
    QDomElement index = out.createElement("IndexCatalog");
    QDomElement templates = out.createElement("TemplateCatalog");
    settings.appendChild(index);
    settings.appendChild(templates);
    first.saveIndexSettings(index, out);
    first.saveTemplateSettings(templates, out);

    KQ::CIndexTemplateManager second;
    second.loadSettings(settings);
    if (second.getDisPlayKlineIndexNames() != first.getDisPlayKlineIndexNames() ||
        second.getDisPlayRealTimeIndexNames() != first.getDisPlayRealTimeIndexNames() ||
        second.getKlinetimeTemplate() != first.getKlinetimeTemplate() ||
        second.getRealtimeTemplate() != first.getRealtimeTemplate())
        abort();
    return 0;
}
