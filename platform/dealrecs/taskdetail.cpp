/*
 * Holds the out-of-line virtual destructor of the task record.
 */
#include "dealrecs/taskdetail.h"

namespace mwservice {

CTaskDetail::~CTaskDetail() = default;

} // namespace mwservice
