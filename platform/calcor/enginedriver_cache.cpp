// The engine stand-in's quote cache and per-market trading switches.
#include "calcor/enginedriver.h"

namespace se {

namespace {

std::string cacheKey(const std::string& market, const std::string& code)
{
    std::string key;
    key.reserve(market.size() + 1 + code.size());
    key += market;
    key += '\0';
    key += code;
    return key;
}

} // namespace

void EngineDriver::setCachedQuote(const std::string& market, const std::string& code,
                                  const quoter::QuoterAllDataPtr& quote)
{
    std::unique_lock<std::shared_mutex> lock(m_cacheMutex);
    if (quote)
        m_cachedQuotes[cacheKey(market, code)] = quote;
    else
        m_cachedQuotes.erase(cacheKey(market, code));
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
    const std::string key = cacheKey(market, code);
    std::shared_lock<std::shared_mutex> lock(m_cacheMutex);
    auto it = m_cachedQuotes.find(key);
    return it == m_cachedQuotes.end() ? quoter::QuoterAllDataPtr() : it->second;
}

bool EngineDriver::marketTrading(const std::string& market) const
{
    std::shared_lock<std::shared_mutex> lock(m_cacheMutex);
    return m_tradingMarkets.count(market) != 0;
}

void EngineDriver::clearCacheStore()
{
    std::unique_lock<std::shared_mutex> lock(m_cacheMutex);
    m_cachedQuotes.clear();
    m_tradingMarkets.clear();
}

} // namespace se
