/*
 * Holds the out-of-line virtual destructor of the instrument lookup interface.
 */
#include "feedhub/iinstrumentimp.h"

namespace quoter {

IInstrumentImp::~IInstrumentImp() = default;

} // namespace quoter
