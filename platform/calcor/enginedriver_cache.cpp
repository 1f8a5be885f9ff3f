// The engine stand-in's quote cache and per-market trading switches.
#include "calcor/enginedriver.h"

namespace se {

// Holds what the engine answers for cached quotes and trading hours, behind a reader-writer lock
// separate from m_mutex. The two setters and the clearing take that lock exclusively, while the
// two lookups share it and can run side by side. A market counts as trading by being in the set,
// so switching it off erases it.
void EngineDriver::setCachedQuote(const std::string& market, const std::string& code,
                                  const quoter::QuoterAllDataPtr& quote)
{
    std::unique_lock<std::shared_mutex> lock(m_cacheMutex);
    m_cachedQuotes.set(market, code, quote);
}

void EngineDriver::setMarketTrading(const std::string& market, bool trading)
{
    std::unique_lock<std::shared_mutex> lock(m_cacheMutex);
    if (trading)
        m_tradingMarkets.insert(market);
    else
        m_tradingMarkets.erase(market);
}

quoter::QuoterAllDataPtr EngineDriver::cachedQuote(const std::string& market, const std::string& code) const
{
    std::shared_lock<std::shared_mutex> lock(m_cacheMutex);
    return m_cachedQuotes.find(market, code);
}

bool EngineDriver::marketTrading(const std::string& market) const
{
    std::shared_lock<std::shared_mutex> lock(m_cacheMutex);
    // A market switched off and one that was not set are both absent from the set, so both give
    // false.
    return m_tradingMarkets.count(market) != 0;
}

void EngineDriver::clearCacheStore()
{
    std::unique_lock<std::shared_mutex> lock(m_cacheMutex);
    m_cachedQuotes.clear();
    m_tradingMarkets.clear();
}

} // namespace se
