/*
 * Tells what kind of market or instrument a code belongs to and how finely its price moves. Market
 * questions go through one static table, indexed on first use and only read afterwards, and test a
 * row's flags or kind. Instrument questions for Shanghai, Shenzhen and Beijing require the exact
 * market text and six ASCII digits, then compare the first three digits with fixed ranges. These
 * classes overlap, so one code may satisfy several. Price precision uses code rules for SH and SZ
 * and the table's tick for other markets.
 */
#include "basekit/markets.h"

#include "basekit/markettable_p.h"
#include "basekit/stocktypecenter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace utils {
namespace detail {
namespace {

using namespace mwservice;

constexpr unsigned kStock = StockExchangeMarket;
// Domestic futures carry both flags and foreign ones only the first, so a test for `FuturesMarket`
// finds both groups.
constexpr unsigned kDomestic = FuturesMarket | DomesticFuturesMarket;
constexpr unsigned kForeign = FuturesMarket;

// Several codes may share a kind, as HKIF and HKEX do, so a kind does not lead back to one code.
// Flags of 0 make every flag test fail. The index keeps pointers to these rows, so they must stay
// in place while it is used.
const MarketInfo kMarkets[] = {
    {"SH", MT_SH, kStock, 0.01},
    {"SZ", MT_SZ, kStock, 0.01},
    {"BJ", MT_BJ, kStock, 0.01},

    {"CFFEX", MT_CFFEX, kDomestic, 1.0},
    {"IF", MT_IF, kDomestic, 1.0},
    {"SHFE", MT_SHFE, kDomestic, 1.0},
    {"SF", MT_SF, kDomestic, 1.0},
    {"DCE", MT_DCE, kDomestic, 1.0},
    {"DF", MT_DF, kDomestic, 1.0},
    {"CZCE", MT_CZCE, kDomestic, 1.0},
    {"ZF", MT_ZF, kDomestic, 1.0},
    {"GFEX", MT_GFEX, kDomestic, 1.0},
    {"GF", MT_GF, kDomestic, 1.0},
    {"INE", MT_INE, kDomestic, 1.0},

    {"WP", MT_WP, kForeign, 1.0},
    {"HKIF", MT_HKIF, kForeign, 1.0},
    {"YSWP", MT_YSWP, kForeign, 1.0},
    {"CBOT", MT_FOREIGN_FUTURES, kForeign, 1.0},
    {"CME", MT_FOREIGN_FUTURES, kForeign, 1.0},
    {"COMEX", MT_FOREIGN_FUTURES, kForeign, 1.0},
    {"NYMEX", MT_FOREIGN_FUTURES, kForeign, 1.0},
    {"SGX", MT_FOREIGN_FUTURES, kForeign, 1.0},
    {"IPE", MT_FOREIGN_FUTURES, kForeign, 1.0},
    {"LME", MT_FOREIGN_FUTURES, kForeign, 1.0},
    {"TOCOM", MT_FOREIGN_FUTURES, kForeign, 1.0},
    {"NYBOT", MT_FOREIGN_FUTURES, kForeign, 1.0},
    {"MYX", MT_FOREIGN_FUTURES, kForeign, 1.0},
    {"HKFE", MT_FOREIGN_FUTURES, kForeign, 1.0},
    {"HKEX", MT_HKIF, kForeign, 1.0},

    {"SHO", MT_SHO, StockOptionMarket, 0.0001},
    {"SZO", MT_SZO, StockOptionMarket, 0.0001},

    {"HGT", MT_HGT, 0, 0.001},
    {"SGT", MT_SGT, 0, 0.001},
    {"NEEQ", MT_NEEQ, 0, 0.01},
    {"SEHK", MT_SEHK, 0, 0.001},
    {"HK", MT_SEHK, 0, 0.001},
    {"OF", MT_OF, 0, 0.001},
    {"NYSE", MT_NYSE, 0, 0.01},
    {"NASDAQ", MT_NASDAQ, 0, 0.01},
    {"LSE", MT_LSE, 0, 0.01},

    {"BKZS", MT_BKZS, AllIndexMarket, 0.01},
    {"GI", MT_GLOBAL_INDEX, AllIndexMarket, 0.01},
    {"FI", MT_GLOBAL_INDEX, AllIndexMarket, 0.01},
    {"MCX", MT_GLOBAL_INDEX, AllIndexMarket, 0.01},
    {"TW", MT_GLOBAL_INDEX, AllIndexMarket, 0.01},
    {"F", MT_GLOBAL_INDEX, AllIndexMarket, 0.01},
    {"FIN", MT_GLOBAL_INDEX, AllIndexMarket, 0.01},
    {"JK", MT_GLOBAL_INDEX, AllIndexMarket, 0.01},
    {"THA", MT_GLOBAL_INDEX, AllIndexMarket, 0.01},

    {"ED", MT_ED, 0, 0.01},
    {"CD", MT_CD, 0, 0.01},
    {"ZDY", MT_ZDY, 0, 0.01},
};

/** A code of 1 to 8 bytes as one number (codes hold no NUL, so distinct codes stay distinct). */
uint64_t packCode(std::string_view code)
{
    // Unused bytes stay 0, so a code from the table never packs to 0, which marks a free slot.
    // More than 8 bytes would overrun `v`; callers check the size first.
    uint64_t v = 0;
    std::memcpy(&v, code.data(), code.size());
    return v;
}

// Two lookups over the same rows: a map by text, also used for prefixes, and a packed table for
// exact codes. The constructor fills both, and afterwards they are only read.
struct Index
{
    std::unordered_map<std::string_view, const MarketInfo*> byCode;
    // Length of the longest code, 6 for NASDAQ at present; longer input cannot match.
    size_t longest = 0;
    // Every code of up to 8 bytes again, packed, in a small open-addressing
    // table: the exact lookup asked for every instrument of a list or table
    // is one multiplication and a slot or two.
    static constexpr size_t kSlots = 256;
    uint64_t packed[kSlots] = {};
    const MarketInfo* rows[kSlots] = {};

