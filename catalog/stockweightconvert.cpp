/*
 * Copies a basket's name and weights between the two record types, one function for each
 * direction, with the pointer forms forwarding to the reference forms after a null test.
 */
#include "catalog/stockweightconvert.h"

#include "catalog/bsonfields_p.h"

namespace KQ {

void formulaDetailToStockWeightDetail(CFormulaDetail& detail, StockWeightDetail& basket)
{
    basket.stocks.clear();
    basket.weight.clear();
    basket.adsweight.clear();
    basket.groupname = detail.m_strBasketText;
    for (auto it = detail.m_mapInvestWeight.constBegin(); it != detail.m_mapInvestWeight.constEnd(); ++it) {
        const float w = detail::narrowToFloat(it.value());
        basket.stocks.append(it.key());
        basket.weight.append(w);
        // The formula has one weight per code, so both weight lists take the same value and stay
        // index-aligned with stocks.
        basket.adsweight.append(w);
    }
}

void formulaDetailToStockWeightDetail(boost::shared_ptr<CFormulaDetail> detail, StockWeightDetail& basket)
{
    if (detail)
        formulaDetailToStockWeightDetail(*detail, basket);
}

void stockWeightDetailFillFormulaDetail(CFormulaDetail& detail, StockWeightDetail& basket)
{
    detail.m_strBasketText = basket.groupname;
    // Codes A and B with the single weight 0.5 give A 0.5 and B 0.0; a repeated code keeps its
    // last weight.
    for (int i = 0; i < basket.stocks.size(); ++i)
        detail.m_mapInvestWeight[basket.stocks.at(i)] = i < basket.weight.size() ? double(basket.weight.at(i)) : 0.0;
}

void stockWeightDetailFillFormulaDetail(boost::shared_ptr<CFormulaDetail> detail, StockWeightDetail& basket)
{
    if (detail)
        stockWeightDetailFillFormulaDetail(*detail, basket);
}

} // namespace KQ
