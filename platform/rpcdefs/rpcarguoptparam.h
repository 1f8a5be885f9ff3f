#pragma once

#include "rpcdefs/rpcformulaparam.h"

#include <string>
#include <vector>

namespace se {

/** A parameter-optimisation request: the formula request and what to optimise for. */
struct RPCArguOptParam
{
    RPCFormulaParam m_formulaParam;
    std::string m_strTarget;   // the measure to optimise
    int m_nMethod = 0;         // search method
    int m_nMaxRuns = 0;
    std::vector<std::string> m_vecArguNames;
};

} // namespace se
