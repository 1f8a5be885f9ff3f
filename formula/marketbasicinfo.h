#pragma once

#include <QPair>
#include <QString>
#include <QVector>

#include <cstdint>

#include "common/qvexport.h"

namespace KQ {

/**
 * Description of one market as the host keeps it. The library only
 * constructs, copies and destroys it; its contents are the host's.
 */
struct QV_EXPORT CMarketBasicInfo
{
    CMarketBasicInfo();
    ~CMarketBasicInfo();
    CMarketBasicInfo(const CMarketBasicInfo& other);
    CMarketBasicInfo(CMarketBasicInfo&& other) noexcept;
    CMarketBasicInfo& operator=(const CMarketBasicInfo& other);
    CMarketBasicInfo& operator=(CMarketBasicInfo&& other) noexcept;

    QString m_strMarket;
    QString m_strName;
    QVector<QPair<int64_t, int64_t>> m_vecTimePairs;
    int64_t m_nValue = 0;
};

} // namespace KQ
