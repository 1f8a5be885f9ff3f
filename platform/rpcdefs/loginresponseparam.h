#pragma once

#include <string>

namespace se {

/** The answer of a server to a log-in through a proxy connection. */
struct LoginResponseParam
{
    int m_nProxyType = 0;
    bool m_bSuccess = false;
    int m_nErrorCode = 0;
    std::string m_strMessage;
};

} // namespace se
