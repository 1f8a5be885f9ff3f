#pragma once

#include "tickbase/quoterbase.h"

namespace quoter {

/**
 * One bar of a series. Fields in declaration order: time (bar time, epoch
 * ms), N1 (32-bit), the four prices open, high, low and close (the "price 1"
 * to "price 4" of field-code tables), volume (64-bit), X1 (turnover), X2,
 * X3 (doubles) and N2 (64-bit; open interest on futures).
 *
 * External data series (market "ED", data kind 3001) are K-lines too; their
 * value is `m_dClose`.
 */
class KLineData : public QuoterBase
{
public:
    int64_t m_time = 0;
    int32_t m_nN1 = 0;
    double m_dOpen = INVALID_DOUBLE;
    double m_dHigh = INVALID_DOUBLE;
    double m_dLow = INVALID_DOUBLE;
    double m_dClose = INVALID_DOUBLE;
    int64_t m_nVolume = INVALID_INT64;
    double m_dX1 = INVALID_DOUBLE;
    double m_dX2 = INVALID_DOUBLE;
    double m_dX3 = INVALID_DOUBLE;
    int64_t m_nN2 = INVALID_INT64;

    EQuoterKind kind() const override { return EQuoterKind_KLine; }
    int64_t time() const override { return m_time; }
    QuoterBasePtr clone() const override;
    void write(QDataStream& out) const override;
    void read(QDataStream& in) override;
};

typedef boost::shared_ptr<KLineData> KLineDataPtr;

} // namespace quoter
