#include "strategy/strategycatalog_p.h"

// Interim: the formula catalog is not part of this build yet, so every
// question finds nothing.

namespace KQ {
namespace strategycatalog {

boost::shared_ptr<CFormulaDetail> formula(const QString&, EReach)
{
    return boost::shared_ptr<CFormulaDetail>();
}

bool isSimpleRun(const QString&, EReach)
{
    return false;
}

bool modelType(const QString&, int&)
{
    return false;
}

bool genLuaFormula(const QString&, const QString&)
{
    return false;
}

bool pythonScript(const QString&, QString&, QString&, bool&)
{
    return false;
}

} // namespace strategycatalog
} // namespace KQ
