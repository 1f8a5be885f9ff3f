#pragma once

#include <QString>
#include <QVector>

#include "common/qvexport.h"
#include "rpcdefs/rpcformulametaresult.h"

namespace KQ {

/**
 * Description of a formula's output columns, built from the engine's
 * `se::RPCFormulaMetaResult`. Every per-column list has one entry per name.
 */
struct QV_EXPORT CFormulaMetaResult
{
    CFormulaMetaResult();
    ~CFormulaMetaResult();
    CFormulaMetaResult(const CFormulaMetaResult& other);
    CFormulaMetaResult(CFormulaMetaResult&& other) noexcept;
    CFormulaMetaResult& operator=(const CFormulaMetaResult& other);
    CFormulaMetaResult& operator=(CFormulaMetaResult&& other) noexcept;

    /**
     * One column per engine name (names through `ZB::sUtf8ToQs`), with that
     * column's integer list and the engine attributes E1, E2, E4, E5, E6 and
     * E3 as attributes 1 to 6. An engine list shorter than the names gives 0
     * (an empty integer list) for the columns it lacks, so the lists stay
     * parallel and nothing is read past an end.
     */
    explicit CFormulaMetaResult(const se::RPCFormulaMetaResult& rpc);

    /** A default engine record: nothing is carried back to the engine. */
    se::RPCFormulaMetaResult toRPCFormulaMetaResult();

    int m_nMetaFlag = 0;                    // number of columns, as the engine reports it
    QVector<QString> m_vecNames;            // column names; consumers find a column by name
    QVector<QVector<int>> m_vecColumnInts;  // per column; the first entry identifies the output
    QVector<int> m_vecColumnAttr1;
    QVector<int> m_vecColumnAttr2;
    QVector<int> m_vecColumnAttr3;
    QVector<int> m_vecColumnAttr4;
    QVector<int> m_vecColumnAttr5;
    QVector<int> m_vecColumnAttr6;
};

} // namespace KQ
