#pragma once

#include <QString>
#include <QVector>

#include <boost/function.hpp>

#include <cstdint>

#include "feedhub/pushquoteparam.h"
#include "formula/formulainstantresult.h"
#include "formula/formulametaresult.h"

namespace KQ {

/**
 * A window's push-quote callback: (the subscription parameter, markets,
 * codes, the column description, the rows). Called on the GUI thread; every
 * subscriber of one delivery gets the same parameter object.
 */
typedef boost::function<void(se::PushQuoteParam&, const QVector<QString>&, const QVector<QString>&,
                             const CFormulaMetaResult&, const QVector<CFormulaInstantResult>&)>
    PushQuoterCallback;

/** One push-quote subscriber: its subscription id and callback (may be empty, then skipped). */
struct PushQuoterFunc
{
    int64_t m_nId = 0;
    PushQuoterCallback m_callback;
};

} // namespace KQ
