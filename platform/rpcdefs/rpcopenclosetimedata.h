#pragma once

#include <string>
#include <utility>
#include <vector>

namespace se {

/**
 * One row of the engine's night-session table: a name, the products it
 * applies to and the (open, close) ranges, all as written in the session
 * file.
 */
struct RPCOpenCloseTimeData
{
    std::string m_strName;
    std::vector<std::string> m_vecProducts;
    std::vector<std::pair<std::string, std::string>> m_vecTimes;
};

} // namespace se
