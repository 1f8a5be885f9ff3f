#pragma once

#include <string>

namespace se {

/** One constituent of a sector: market, code, name, weight, previous close. */
struct RPCSectorStock
{
    std::string m_strMarket;
    std::string m_strCode;
    std::string m_strName;
    double m_dWeight = 0.0;
    double m_dPreClose = 0.0;

    bool operator==(const RPCSectorStock& o) const
    {
        return m_strMarket == o.m_strMarket && m_strCode == o.m_strCode && m_strName == o.m_strName
            && m_dWeight == o.m_dWeight && m_dPreClose == o.m_dPreClose;
    }
};

} // namespace se
