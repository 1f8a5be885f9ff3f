#pragma once

// Lookups of the engine stand-in's formula store (private to calcor).

#include "rpcdefs/rpcindextree.h"

#include <map>
#include <string>

namespace se {
namespace detail {

/** The store: formula trees by the key `storeKey` gives them. */
typedef std::map<std::string, RPCIndexTreePtr> FormulaStoreMap;

/** The key a tree is stored under: its `realName`, its `showName` when that is empty. */
std::string storeKey(const RPCIndexTree& tree);

/**
 * The tree that `name` names, compared exactly: the one stored under the
 * key `name` (its realName), else the one under `name` + ".py" (a Python
 * formula asked for by its shown name), else the first in key order whose
 * `showName` is `name`. `store.end()` when none. Only that last case walks
 * the store; the names the library passes hit one of the first two.
 */
FormulaStoreMap::iterator findStoredFormula(FormulaStoreMap& store, const std::string& name);

/** Keeps a copy of a saved tree; a non-empty `script` becomes its stored script. */
void keepSavedFormula(FormulaStoreMap& store, const RPCIndexTree& tree, const std::string& script);

/**
 * Renames a stored formula: both names become `newName`, the realName with
 * ".py" for a Python formula (script type 1), and the tree moves to its new
 * key. 0 on success; -1 when `oldName` names nothing or `newName` names
 * another stored formula.
 */
int renameStoredFormula(FormulaStoreMap& store, const std::string& oldName, const std::string& newName);

/** Removes the formula `name` names; whether there was one. */
bool eraseStoredFormula(FormulaStoreMap& store, const std::string& name);

} // namespace detail
} // namespace se
