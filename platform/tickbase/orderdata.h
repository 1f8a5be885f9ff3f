#pragma once

#include "tickbase/quoterbase.h"

namespace quoter {

/**
 * One level-2 order tick. Fields in declaration order: time (epoch ms),
 * price, volume (shares), order number, order kind (2, 4, 5, 6, 7 are market
 * orders of their kinds), side (1 buy, 3 not handled, anything else sell).
 */
class OrderData : public QuoterBase
{
public:
    int64_t m_time = 0;
    double m_dPrice = INVALID_DOUBLE;
    int64_t m_nVolume = INVALID_INT64;
    int64_t m_nOrderNo = 0;
    int32_t m_nOrderKind = 0;
    int32_t m_nSide = 0;

    EQuoterKind kind() const override { return EQuoterKind_Order; }
    int64_t time() const override { return m_time; }
    QuoterBasePtr clone() const override;
    void write(QDataStream& out) const override;
    void read(QDataStream& in) override;
};

typedef boost::shared_ptr<OrderData> OrderDataPtr;

} // namespace quoter
