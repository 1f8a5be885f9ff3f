// The engine stand-in's quote cache and per-market trading switches.
#include "calcor/formuladispatch.h"

namespace se {

// Holds the last quote set for a (market, code) pair and the set of markets switched to trading,
// both guarded by m_cacheMutex. Setters and readers hold the lock for a single lookup or change,
// so two calls in a row are not one atomic step. Absence is the off state: a null quote erases its
// entry, a missing entry reads back as null, and an unlisted market is not trading.
void FormulaDispatch::setCachedQuote(const std::string& market, const std::string& code,
                                     const quoter::QuoterAllDataPtr& quote)
{
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    if (quote)
        m_cachedQuotes[std::make_pair(market, code)] = quote;
    else
        m_cachedQuotes.erase(std::make_pair(market, code));
}

void FormulaDispatch::setMarketTrading(const std::string& market, bool trading)
{
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    if (trading)
        m_tradingMarkets.insert(market);
    else
        m_tradingMarkets.erase(market);
}

quoter::QuoterAllDataPtr FormulaDispatch::cachedQuote(const std::string& market, const std::string& code) const
{
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    auto it = m_cachedQuotes.find(std::make_pair(market, code));
    return it == m_cachedQuotes.end() ? quoter::QuoterAllDataPtr() : it->second;
}

bool FormulaDispatch::marketTrading(const std::string& market) const
{
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    return m_tradingMarkets.count(market) != 0;
}

void FormulaDispatch::clearCacheStore()
{
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    m_cachedQuotes.clear();
    m_tradingMarkets.clear();
}

} // namespace se
