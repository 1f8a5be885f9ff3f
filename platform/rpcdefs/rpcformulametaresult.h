#pragma once

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace se {

/**
 * Description of a formula's output columns. Fields in declaration order:
 * the leading int `m_nMetaFlag` (the number of columns as the engine counts
 * them), the column names (UTF-8), one integer list per column (its first
 * entry is the output's identifier) and six per-column integer attributes
 * `m_vecE1` .. `m_vecE6`. Every per-column list is parallel to the names,
 * but a consumer must not read past the end of a shorter one.
 */
struct RPCFormulaMetaResult
{
    int m_nMetaFlag = 0;
    std::vector<std::string> m_vecNames;
    std::vector<std::vector<int>> m_vecColumnInts;
    std::vector<int> m_vecE1;
    std::vector<int> m_vecE2;
    std::vector<int> m_vecE3;
    std::vector<int> m_vecE4;
    std::vector<int> m_vecE5;
    std::vector<int> m_vecE6;
};

typedef boost::shared_ptr<RPCFormulaMetaResult> RPCFormulaMetaResultPtr;

} // namespace se
