#pragma once

#include <QString>
#include <QVector>

#include <cstdint>

#include "common/qvexport.h"
#include "rpcdefs/rpchistorydataparam.h"

namespace KQ {

/**
 * A request to supplement history data from the server: markets in exchange
 * notation, and for the market at each position its instrument codes.
 */
struct QV_EXPORT CHistoryDataParam
{
    CHistoryDataParam();
    ~CHistoryDataParam();
    CHistoryDataParam(const CHistoryDataParam& other);
    CHistoryDataParam(CHistoryDataParam&& other) noexcept;
    CHistoryDataParam& operator=(const CHistoryDataParam& other);
    CHistoryDataParam& operator=(CHistoryDataParam&& other) noexcept;

    /**
     * The engine record: market i with code list i (UTF-8); a market without
     * a code list at its position gets an empty list, and code lists beyond
     * the last market are not sent. Values 1 to 3 go bit for bit, value 4 as
     * it is; value 5 stays on the client side.
     */
    se::RPCHistoryDataParam toRPCHistoryDataParam() const;

    QVector<QString> m_vecMarkets;
    int64_t m_nValue1 = 0;
    int64_t m_nValue2 = 0;
    int64_t m_nValue3 = 0;
    int m_nValue4 = 0;
    int m_nValue5 = 0;                  // client only
    QVector<QVector<QString>> m_vecCodes; // codes of the market at the same position
};

} // namespace KQ
