#pragma once

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>
#include <vector>

namespace mwservice {

/** How the whole-market quotes are split: per market, the columns and the level wanted. */
class CWholeQuotedivision
{
public:
    std::map<std::string, std::vector<std::string>> m_mapMarketColumns;
    std::map<std::string, int> m_mapMarketLevel;

    virtual ~CWholeQuotedivision();
};

typedef boost::shared_ptr<CWholeQuotedivision> CWholeQuotedivisionPtr;

} // namespace mwservice
