#pragma once

#include "rpcdefs/rpcindextree.h"

#include <string>

namespace se {

/**
 * Saves a formula definition with its (already rewritten) script, as the
 * engine library does for basket formulas. Stand-in: logged in the engine's
 * call log as "se::saveFormula" (tree, script, flag); `result` becomes 0 and
 * `error` empty, unless a result is scripted (`SaveFormulaDriver`): a
 * scripted int becomes `result`, with the error text "save failed". Nothing
 * is stored. Thread-safe.
 */
void saveFormula(RPCIndexTreePtr tree, int& result, std::string scriptUtf8, std::string& error, bool flag);

/** Test controls of `saveFormula` (not logged); the engine's `reset` clears them. */
class SaveFormulaDriver
{
public:
    /** The next call's result (each queued one is used once, before the sticky one). */
    static void queueResult(int result);
    /** The result of every call without a queued one. */
    static void setResult(int result);
    static void clear();
    /** The result the next call takes, consuming a queued one; false when nothing is scripted. */
    static bool takeResult(int& result);
};

} // namespace se
