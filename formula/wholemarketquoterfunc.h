#pragma once

#include <QString>
#include <QVector>

#include <boost/function.hpp>

#include "rpcdefs/rpcformulainstantresult.h"
#include "rpcdefs/rpcformulametaresult.h"

namespace KQ {

/**
 * A window's whole-market callback: (market in exchange notation, instrument
 * codes in exchange notation, the column description, one row per code).
 * Called on the GUI thread.
 */
typedef boost::function<void(QString, const QVector<QString>&, const se::RPCFormulaMetaResult&,
                             const QVector<se::RPCFormulaInstantResult>&)>
    WholeMarketQuoterCallback;

/** One whole-market subscriber: its subscription id and callback (may be empty, then skipped). */
struct WholeMarketQuoterFunc
{
    int m_nId = 0;
    WholeMarketQuoterCallback m_callback;
};

} // namespace KQ
