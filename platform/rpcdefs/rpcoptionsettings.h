#pragma once

#include <map>
#include <string>

namespace se {

/** Engine option settings, by name. */
struct RPCOptionSettings
{
    std::map<std::string, std::string> m_mapOptions;
};

} // namespace se
