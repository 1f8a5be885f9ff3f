#pragma once

// The basket-formula rewrite with a choice of search (private; tests and the
// fuzz target compare the two).

#include <QString>

#include "codehelp/stockweightdetail.h"

namespace KQ {
namespace detail {

enum class GroupSearch
{
    Anchored, // each call keyword found first, the pattern tried only where a match can start
    Plain,    // the patterns searched from every position (QRegExp::indexIn), slow on long texts
};

QString rewriteGroupScript(const QString& name, const QString& formula, const StockWeightDetail& basket,
                           QString& error, GroupSearch search);

} // namespace detail
} // namespace KQ
