/*
 * Keeps chart drawings in a sorted map and moves them to and from XML, each drawing's BSON
 * travelling as JSON text in an attribute. loadSettings looks for "drawGraph" below the element it
 * gets, while saveSettings appends items directly to the element it gets, so a round trip needs
 * the "drawGraph" element itself for saving.
 */
#include "userdata/drawgraphmanager.h"

#include "common/jsonread.h"
#include "common/log.h"
#include "common/textutil.h"
#include "common/xmlwrite.h"
#include "recbase/keysplitter.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {
const char* const kSettingsElement = "drawGraph";
// 4 << 20 is 4194304, compared with the length in UTF-8 bytes, not in characters.
const int kMaxContentBytes = 4 << 20;

int intAttribute(const QDomElement& element, const char* name)
{
    bool ok = false;
    // A missing attribute reads as an empty string, which fails to convert and so gives 0.
    const int value = element.attribute(QString::fromLatin1(name)).toInt(&ok);
    return ok ? value : 0;
}
} // namespace

CDrawGraphManager::CDrawGraphManager() : QObject(nullptr) {}

CDrawGraphManager::~CDrawGraphManager() = default;

QString CDrawGraphManager::makeKey(const QString& stock, int period)
{
    // Stock "A" with period 60 gives "A|60". Keys sort as text, so "A|1440" is saved before
    // "A|60".
    return stock + ZB::sToQs(mwservice::KEY_SPLITTER) + QString::number(period);
}

void CDrawGraphManager::setGraphData(const QString& key, const DrawGraphData& data)
{
    // The key is not compared with the data. Saving writes the data's stock and period, and
    // loading builds the key from those, so a key not made by makeKey does not come back.
    m_mapGraphData.insert(key, data);
}

bool CDrawGraphManager::getGraphData(const QString& key, DrawGraphData& data)
{
    const auto it = m_mapGraphData.constFind(key);
    if (it == m_mapGraphData.constEnd())
        return false;
    data = it.value();
    return true;
}

void CDrawGraphManager::loadSettings(QDomElement& element)
{
    const QDomNodeList found = element.elementsByTagName(QString::fromLatin1(kSettingsElement));
    if (found.isEmpty())
        return;
    const QDomElement graphs = found.at(0).toElement();
    for (QDomElement item = graphs.firstChildElement(); !item.isNull(); item = item.nextSiblingElement()) {
        DrawGraphData data;
        data.stock = item.attribute(QStringLiteral("stock"));
        data.period = intAttribute(item, "peroid");
        data.optType = intAttribute(item, "optType");
        const std::string text = toUtf8(item.attribute(QStringLiteral("content")));
        if (text.size() > size_t(kMaxContentBytes)) {
            QV_WARN(g_MWStdLogger, "[CDrawGraphManager][loadSettings] drawing over 4 MiB skipped: " +
                                       toUtf8(data.stock));
            continue;
        }
        // Empty text is not valid JSON; the record is kept with an empty drawing instead of being
        // skipped as bad.
        if (!text.empty()) {
            try {
                // getOwned makes the object hold its own buffer, since it outlives the parse
                // result.
                data.content = parseJsonText(text).getOwned();
            } catch (const std::exception& e) {
                QV_WARN(g_MWStdLogger, "[CDrawGraphManager][loadSettings] drawing skipped: " + toUtf8(data.stock) +
                                           ": " + jsonErrorText(e));
                continue;
            }
        }
        m_mapGraphData.insert(makeKey(data.stock, data.period), data);
    }
}

void CDrawGraphManager::saveSettings(QDomElement& element, QDomDocument& document)
{
    for (auto it = m_mapGraphData.constBegin(); it != m_mapGraphData.constEnd(); ++it) {
        const DrawGraphData& data = it.value();
        QDomElement item = document.createElement(QStringLiteral("item"));
        setXmlAttribute(item, QStringLiteral("stock"), data.stock);
        item.setAttribute(QStringLiteral("peroid"), QString::number(data.period));
        item.setAttribute(QStringLiteral("optType"), QString::number(data.optType));
        setXmlAttribute(item, QStringLiteral("content"), ZB::sToQs(data.content.jsonString(bson::Strict, false)));
        element.appendChild(item);
    }
}

} // namespace KQ
