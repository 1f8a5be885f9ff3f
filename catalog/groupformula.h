#pragma once

#include <QString>

#include "codehelp/stockweightdetail.h"
#include "common/qvexport.h"

namespace KQ {

// The text of basket formulas. A basket formula calls STKINDI and WEIGHTSUM
// with "$" + the basket's name as first argument; before it is saved each
// such assignment (on a line of its own: after a line break) is rewritten
// into a block that makes the call once per basket member. Pure functions
// of their arguments: any thread.

/**
 * The rewritten formula text: every "var := STKINDI($B, ...)" and
 * "var := WEIGHTSUM($B, a, b, c)" assignment (letter case of the calls
 * ignored, ":" as well as ":=") turned into a "_begin_groupformula_; ...
 * _end_groupformula_" block, the remaining uses of the last basket
 * reference turned into "__stockList". A formula without such calls and
 * without any "$" word comes back unchanged.
 *
 * Empty, with `error` = "股票篮子引用名错误", when a reference does not
 * name the basket `name` (ignoring case and "$"); `error` is not touched on
 * success. Linear in the text's length for texts without basket calls
 * (blank lines, unclosed calls included).
 */
QV_EXPORT QString getGroupVbScriptContent(const QString& name, const QString& formula, const StockWeightDetail& basket,
                                          QString& error);

/**
 * One assignment per basket member: "_stk.inner<i> := " + `callTemplate`
 * with every `reference` (case-sensitive) replaced by the member's code in
 * single quotes + "; ", then "_testformula := c; ". `variable` and `op` are
 * not read.
 */
QV_EXPORT QString generateGroupFormula(const QString& callTemplate, const QString& reference, const QString& variable,
                                       const QString& op, const StockWeightDetail& basket);

/**
 * Whether `reference` (its "$" removed) names the basket `name`, ignoring
 * case, and the generated text is not empty; otherwise false with
 * "股票篮子引用名错误" or "股票篮子为空或者未知错误" in `error`.
 */
QV_EXPORT bool checkGroupBasketCompile(const QString& name, const QString& reference, const QString& generated,
                                       QString& error);

} // namespace KQ
