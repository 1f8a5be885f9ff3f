#pragma once

#include <QPair>
#include <QString>
#include <QVector>

#include <cstdint>

#include "common/qvexport.h"
#include "rpcdefs/rpcindexparam.h"

namespace KQ {

/**
 * The index parameter block of a formula request (embedded in
 * `KQ::CFormulaParam`). It goes to the engine only: `toRPCIndexParam` fills
 * the engine's `se::RPCIndexParam`, nothing converts back. The fields follow
 * the user-index settings ("code", "name", "weighttype", "time", "point",
 * "refresh", "calcPriceType").
 */
struct QV_EXPORT CIndexParam
{
    CIndexParam();
    ~CIndexParam();
    CIndexParam(const CIndexParam& other);
    CIndexParam(CIndexParam&& other) noexcept;
    CIndexParam& operator=(const CIndexParam& other);
    CIndexParam& operator=(CIndexParam&& other) noexcept;

    /**
     * The engine record: code and name as UTF-8 (cut at a zero character),
     * every pair of `m_vecStockPair` in order (duplicates kept), the numbers
     * unchanged. Engine fields without a counterpart keep their defaults.
     */
    se::RPCIndexParam toRPCIndexParam() const;

    QString m_strCode;                              // code of the index
    QString m_strName;                              // name of the index
    int m_nWeightType = 0;                          // weighting kind
    QVector<QPair<QString, QString>> m_vecStockPair; // member text pairs, in order
    int64_t m_nTime = 0;                            // start time
    double m_dPoint = 0.0;                          // base point
    int m_nRefresh = 0;                             // refresh setting
    int m_nCalcPriceType = 0;                       // price used in the calculation
};

} // namespace KQ
