#pragma once

#include "common/singleton.h"

#include <string>

namespace mwservice {

/**
 * Market kinds: the number that stands for a market code in the
 * classification of instruments. Several codes may share one kind ("SEHK" and
 * "HK"); the domestic futures exchanges have one kind for their exchange code
 * (2 to 7) and one for the short code the formula engine uses (26 to 31).
 */
enum EMarketType
{
    MT_UNKNOWN = -1,
    MT_SH = 0,        // Shanghai Stock Exchange
    MT_SZ = 1,        // Shenzhen Stock Exchange
    MT_CFFEX = 2,     // China Financial Futures Exchange
    MT_SHFE = 3,      // Shanghai Futures Exchange
    MT_DCE = 4,       // Dalian Commodity Exchange
    MT_CZCE = 5,      // Zhengzhou Commodity Exchange
    MT_GFEX = 6,      // Guangzhou Futures Exchange
    MT_INE = 7,       // Shanghai International Energy Exchange ("INE" in both notations)
    MT_SHO = 8,       // Shanghai stock options
    MT_HGT = 9,       // Shanghai-Hong Kong connect
    MT_NEEQ = 10,     // National Equities Exchange and Quotations (third board)
    MT_BJ = 11,       // Beijing Stock Exchange
    MT_SGT = 12,      // Shenzhen-Hong Kong connect
    MT_SEHK = 20,     // Hong Kong stock exchange ("SEHK", "HK")
    MT_OF = 23,       // open-end funds
    MT_IF = 26,       // CFFEX, engine code
    MT_SF = 27,       // SHFE, engine code
    MT_DF = 28,       // DCE, engine code
    MT_ZF = 29,       // CZCE, engine code
    MT_INE_ENGINE = 30, // reserved for a second INE code; no market text has it
    MT_GF = 31,       // GFEX, engine code
    MT_WP = 40,       // foreign futures, engine code
    MT_HKIF = 41,     // Hong Kong futures
    MT_FOREIGN_FUTURES = 42, // a foreign futures exchange by its own code ("CME", ...)
    MT_YSWP = 45,     // foreign futures of the Esunny feed
    MT_NYSE = 68,     // New York Stock Exchange
    MT_NASDAQ = 69,   // NASDAQ
    MT_SZO = 71,      // Shenzhen stock options
    MT_LSE = 72,      // London Stock Exchange (GDRs)
    MT_CD = 74,       // pseudo-market of data series (not instruments)
    MT_ED = 75,       // external data series
    MT_BKZS = 76,     // sector indices
    MT_ZDY = 77,      // user-defined instruments
    MT_GLOBAL_INDEX = 78, // global index markets ("GI", "FI", ...)
};

/**
 * Maps market codes to market kinds. A singleton for the callers' sake
 * (`utils::CSingletonT<mwservice::StockTypeCenter>::instance()`); it keeps no
 * state, so its members may be called from any thread.
 */
class StockTypeCenter : public utils::CSingletonT<StockTypeCenter>
{
public:
    /**
     * The kind of a market code (exact, case-sensitive, whole text: "SH" is
     * 0, "sh" and "SH " are MT_UNKNOWN).
     */
    int getMarketEnumFromString(const std::string& market) const;

private:
    friend class utils::CSingletonT<StockTypeCenter>;
    StockTypeCenter() = default;
    ~StockTypeCenter() override = default;
};

} // namespace mwservice
