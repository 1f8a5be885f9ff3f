// Deliveries of the engine stand-in's driver: each runs on an engine thread.
#include "calcor/enginedriver.h"

#include "calcor/enginedriver_p.h"
#include "calcor/enginehooks.h"
#include "common/log.h"

namespace se {
// ---------------------------------------------------------------------------
// Deliveries. Each looks its callback up when it runs, on the engine thread,
// so a subscription ended before then receives nothing.

Delivery EngineDriver::deliverResponse(const std::string& id, int thread)
{
    // The task can run after this call has returned, so it captures its own copy of the id.
    // Capturing `this` is sound because the driver lives until the process exits.
    return post(thread, [this, id] {
        ResponseCallback fn;
        {
            // The lock covers the lookup and the copy, and ends with this block. The callback may
            // call back into the engine, and m_mutex is not recursive, so calling it with the lock
            // held could deadlock.
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_formulaSubs.find(id);
            // An ended subscription can still be in the map with live false. For such an entry
            // "F1" the task stops here while m_bLate is false and goes on when it is true; an id
            // that is not in the map stops in both cases, as there is no function to copy. The
            // switch is read when the task runs, not when the delivery is made.
            if (it == m_formulaSubs.end() || (!it->second.live && !m_bLate))
                return false;
            fn = it->second.response;
        }
        // An entry may hold an empty function, and calling one would throw. It counts as not
        // delivered instead.
        if (!fn)
            return false;
        // An unsubscription that comes after the copy was taken does not stop this call; the local
        // copy keeps the function usable even if the entry changes meanwhile.
        fn(id);
        return true;
    });
}

Delivery EngineDriver::deliverBatchResponse(size_t batch, int thread)
{
    return post(thread, [this, batch] {
        BatchResponseCallback fn;
        std::vector<std::string> ids;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The index counts from zero, so with two batches 0 and 1 pass and 2 is refused. The
            // size is checked when the task runs, so a batch added after the delivery was made but
            // before it runs is still found.
            if (batch >= m_batches.size())
                return false;
            fn = m_batches[batch].response;
            // The ids are copied as well, since m_batches may grow and move its elements once the
            // lock is released. No live flag is consulted: the response gets the full list even if
            // some ids have ended.
            ids = m_batches[batch].ids;
        }
        if (!fn)
            return false;
        fn(ids);
        return true;
    });
}

Delivery EngineDriver::deliverHistory(const std::string& id, const RPCFormulaMetaResultPtr& meta,
                                         const RPCFormulaResultPtr& result, int thread)
{
    return post(thread, [this, id, meta, result] {
        HistoryCallback fn;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_formulaSubs.find(id);
            if (it == m_formulaSubs.end() || (!it->second.live && !m_bLate))
                return false;
            // Response, history and realtime functions are separate members of one entry, so a
            // subscription without a history function can still receive the other two.
            fn = it->second.history;
        }
        if (!fn)
            return false;
        fn(id, meta, result);
        return true;
    });
}

Delivery EngineDriver::deliverRealtime(const std::string& id, int index, const RPCFormulaInstantResultPtr& row,
                                          int thread)
{
    return post(thread, [this, id, index, row] {
        RealtimeCallback fn;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_formulaSubs.find(id);
            if (it == m_formulaSubs.end() || (!it->second.live && !m_bLate))
                return false;
            fn = it->second.realtime;
        }
        if (!fn)
            return false;
        // The index goes to the callback as given; it is not checked against any earlier history
        // or row.
        fn(id, index, row);
        return true;
    });
}

Delivery EngineDriver::deliverModelHistory(int handle, const RPCFormulaMetaResultPtr& meta,
                                              const RPCFormulaResultPtr& result, int thread)
{
    return post(thread, [this, handle, meta, result] {
        HistoryCallback fn;
        std::string key;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The handle picks one subscription, while the callback is told the key. If handles 1
            // and 2 share a key, a delivery to 2 runs the function of 2 alone.
            auto it = m_modelSubs.find(handle);
            if (it == m_modelSubs.end() || (!it->second.live && !m_bLate))
                return false;
            fn = it->second.history;
            key = it->second.key;
        }
        if (!fn)
            return false;
        fn(key, meta, result);
        return true;
    });
}

