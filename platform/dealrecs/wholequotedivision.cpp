/*
 * Holds the out-of-line virtual destructor of the quote split settings.
 */
#include "dealrecs/wholequotedivision.h"

namespace mwservice {

CWholeQuotedivision::~CWholeQuotedivision() = default;

} // namespace mwservice
