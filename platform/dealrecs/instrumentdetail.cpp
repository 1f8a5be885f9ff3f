/*
 * Holds the out-of-line virtual destructor, so deletion through a base pointer works.
 */
#include "dealrecs/instrumentdetail.h"

namespace mwservice {

CInstrumentDetail::~CInstrumentDetail() = default;

} // namespace mwservice
