#pragma once

#include "tickbase/quoterbase.h"

namespace quoter {

/**
 * Auxiliary values of one instrument's trading day (data kind 1011).
 * Fields in declaration order: time (epoch ms), total buy, total sell.
 */
class QuoteAux : public QuoterBase
{
public:
    int64_t m_time = 0;
    int64_t m_nTotalBuy = INVALID_INT64;
    int64_t m_nTotalSell = INVALID_INT64;

    EQuoterKind kind() const override { return EQuoterKind_QuoteAux; }
    int64_t time() const override { return m_time; }
    QuoterBasePtr clone() const override;
    void write(QDataStream& out) const override;
    void read(QDataStream& in) override;
};

typedef boost::shared_ptr<QuoteAux> QuoteAuxPtr;

} // namespace quoter
