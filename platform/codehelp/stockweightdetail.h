#pragma once

#include <QString>
#include <QVector>

namespace KQ {

/**
 * A stock basket: member codes with their weights, the basket formula text
 * as the user wrote it and the basket's name, which that text refers to as
 * "$" followed by the name. A plain record; a default one has every list and
 * text empty. `weight` and `adsweight` run parallel to `stocks`.
 */
struct StockWeightDetail
{
    StockWeightDetail();
    StockWeightDetail(const StockWeightDetail& other);
    StockWeightDetail& operator=(const StockWeightDetail& other);
    ~StockWeightDetail();

    QVector<QString> stocks;
    QVector<float> weight;
    QVector<float> adsweight;
    QVector<QString> dataFactorVars;
    QVector<float> dataFactorRels;
    QVector<float> dataFactorAbs;
    QVector<int> amount;
    QString formula;
    QString groupname;
    QVector<QString> investnames;
};

} // namespace KQ
