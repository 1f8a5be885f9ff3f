// Code notations of the formula manager.
#include "formula/formulamanager.h"

#include "basekit/markets.h"
#include "calcor/formuladispatch.h"

namespace KQ {

std::string CFormulaManager::getStockCodeInKwpl(const std::string& market, const std::string& code)
{
    return m_pFormulaDispatch->getStockCodeInKwpl(market, code);
}

namespace {

/**
 * Whether the code holds "00", "L0", "L1", "L2" or "L3" from its second
 * character on: a continuous or index contract ("cu00", "IFL1"). One pass,
 * asked for every code of a whole-market table.
 */
bool isContinuousCode(const std::string& code)
{
    for (size_t i = 1; i + 1 < code.size(); ++i) {
        const char next = code[i + 1];
        if ((code[i] == '0' && next == '0') || (code[i] == 'L' && next >= '0' && next <= '3'))
            return true;
    }
    return false;
}

} // namespace

std::string CFormulaManager::getStockCodeInExchange(const std::string& market, const std::string& code,
                                                    bool keepContinuous)
{
    // Continuous and index contracts have no exchange form.
    if (keepContinuous && isContinuousCode(code) && isFutureMarket(market))
        return code;
    return m_pFormulaDispatch->getStockCodeInExchange(market, code);
}

} // namespace KQ
