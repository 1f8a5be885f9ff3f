#include "hubcore/idatacenter.h"

namespace mwservice {

IDataCenter::~IDataCenter() = default;

} // namespace mwservice
