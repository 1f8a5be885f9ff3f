#pragma once

#include <QString>
#include <QVector>

#include <boost/function.hpp>

#include "common/bsondefs.h"
#include "formula/formulaparam.h"
#include "rpcdefs/rpcformulainstantresult.h"
#include "rpcdefs/rpcformulametaresult.h"
#include "rpcdefs/rpcformularesult.h"

namespace KQ {

/**
 * Callbacks of a formula request.
 *
 * The three multi-formula types (registered Qt meta-types under these
 * names, since they travel through a queued signal):
 *   FormulasResponseCallback (success, request ids, a BSON object, the
 *                             parameters in the engine's notation)
 *   FormulaHistoryCallback   (meta-result, result, request id, index, an id
 *                             list (always empty), flag)
 *   FormulaRealtimeCallback  (row index, request id, instant result)
 *
 * A single request (`CFormulaManager::requestFormula`) takes the same three
 * roles with one id text in place of the id list: FormulaResponseCallback
 * and FormulaSingleHistoryCallback, and the same realtime type.
 */
typedef boost::function<void(bool, const QVector<QString>&, bson::BSONObj, const QVector<CFormulaParam>&)>
    FormulasResponseCallback;
typedef boost::function<void(const se::RPCFormulaMetaResultPtr&, const se::RPCFormulaResultPtr&, QString, int,
                             const QVector<QString>&, bool)>
    FormulaHistoryCallback;
typedef boost::function<void(int, QString, const se::RPCFormulaInstantResultPtr&)> FormulaRealtimeCallback;

typedef boost::function<void(bool, QString, bson::BSONObj, CFormulaParam&)> FormulaResponseCallback;
typedef boost::function<void(const se::RPCFormulaMetaResultPtr&, const se::RPCFormulaResultPtr&, QString, int,
                             QString, bool)>
    FormulaSingleHistoryCallback;

/**
 * The stored callbacks of one request id. Any of them may be empty; an
 * empty one is skipped.
 *
 * Note: besides the history and realtime callbacks of a batch or model-key
 * request, an entry holds the history callback of a single request in its
 * own member, because that one takes a text where the batch form takes an
 * id list. At most one of the two history members is set.
 */
struct FormulaCallBackFunc
{
    FormulaHistoryCallback m_historyCallBack;
    FormulaRealtimeCallback m_realtimeCallBack;
    FormulaSingleHistoryCallback m_singleHistoryCallBack;
};

} // namespace KQ
