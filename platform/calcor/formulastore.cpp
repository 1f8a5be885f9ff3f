/*
 * Finds, saves, renames and removes formula trees in a map that the caller passes in. Renaming and
 * erasing resolve their names through the same lookup, so a shown name works as well as a key.
 * Nothing here locks the map, so concurrent use needs a lock outside.
 */
#include "calcor/formulastore_p.h"

namespace se {
namespace detail {

namespace {

const char kPythonSuffix[] = ".py";

} // namespace

std::string storeKey(const RPCIndexTree& tree)
{
    return tree.realName.empty() ? tree.showName : tree.realName;
}

FormulaStoreMap::iterator findStoredFormula(FormulaStoreMap& store, const std::string& name)
{
    auto it = store.find(name);
    if (it != store.end())
        return it;
    it = store.find(name + kPythonSuffix);
    // The shown name must match too, since a key ending in ".py" may belong to a tree shown under
    // another name.
    if (it != store.end() && it->second && it->second->showName == name)
        return it;
    for (it = store.begin(); it != store.end(); ++it) {
        if (it->second && it->second->showName == name)
            return it;
    }
    return store.end();
}

void keepSavedFormula(FormulaStoreMap& store, const RPCIndexTree& tree, const std::string& script)
{
    RPCIndexTreePtr kept(new RPCIndexTree(tree));
    if (!script.empty())
        kept->luaScript = script;
    store[storeKey(*kept)] = kept;
}

int renameStoredFormula(FormulaStoreMap& store, const std::string& oldName, const std::string& newName)
{
    auto it = findStoredFormula(store, oldName);
    if (it == store.end() || !it->second)
        return -1;
    // Taken before the erase below, which invalidates the iterator and drops the map's own
    // pointer.
    RPCIndexTreePtr tree = it->second;
    const std::string newKey = tree->scriptType == 1 ? newName + kPythonSuffix : newName;
    auto other = findStoredFormula(store, newName);
    if (other != store.end() && other != it)
        return -1;
    // The lookup can miss a taken key: with "A.py" shown as "B", renaming a Python formula to "A"
    // finds nothing above but clashes here.
    auto clash = store.find(newKey);
    if (clash != store.end() && clash != it)
        return -1;
    store.erase(it);
    tree->showName = newName;
    tree->realName = newKey;
    store[newKey] = tree;
    return 0;
}

bool eraseStoredFormula(FormulaStoreMap& store, const std::string& name)
{
    auto it = findStoredFormula(store, name);
    if (it == store.end())
        return false;
    store.erase(it);
    return true;
}

} // namespace detail
} // namespace se
