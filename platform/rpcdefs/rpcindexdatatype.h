#pragma once

#include <cstdint>

namespace se {

/** Data type of one formula output: the type code and whether it needs its own y axis. */
struct RPCIndexDataType
{
    int32_t type = 0;
    bool needYAxis = false;

    bool operator==(const RPCIndexDataType& o) const { return type == o.type && needYAxis == o.needYAxis; }
};

} // namespace se
