#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace se {

/** One trade record of a formula strategy (what the trading recorder reports). */
struct PassorderArguments
{
    std::string m_strRequestId;
    std::string m_strMarket;
    std::string m_strCode;
    int m_nDirection = 0; // 0 buy, 1 sell
    int m_nOffset = 0;    // 0 open, 1 close
    double m_dPrice = 0.0;
    int64_t m_nVolume = 0;
    int64_t m_nTime = 0;  // epoch ms
    std::string m_strRemark;
};

typedef boost::shared_ptr<PassorderArguments> PassorderArgumentsPtr;

} // namespace se
