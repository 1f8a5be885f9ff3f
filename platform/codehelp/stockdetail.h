#pragma once

#include <QString>

namespace KQ {

/**
 * A flat description of one instrument, as windows pass it around (a Qt
 * meta-type of the library). Fields in declaration order: market, code,
 * name, the reference price (used when no quote has a price), the price
 * step, the upper and lower limit prices, the previous close and the
 * contract multiplier. Prices default to 0.0, the step to 0.01.
 */
struct CStockDetail
{
    QString m_strMarket;
    QString m_strCode;
    QString m_strName;
    double m_dRefPrice = 0.0;
    double m_dPriceStep = 0.01;
    double m_dUpperLimitPrice = 0.0;
    double m_dLowerLimitPrice = 0.0;
    double m_dPreClose = 0.0;
    int m_nVolumeMultiple = 1;

    /** The instrument key: market followed by code ("SH600000"). */
    QString key() const { return m_strMarket + m_strCode; }

    bool operator==(const CStockDetail& o) const
    {
        return m_strMarket == o.m_strMarket && m_strCode == o.m_strCode && m_strName == o.m_strName
            && m_dRefPrice == o.m_dRefPrice && m_dPriceStep == o.m_dPriceStep
            && m_dUpperLimitPrice == o.m_dUpperLimitPrice && m_dLowerLimitPrice == o.m_dLowerLimitPrice
            && m_dPreClose == o.m_dPreClose && m_nVolumeMultiple == o.m_nVolumeMultiple;
    }
};

} // namespace KQ
