// fuzz-libs: plat_basekit
//
// splitQvStockKey on arbitrary keys: never crashes, the two parts always
// join back to the key, and a known market found in it, joined with a stock
// code, is found again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "basekit/markets.h"
#include "basekit/stockkey.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string key(reinterpret_cast<const char*>(data), size);
    std::string market, code;
    utils::splitQvStockKey(key, market, code);
    if (utils::qvStockKey(market, code) != key)
        std::abort();
    std::string market2, code2;
    const bool known = utils::splitQvStockKey(key, market2, code2);
    if (known && (!utils::splitQvStockKey(market + "600000", market2, code2) || market2 != market
                  || code2 != "600000"))
        std::abort();
    // The classification tests take the same texts.
    (void)isStock(market, code);
    (void)isIndex(market, code);
    (void)isFutureOptionInstrument(code);
    (void)isSTStock(key);
    (void)getPricePrecision(market, code);
    return 0;
}
