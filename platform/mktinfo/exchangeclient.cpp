/*
 * Answers queries on instruments, trading calendars and market names from tables held in memory.
 * One shared lock guards the tables: queries take it shared, installers take it exclusively.
 * Instruments sit in `m_byKey`, and `m_byText` lists the same records under their code and name
 * texts, so both must change in one locked section. The instrument installers collect the affected
 * markets under the lock and emit the change signal after releasing it.
 */
#include "mktinfo/exchangeclient.h"

#include <QDateTime>

#include <algorithm>
#include <mutex>

#include "codehelp/keywordtext.h"
#include "runsite/timeservice.h"

namespace KQ {

CExchangeClient::CExchangeClient()
{
    qRegisterMetaType<std::set<std::string>>("set<string>");
}

CExchangeClient::~CExchangeClient() = default;

int CExchangeClient::getLastTradingDay(const std::string& market) const
{
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        auto day = m_lastTradingDay.find(market);
        if (day != m_lastTradingDay.end())
            return day->second;
        auto dates = m_tradeDates.find(market);
        // An empty date list falls through to the clock, so `back` is never called on an empty
        // vector.
        if (dates != m_tradeDates.end() && !dates->second.empty())
            return dates->second.back();
    }
    // Outside the block above, so the time service is not called with `m_lock` held.
    const QDateTime now = getTimeService()->currentDateTime();
    return static_cast<int>(QDateTime(now.date(), QTime(0, 0)).toSecsSinceEpoch());
}

int CExchangeClient::getLastTradingDay(const QString& market) const
{
    return getLastTradingDay(market.toStdString());
}

int CExchangeClient::getShiftTradeDate(const std::string& market, int date, int shift) const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    auto it = m_tradeDates.find(market);
    if (it == m_tradeDates.end() || it->second.empty())
        return date;
    // A reference into the map, not a copy, so the lock must be held until the result has been
    // read.
    const std::vector<int>& dates = it->second;
    // Finds the first date not before `date`. With dates {10, 20, 30}, date 20 gives i = 1, and
    // shift 1 leads to 30. Date 25 gives i = 2: shifts 0 and -1 both reach position 1 (20), shift
    // -2 position 0 (10), and shift 1 position 2 (30).
    auto pos = std::lower_bound(dates.begin(), dates.end(), date);
    const long i = pos - dates.begin();
    long target = 0;
    if (pos != dates.end() && *pos == date)
        target = i + shift;      // a trading day: its own position
    else if (shift < 0)
        target = i + shift;      // the k-th trading day before the date
    else
        target = i - 1 + shift;  // 0: the last one before; +k: the k-th after
    // Because of the clamp a date before the whole list can get a later day: in {10, 20, 30}, date
    // 5 with shift 0 has target -1 and answers 10. The list is not empty here, so the upper bound
    // is at least 0.
    target = std::max(0L, std::min(target, static_cast<long>(dates.size()) - 1));
    return dates[static_cast<size_t>(target)];
}

int CExchangeClient::getShiftTradeDate(const QString& market, int date, int shift) const
{
    return getShiftTradeDate(market.toStdString(), date, shift);
}

std::set<std::string> CExchangeClient::getMarkets() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    std::set<std::string> markets = m_markets;
    // Walks all instruments, so the cost grows with their number, not with the number of markets.
    for (const auto& e : m_byKey)
        markets.insert(e.second->ExchangeID);
    // A market given an empty date list has an entry too and is counted.
    for (const auto& e : m_tradeDates)
        markets.insert(e.first);
    return markets;
}

mwservice::CInstrumentDetailPtr CExchangeClient::getInstrument(const std::string& key) const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    auto it = m_byKey.find(key);
    return it == m_byKey.end() ? mwservice::CInstrumentDetailPtr() : it->second;
}

mwservice::CInstrumentDetailPtr CExchangeClient::getInstrument(const QString& key) const
{
    return getInstrument(key.toStdString());
}

mwservice::CInstrumentDetailPtr CExchangeClient::getInstrument(const std::string& market, const std::string& code) const
{
    mwservice::CInstrumentDetailPtr r = getInstrument(market + code);
    // The joined key does not show where the market ends: "SH"+"O600" and "SHO"+"600" both make
    // "SHO600". The check keeps a caller from getting the other market's instrument.
    return r && r->ExchangeID == market ? r : mwservice::CInstrumentDetailPtr();
}

mwservice::CInstrumentDetailPtr CExchangeClient::getInstrument(const QString& market, const QString& code) const
{
    return getInstrument(market.toStdString(), code.toStdString());
}

bool CExchangeClient::getCodeInstruments(const std::string& keyword, QList<mwservice::CInstrumentDetailPtr>& out) const
{
    m_codeInstrumentCalls.fetch_add(1, std::memory_order_relaxed);
    std::shared_lock<std::shared_mutex> lock(m_lock);
    // The keyword is looked up as given; cleaning is applied to the stored texts only, so callers
    // with free text should clean it first.
    auto found = m_byText.find(keyword);
    if (found == m_byText.end() || found->second.empty())
        return false;
    for (const auto& keyed : found->second)
        out.append(keyed.second);
    return true;
}

std::string CExchangeClient::getKwplCode(const std::string& code) const
{
    std::string best;
    std::string bestKey;
    std::shared_lock<std::shared_mutex> lock(m_lock);
    // The map is unordered, so the scan cannot stop at the first match; it keeps the smallest key
    // seen. If "SZ600000" and "SH600000" both match "600000", the SH one wins in either order of
    // visit.
    for (const auto& e : m_byKey) {
        if ((e.second->InstrumentID == code || e.second->ExchangeInstrumentID == code)
            && (bestKey.empty() || e.first < bestKey)) {
            bestKey = e.first;
            best = e.second->InstrumentID;
        }
    }
    return bestKey.empty() ? code : best;
}

