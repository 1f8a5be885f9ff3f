#pragma once

#include <boost/shared_ptr.hpp>

#include "codehelp/stockweightdetail.h"
#include "common/qvexport.h"
#include "formula/formuladetail.h"

namespace KQ {

// A basket's name and weights between a basket record and a formula record
// (`m_strBasketText`, `m_mapInvestWeight`). The pointer forms do nothing for
// an empty pointer. Any thread, for records the caller owns.

/**
 * The basket from the formula: `groupname`, and `stocks`, `weight` and
 * `adsweight` rebuilt from the weight map in ascending code order (weights
 * beyond the float range clamped). Other basket members stay.
 */
QV_EXPORT void formulaDetailToStockWeightDetail(CFormulaDetail& detail, StockWeightDetail& basket);
QV_EXPORT void formulaDetailToStockWeightDetail(boost::shared_ptr<CFormulaDetail> detail, StockWeightDetail& basket);

/**
 * The formula from the basket: the basket name, and each member's weight
 * into the weight map (a member without a weight, when `weight` is shorter
 * than `stocks`, gets 0). Entries of codes not in the basket stay.
 */
QV_EXPORT void stockWeightDetailFillFormulaDetail(CFormulaDetail& detail, StockWeightDetail& basket);
QV_EXPORT void stockWeightDetailFillFormulaDetail(boost::shared_ptr<CFormulaDetail> detail, StockWeightDetail& basket);

} // namespace KQ
