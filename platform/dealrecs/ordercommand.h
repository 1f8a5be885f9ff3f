#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace mwservice {

/** An order instruction that a trading window receives (carried by a host signal only). */
class COrderCommand
{
public:
    std::string m_strCommandId;
    std::string m_strAccount;
    std::string m_strMarket;
    std::string m_strCode;
    int m_nDirection = 0;
    double m_dPrice = 0.0;
    int64_t m_nVolume = 0;

    virtual ~COrderCommand();
};

typedef boost::shared_ptr<COrderCommand> COrderCommandPtr;

} // namespace mwservice
