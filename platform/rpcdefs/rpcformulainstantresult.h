#pragma once

#include "tickbase/timeseq.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace se {

/**
 * One realtime row of a formula, or one row of a whole-market or push
 * table. Fields in declaration order: the row time, the values (one per
 * column), nested values, the texts (UTF-8), nested texts.
 */
struct RPCFormulaInstantResult
{
    quoter::TimeSeq m_time;
    std::vector<double> m_vecValues;
    std::vector<std::vector<double>> m_vecValueLists;
    std::vector<std::string> m_vecTexts;
    std::vector<std::vector<std::string>> m_vecTextLists;
};

typedef boost::shared_ptr<RPCFormulaInstantResult> RPCFormulaInstantResultPtr;

} // namespace se
