#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

namespace KQ {

/**
 * The common head of an instrument-like record: market, code and name.
 * `key()` is the instrument key, the market followed by the code (for a
 * record with an empty market, the code itself).
 */
struct CStockInfo
{
    QString market;
    QString code;
    QString name;

    CStockInfo() = default;
    CStockInfo(const QString& m, const QString& c, const QString& n) : market(m), code(c), name(n) {}
    virtual ~CStockInfo() = default;

    /** Market followed by code, no separator. */
    QString key() const { return market + code; }
};

/**
 * One user-defined weighted index. The member lists are parallel: entry i
 * of `stockweight` and `stockAmount` belongs to entry i of `marketstock`
 * (they may be shorter when read from a hand-edited file; readers treat a
 * missing weight as 0.0 and a missing amount as 0).
 */
struct CIndexDetail : public CStockInfo
{
    QStringList marketstock;   ///< member instrument keys
    QVector<float> stockweight;
    QList<int> stockAmount;
    int64_t time = 0;          ///< start time
    double point = 0.0;        ///< initial value
    int weighttype = 0;
    int refresh = 0;
    int calcPriceType = 0;
    int timeUnit = 0;
    int dividType = 0;
    bool fullipo = false;
    int64_t totalShare = 0;    ///< total share capital
    int64_t floatShare = 0;    ///< float share capital

    CIndexDetail() = default;
    /** Stores the three texts; every other field takes its initial value. */
    CIndexDetail(const QString& m, const QString& c, const QString& n) : CStockInfo(m, c, n) {}
};

} // namespace KQ
