#pragma once

#include "common/singleton.h"
#include "dealrecs/instrumentdetail.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <map>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

Q_DECLARE_METATYPE(std::set<std::string>)

namespace KQ {

/**
 * The exchange client: the markets, instruments and trading calendars that
 * the exchange services deliver. Reached as
 * `utils::CManualSingletonT<KQ::CExchangeClient>::instance()` (thread-safe
 * first use). Lives on the thread that first asks for it (the GUI thread in
 * the library); every query may be called from any thread and never waits
 * for another query.
 *
 * This stand-in answers from what the host or a test installs
 * (`setInstruments`, `addInstruments`, `setTradeDates`, `setLastTradingDay`,
 * `setMarkets`, `setOutterProducts`, `setOutterMarkets`). Markets are named
 * as the caller names them (the library passes the engine's short codes:
 * "SH", "SF", "ZF", ...); an instrument's key is its ExchangeID followed by
 * its InstrumentID. Dates are days in seconds since the epoch (the start of
 * the trading day).
 */
class CExchangeClient : public QObject, public utils::CManualSingletonT<CExchangeClient>
{
    Q_OBJECT

public:
    // The signal below is declared with the unqualified names, so that string
    // connections written as "sigStockListChange(const set<string>&)" match it.
    typedef std::string string;
    template <class T>
    using set = std::set<T>;

public:
    CExchangeClient();
    ~CExchangeClient() override;

    /**
     * The last trading day of a market: the day set by `setLastTradingDay`,
     * else the last of its trade dates, else today's local midnight by the
     * application time service.
     */
    int getLastTradingDay(const std::string& market) const;
    int getLastTradingDay(const QString& market) const;

    /**
     * The trading day `shift` positions from `date` in the market's trade
     * dates (ascending). A listed date is its own position p, target p +
     * shift. An unlisted date counts from where it would stand: shift 0
     * gives the last trading day before it, -k the k-th trading day before
     * it (so -1 gives the same as 0) and +k the k-th trading day after it. The target is clamped into the list. A market without trade
     * dates answers `date` unchanged.
     */
    int getShiftTradeDate(const std::string& market, int date, int shift) const;
    int getShiftTradeDate(const QString& market, int date, int shift) const;

    /** The markets known: those set with `setMarkets` and those of the installed instruments and calendars. */
    std::set<std::string> getMarkets() const;

    /** An instrument by key ("SH600000"); empty when unknown. */
    mwservice::CInstrumentDetailPtr getInstrument(const std::string& key) const;
    mwservice::CInstrumentDetailPtr getInstrument(const QString& key) const;
    /** An instrument by market and code; empty when unknown. */
    mwservice::CInstrumentDetailPtr getInstrument(const std::string& market, const std::string& code) const;
    mwservice::CInstrumentDetailPtr getInstrument(const QString& market, const QString& code) const;

    /**
     * Appends to `out` every instrument whose code or name is the keyword,
     * in key order; false (nothing appended) when there is none. A code or
     * name matches as it is and as `KQ::toKeywordText` cleans it (upper
     * case, no blanks, half-width), so the keywords of clipboard
     * recognition find their instruments. Answered from an index kept as
     * instruments are installed, never by a scan.
     */
    bool getCodeInstruments(const std::string& keyword, QList<mwservice::CInstrumentDetailPtr>& out) const;
    /** Test API: how many times `getCodeInstruments` was asked since construction or `clear`. */
    size_t codeInstrumentCalls() const { return m_codeInstrumentCalls.load(); }

    /**
     * A code in the maker's notation: the InstrumentID of the instrument
     * whose InstrumentID or ExchangeInstrumentID is the code (first in key
     * order); the code unchanged when no instrument has it.
     */
    std::string getKwplCode(const std::string& code) const;

    /** Foreign-futures products, product id to display name, in id order. */
    std::map<std::string, std::string> getOutterProduct() const;
    /** Foreign-futures markets, market id to display name, in id order. */
    std::map<std::string, std::string> getOutterMarket() const;
    /** The display name of a foreign product or market; empty when unknown. */
    std::string getOutterProductName(const std::string& productId) const;
    std::string getOutterMarketName(const std::string& marketId) const;

    // Host and test API. The installing members emit `sigStockListChange`
    // on the calling thread with the markets whose instruments changed
    // (nothing when none did).
    void setInstruments(const std::vector<mwservice::CInstrumentDetailPtr>& records);
    void addInstruments(const std::vector<mwservice::CInstrumentDetailPtr>& records);
    void setTradeDates(const std::string& market, const std::vector<int>& dates);
    void setLastTradingDay(const std::string& market, int day);
    void setMarkets(const std::set<std::string>& markets);
    void setOutterProducts(const std::map<std::string, std::string>& products);
    void setOutterMarkets(const std::map<std::string, std::string>& markets);
    /** Forgets everything installed; emits nothing. */
    void clear();

signals:
    /**
     * The instrument lists of these markets changed. Emitted on the thread
     * that installed them; queued receivers need the meta-type "set<string>",
     * which the constructor registers.
     */
    void sigStockListChange(const set<string>& markets);

private:
    std::set<std::string> addLocked(const std::vector<mwservice::CInstrumentDetailPtr>& records);
    /** Adds (or with `add` false withdraws) a record's code and name texts in `m_byText`. */
    void indexTextsLocked(const std::string& key, const mwservice::CInstrumentDetailPtr& record, bool add);

    mutable std::shared_mutex m_lock;
    mutable std::atomic<size_t> m_codeInstrumentCalls{0};
    std::unordered_map<std::string, mwservice::CInstrumentDetailPtr> m_byKey;
    // Code and name texts, raw and cleaned, to the keys of their instruments
    // with the records (in key order; the records are those of `m_byKey`).
    typedef std::vector<std::pair<std::string, mwservice::CInstrumentDetailPtr>> KeyedRecords;
    std::unordered_map<std::string, KeyedRecords> m_byText;
    std::map<std::string, std::vector<int>> m_tradeDates;
    std::map<std::string, int> m_lastTradingDay;
    std::set<std::string> m_markets;
    std::map<std::string, std::string> m_outterProducts;
    std::map<std::string, std::string> m_outterMarkets;
};

} // namespace KQ
