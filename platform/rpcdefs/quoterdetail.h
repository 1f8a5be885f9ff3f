#pragma once

#include <string>

namespace se {

/** State of one quote connection of the engine. */
struct QuoterDetail
{
    int m_nProxyType = 0;
    bool m_bConnected = false;
    std::string m_strAddress;
    int m_nSubscriptions = 0;
};

} // namespace se
