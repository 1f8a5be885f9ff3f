#pragma once

// The Qt meta-types of the library's queued signals, declared once here.
// Code that needs one of these types as a meta-type includes this header
// instead of declaring it again (a second declaration does not compile).

#include <QMetaType>

#include <string>
#include <vector>

#include "codehelp/stockdetail.h"
#include "common/qvexport.h"
#include "feedhub/pushquoteparam.h"
#include "formula/formulacallbackfunc.h"
#include "formula/formulaparam.h"
#include "formula/indexviewtype.h"
#include "formula/message.h"
#include "recbase/idata.h"
#include "rpcdefs/enginetypes.h"
#include "rpcdefs/passorderarguments.h"
#include "rpcdefs/rpcarguoptparam.h"
#include "rpcdefs/rpcformulainstantresult.h"
#include "rpcdefs/rpcformulametaresult.h"
#include "rpcdefs/rpcformulaparam.h"
#include "rpcdefs/rpcformularesult.h"
#include "rpcdefs/rpcgroupresult.h"
#include "rpcdefs/rpcstdoutputdata.h"
#include "strkit/dockwindowchangeact.h"
#include "tickbase/metacachedata.h"
#include "tickbase/quoterbase.h"

// Element types. Qt declares std::vector, std::map, QVector and QList of
// declared types by itself.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(se::RPCFormulaMetaResult)
Q_DECLARE_METATYPE(se::RPCFormulaResult)
Q_DECLARE_METATYPE(se::RPCFormulaInstantResult)
Q_DECLARE_METATYPE(se::RPCFormulaMetaResultPtr)
Q_DECLARE_METATYPE(se::RPCFormulaResultPtr)
Q_DECLARE_METATYPE(se::RPCFormulaInstantResultPtr)
Q_DECLARE_METATYPE(quoter::QuoterBasePtr)
Q_DECLARE_METATYPE(KQ::CMessage)
Q_DECLARE_METATYPE(KQ::CStockDetail)
Q_DECLARE_METATYPE(ZB::EDockWindowChangeAct)
Q_DECLARE_METATYPE(se::RPCGroupResultPtr)
Q_DECLARE_METATYPE(KQ::EIndexViewType)
Q_DECLARE_METATYPE(quoter::MetaCacheData)
Q_DECLARE_METATYPE(mwservice::IDataPtr)
Q_DECLARE_METATYPE(KQ::CFormulaParam)
Q_DECLARE_METATYPE(se::RPCFormulaParam)
Q_DECLARE_METATYPE(KQ::FormulasResponseCallback)
Q_DECLARE_METATYPE(KQ::FormulaRealtimeCallback)
Q_DECLARE_METATYPE(KQ::FormulaHistoryCallback)
Q_DECLARE_METATYPE(se::PushQuoteParam)
Q_DECLARE_METATYPE(se::EProxyType)
Q_DECLARE_METATYPE(se::RPCStdOutPutDataPtr)
Q_DECLARE_METATYPE(se::PassorderArgumentsPtr)
Q_DECLARE_METATYPE(se::RPCArguOptParam)

namespace KQ {

/**
 * Registers the type names that the queued signals of the formula manager,
 * the model-key manager and the message centre carry ("string",
 * "vector<string>", "se::RPCFormulaResultPtr", "FormulaHistoryCallback",
 * "KQ::CMessage", ... 38 in all, the strategy manager's trade-detail
 * batches and the optimisation worker's request and progress among them), each bound to its type.
 *
 * Call it once at start-up, on the GUI thread, before any manager of the
 * library exists. It must run before the first engine result is queued: a
 * queued connection that once failed to find a type name keeps failing (Qt
 * remembers the failed lookup on the connection), so results emitted before
 * the registration are lost for good. Nothing inside the library calls it.
 *
 * A name that is already registered is skipped, so a second call changes
 * nothing.
 */
QV_EXPORT void registerIcMetaTypes();

} // namespace KQ
