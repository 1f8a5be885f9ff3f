// Code notations of the formula manager.
#include "formula/formulamanager.h"

#include "basekit/markets.h"
#include "calcor/formuladispatch.h"

namespace KQ {

std::string CFormulaManager::getStockCodeInKwpl(const std::string& market, const std::string& code)
{
    return m_pFormulaDispatch->getStockCodeInKwpl(market, code);
}

std::string CFormulaManager::getStockCodeInExchange(const std::string& market, const std::string& code,
                                                    bool keepContinuous)
{
    if (keepContinuous && isFutureMarket(market)) {
        // Continuous and index contracts ("cu00", "IFL1") have no exchange form.
        static const char* const kMarks[] = {"00", "L0", "L1", "L2", "L3"};
        for (const char* mark : kMarks) {
            if (code.find(mark, 1) != std::string::npos)
                return code;
        }
    }
    return m_pFormulaDispatch->getStockCodeInExchange(market, code);
}

} // namespace KQ
