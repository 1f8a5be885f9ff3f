#pragma once

#include <string>

#include "clients/clienttypes.h"

namespace KQ {

/**
 * The login that a link file carried to this side (texts as the link file
 * holds them, UTF-8). Plain values; copied member by member.
 */
struct COtherClientLoginInfo
{
    std::string address;                    ///< server address: host, a colon, port
    EClinetType clientType = ECT_TRADE;     ///< client type of the program that wrote the file
    std::string user;                       ///< user name
    std::string pwd;                        ///< 40 hexadecimal digits of the password's SHA-1 digest
    std::string actPwd;                     ///< second password, in clear
    EClientStartType startType = ECST_NORMAL;
};

} // namespace KQ
