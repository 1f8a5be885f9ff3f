#pragma once

#include <string>

/**
 * Market and instrument classification tests. All are pure functions of their
 * arguments (callable from any thread) and compare market codes exactly: byte
 * for byte, case-sensitive, whole text ("SH" matches, "sh" and "SH " do not).
 *
 * Market codes known to the library (one table behind every test, the market
 * kinds of `mwservice::StockTypeCenter` and `utils::splitQvStockKey`):
 *
 *   stock exchanges   "SH" Shanghai, "SZ" Shenzhen, "BJ" Beijing
 *   domestic futures  exchange code / engine code: "CFFEX"/"IF", "SHFE"/"SF",
 *                     "DCE"/"DF", "CZCE"/"ZF", "GFEX"/"GF", and "INE" (energy
 *                     exchange, the same text in both notations)
 *   foreign futures   "WP" (engine code of all of them), "HKIF", "YSWP", and
 *                     the exchange codes "CBOT", "CME", "COMEX", "NYMEX",
 *                     "SGX", "IPE", "LME", "TOCOM", "NYBOT", "MYX", "HKFE",
 *                     "HKEX"
 *   stock options     "SHO", "SZO"
 *   other markets     "HGT", "SGT" (Hong Kong connect), "NEEQ" (third board),
 *                     "SEHK", "HK" (Hong Kong), "OF" (open-end funds),
 *                     "NYSE", "NASDAQ", "LSE"
 *   index markets     "BKZS" (sector indices), "GI", "FI", "MCX", "TW", "F",
 *                     "FIN", "JK", "THA" (global indices)
 *   pseudo-markets    "ED" (external data), "CD" (data series), "ZDY"
 *                     (user-defined instruments)
 *
 * Instrument codes of the stock exchanges are six digits; a code of any other
 * form is none of the Shanghai, Shenzhen or Beijing kinds below. The code
 * ranges are those the exchanges assign:
 *
 *   Shanghai  A shares 600 601 603 605 (main board), 609 (main-board CDRs),
 *             688 (STAR market), 689 (STAR CDRs); B shares 900; indices 000;
 *             funds 50x 51x 52x 56x 588 589, of which ETFs are 510-513,
 *             515-518, 520, 560-563, 588, 589; bonds 01x 02x 1xx, of which
 *             convertibles are 110 111 113 118; bond repurchase 201-206
 *   Shenzhen  A shares 000-004 (main board; 002-004 the former SME board),
 *             300-302 (ChiNext); B shares 20x; indices 399; funds 15x 16x
 *             18x, of which ETFs are 159; bonds 10x 11x 12x, of which
 *             convertibles are 123 127 128; bond repurchase 131
 *   Beijing   stocks 43x 83x 87x 920; indices 899
 */

// --- markets -----------------------------------------------------------------

/** "SH", "SZ" or "BJ": a market of a stock exchange. */
bool isStockMarket(const std::string& market);

/** Any futures market, domestic or foreign, in exchange or engine notation (table above). */
bool isFutureMarket(const std::string& market);

/** "CFFEX" or "IF". */
bool isZhongjinFuture(const std::string& market);
/** "SHFE" or "SF". */
bool isShanghaiFuture(const std::string& market);
/** "DCE" or "DF". */
bool isDalianFuture(const std::string& market);
/** "CZCE" or "ZF". */
bool isZhengzhouFuture(const std::string& market);

/** "SHO" or "SZO". */
bool isStockOptionMarket(const std::string& market);
/** "HGT". */
bool isHGTMarket(const std::string& market);
/** "SGT". */
bool isSGTMarket(const std::string& market);
/** "OF". */
bool isOpenFund(const std::string& market);
/** "NEEQ". */
bool isNew3BoardMarket(const std::string& market);

// --- Shanghai (market "SH") --------------------------------------------------

