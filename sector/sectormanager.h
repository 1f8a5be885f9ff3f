#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <boost/thread/shared_mutex.hpp>

#include "common/qvexport.h"
#include "common/singleton.h"
#include "dealrecs/instrumentdetail.h"
#include "market/sectorservices.h"

namespace KQ {

/**
 * The sector tree and the member lists of its sectors.
 *
 * Registers itself with `CSectorServices` (the market views' road to the
 * member lists) in its constructor and withdraws in its destructor.
 */
class QV_EXPORT CSectorManager : public QObject, public utils::CSingletonT<CSectorManager>, public ISectorLists
{
    Q_OBJECT

public:
    typedef QList<mwservice::CInstrumentDetailPtr> StockList;

    CSectorManager();
    ~CSectorManager() override;

    /**
     * Any thread. Replaces `out` with the system member list of the
     * upper-cased name; false with `out` untouched when there is none.
     */
    bool getSectorStockList(const QString& name, StockList& out) override;

protected:
    boost::shared_mutex m_lockSystemStock;
    QMap<QString, StockList> m_mapSystemStock;
};

} // namespace KQ
