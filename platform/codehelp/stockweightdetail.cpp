/*
 * Defines the basket record's memberwise special members out of line; with copying declared, a
 * move request copies too.
 */
#include "codehelp/stockweightdetail.h"

namespace KQ {

StockWeightDetail::StockWeightDetail() = default;
StockWeightDetail::StockWeightDetail(const StockWeightDetail& other) = default;
StockWeightDetail& StockWeightDetail::operator=(const StockWeightDetail& other) = default;
StockWeightDetail::~StockWeightDetail() = default;

} // namespace KQ
