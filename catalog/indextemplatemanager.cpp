/*
 * Keeps, for two chart kinds, a list of shown indicators, a hash of all templates and a hash of
 * the shown ones, and moves them to and from DOM elements. Loading finds the catalog elements by
 * tag, then sorts their children by the numeric "type" attribute; saving writes the same numbers,
 * so both directions must change together. Loading appends without clearing, so reading the same
 * settings twice doubles the list entries. The other changing methods touch only the members, and
 * saving is a separate call.
 */
#include "catalog/indextemplatemanager.h"

#include "catalog/settingsxml_p.h"
#include "common/log.h"
#include "common/xmlread.h"
#include "common/xmlwrite.h"

namespace KQ {

namespace {

// Written as the "name" of the two group elements and not read back, since loading goes by tag and
// type. The users convert with QString::fromUtf8, so the literals must be compiled as UTF-8.
const char kRealtimeName[] = "分时图";
const char kKlineName[] = "K线图";

// A missing or non-numeric "type" gives 0, because toInt returns 0 on failure. An index catalog
// then descends into the element as a group, while a template catalog passes over it.
int typeOf(const QDomElement& e)
{
    return e.attribute(QStringLiteral("type")).toInt(nullptr, 10);
}

// The new element hangs nowhere in the tree until the caller appends it.
QDomElement catalogElement(QDomDocument& document, const QString& tag, const QString& name, int type)
{
    QDomElement e = document.createElement(tag);
    setXmlAttribute(e, QStringLiteral("name"), name);
    e.setAttribute(QStringLiteral("type"), QString::number(type));
    return e;
}

// Called once for each element that lies too deep, so one load can log it several times.
void logTooDeep(const char* part)
{
    QV_WARN(g_MWFormulaFileLogger, QString("[CIndexTempleteManager] loadSettings: %1 nested over %2 levels, the rest "
                                           "not read")
                                       .arg(QString::fromUtf8(part))
                                       .arg(kMaxXmlDepth));
}

} // namespace

CIndexTemplateManager::CIndexTemplateManager()
    : QObject(nullptr)
{
}

CIndexTemplateManager::~CIndexTemplateManager() = default;

void CIndexTemplateManager::loadSettings(QDomElement& element)
{
    QV_INFO(g_MWStdLogger, "[CIndexTempleteManager] loadSettings ...");
    for (const QDomElement& index : detail::findSettingsDescendants(element, QStringLiteral("IndexCatalog"),
                                                                    "CIndexTempleteManager::loadSettings"))
        readIndexCatalog(index, 1);
    // The two chart catalogs are searched only inside a TemplateCatalog; the same tags elsewhere
    // are not read.
    for (const QDomElement& templates : detail::findSettingsDescendants(element, QStringLiteral("TemplateCatalog"),
                                                                        "CIndexTempleteManager::loadSettings")) {
        for (const QDomElement& realtime : detail::findSettingsDescendants(
                 templates, QStringLiteral("RealTimecatalog"), "CIndexTempleteManager::loadSettings"))
            readTemplateCatalog(realtime, false, 1);
        for (const QDomElement& kline : detail::findSettingsDescendants(templates, QStringLiteral("Klinecatalog"),
                                                                        "CIndexTempleteManager::loadSettings"))
            readTemplateCatalog(kline, true, 1);
    }
    // Emitted last, so a directly connected slot already sees both the indicators and the
    // templates.
    Q_EMIT sigIndexTemplateInited();
}

// The number alone decides: 0 is a group to descend into, 1 goes to the intraday list, 2 to the
// K-line list, whatever the enclosing group is called. Names are appended in document order,
// duplicates included.
void CIndexTemplateManager::readIndexCatalog(const QDomElement& element, int depth)
{
    // Bounds the recursion. With a limit of 64, an element at depth 64 still has its children
    // read, but a group among them would be at depth 65 and is dropped.
    if (depth > kMaxXmlDepth) {
        logTooDeep("IndexCatalog");
        return;
    }
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        switch (typeOf(child)) {
        case 0:
            readIndexCatalog(child, depth + 1);
            break;
        case 1:
            m_vecRealtimeIndex.append(child.attribute(QStringLiteral("name")));
            break;
        case 2:
            m_vecKlineIndex.append(child.attribute(QStringLiteral("name")));
            break;
        default:
            break;
        }
    }
}

