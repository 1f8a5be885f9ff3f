#pragma once

#include "tickbase/quoterbase.h"

namespace quoter {

/**
 * A ten-level order-book snapshot. Fields in declaration order:
 *
 *   m_time, m_dLastPrice, m_dAmount, m_nVolume   as in QuoterAllData
 *   m_nI1          first 32-bit integer  (QuoterAllData::m_nI1 widened)
 *   m_nN1          second 32-bit integer (QuoterAllData::m_nN1)
 *   m_dP1          first 8-byte value
 *   m_nI2          third 32-bit integer  (QuoterAllData::m_nI2 widened)
 *   m_dP2..m_dP5   four prices, m_dP6 second 8-byte value, m_dPreClose
 *   m_dAskPrice[10], m_nAskVolume[10], m_dBidPrice[10], m_nBidVolume[10]
 *
 * Note the order of the book arrays: prices and volumes of the ask side
 * first, then of the bid side (QuoterAllData keeps all prices first).
 * Defaults as QuoterAllData: time and the 32-bit fields 0, the rest missing.
 */
class QuoterDepthData : public QuoterBase
{
public:
    int64_t m_time = 0;
    double m_dLastPrice = INVALID_DOUBLE;
    double m_dAmount = INVALID_DOUBLE;
    int64_t m_nVolume = INVALID_INT64;
    int32_t m_nI1 = 0;
    int32_t m_nN1 = 0;
    double m_dP1 = INVALID_DOUBLE;
    int32_t m_nI2 = 0;
    double m_dP2 = INVALID_DOUBLE;
    double m_dP3 = INVALID_DOUBLE;
    double m_dP4 = INVALID_DOUBLE;
    double m_dP5 = INVALID_DOUBLE;
    double m_dP6 = INVALID_DOUBLE;
    double m_dPreClose = INVALID_DOUBLE;
    double m_dAskPrice[10];
    int64_t m_nAskVolume[10];
    double m_dBidPrice[10];
    int64_t m_nBidVolume[10];

    QuoterDepthData();

    EQuoterKind kind() const override { return EQuoterKind_DepthData; }
    int64_t time() const override { return m_time; }
    QuoterBasePtr clone() const override;
    void write(QDataStream& out) const override;
    void read(QDataStream& in) override;
};

typedef boost::shared_ptr<QuoterDepthData> QuoterDepthDataPtr;

} // namespace quoter
