#pragma once

#include <QString>
#include <QVector>

#include <cstdint>

#include "common/qvexport.h"
#include "rpcdefs/rpcformularesult.h"
#include "tickbase/timeseq.h"

namespace KQ {

/** A formula's history series, built from the engine's `se::RPCFormulaResult`. */
struct QV_EXPORT CFormulaResult
{
    CFormulaResult();
    ~CFormulaResult();
    CFormulaResult(const CFormulaResult& other);
    CFormulaResult(CFormulaResult&& other) noexcept;
    CFormulaResult& operator=(const CFormulaResult& other);
    CFormulaResult& operator=(CFormulaResult&& other) noexcept;

    /**
     * Every list of the engine record in order (texts through `ZB::sToQs`),
     * and the two trailing 64-bit values bit for bit. The engine's nested
     * lists are not read: `m_vecValueLists` and `m_vecTextLists` stay empty.
     */
    explicit CFormulaResult(const se::RPCFormulaResult& rpc);

    /** A default engine record: nothing is carried back to the engine. */
    se::RPCFormulaResult toRPCFormulaResult();

    QVector<quoter::TimeSeq> m_vecTimes;             // time of each row
    QVector<int> m_vecRowInts1;
    QVector<int> m_vecRowInts2;                      // output identifiers, in the order of the value and text lists
    QVector<QVector<double>> m_vecValues;            // one list per numeric output
    QVector<QVector<QVector<double>>> m_vecValueLists; // not filled from the engine
    QVector<QVector<QString>> m_vecTexts;            // one list per text output
    QVector<QVector<QVector<QString>>> m_vecTextLists; // not filled from the engine
    QVector<int> m_vecRowInts3;
    QVector<int> m_vecRowInts4;
    int64_t m_nExtra1 = 0;                           // bit for bit from the engine
    int64_t m_nExtra2 = 0;                           // bit for bit from the engine
};

} // namespace KQ