bool isShanghaiStockA(const std::string& market, const std::string& code);
bool isShanghaiStockB(const std::string& market, const std::string& code);
/** STAR market shares and STAR CDRs (688, 689). */
bool isShanghaiTechBoard(const std::string& market, const std::string& code);
/** STAR CDRs (689). */
bool isShanghaiTechBoardCDR(const std::string& market, const std::string& code);
/** CDRs of the main board and the STAR market (609, 689). */
bool isShanghaiCDR(const std::string& market, const std::string& code);
bool isShanghaiIndex(const std::string& market, const std::string& code);
/** Funds, ETFs included. */
bool isShanghaiFund(const std::string& market, const std::string& code);
bool isShanghaiETF(const std::string& market, const std::string& code);
/** Bonds, convertibles included; not repurchase. */
bool isShanghaiLoan(const std::string& market, const std::string& code);
bool isShanghaiConvertibleBond(const std::string& market, const std::string& code);
/** Bond repurchase codes of Shanghai (201-206), by the code alone. */
bool isShanghaiGovernmentLoanRepurchase(const std::string& code);

// --- Shenzhen (market "SZ") --------------------------------------------------

bool isShenzhenStockA(const std::string& market, const std::string& code);
bool isShenzhenStockB(const std::string& market, const std::string& code);
/** Main-board shares (000-004, the former SME board included). */
bool isShenzhenMainBoard(const std::string& market, const std::string& code);
/** The former SME board (002-004). */
bool isShenzhenSmeBoard(const std::string& market, const std::string& code);
/** ChiNext shares (300-302). */
bool isShenzhenStartup(const std::string& market, const std::string& code);
bool isShenzhenIndex(const std::string& market, const std::string& code);
/** Funds, ETFs included. */
bool isShenzhenFund(const std::string& market, const std::string& code);
bool isShenzhenETF(const std::string& market, const std::string& code);
/** Bonds, convertibles included; not repurchase. */
bool isShenzhenLoan(const std::string& market, const std::string& code);
bool isShenzhenConvertibleBond(const std::string& market, const std::string& code);
/** Bond repurchase codes of Shenzhen (131), by the code alone. */
bool isShenzhenGovernmentLoanRepurchase(const std::string& code);

// --- across markets ----------------------------------------------------------

/** A share of a stock exchange: Shanghai or Shenzhen A or B shares, Beijing stocks. */
bool isStock(const std::string& market, const std::string& code);

/**
 * A bond of Shanghai or Shenzhen (repurchase excluded). `kind` 0: any bond;
 * 1: convertible bonds only; any other value: false.
 */
bool isLoan(const std::string& market, const std::string& code, int kind);

/**
 * An index: Shanghai 000, Shenzhen 399, Beijing 899, or any non-empty code of
 * an index market ("BKZS" and the global index markets).
 */
bool isIndex(const std::string& market, const std::string& code);

/**
 * Whether an instrument name marks a stock under risk warning: after leading
 * blanks it begins with "ST", "*ST", "SST" or "S*ST" (upper-case letters; the
 * asterisk ASCII or full-width), and no Latin letter follows the "ST", so
 * that "ST华仪" and "*ST 大集" are, and "STAR50ETF" is not.
 */
bool isSTStock(const std::string& name);

/**
 * Whether a futures code names an option: product letters (one to three
 * ASCII letters), a contract month of three or four digits, "C" or "P" for
 * call or put (optionally between "-" signs), and a strike price of digits
 * with an optional decimal part: "m2409-C-3000", "SR409C5000", "cu2406C70000",
 * "IO2406-C-3500". Futures ("rb2405"), spreads ("SP m2409&m2501") and
 * continuous codes ("IF00") are not options.
 */
bool isFutureOptionInstrument(const std::string& code);

/**
 * The price step to use for an instrument when its own record does not give
 * one: Shanghai and Shenzhen shares 0.01 (Shanghai B shares 0.001), funds and
 * bonds 0.001, Shanghai repurchase 0.005, Shenzhen repurchase 0.001, stock
 * options 0.0001, Hong Kong and the connect markets 0.001, open-end funds
 * ("OF") 0.001, futures 1.0 (their real ticks are per product), external data
 * "ED" 0.01, and 0.01 for everything else.
 */
double getPricePrecision(const std::string& market, const std::string& code);
