/*
 * Builds one table row from a tick list, taking nearly everything from the newest tick and using
 * the older ones only to work out the last trade's volume. Both early returns come before the
 * first write, so a rejected list leaves the row untouched.
 */
#include "formula/tickdatatowholequoter.h"

#include "tickbase/quoteralldata.h"

#include <boost/pointer_cast.hpp>

#include <cmath>

namespace KQ {

namespace {

// A tick of another kind, or a null one, counts as volume 0.
double volumeOf(const quoter::QuoterBasePtr& tick)
{
    const quoter::QuoterAllDataPtr all = boost::dynamic_pointer_cast<quoter::QuoterAllData>(tick);
    return all ? static_cast<double>(all->m_nVolume) : 0.0;
}

} // namespace

void tickDataToWholeQuoter(se::RPCFormulaInstantResult& row, const std::vector<quoter::QuoterBasePtr>& ticks,
                           int multiplier)
{
    if (ticks.empty())
        return;
    const quoter::QuoterAllDataPtr last = boost::dynamic_pointer_cast<quoter::QuoterAllData>(ticks.back());
    if (!last)
        return;
    const quoter::QuoterAllData& q = *last;

    row.m_time = quoter::TimeSeq(q.m_time, 0);
    // Trims or extends a reused row; every index from 0 to 35 is assigned below, so no old value
    // remains.
    row.m_vecValues.resize(36);
    std::vector<double>& v = row.m_vecValues;

    const double volume = static_cast<double>(q.m_nVolume);
    double bidVolumes = 0.0;
    double askVolumes = 0.0;
    for (int i = 0; i < 5; ++i) {
        bidVolumes += static_cast<double>(q.m_nBidVolume[i]);
        askVolumes += static_cast<double>(q.m_nAskVolume[i]);
    }

    // Volume of the last trade: the latest cumulative volume minus the last
    // earlier one that differs from it; the whole volume when none differs.
    double lastTrade = volume;
    if (ticks.size() > 1) {
        double found = volume;
        // Walks back from the second newest tick; testing before decrementing keeps the unsigned
        // index from wrapping below 0. With volumes 100, 150, 150 it skips the equal 150, stops at
        // 100 and gives a last trade of 50.
        for (size_t i = ticks.size() - 1; i-- > 0;) {
            found = volumeOf(ticks[i]);
            if (std::fabs(found - volume) > 0.00001)
                break;
        }
        if (std::fabs(found - volume) > 0.00001)
            lastTrade = volume - found;
    }

    v[0] = q.m_dP3;
    v[1] = q.m_dLastPrice;
    v[2] = q.m_dP4;
    v[3] = q.m_dP5;
    v[4] = q.m_dAmount;
    v[5] = volume;
    v[6] = q.m_dPreClose;
    // A fraction, not a percentage: 11 against a previous close of 10 gives 0.1.
    v[7] = (q.m_dLastPrice - q.m_dPreClose) / q.m_dPreClose;
    v[8] = q.m_dLastPrice - q.m_dPreClose;
    v[9] = static_cast<double>(q.m_nI1);
    v[10] = q.m_dBidPrice[0];
    v[11] = static_cast<double>(q.m_nBidVolume[0]);
    v[12] = q.m_dAskPrice[0];
    v[13] = static_cast<double>(q.m_nAskVolume[0]);
    // Ranges from -100 to 100 for non-negative volumes: 300 bid against 100 ask gives 50.
    v[14] = (bidVolumes - askVolumes) * 100 / (askVolumes + bidVolumes);
    v[15] = q.m_dP2;
    v[16] = static_cast<double>(q.m_nI2);
    v[17] = volume;
    v[18] = lastTrade;
    // Each group of four follows the one before: bid prices in 19 to 22, bid volumes in 23 to 26,
    // ask prices in 27 to 30 and ask volumes in 31 to 34.
    for (int i = 1; i < 5; ++i) {
        v[18 + i] = q.m_dBidPrice[i];
        v[22 + i] = static_cast<double>(q.m_nBidVolume[i]);
        v[26 + i] = q.m_dAskPrice[i];
        v[30 + i] = static_cast<double>(q.m_nAskVolume[i]);
    }
    // Turnover 200000 with multiplier 100 and volume 200 gives 10.
    v[35] = q.m_dAmount / (static_cast<double>(multiplier) * volume);
}

} // namespace KQ