std::map<std::string, std::string> CExchangeClient::getOutterProduct() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_outterProducts;
}

std::map<std::string, std::string> CExchangeClient::getOutterMarket() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_outterMarkets;
}

std::string CExchangeClient::getOutterProductName(const std::string& productId) const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    auto it = m_outterProducts.find(productId);
    // An unknown id and a product stored with an empty name give the same answer.
    return it == m_outterProducts.end() ? std::string() : it->second;
}

std::string CExchangeClient::getOutterMarketName(const std::string& marketId) const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    auto it = m_outterMarkets.find(marketId);
    return it == m_outterMarkets.end() ? std::string() : it->second;
}

// The caller must hold `m_lock` exclusively. Null records are skipped, and of several records with
// one key the last stays. The result names the market of each record taken, even if the record
// equals the one it replaces.
std::set<std::string> CExchangeClient::addLocked(const std::vector<mwservice::CInstrumentDetailPtr>& records)
{
    std::set<std::string> changed;
    for (const auto& r : records) {
        if (!r)
            continue;
        const std::string key = r->ExchangeID + r->InstrumentID;
        mwservice::CInstrumentDetailPtr& slot = m_byKey[key];
        // The old record's texts go first, or a renamed instrument would still be found by its
        // former name. They are worked out again from that record, so its code and name must not
        // change while it is installed.
        if (slot)
            indexTextsLocked(key, slot, false);
        slot = r;
        indexTextsLocked(key, r, true);
        changed.insert(r->ExchangeID);
    }
    return changed;
}

void CExchangeClient::indexTextsLocked(const std::string& key, const mwservice::CInstrumentDetailPtr& record, bool add)
{
    const std::string texts[] = {record->InstrumentID, record->InstrumentName, toKeywordText(record->InstrumentID),
                                 toKeywordText(record->InstrumentName)};
    auto byKey = [](const std::pair<std::string, mwservice::CInstrumentDetailPtr>& e, const std::string& k) {
        return e.first < k;
    };
    for (const std::string& text : texts) {
        if (text.empty())
            continue;
        if (add) {
            KeyedRecords& records = m_byText[text];
            // Each list stays sorted by key, which the binary searches rely on and which gives
            // `getCodeInstruments` its key order.
            auto at = std::lower_bound(records.begin(), records.end(), key, byKey);
            if (at == records.end() || at->first != key)
                records.emplace(at, key, record);
            else
                at->second = record; // a text listed twice for one record (raw and cleaned alike)
            continue;
        }
        auto it = m_byText.find(text);
        // Normal when the raw and cleaned texts are alike: the first pass has already removed the
        // entry and perhaps the whole list.
        if (it == m_byText.end())
            continue;
        KeyedRecords& records = it->second;
        auto at = std::lower_bound(records.begin(), records.end(), key, byKey);
        if (at != records.end() && at->first == key)
            records.erase(at);
        // Dropping empty lists keeps texts that no instrument bears any more from piling up.
        if (records.empty())
            m_byText.erase(it);
    }
}

void CExchangeClient::setInstruments(const std::vector<mwservice::CInstrumentDetailPtr>& records)
{
    std::set<std::string> changed;
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        // Noted before the tables are cleared, so a market that loses all its instruments is still
        // reported.
        for (const auto& e : m_byKey)
            changed.insert(e.second->ExchangeID);
        m_byKey.clear();
        m_byText.clear();
        std::set<std::string> added = addLocked(records);
        changed.insert(added.begin(), added.end());
    }
    // Emitted with the lock released: a directly connected receiver runs inside this call, and its
    // queries would otherwise wait for a lock this thread holds.
    if (!changed.empty())
        emit sigStockListChange(changed);
}

void CExchangeClient::addInstruments(const std::vector<mwservice::CInstrumentDetailPtr>& records)
{
    std::set<std::string> changed;
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        changed = addLocked(records);
    }
    // Stays silent for an empty list or one of null records only.
    if (!changed.empty())
        emit sigStockListChange(changed);
}

void CExchangeClient::setTradeDates(const std::string& market, const std::vector<int>& dates)
{
    std::vector<int> sorted = dates;
    // `getShiftTradeDate` needs ascending dates for its binary search and distinct ones because it
    // counts positions; a repeated day would use up a shift step. Sorting comes first since
    // std::unique removes only adjacent repeats: {30, 10, 20, 10} ends as {10, 20, 30}. All this
    // is done on a copy before locking, to keep queries waiting only briefly.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_tradeDates[market] = sorted;
}

void CExchangeClient::setLastTradingDay(const std::string& market, int day)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    // Takes precedence over the market's trade dates, whatever the value, until it is set again or
    // `clear` runs.
    m_lastTradingDay[market] = day;
}

void CExchangeClient::setMarkets(const std::set<std::string>& markets)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    // Replaces only the explicit list; `getMarkets` still adds the markets of instruments and
    // calendars.
    m_markets = markets;
}

void CExchangeClient::setOutterProducts(const std::map<std::string, std::string>& products)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_outterProducts = products;
}

void CExchangeClient::setOutterMarkets(const std::map<std::string, std::string>& markets)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_outterMarkets = markets;
}

void CExchangeClient::clear()
{
    // One exclusive lock over all tables, so no query sees some emptied and others still filled.
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_byKey.clear();
    m_byText.clear();
    m_tradeDates.clear();
    m_lastTradingDay.clear();
    m_markets.clear();
    m_outterProducts.clear();
    m_outterMarkets.clear();
    // Calls are counted before they take `m_lock`, so one that is waiting for this lock may
    // already have been counted and is then forgotten.
    m_codeInstrumentCalls.store(0);
}

} // namespace KQ
