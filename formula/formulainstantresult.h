#pragma once

#include <QString>
#include <QVector>

#include "common/qvexport.h"
#include "rpcdefs/rpcformulainstantresult.h"
#include "tickbase/timeseq.h"

namespace KQ {

/** One realtime row of a formula, built from the engine's `se::RPCFormulaInstantResult`. */
struct QV_EXPORT CFormulaInstantResult
{
    CFormulaInstantResult();
    ~CFormulaInstantResult();
    CFormulaInstantResult(const CFormulaInstantResult& other);
    CFormulaInstantResult(CFormulaInstantResult&& other) noexcept;
    CFormulaInstantResult& operator=(const CFormulaInstantResult& other);
    CFormulaInstantResult& operator=(CFormulaInstantResult&& other) noexcept;

    /** The row's time, values and texts (through `ZB::sToQs`); the nested lists stay empty. */
    explicit CFormulaInstantResult(const se::RPCFormulaInstantResult& rpc);

    /** A default engine record: nothing is carried back to the engine. */
    se::RPCFormulaInstantResult toRPCFormulaInstantResult();

    quoter::TimeSeq m_time;                      // time of the row
    QVector<double> m_vecValues;                 // one value per output column
    QVector<QVector<double>> m_vecValueLists;    // not filled from the engine
    QVector<QString> m_vecTexts;                 // text values of the row
    QVector<QVector<QString>> m_vecTextLists;    // not filled from the engine
};

} // namespace KQ
