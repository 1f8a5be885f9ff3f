#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QMap>
#include <QObject>
#include <QString>

#include <vector>

#include "common/qvexport.h"
#include "common/singleton.h"
#include "userdata/winddatainfo.h"

namespace KQ {

/**
 * The user's Wind data catalog: folders and data items (realname text and
 * Python file), kept as nested "catalog" elements of "WindDataCatalog".
 *
 * The manager frees the nodes it made when it loads again and when it is
 * destroyed; nodes the host made and linked itself stay the host's. GUI
 * thread only; no signals.
 */
class QV_EXPORT CWindDataManager : public QObject, public utils::CSingletonT<CWindDataManager>
{
    Q_OBJECT

public:
    CWindDataManager();
    ~CWindDataManager() override;

    /**
     * Rebuilds the catalog from every "WindDataCatalog" element below
     * `element`, in document order. The nodes of an earlier load are freed
     * and the name index emptied first. Elements nested deeper than
     * `KQ::kMaxXmlDepth` are skipped (logged).
     */
    void loadSettings(QDomElement& element);
    /** Appends the root's children as "catalog" elements to `element` (the "WindDataCatalog" element). */
    void saveSettings(QDomElement& element, QDomDocument& document);

    CWindDataInfo* getRootCatalog() const { return m_pRootCatalog; }
    /** The node of that name (the one loaded last when names repeat), or null. */
    CWindDataInfo* getCatalog(const QString& name) const { return m_mapCatalog.value(name); }
    /** The node kept under a formula name, or null (nothing here fills that index). */
    CWindDataInfo* getCatalogByFormula(const QString& formula) const { return m_mapFormulaCatalog.value(formula); }

private:
    void loadChildren(CWindDataInfo* node, const QDomElement& element, int depth);
    void saveNode(const CWindDataInfo* node, QDomElement& parent, QDomDocument& document) const;
    void freeLoadedNodes();

    QMap<QString, CWindDataInfo*> m_mapFormulaCatalog;
    CWindDataInfo* m_pRootCatalog = nullptr;
    QMap<QString, CWindDataInfo*> m_mapCatalog;
    std::vector<CWindDataInfo*> m_vecLoaded;  // the nodes the loads made
};

} // namespace KQ
