/*
 * Recognises index instruments by exact market and code comparisons, with isIndexCode joining the
 * per-market tests to the general isIndex.
 */
#include "records/marketcodes.h"

#include "basekit/markets.h"

namespace KQ {

bool isNyseIndexCode(const std::string& market, const std::string& code)
{
    return market == MARKET_NYSE && code == "T";
}

bool isYswpIndexCode(const std::string& market, const std::string& code)
{
    return market == MARKET_YSWP && code == "CNINDEX";
}

bool isSehkIndexCode(const std::string& market, const std::string& code)
{
    // Must precede the read of code[0]; a code starting with a digit, such as "00700", then fails
    // the letter test.
    if (code.empty())
        return false;
    const char c = code[0];
    return market == MARKET_SEHK && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

bool isNasdaqIndexCode(const std::string& market, const std::string& code)
{
    return market == MARKET_NASDAQ && (code == "SPX" || code == "DJI" || code == "NDX");
}

bool isIndexCode(const std::string& market, const std::string& code)
{
    // Stops at the first match, so the per-market tests run only when isIndex says no.
    return isIndex(market, code) || isNyseIndexCode(market, code) || isYswpIndexCode(market, code)
           || isSehkIndexCode(market, code) || isNasdaqIndexCode(market, code);
}

bool isSectorIndexMarket(const std::string& market)
{
    return market == MARKET_SECTOR_INDEX;
}

} // namespace KQ
