#pragma once

#include "tickbase/quoterbase.h"

namespace quoter {

/**
 * One level-2 trade tick (the trade-tick record). Fields in declaration
 * order: time (epoch ms), price, volume (shares), buy order number, sell
 * order number, trade kind (3 a cancellation, which withdraws the named
 * order; any other value a trade).
 *
 * The order numbers are 32-bit here while `OrderData::m_nOrderNo` is
 * 64-bit, as the exchange feeds deliver them; compare them widened.
 */
class TransactionData : public QuoterBase
{
public:
    int64_t m_time = 0;
    double m_dPrice = INVALID_DOUBLE;
    int64_t m_nVolume = INVALID_INT64;
    int32_t m_nBuyOrderNo = 0;
    int32_t m_nSellOrderNo = 0;
    int32_t m_nTradeKind = 0;

    EQuoterKind kind() const override { return EQuoterKind_Transaction; }
    int64_t time() const override { return m_time; }
    QuoterBasePtr clone() const override;
    void write(QDataStream& out) const override;
    void read(QDataStream& in) override;
};

typedef boost::shared_ptr<TransactionData> TransactionDataPtr;

} // namespace quoter
