#pragma once

#include <QString>

#include <boost/shared_ptr.hpp>

#include <cstdint>

#include "common/qvexport.h"

namespace KQ {

/**
 * One big order, as a row of a big-order formula table (see
 * `CBigOrderManager`). Plain value; rows are shared as `bigOrderDataPtr`.
 *
 * Fields and the table columns they come from:
 *   name       "名称"      text
 *   code       "代码"      text
 *   lots       "大单手数"  number, truncated toward zero
 *   amount     "大单金额"  number / 10000.0, truncated toward zero (ten thousands)
 *   time       "时间"      number, truncated toward zero
 *   change     "涨幅"      number as it is
 *   direction  "买卖"      number, truncated toward zero; 2 when the row has none
 */
struct QV_EXPORT bigOrderData
{
    QString name;
    QString code;
    int64_t lots = 0;
    int64_t amount = 0;
    int64_t time = 0;
    double change = 0.0;
    int32_t direction = 2;

    bigOrderData() = default;
    /** A copy of `*other`, or the defaults for null. */
    explicit bigOrderData(const bigOrderData* other);
    bigOrderData(const bigOrderData&) = default;
    bigOrderData(bigOrderData&&) = default;
    bigOrderData& operator=(const bigOrderData&) = default;
    bigOrderData& operator=(bigOrderData&&) = default;
    ~bigOrderData() = default;
};

typedef boost::shared_ptr<bigOrderData> bigOrderDataPtr;

} // namespace KQ
