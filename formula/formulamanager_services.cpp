// Sectors, trading records, connections and the other engine forwarders of
// the formula manager.
#include "formula/formulamanager.h"

#include <algorithm>

#include "calcor/formuladispatch.h"
#include "records/marketmaps.h"
#include "hubcore/tradercenter.h"
#include "formula/marketservices.h"

namespace KQ {

namespace {

// Builds the text the dispatcher takes for one instrument: the code, a dot, then the market. Only
// the market goes through getMarketInKwpl; the instrument code is used as it stands.
std::string engineEntry(const mwservice::CInstrumentDetail& instrument)
{
    return instrument.InstrumentID + "." + getMarketInKwpl(instrument.ExchangeID);
}

} // namespace

// Looks up each key, widens a continuous instrument to its whole product, then sends the sorted
// result without duplicates in a single call. The call is made even when no key could be resolved,
// so the dispatcher can receive an empty list.
void CFormulaManager::synchroStockListData(const QVector<QString>& keys)
{
    IMarketServices* market = marketServices();
    // A missing service is logged but does not end the method. Each lookup below then gives null,
    // so every key is skipped and the list stays empty.
    if (!market)
        QV_ERROR(g_MWStdLogger, "[CFormulaManager::synchroStockListData] no instrument list is registered");
    std::vector<std::string> list;
    for (const QString& key : keys) {
        // Keys the service cannot resolve are dropped without a message, so the list sent may
        // cover fewer instruments than were asked for.
        const mwservice::CInstrumentDetailPtr instrument = market ? market->instrumentDetail(key) : nullptr;
        if (!instrument)
            continue;
        // The test is a plain text match: with ProductID "rb", only InstrumentID "rb00" passes,
        // while "rb2405" goes straight to the single entry below.
        if (instrument->InstrumentID == instrument->ProductID + "00") {
            // A product's continuous instrument stands for the whole product.
            // Without a data centre only the instrument itself is sent.
            if (const mwservice::IDataCenterPtr center = mwservice::TraderCenter::instance()->getDataCenter()) {
                // Within this block the name market means the instrument map and hides the service
                // pointer of the same name. The lookup at the top of the loop still uses the
                // pointer.
                mwservice::InstrumentMap market;
                center->getMarketInstruments(instrument->ExchangeID, market);
                // The map is requested for the whole exchange, so it has to be narrowed to the
                // product here. Null entries are skipped before their fields are read.
                for (const auto& entry : market) {
                    if (entry.second && entry.second->ProductID == instrument->ProductID)
                        list.push_back(engineEntry(*entry.second));
                }
            }
        }
        // Added for every resolved key, continuous or not. If the product scan above has already
        // added the same instrument, the entry is in the list twice until the clean-up below.
        list.push_back(engineEntry(*instrument));
    }
    // std::unique removes only neighbouring duplicates, so the sort must come first. It also means
    // that the order of the keys is not kept: b, a, b is sent as a, b.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    m_pFormulaDispatch->synchroStockListData(list);
}

// Like the other forwarders, this needs m_pFormulaDispatch to be set before the call. The map is
// passed by reference and is not cleared here, so entries already in it reach the dispatcher too.
void CFormulaManager::getAllSectorStock(std::map<std::string, std::vector<se::RPCSectorStock>>& out)
{
    m_pFormulaDispatch->getAllSectorStock(out);
}

void CFormulaManager::getIndustrySectorStock(std::map<std::string, std::vector<std::string>>& out)
{
    m_pFormulaDispatch->getIndustrySectorStock(out);
}

// Both name and codes are non-const references handed straight on, so the caller must pass
// modifiable variables and should not count on them being unchanged afterwards.
void CFormulaManager::customerSectorListChanged(std::string& name, std::vector<std::string>& codes, se::SectorOP op,
                                                boost::function<void(int)> callback)
{
    m_pFormulaDispatch->customerSectorListChanged(name, codes, op, callback);
}

void CFormulaManager::initExchange(const std::set<std::string>& markets)
{
    m_pFormulaDispatch->initExchange(markets);
}

// Does not go through the dispatcher: the request leaves as a Qt signal, so it has no effect
// unless a receiver is connected.
void CFormulaManager::addSectorToBasketTree(QString sectorName)
{
    emit sigAddToBasket(sectorName);
}

void CFormulaManager::setWholeQuote(mwservice::CWholeQuotedivisionPtr division)
{
    m_pFormulaDispatch->setWholeQuote(division);
}

void CFormulaManager::setLiteWholeQuoteLevel(int level)
{
    m_pFormulaDispatch->setLiteWholeQuoteLevel(level);
}

void CFormulaManager::setExtendCompactQuoteData(int value)
{
    m_pFormulaDispatch->setExtendCompactQuoteData(value);
}

void CFormulaManager::resubWholeQuote(se::EProxyType proxy)
{
    m_pFormulaDispatch->resubWholeQuote(proxy);
}

se::QuoterDetail CFormulaManager::getQuoterDetail(se::EProxyType proxy)
{
    return m_pFormulaDispatch->getQuoterDetail(proxy);
}

se::CQuoteConnectionPtr CFormulaManager::getQuoteConnection(se::EProxyType proxy)
{
    return m_pFormulaDispatch->getQuoteConnection(proxy);
}

int CFormulaManager::getQuoterConnectedNum()
{
    return m_pFormulaDispatch->getQuoterConnectedNum();
}

bool CFormulaManager::isCtpConnect() const
{
    return m_pFormulaDispatch->isCtpConnect();
}

void CFormulaManager::reconnectServer(se::EProxyType proxy)
{
    m_pFormulaDispatch->reconnectServer(proxy);
}

void CFormulaManager::initCacheDividData()
{
    m_pFormulaDispatch->initQSDataDivid();
}

bool CFormulaManager::isInitFinish() const
{
    return m_pFormulaDispatch->isInitFinish();
}

void CFormulaManager::setEnabledQuoteRegion(const quoter::TRegionInfo& /*region*/)
{
}

// The id is passed on without conversion, as in the pause and trading-record calls below, so
// callers must use the form the dispatcher knows.
void CFormulaManager::startFormulaTrading(const std::string& id)
{
    m_pFormulaDispatch->startFormulaTrading(id);
}

void CFormulaManager::pauseFormulaTrading(const std::string& id)
{
    m_pFormulaDispatch->pauseFormulaTrading(id);
}

int CFormulaManager::subscribeFormulaTradingRecoder(
    const std::string& id,
    boost::function<void(const std::string&, const std::vector<se::PassorderArgumentsPtr>&)> callback)
{
    return m_pFormulaDispatch->subscribeFormulaTradingRecoder(id, callback);
}

void CFormulaManager::unsubscribeFormulaTradingRecoder(const std::string& id, const int& number)
{
    m_pFormulaDispatch->unSubscribeFormulaTradingRecoder(id, number);
}

// The callback is taken by value, but whatever it captures by pointer or reference must still be
// alive whenever it is run.
void CFormulaManager::registerOrderCallBack(boost::function<void(std::string, std::string)> callback)
{
    m_pFormulaDispatch->registerOrderCallBack(callback);
}

void CFormulaManager::setPyRuntimePath(const std::wstring& /*path*/)
{
}

void CFormulaManager::subScribeModelResult(
    const std::string& /*key*/,
    boost::function<void(const se::RPCFormulaMetaResultPtr&, const se::RPCFormulaResultPtr&, QString, int, QString,
                         bool)>
    /*history*/,
    boost::function<void(int, QString, const se::RPCFormulaInstantResultPtr&)> /*realtime*/)
{
}

void CFormulaManager::requestFormulaInCloud(const std::string& /*first*/, const std::string& /*second*/,
                                            se::RPCFormulaParam& /*param*/,
                                            boost::function<void(const std::string&)> /*callback*/)
{
}

void CFormulaManager::saveIndexInCloud(const std::vector<std::pair<std::string, std::string>>& /*items*/,
                                       boost::function<void(const std::string&)> /*callback*/)
{
}

bool CFormulaManager::canAuthUse(const std::string& name)
{
    return m_pFormulaDispatch->canAuthUse(name);
}

// Both limits come back through the reference arguments; nothing is preset here.
void CFormulaManager::getAuthLimit(int& first, int& second)
{
    m_pFormulaDispatch->getAuthLimit(first, second);
}

std::string CFormulaManager::lookHideVar(std::string name, int64_t value)
{
    return m_pFormulaDispatch->lookHideValue(name, value);
}

// The signal carries pParam as a bare pointer and no ownership is taken here. What it points to
// must stay valid until the last receiver has finished, which for a queued connection is after
// this call returns.
void CFormulaManager::sendTempHandleEvent(int nEventID, int nSenderID, int nIntParam, QString qsParam, void* pParam)
{
    emit sigTempHandleEvent(nEventID, nSenderID, nIntParam, qsParam, pParam);
}

void CFormulaManager::updateIndex(QString name, int a, int b, se::EFormulaLanguage language, se::ERunMode runMode)
{
    // The order differs from the parameter list: b goes before a, and the run mode before the
    // language. All four are sent as int, so the compiler would not notice a swap; a call with a =
    // 1 and b = 2 emits 2, 1.
    emit sigUpdateIndex(name, b, a, static_cast<int>(runMode), static_cast<int>(language));
}

} // namespace KQ
