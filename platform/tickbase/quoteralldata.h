#pragma once

#include "tickbase/quoterbase.h"

namespace quoter {

/**
 * The full snapshot of one instrument. Fields in declaration order (the
 * order the persisted form and the text lines of the library keep):
 *
 *   m_time         quote time, epoch ms
 *   m_dLastPrice   last price
 *   m_dAmount      turnover
 *   m_nVolume      cumulative volume
 *   m_nI1          first 64-bit integer (open interest on futures)
 *   m_nN1          32-bit integer
 *   m_dP1          first 8-byte value
 *   m_nI2          second 64-bit integer
 *   m_dP2..m_dP5   four further prices; m_dP3 open, m_dP4 high, m_dP5 low
 *                  (m_dP2 the average or settlement price)
 *   m_dP6          second 8-byte value
 *   m_dPreClose    previous close
 *   m_dAskPrice[5], m_dBidPrice[5], m_nAskVolume[5], m_nBidVolume[5]
 *                  the five levels of each side, level 1 first
 *
 * Defaults: time 0, `m_nN1` 0, every other field missing (`INVALID_DOUBLE`,
 * `INVALID_INT64`).
 */
class QuoterAllData : public QuoterBase
{
public:
    int64_t m_time = 0;
    double m_dLastPrice = INVALID_DOUBLE;
    double m_dAmount = INVALID_DOUBLE;
    int64_t m_nVolume = INVALID_INT64;
    int64_t m_nI1 = INVALID_INT64;
    int32_t m_nN1 = 0;
    double m_dP1 = INVALID_DOUBLE;
    int64_t m_nI2 = INVALID_INT64;
    double m_dP2 = INVALID_DOUBLE;
    double m_dP3 = INVALID_DOUBLE;
    double m_dP4 = INVALID_DOUBLE;
    double m_dP5 = INVALID_DOUBLE;
    double m_dP6 = INVALID_DOUBLE;
    double m_dPreClose = INVALID_DOUBLE;
    double m_dAskPrice[5] = {INVALID_DOUBLE, INVALID_DOUBLE, INVALID_DOUBLE, INVALID_DOUBLE, INVALID_DOUBLE};
    double m_dBidPrice[5] = {INVALID_DOUBLE, INVALID_DOUBLE, INVALID_DOUBLE, INVALID_DOUBLE, INVALID_DOUBLE};
    int64_t m_nAskVolume[5] = {INVALID_INT64, INVALID_INT64, INVALID_INT64, INVALID_INT64, INVALID_INT64};
    int64_t m_nBidVolume[5] = {INVALID_INT64, INVALID_INT64, INVALID_INT64, INVALID_INT64, INVALID_INT64};

    EQuoterKind kind() const override { return EQuoterKind_AllData; }
    int64_t time() const override { return m_time; }
    QuoterBasePtr clone() const override;
    void write(QDataStream& out) const override;
    void read(QDataStream& in) override;
};

typedef boost::shared_ptr<QuoterAllData> QuoterAllDataPtr;

} // namespace quoter
