#pragma once

// Private to the strategy subsystem: the one place where strategy records
// and their manager ask the formula catalog. Every question finds nothing
// while the catalog does not exist, unless the caller allows creating it.

#include <QString>

#include <boost/shared_ptr.hpp>

#include "formula/formuladetail.h"

namespace KQ {
namespace strategycatalog {

/** Whether the catalog may be created to answer (run roads) or must exist already (stop and shutdown roads). */
enum class EReach
{
    CreateIfNeeded,
    OnlyIfAlive,
};

/** The formula kept under the name (upper-cased by the catalog); empty when absent. */
boost::shared_ptr<CFormulaDetail> formula(const QString& name, EReach reach = EReach::CreateIfNeeded);
/** Whether the name's catalog node exists and has `simpleRun` set. */
bool isSimpleRun(const QString& name, EReach reach = EReach::CreateIfNeeded);
/** The name's catalog node's model type; false (type untouched) without a node. */
bool modelType(const QString& name, int& type);
/** The catalog's `genLuaFormula`: true only when it compiled a new file. */
bool genLuaFormula(const QString& realName, const QString& name);
/**
 * A Python strategy's saved script: false when the catalog refuses the name
 * as a file name (nothing else is set). Otherwise `path` is the file's path
 * and, when the file can be read, `script` its deciphered text and
 * `haveScript` true.
 */
bool pythonScript(const QString& name, QString& path, QString& script, bool& haveScript);

} // namespace strategycatalog
} // namespace KQ