    // The shift leaves the top 8 bits, 0 to 255, so it must change together with `kSlots`.
    static size_t slotOf(uint64_t v) { return static_cast<size_t>((v * 0x9E3779B97F4A7C15ull) >> 56); }

    Index()
    {
        for (const MarketInfo& m : kMarkets) {
            const std::string_view code(m.code);
            byCode.emplace(code, &m);
            longest = std::max(longest, code.size());
            if (code.size() > sizeof(uint64_t))
                continue;
            size_t i = slotOf(packCode(code));
            // Linear probing: step past slots held by other codes, wrapping from 255 to 0, until
            // this code or a free slot turns up.
            while (packed[i] != 0 && packed[i] != packCode(code))
                i = (i + 1) % kSlots;
            if (packed[i] == 0) { // the first row of a code wins, as in byCode
                packed[i] = packCode(code);
                rows[i] = &m;
            }
        }
    }

    const MarketInfo* findPacked(std::string_view code) const
    {
        const uint64_t v = packCode(code);
        for (size_t i = slotOf(v);; i = (i + 1) % kSlots) {
            if (packed[i] == v) // a code padded with NULs packs as the code without them
                return std::string_view(rows[i]->code).size() == code.size() ? rows[i] : nullptr;
            if (packed[i] == 0)
                return nullptr;
        }
    }
};

const Index& index()
{
    // Built on the first call; C++ runs this initialisation once even when several threads arrive
    // together.
    static const Index s_index;
    return s_index;
}

} // namespace

const MarketInfo* findMarket(std::string_view code)
{
    const Index& idx = index();
    // An empty code would pack to 0, the mark of a free slot, so it must be turned away before the
    // packed lookup.
    if (code.empty() || code.size() > idx.longest)
        return nullptr;
    if (code.size() <= sizeof(uint64_t))
        return idx.findPacked(code);
    auto it = idx.byCode.find(code);
    return it == idx.byCode.end() ? nullptr : it->second;
}

const MarketInfo* longestMarketPrefix(std::string_view key)
{
    const Index& idx = index();
    // Longest first, so that "SHO123" finds SHO at n = 3 and not SH at n = 2.
    for (size_t n = std::min(idx.longest, key.size()); n > 0; --n) {
        auto it = idx.byCode.find(key.substr(0, n));
        if (it != idx.byCode.end())
            return it->second;
    }
    return nullptr;
}

} // namespace detail
} // namespace utils

