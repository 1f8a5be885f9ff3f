#include "calcor/libraryreset_p.h"

#include "calcor/parserfactory.h"

namespace se {
namespace detail {

void resetLibraryFunctions()
{
    ParserFactory::clearOutcomes();
}

} // namespace detail
} // namespace se
