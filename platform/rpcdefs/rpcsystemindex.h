#pragma once

#include <string>

namespace se {

/** Description of a built-in index: five texts and a number. */
struct RPCSystemIndex
{
    std::string m_strText1;
    std::string m_strText2;
    std::string m_strText3;
    std::string m_strText4;
    std::string m_strText5;
    int m_nValue = 0;
};

} // namespace se