Delivery EngineDriver::deliverModelRealtime(int handle, int index, const RPCFormulaInstantResultPtr& row,
                                               int thread)
{
    return post(thread, [this, handle, index, row] {
        RealtimeCallback fn;
        std::string key;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_modelSubs.find(handle);
            if (it == m_modelSubs.end() || (!it->second.live && !m_bLate))
                return false;
            fn = it->second.realtime;
            // Copied under the lock together with the function, because the iterator must not be
            // used after the lock is released.
            key = it->second.key;
        }
        if (!fn)
            return false;
        fn(key, index, row);
        return true;
    });
}

Delivery EngineDriver::deliverStatus(EProxyType type, int status, const std::string& ip, int thread)
{
    return post(thread, [this, type, status, ip] {
        // The slot name is the name of the registering operation, and the template argument is the
        // callback type kept there. The slot is read when the task runs, so a registration made or
        // withdrawn before then counts.
        StatusCallback fn = slot<StatusCallback>("registerStatusFun");
        if (!fn)
            return false;
        fn(type, status, ip);
        return true;
    });
}

Delivery EngineDriver::deliverEngineMessage(int code, const std::string& text, int thread)
{
    return post(thread, [this, code, text] {
        // This slot, "registerMessageCallBack" and "initLoginCallBack" share the type
        // TextCallback. The name string alone tells them apart, so the compiler would not notice a
        // mix-up.
        TextCallback fn = slot<TextCallback>("registerMegServiceCallBack");
        if (!fn)
            return false;
        fn(code, text);
        return true;
    });
}

Delivery EngineDriver::deliverMessage(int type, const std::string& payload, int thread)
{
    return post(thread, [this, type, payload] {
        TextCallback fn = slot<TextCallback>("registerMessageCallBack");
        if (!fn)
            return false;
        fn(type, payload);
        return true;
    });
}

Delivery EngineDriver::deliverPythonOutput(const RPCStdOutPutDataPtr& output, int thread)
{
    return post(thread, [this, output] {
        PythonOutputCallback fn = slot<PythonOutputCallback>("initOutputPythonInfoCallBack");
        if (!fn)
            return false;
        fn(output);
        return true;
    });
}

Delivery EngineDriver::deliverLoginResult(int code, const std::string& text, int thread)
{
    return post(thread, [this, code, text] {
        TextCallback fn = slot<TextCallback>("initLoginCallBack");
        if (!fn)
            return false;
        fn(code, text);
        return true;
    });
}

Delivery EngineDriver::deliverOrder(const std::string& a, const std::string& b, int thread)
{
    return post(thread, [this, a, b] {
        OrderCallback fn = slot<OrderCallback>("registerOrderCallBack");
        if (!fn)
            return false;
        fn(a, b);
        return true;
    });
}

Delivery EngineDriver::deliverQuotes(int64_t id, int a, int b, const std::vector<quoter::QuoterBasePtr>& records,
                                        int thread)
{
    return post(thread, [this, id, a, b, records] {
        QuoteCallback fn;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_quoteSubs.find(id);
            if (it == m_quoteSubs.end() || (!it->second.live && !m_bLate))
                return false;
            fn = it->second.fn;
        }
        if (!fn)
            return false;
        // The callback is not told the id; it selects the subscription and goes no further.
        fn(a, b, records);
        return true;
    });
}

Delivery EngineDriver::deliverCtpQuote(const std::string& market, const std::string& code,
                                          const quoter::QuoterAllDataPtr& quote, int thread)
{
    return post(thread, [this, market, code, quote] {
        CtpQuoteCallback fn;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Market and code must both match exactly. The map holds bare functions without a live
            // flag, so m_bLate has no effect on this delivery: an instrument is either present or
            // gets nothing.
            auto it = m_ctpSubs.find({market, code});
            if (it == m_ctpSubs.end())
                return false;
            fn = it->second;
        }
        if (!fn)
            return false;
        fn(quote);
        return true;
    });
}

