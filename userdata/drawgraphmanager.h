#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QMap>
#include <QObject>
#include <QString>

#include "common/qvexport.h"
#include "common/singleton.h"
#include "userdata/drawgraphdata.h"

namespace KQ {

/**
 * The chart drawings: one `DrawGraphData` per instrument and period, kept
 * in the settings element "drawGraph" as "item" elements (the period
 * attribute is spelled "peroid", in both directions). The drawing travels
 * as the BSON library's strict JSON text; on reading, each element's text is
 * parsed on its own (`KQ::parseJsonText`), so a bad or oversized text (over
 * 4 MiB) loses only that drawing (logged).
 *
 * GUI thread only; no signals.
 */
class QV_EXPORT CDrawGraphManager : public QObject, public utils::CSingletonT<CDrawGraphManager>
{
    Q_OBJECT

public:
    CDrawGraphManager();
    ~CDrawGraphManager() override;

    /** The key of a drawing: stock, "|" (the record-key separator), period. */
    static QString makeKey(const QString& stock, int period);

    /** Stores a copy under the key as given, replacing what was there. */
    void setGraphData(const QString& key, const DrawGraphData& data);
    /** Copies the stored drawing into `data`; false (unchanged) when the key is not stored. */
    bool getGraphData(const QString& key, DrawGraphData& data);

    /**
     * Adds the "item" elements of the first "drawGraph" element below
     * `element` (any tag name counts as an item) under keys made from their
     * stock and period; a later one of a key wins. The map is not emptied.
     */
    void loadSettings(QDomElement& element);
    /** Appends one "item" per drawing, in key order, to `element`; nothing for an empty map. */
    void saveSettings(QDomElement& element, QDomDocument& document);

private:
    QMap<QString, DrawGraphData> m_mapGraphData;
};

} // namespace KQ
