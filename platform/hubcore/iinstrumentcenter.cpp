/*
 * Defines the out-of-line virtual destructor of the instrument index interface.
 */
#include "hubcore/iinstrumentcenter.h"

namespace mwservice {

IInstrumentCenter::~IInstrumentCenter() = default;

} // namespace mwservice