Delivery EngineDriver::deliverIndexData(int64_t id, const std::map<std::string, quoter::QuoterBasePtr>& data,
                                           int thread)
{
    return post(thread, [this, id, data] {
        IndexDataCallback fn;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // As with CTP quotes there is no live flag here, and the id is not passed to the
            // callback.
            auto it = m_indexSubs.find(id);
            if (it == m_indexSubs.end())
                return false;
            fn = it->second;
        }
        if (!fn)
            return false;
        fn(data);
        return true;
    });
}

Delivery EngineDriver::deliverWholeMarket(const std::string& market, const std::vector<std::string>& codes,
                                             const RPCFormulaMetaResult& meta,
                                             const std::vector<RPCFormulaInstantResult>& rows, int thread)
{
    // The task owns copies of the code list and the rows, so the caller may change or destroy its
    // table as soon as this call returns.
    return post(thread, [this, market, codes, meta, rows] {
        WholeMarketCallback fn;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_wholeMarket.find(market);
            // The empty check has to come before back(), which is undefined on an empty vector.
            if (it == m_wholeMarket.end() || it->second.empty())
                return false;
            fn = it->second.back(); // one stream: the most recent subscription's callback
        }
        if (!fn)
            return false;
        fn(market, codes, meta, rows);
        return true;
    });
}

Delivery EngineDriver::deliverPush(const PushQuoteParam& param, const std::vector<std::string>& markets,
                                      const std::vector<std::string>& codes, const RPCFormulaMetaResult& meta,
                                      const std::vector<RPCFormulaInstantResult>& rows, int thread)
{
    return post(thread, [this, param, markets, codes, meta, rows] {
        PushCallback fn;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The map finds the stream by PushQuoteParam's operator<, so two parameters that
            // neither orders before the other name the same stream.
            auto it = m_push.find(param);
            if (it == m_push.end() || it->second.empty())
                return false;
            // The last entry is the latest subscription still held. With ids 7 and then 9 on one
            // parameter, 9 receives the table; once 9 is removed, the next table goes to 7.
            fn = it->second.back().fn;
        }
        if (!fn)
            return false;
        fn(markets, codes, meta, rows);
        return true;
    });
}

Delivery EngineDriver::deliverTradeRecords(const std::string& id, const std::vector<PassorderArgumentsPtr>& records,
                                              int thread)
{
    return post(thread, [this, id, records] {
        // One id can have several recorders, and each gets the records, unlike the streams above
        // where one callback stands for all.
        std::vector<TradeRecordCallback> fns;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_recorders.find(id);
            if (it == m_recorders.end())
                return false;
            // The functions are copied in ascending order of their int key, which is also the
            // calling order. Looping over the copy lets a callback add or remove recorders without
            // invalidating the iteration.
            for (const auto& e : it->second)
                fns.push_back(e.second);
        }
        // Becomes true once one function has run. With two recorders of which one is empty the
        // result is true; with none, or with empty ones alone, it is false.
        bool any = false;
        for (const auto& fn : fns) {
            if (fn) {
                fn(id, records);
                any = true;
            }
        }
        return any;
    });
}

Delivery EngineDriver::callUpdateInstrumentHook(int thread)
{
    return post(thread, [] {
        boost::function<void()> hook;
        {
            // The hook is a global outside the driver's state, so it has its own mutex instead of
            // m_mutex. It is copied and then called unlocked, so the hook may itself be replaced
            // while it runs.
            std::lock_guard<std::mutex> lock(engineHookMutex());
            hook = s_updateInstrumentDetailDatas;
        }
        if (!hook)
            return false;
        hook();
        return true;
    });
}

Delivery EngineDriver::runOnEngineThread(std::function<void()> fn, int thread)
{
    return post(thread, [fn] {
        // The check sits inside the task, so an empty function still yields a Delivery, one that
        // reports nothing delivered.
        if (!fn)
            return false;
        // The function returns nothing, so true means that it ran to its end, not that it achieved
        // anything.
        fn();
        return true;
    });
}

} // namespace se
