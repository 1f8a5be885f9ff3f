#pragma once

#include "tickbase/quoterbase.h"

namespace quoter {

/**
 * One ex-rights record of an instrument (data kind 4000, period one day).
 * Fields in declaration order: announcement time (epoch ms), the time tag
 * `m_nExDate` (the ex-rights date, epoch ms: the record's second field and
 * what `time` answers), cash dividend per share, bonus shares per share,
 * rights shares per share, rights price.
 */
class DividData : public QuoterBase
{
public:
    int64_t m_nNoticeTime = 0;
    int64_t m_nExDate = 0;
    double m_dCash = 0.0;
    double m_dBonusShares = 0.0;
    double m_dRightsShares = 0.0;
    double m_dRightsPrice = 0.0;

    EQuoterKind kind() const override { return EQuoterKind_Divid; }
    int64_t time() const override { return m_nExDate; }
    QuoterBasePtr clone() const override;
    void write(QDataStream& out) const override;
    void read(QDataStream& in) override;
};

typedef boost::shared_ptr<DividData> DividDataPtr;

} // namespace quoter
