#include "basekit/stockkey.h"

#include "basekit/markettable_p.h"

#include <cstring>

namespace utils {

std::string qvStockKey(const std::string& market, const std::string& code)
{
    std::string key;
    key.reserve(market.size() + code.size());
    key += market;
    key += code;
    return key;
}

bool splitQvStockKey(const std::string& key, std::string& market, std::string& code)
{
    // Built aside first: the caller may pass one string as key and as an output.
    size_t n = 0;
    bool known = false;
    if (const detail::MarketInfo* m = detail::longestMarketPrefix(key)) {
        n = std::strlen(m->code);
        known = true;
    } else {
        while (n < key.size() && key[n] >= 'A' && key[n] <= 'Z')
            ++n;
        if (n == key.size())
            n = 0;
    }
    std::string m(key, 0, n);
    std::string c(key, n, std::string::npos);
    market = std::move(m);
    code = std::move(c);
    return known;
}

} // namespace utils
