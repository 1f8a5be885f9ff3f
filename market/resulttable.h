#pragma once

#include <QPair>
#include <QString>
#include <QVector>

#include <vector>

#include "common/qvexport.h"
#include "market/bigorderdata.h"
#include "rpcdefs/rpcformulametaresult.h"
#include "rpcdefs/rpcformularesult.h"

namespace KQ {

/**
 * Readers of the formula result tables that the market views take in
 * (net buying, big orders). A table comes from the engine as a meta-result
 * (column count, names, one identifier list per column) and a result (the
 * output identifiers `m_vecInts2`, parallel to the numeric outputs
 * `m_vecValues` and the text outputs `m_vecTexts`).
 *
 * A column's values are found by its identifier (the first entry of its
 * identifier list): the position of that identifier's first occurrence in
 * `m_vecInts2` indexes the output lists. Every count and index is checked:
 * the columns end at the last name (whatever the column count says), and a
 * column whose identifier list is empty, whose identifier the result does
 * not hold or whose position lies beyond the list it reads is skipped.
 * Nothing is logged; any thread; never throws for any content.
 */

/**
 * The net-buying writes of a table, in the order they are made: the "代码"
 * column's texts become keys (split at "."; the last part followed by the
 * first, upper-cased: "600000.sh" gives "SH600000"), and each value of a
 * later "净买入" column is paired with the key of the same row among the
 * keys collected so far (values past them are dropped). A "净买入" column
 * before the "代码" column thus writes nothing.
 */
QV_EXPORT QVector<QPair<QString, double>> readNetBuyingTable(const se::RPCFormulaMetaResult& meta,
                                                             const se::RPCFormulaResult& result);

/**
 * The rows of a big-order table, in row order: row j takes entry j of each
 * of the seven big-order columns that reaches it (see `bigOrderData`); a
 * field whose column is missing or shorter keeps its default, and so does an
 * integer field whose number is NaN, infinite or out of its type's range
 * after truncation. No rows when no column bears one of the seven names.
 */
QV_EXPORT std::vector<bigOrderData> readBigOrderTable(const se::RPCFormulaMetaResult& meta,
                                                      const se::RPCFormulaResult& result);

} // namespace KQ
