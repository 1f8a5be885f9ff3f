#pragma once

#include "common/singleton.h"
#include "feedhub/iinstrumentimp.h"
#include "tickbase/quoteralldata.h"
#include "tickbase/tregioninfo.h"
#include "tickbase/tsmetainfo.h"

#include <boost/function.hpp>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace se {

/**
 * The quote data centre, reached as `utils::CSingletonT<se::DataCenter>::instance()`
 * (create it on the GUI thread before other threads use it: the singleton's
 * first call takes no lock).
 *
 * This stand-in answers from tables that the host or a test fills
 * (`setQuoter`, `setLatestTradeDate`, `setTraderDateList`, `setTradeMins`,
 * `setSeries`); what is not set answers empty, null or 0. Instruments come
 * from the installed `quoter::IInstrumentImp`. Every query is thread-safe.
 *
 * `getCloseQuote` and `requestHistoryQuote` are asynchronous: they return at
 * once and call the callback exactly once, from the data centre's own
 * worker thread (never the caller's), with (0, 0, the records set for the
 * series' market, code and data kind, oldest first; empty when none), in
 * the order of the requests. `waitIdle` blocks until every answer queued so
 * far has been delivered.
 *
 * Every operation appends "name(arg, ...)" to a call log (`calls`).
 */
class DataCenter : public utils::CSingletonT<DataCenter>
{
public:
    typedef boost::function<void(int, int, const std::vector<quoter::QuoterBasePtr>&)> QuoteCallback;

    DataCenter();
    ~DataCenter() override;

    void setInstrumentImp(const quoter::IInstrumentImpPtr& imp);
    quoter::IInstrumentImpPtr getInstrumentImp() const;

    /** The latest full quote of an instrument; null when none was set. */
    quoter::QuoterAllDataPtr getQuoter(const std::string& market, const std::string& code);
    /** A market's latest trade date (epoch ms, the unit of quote times); 0 when not set. */
    int64_t getLatestTradeDate(const std::string& market);
    /** A market's trade dates, epoch ms, ascending; empty when not set. */
    std::vector<int64_t> getTraderDateList(const std::string& market);
    /** The bar marks of a period, ms from 00:00 of the UTC+8 day, ascending; empty when not set. */
    std::vector<int64_t> getTradeMins(const std::string& key, int64_t period);
    /** One instrument through the installed instrument lookup; null without one. */
    mwservice::CInstrumentDetailPtr getInstrument(const std::string& market, const std::string& code);

    /** Asynchronous close quotes of a series (see the class comment). */
    void getCloseQuote(const quoter::TSMetaInfo& meta, const QuoteCallback& callback);
    /** Asynchronous history of a series within a region (see the class comment). */
    void requestHistoryQuote(const quoter::TSMetaInfo& meta, const quoter::TRegionInfo& region,
                             const QuoteCallback& callback);

    // Host and test API.
    void setQuoter(const std::string& market, const std::string& code, const quoter::QuoterAllDataPtr& quote);
    void setLatestTradeDate(const std::string& market, int64_t date);
    void setTraderDateList(const std::string& market, const std::vector<int64_t>& dates);
    void setTradeMins(const std::string& key, int64_t period, const std::vector<int64_t>& marks);
    void setSeries(const std::string& market, const std::string& code, int dataKind,
                   const std::vector<quoter::QuoterBasePtr>& records);
    /** Forgets every table and the call log (the instrument lookup stays). */
    void clear();

    std::vector<std::string> calls() const;
    void clearCalls();
    /** Whether the calling thread is the data centre's worker. */
    bool isWorkerThread() const;
    /** Blocks until queued answers are delivered; false on timeout. */
    bool waitIdle(int timeoutMs = 5000);

private:
    void log(const std::string& call);
    void post(std::function<void()> task);
    void run();

    mutable std::mutex m_mutex;
    quoter::IInstrumentImpPtr m_instrumentImp;
    std::map<std::pair<std::string, std::string>, quoter::QuoterAllDataPtr> m_quotes;
    std::map<std::string, int64_t> m_latestTradeDate;
    std::map<std::string, std::vector<int64_t>> m_tradeDates;
    std::map<std::pair<std::string, int64_t>, std::vector<int64_t>> m_tradeMins;
    std::map<std::tuple<std::string, std::string, int>, std::vector<quoter::QuoterBasePtr>> m_series;
    std::vector<std::string> m_calls;

    std::mutex m_queueMutex;
    std::condition_variable m_queueCond;
    std::deque<std::function<void()>> m_queue;
    int m_nBusy = 0;
    bool m_bStop = false;
    std::thread m_worker;
};

} // namespace se
