/*
 * Holds the out-of-line virtual destructor; the members release themselves.
 */
#include "dealrecs/ordercommand.h"

namespace mwservice {

COrderCommand::~COrderCommand() = default;

} // namespace mwservice
