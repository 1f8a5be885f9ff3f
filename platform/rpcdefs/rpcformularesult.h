#pragma once

#include "tickbase/timeseq.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace se {

/**
 * A formula's history series. Fields in declaration order: the row times,
 * two integer lists (`m_vecInts2` holds the output identifiers in the order
 * of the value and text lists), one value list per numeric output, nested
 * value lists, one text list per text output (UTF-8), nested text lists,
 * two more integer lists and two trailing 64-bit values.
 */
struct RPCFormulaResult
{
    std::vector<quoter::TimeSeq> m_vecTimes;
    std::vector<int> m_vecInts1;
    std::vector<int> m_vecInts2;
    std::vector<std::vector<double>> m_vecValues;
    std::vector<std::vector<std::vector<double>>> m_vecValueLists;
    std::vector<std::vector<std::string>> m_vecTexts;
    std::vector<std::vector<std::vector<std::string>>> m_vecTextLists;
    std::vector<int> m_vecInts3;
    std::vector<int> m_vecInts4;
    int64_t m_nExtra1 = 0;
    int64_t m_nExtra2 = 0;
};

typedef boost::shared_ptr<RPCFormulaResult> RPCFormulaResultPtr;

} // namespace se