namespace {

using utils::detail::findMarket;
using utils::detail::MarketInfo;

bool hasFlag(const std::string& market, unsigned flag)
{
    const MarketInfo* m = findMarket(market);
    return m && (m->flags & flag) != 0;
}

// Leaving out `b` compares with `MT_UNKNOWN`, which no row is listed with, so only `a` counts.
bool hasKind(const std::string& market, int a, int b = mwservice::MT_UNKNOWN)
{
    const MarketInfo* m = findMarket(market);
    return m && (m->kind == a || m->kind == b);
}

// Six ASCII digits.
bool isSixDigits(const std::string& code)
{
    if (code.size() != 6)
        return false;
    for (char c : code) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The first three digits as a number (the code must be six digits).
int head3(const std::string& code)
{
    return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

bool inRange(int v, int lo, int hi)
{
    return v >= lo && v <= hi;
}

// Shanghai code ranges.
bool shStockA(int h)
{
    return h == 600 || h == 601 || h == 603 || h == 605 || h == 609 || h == 688 || h == 689;
}
// Every head listed here also lies in `shFund`, so an ETF is a fund as well, while 514 and 519 are
// funds only. A new head belongs in both.
bool shEtf(int h)
{
    return inRange(h, 510, 513) || inRange(h, 515, 518) || h == 520 || inRange(h, 560, 563) || h == 588
           || h == 589;
}
bool shFund(int h)
{
    return inRange(h, 500, 529) || inRange(h, 560, 569) || h == 588 || h == 589;
}
// 10 to 29 stand for codes 010 to 029, as the number loses the leading zero. 100 to 199 takes in
// all of `shConvertible`.
bool shLoan(int h)
{
    return inRange(h, 10, 29) || inRange(h, 100, 199);
}
bool shConvertible(int h)
{
    return h == 110 || h == 111 || h == 113 || h == 118;
}

// Shenzhen code ranges.
bool szMain(int h)
{
    return inRange(h, 0, 4);
}
// A part of `szMain`, so these codes pass the main board test too.
bool szSme(int h)
{
    return inRange(h, 2, 4);
}
bool szStartup(int h)
{
    return inRange(h, 300, 302);
}
bool szLoan(int h)
{
    return inRange(h, 100, 129);
}
bool szConvertible(int h)
{
    return h == 123 || h == 127 || h == 128;
}

// Beijing code ranges.
bool bjStock(const std::string& code)
{
    // Needs the six digits that `isStock` checks before calling.
    const int h = head3(code);
    return inRange(h, 430, 439) || inRange(h, 830, 839) || inRange(h, 870, 879) || h == 920;
}

// Must stand before `head3` in an `&&` chain: `head3` reads three characters unchecked, and the
// short circuit keeps shorter codes from it. The market is compared exactly, so "sh" does not
// match.
bool sh(const std::string& market, const std::string& code)
{
    return market == "SH" && isSixDigits(code);
}
bool sz(const std::string& market, const std::string& code)
{
    return market == "SZ" && isSixDigits(code);
}

} // namespace

bool isStockMarket(const std::string& market)
{
    return hasFlag(market, utils::detail::StockExchangeMarket);
}

bool isFutureMarket(const std::string& market)
{
    return hasFlag(market, utils::detail::FuturesMarket);
}

// The exchange is listed under two codes with a kind each, so both are compared; the next three
// tests work the same way.
bool isZhongjinFuture(const std::string& market)
{
    return hasKind(market, mwservice::MT_CFFEX, mwservice::MT_IF);
}

bool isShanghaiFuture(const std::string& market)
{
    return hasKind(market, mwservice::MT_SHFE, mwservice::MT_SF);
}

bool isDalianFuture(const std::string& market)
{
    return hasKind(market, mwservice::MT_DCE, mwservice::MT_DF);
}

bool isZhengzhouFuture(const std::string& market)
{
    return hasKind(market, mwservice::MT_CZCE, mwservice::MT_ZF);
}

bool isStockOptionMarket(const std::string& market)
{
    return hasFlag(market, utils::detail::StockOptionMarket);
}

bool isHGTMarket(const std::string& market)
{
    return hasKind(market, mwservice::MT_HGT);
}

bool isSGTMarket(const std::string& market)
{
    return hasKind(market, mwservice::MT_SGT);
}

bool isOpenFund(const std::string& market)
{
    return hasKind(market, mwservice::MT_OF);
}

bool isNew3BoardMarket(const std::string& market)
{
    return hasKind(market, mwservice::MT_NEEQ);
}

// The Shanghai share tests do not exclude each other: a 689 code passes this one, the tech board
// test and both CDR tests.
bool isShanghaiStockA(const std::string& market, const std::string& code)
{
    return sh(market, code) && shStockA(head3(code));
}

bool isShanghaiStockB(const std::string& market, const std::string& code)
{
    return sh(market, code) && head3(code) == 900;
}

bool isShanghaiTechBoard(const std::string& market, const std::string& code)
{
    return sh(market, code) && (head3(code) == 688 || head3(code) == 689);
}

bool isShanghaiTechBoardCDR(const std::string& market, const std::string& code)
{
    return sh(market, code) && head3(code) == 689;
}

bool isShanghaiCDR(const std::string& market, const std::string& code)
{
    return sh(market, code) && (head3(code) == 609 || head3(code) == 689);
}

// Head 0 means codes 000xxx. The market decides their meaning: 000001 is an index in SH but a main
// board stock in SZ.
bool isShanghaiIndex(const std::string& market, const std::string& code)
{
    return sh(market, code) && head3(code) == 0;
}

bool isShanghaiFund(const std::string& market, const std::string& code)
{
    return sh(market, code) && shFund(head3(code));
}

bool isShanghaiETF(const std::string& market, const std::string& code)
{
    return sh(market, code) && shEtf(head3(code));
}

bool isShanghaiLoan(const std::string& market, const std::string& code)
{
    return sh(market, code) && shLoan(head3(code));
}

bool isShanghaiConvertibleBond(const std::string& market, const std::string& code)
{
    return sh(market, code) && shConvertible(head3(code));
}

// No market is asked for, so a Shenzhen B code with head 201 to 206 passes too; the caller must
// know that the code is Shanghai's.
bool isShanghaiGovernmentLoanRepurchase(const std::string& code)
{
    return isSixDigits(code) && inRange(head3(code), 201, 206);
}

bool isShenzhenStockA(const std::string& market, const std::string& code)
{
    return sz(market, code) && (szMain(head3(code)) || szStartup(head3(code)));
}

bool isShenzhenStockB(const std::string& market, const std::string& code)
{
    return sz(market, code) && inRange(head3(code), 200, 209);
}

bool isShenzhenMainBoard(const std::string& market, const std::string& code)
{
    return sz(market, code) && szMain(head3(code));
}

bool isShenzhenSmeBoard(const std::string& market, const std::string& code)
{
    return sz(market, code) && szSme(head3(code));
}

bool isShenzhenStartup(const std::string& market, const std::string& code)
{
    return sz(market, code) && szStartup(head3(code));
}

bool isShenzhenIndex(const std::string& market, const std::string& code)
{
    return sz(market, code) && head3(code) == 399;
}

bool isShenzhenFund(const std::string& market, const std::string& code)
{
    const bool ok = sz(market, code);
    // -1 lies in no range and keeps `head3` off a code that may be too short.
    const int h = ok ? head3(code) : -1;
    return ok && (inRange(h, 150, 169) || inRange(h, 180, 189));
}

bool isShenzhenETF(const std::string& market, const std::string& code)
{
    return sz(market, code) && head3(code) == 159;
}

bool isShenzhenLoan(const std::string& market, const std::string& code)
{
    return sz(market, code) && szLoan(head3(code));
}

bool isShenzhenConvertibleBond(const std::string& market, const std::string& code)
{
    return sz(market, code) && szConvertible(head3(code));
}

bool isShenzhenGovernmentLoanRepurchase(const std::string& code)
{
    return isSixDigits(code) && head3(code) == 131;
}

bool isStock(const std::string& market, const std::string& code)
{
    if (isShanghaiStockA(market, code) || isShanghaiStockB(market, code))
        return true;
    if (isShenzhenStockA(market, code) || isShenzhenStockB(market, code))
        return true;
    return market == "BJ" && isSixDigits(code) && bjStock(code);
}

// `kind` 0 asks for any bond, convertibles included, and 1 for convertibles alone; other values
// give false.
bool isLoan(const std::string& market, const std::string& code, int kind)
{
    if (kind == 0)
        return isShanghaiLoan(market, code) || isShenzhenLoan(market, code);
    if (kind == 1)
        return isShanghaiConvertibleBond(market, code) || isShenzhenConvertibleBond(market, code);
    return false;
}

bool isIndex(const std::string& market, const std::string& code)
{
    if (isShanghaiIndex(market, code) || isShenzhenIndex(market, code))
        return true;
    if (market == "BJ")
        return isSixDigits(code) && head3(code) == 899;
    // In an index market any non-empty code counts as an index, whatever its form.
    return !code.empty() && hasFlag(market, utils::detail::AllIndexMarket);
}

// Looks for an upper-case marker at the start of a UTF-8 name: ST, *ST, SST or S*ST. In "S*ST" the
// first S is skipped, then the asterisk, and "ST" is found at position 2.
bool isSTStock(const std::string& name)
{
    size_t i = 0;
    while (i < name.size() && (name[i] == ' ' || name[i] == '\t'))
        ++i;
    // The first S is skipped only when an asterisk or another S follows; in plain "ST" it belongs
    // to the marker itself.
    if (i < name.size() && name[i] == 'S' && i + 1 < name.size() && (name[i + 1] == '*' || name[i + 1] == 'S'
                                                                   || name.compare(i + 1, 3, "\xef\xbc\x8a") == 0))
        ++i; // "SST", "S*ST"
    if (i < name.size() && name[i] == '*')
        ++i;
    else if (name.compare(i, 3, "\xef\xbc\x8a") == 0) // full-width asterisk U+FF0A
        i += 3;
    if (name.compare(i, 2, "ST") != 0)
        return false;
    // "ST" must be the marker, not the start of a Latin word ("STAR ...").
    const size_t after = i + 2;
    if (after >= name.size())
        return true;
    const char c = name[after];
    // The bytes of a Chinese character lie outside these ranges, so a name going on with one
    // passes, while "STAR" fails on its A.
    return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

// Checks the form only: letters, a month of three or four digits, C or P, then the strike, with an
// optional dash on either side of C or P. "m2405-C-3000" splits into m, 2405, C and 3000; the
// plain future "rb2405" ends before any C or P and fails.
bool isFutureOptionInstrument(const std::string& code)
{
    auto isAlpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const size_t n = code.size();
    size_t i = 0;
    while (i < n && isAlpha(code[i]))
        ++i;
    if (i < 1 || i > 3)
        return false;
    const size_t monthStart = i;
    while (i < n && isDigit(code[i]))
        ++i;
    if (i - monthStart < 3 || i - monthStart > 4)
        return false;
    const bool dashBefore = i < n && code[i] == '-';
    if (dashBefore)
        ++i;
    if (i >= n || (code[i] != 'C' && code[i] != 'P'))
        return false;
    ++i;
    if (i < n && code[i] == '-')
        ++i;
    const size_t strikeStart = i;
    while (i < n && isDigit(code[i]))
        ++i;
    if (i == strikeStart)
        return false;
    if (i < n && code[i] == '.') {
        ++i;
        const size_t fraction = i;
        while (i < n && isDigit(code[i]))
            ++i;
        if (i == fraction)
            return false;
    }
    // Text left after the strike makes the whole code fail.
    return i == n;
}

double getPricePrecision(const std::string& market, const std::string& code)
{
    if (market == "SH") {
        if (isShanghaiStockB(market, code))
            return 0.001;
        if (isShanghaiGovernmentLoanRepurchase(code))
            return 0.005;
        // The wide ranges take in ETFs and convertibles, so codes starting 510 or 113 get 0.001
        // here.
        if (isShanghaiFund(market, code) || isShanghaiLoan(market, code))
            return 0.001;
        return 0.01;
    }
    if (market == "SZ") {
        if (isShenzhenFund(market, code) || isShenzhenLoan(market, code)
            || isShenzhenGovernmentLoanRepurchase(code))
            return 0.001;
        return 0.01;
    }
    // SH and SZ have returned by now, so their ticks in the table are not used here. An unknown
    // market falls back to 0.01.
    const MarketInfo* m = findMarket(market);
    return m ? m->priceTick : 0.01;
}
