#pragma once

#include <QPair>
#include <QString>
#include <QVector>

namespace KQ {

/**
 * The trading times of one product, from a line of kind 1 of "tradeTime.txt".
 * `market` is the short market code ("SF", "DF", "WP"), `product` the product
 * as the lookups build it from an instrument code, `codeSuffix` the part
 * after the dot for foreign futures (empty otherwise), `value` the line's
 * fourth field and `times` the (start, end) ranges in file order, all as
 * written in the file.
 */
struct TimeRecord
{
    QString market;
    QString product;
    QString codeSuffix;
    int value = 0;
    QVector<QPair<int, int>> times;
};

} // namespace KQ
