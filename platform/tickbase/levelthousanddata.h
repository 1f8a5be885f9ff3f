#pragma once

#include "tickbase/quoterbase.h"

#include <map>
#include <vector>

namespace quoter {

/**
 * The thousand-level order book of one instrument: every shown price level
 * of both sides. Fields in declaration order:
 *
 *   m_time            the book's latest tick time (epoch ms)
 *   m_vecBidPrices    bid prices, best (highest) first
 *   m_vecBidVolumes   bid volumes in lots, same order
 *   m_vecBidCounts    bid order counts, same order (-1 where unknown)
 *   m_mapBidQueues    per shown bid level, keyed by its price index, the
 *                     remaining volume in shares of each queued order
 *   m_vecAskPrices .. m_mapAskQueues   the same four for asks, best
 *                     (lowest) first
 *
 * A new record is empty.
 */
class LevelThousandData : public QuoterBase
{
public:
    int64_t m_time = 0;
    std::vector<double> m_vecBidPrices;
    std::vector<int> m_vecBidVolumes;
    std::vector<int> m_vecBidCounts;
    std::map<int, std::vector<int>> m_mapBidQueues;
    std::vector<double> m_vecAskPrices;
    std::vector<int> m_vecAskVolumes;
    std::vector<int> m_vecAskCounts;
    std::map<int, std::vector<int>> m_mapAskQueues;

    EQuoterKind kind() const override { return EQuoterKind_LevelThousand; }
    int64_t time() const override { return m_time; }
    QuoterBasePtr clone() const override;
    void write(QDataStream& out) const override;
    void read(QDataStream& in) override;
};

typedef boost::shared_ptr<LevelThousandData> LevelThousandDataPtr;

} // namespace quoter