// m_qsCurTemplate carries the template name from a type 1 element to the type 2 elements read in
// the recursion. For a type 1 "A" holding "x" with display 1 and "y" with display 0, the full hash
// gets A = [x, y] and the shown hash A = [x].
void CIndexTemplateManager::readTemplateCatalog(const QDomElement& element, bool isKline, int depth)
{
    if (depth > kMaxXmlDepth) {
        logTooDeep("TemplateCatalog");
        return;
    }
    QHash<QString, QList<QString>>& templates = isKline ? m_hashKlineTemplate : m_hashRealtimeTemplate;
    QHash<QString, QList<QString>>& shown = isKline ? m_hashDisplayKlineTemplate : m_hashDisplayRealtimeTemplate;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const int type = typeOf(child);
        if (type == 1) {
            // Must be set before the recursion, which files the indicators under it.
            m_qsCurTemplate = child.attribute(QStringLiteral("name"));
            readTemplateCatalog(child, isKline, depth + 1);
        } else if (type == 2) {
            const QString name = child.attribute(QStringLiteral("name"));
            // The list is created by the first append, so a template without type 2 children gets
            // no entry.
            templates[m_qsCurTemplate].append(name);
            // A missing "display" counts as 0, which means not shown.
            if (child.attribute(QStringLiteral("display")).toInt(nullptr, 10) != 0)
                shown[m_qsCurTemplate].append(name);
        }
    }
}

// The groups have type 0 so that readIndexCatalog descends into them; the 1 or 2 on each entry
// picks the list on reading.
void CIndexTemplateManager::saveIndexSettings(QDomElement& element, QDomDocument& document)
{
    QDomElement realtime = catalogElement(document, QStringLiteral("catalog"), QString::fromUtf8(kRealtimeName), 0);
    for (const QString& name : m_vecRealtimeIndex)
        realtime.appendChild(catalogElement(document, QStringLiteral("catalog"), name, 1));
    element.appendChild(realtime);
    QDomElement kline = catalogElement(document, QStringLiteral("catalog"), QString::fromUtf8(kKlineName), 0);
    for (const QString& name : m_vecKlineIndex)
        kline.appendChild(catalogElement(document, QStringLiteral("catalog"), name, 2));
    element.appendChild(kline);
}

void CIndexTemplateManager::saveTemplateSettings(QDomElement& element, QDomDocument& document)
{
    // The table refers to the member hashes instead of copying them, so they must not change while
    // the loop runs.
    const struct
    {
        const char* tag;
        const char* name;
        const QHash<QString, QList<QString>>& templates;
        const QHash<QString, QList<QString>>& shown;
    } kinds[] = {{"RealTimecatalog", kRealtimeName, m_hashRealtimeTemplate, m_hashDisplayRealtimeTemplate},
                 {"Klinecatalog", kKlineName, m_hashKlineTemplate, m_hashDisplayKlineTemplate}};
    for (const auto& kind : kinds) {
        QDomElement group =
            catalogElement(document, QString::fromLatin1(kind.tag), QString::fromUtf8(kind.name), 0);
        // QHash has no fixed order, so templates may be written in a different order each time;
        // the indicators inside one keep theirs.
        for (auto it = kind.templates.cbegin(); it != kind.templates.cend(); ++it) {
            QDomElement entry = catalogElement(document, QStringLiteral("catalog"), it.key(), 1);
            // Decided per template, not per indicator: a template loaded as shown with only "x" of
            // [x, y] is written with display 1 on both.
            const QString display = kind.shown.contains(it.key()) ? QStringLiteral("1") : QStringLiteral("0");
            for (const QString& index : it.value()) {
                QDomElement e = catalogElement(document, QStringLiteral("catalog"), index, 2);
                setXmlAttribute(e, QStringLiteral("display"), display);
                entry.appendChild(e);
            }
            group.appendChild(entry);
        }
        element.appendChild(group);
    }
}

