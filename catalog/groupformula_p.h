#pragma once

// The basket-formula rewrite with a choice of search and of call generator
// (private; tests and the fuzz target compare the two).

#include <QString>

#include "codehelp/stockweightdetail.h"

namespace KQ {
namespace detail {

enum class GroupSearch
{
    Anchored, // each call keyword found first, the pattern tried only where a match can start
    Plain,    // the patterns searched from every position (QRegExp::indexIn), slow on long texts, and
              // each call made from a copy of the template (generateGroupFormulaPlain)
};

QString rewriteGroupScript(const QString& name, const QString& formula, const StockWeightDetail& basket,
                           QString& error, GroupSearch search);

/** `generateGroupFormula` as a copy of the template per member, replaced (the form the plain search uses). */
QString generateGroupFormulaPlain(const QString& callTemplate, const QString& reference, const QString& variable,
                                  const QString& op, const StockWeightDetail& basket);

} // namespace detail
} // namespace KQ
