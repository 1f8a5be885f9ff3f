#pragma once

#include <string>

namespace se {

/**
 * Connection and log-in settings of one engine server. A default record has
 * every text empty, every flag false and every number 0. The password is a
 * secret: the engine stand-in's call log never shows it.
 */
struct LoginParam
{
    int m_nProxyType = 0;
    std::string m_strServerAddress;
    int m_nPort = 0;
    std::string m_strUserName;
    std::string m_strPassword;
    std::string m_strAccount;
    bool m_bUseSsl = false;
    bool m_bUseProxy = false;
    std::string m_strProxyAddress;
    int m_nProxyPort = 0;
    bool m_bAutoReconnect = false;
};

} // namespace se
