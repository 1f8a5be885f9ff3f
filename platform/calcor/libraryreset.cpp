/*
 * Forwards one reset to the parser outcome table and to the save formula driver.
 */
#include "calcor/libraryreset_p.h"

#include "calcor/parserfactory.h"
#include "calcor/saveformula.h"

namespace se {
namespace detail {

void resetLibraryFunctions()
{
    ParserFactory::clearOutcomes();
    SaveFormulaDriver::clear();
}

} // namespace detail
} // namespace se