// The getters return implicitly shared copies, so a caller changing its copy does not affect the
// manager.
QVector<QString> CIndexTemplateManager::getDisPlayRealTimeIndexNames() const { return m_vecRealtimeIndex; }
QVector<QString> CIndexTemplateManager::getDisPlayKlineIndexNames() const { return m_vecKlineIndex; }
QHash<QString, QList<QString>> CIndexTemplateManager::getRealtimeTemplate() const { return m_hashRealtimeTemplate; }
QHash<QString, QList<QString>> CIndexTemplateManager::getKlinetimeTemplate() const { return m_hashKlineTemplate; }
QHash<QString, QList<QString>> CIndexTemplateManager::getDisplayRealtimeTemplate() const
{
    return m_hashDisplayRealtimeTemplate;
}
QHash<QString, QList<QString>> CIndexTemplateManager::getDisplayKlineTemplate() const
{
    return m_hashDisplayKlineTemplate;
}

// An exact, case-sensitive match found by a linear scan.
bool CIndexTemplateManager::isDisplayIndex(bool isKline, const QString& name) const
{
    return (isKline ? m_vecKlineIndex : m_vecRealtimeIndex).contains(name);
}

void CIndexTemplateManager::getIndexsByTemplate(bool isKline, const QString& templateName,
                                                QList<QString>& indexes) const
{
    const QHash<QString, QList<QString>>& shown = isKline ? m_hashDisplayKlineTemplate : m_hashDisplayRealtimeTemplate;
    // constFind, unlike operator[], adds no entry for an unknown name.
    auto it = shown.constFind(templateName);
    if (it != shown.constEnd())
        indexes = it.value();
}

// Scans the shown lists, so a template matches only on the indicators it is shown with.
QList<QString> CIndexTemplateManager::getDisplayTemplateByIndexName(bool isKline, const QString& name) const
{
    const QHash<QString, QList<QString>>& shown = isKline ? m_hashDisplayKlineTemplate : m_hashDisplayRealtimeTemplate;
    QList<QString> names;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        if (it.value().contains(name) && !names.contains(it.key()))
            names.append(it.key());
    }
    return names;
}

// The earlier selection is dropped, then rebuilt from the full hash. With A and B held and "A" and
// "C" asked for, only A is shown afterwards.
void CIndexTemplateManager::updateDisplayIndexTemplate(const QVector<QString>& indexes,
                                                       const QVector<QString>& templates, bool isKline)
{
    (isKline ? m_vecKlineIndex : m_vecRealtimeIndex) = indexes;
    const QHash<QString, QList<QString>>& all = isKline ? m_hashKlineTemplate : m_hashRealtimeTemplate;
    QHash<QString, QList<QString>>& shown = isKline ? m_hashDisplayKlineTemplate : m_hashDisplayRealtimeTemplate;
    shown.clear();
    for (const QString& name : templates) {
        auto it = all.constFind(name);
        if (it != all.constEnd())
            shown.insert(name, it.value());
    }
}

// Both hashes get the same list, so the template is shown with all its indicators.
void CIndexTemplateManager::addTemplate(const QString& name, const QList<QString>& indexes, bool isKline)
{
    (isKline ? m_hashKlineTemplate : m_hashRealtimeTemplate).insert(name, indexes);
    (isKline ? m_hashDisplayKlineTemplate : m_hashDisplayRealtimeTemplate).insert(name, indexes);
}

// Removing from both hashes keeps a deleted template from staying shown. An unknown name changes
// nothing, and the shown indicators are not touched.
void CIndexTemplateManager::deleteTemplate(const QString& name, bool isKline)
{
    (isKline ? m_hashKlineTemplate : m_hashRealtimeTemplate).remove(name);
    (isKline ? m_hashDisplayKlineTemplate : m_hashDisplayRealtimeTemplate).remove(name);
}

// Templates that contain the indicator keep it. Removing "a" from [a, b, a, a] leaves [b, a].
void CIndexTemplateManager::deleteIndex(const QString& name, bool isKline)
{
    QVector<QString>& shown = isKline ? m_vecKlineIndex : m_vecRealtimeIndex;
    for (int pass = 0; pass < 2; ++pass) {
        const int at = shown.indexOf(name);
        if (at < 0)
            break;
        shown.remove(at);
    }
}

} // namespace KQ
