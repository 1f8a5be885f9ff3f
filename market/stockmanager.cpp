// Installation, completion, sector reload and the instrument lookups of the
// instrument list.
#include "market/stockmanager.h"

#include <cstdint>
#include <cstring>

#include <QByteArray>

#include "basekit/markets.h"
#include "basekit/stockkey.h"
#include "calcor/enginehooks.h"
#include "calcor/formuladispatch.h"
#include "common/textutil.h"
#include "common/log.h"
#include "formula/enginehook.h"
#include "formula/formulamanager.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {

/**
 * A key as the trader centre takes it (UTF-8). The usual ASCII key is
 * narrowed in place, without the heap copy of `QString::toUtf8`.
 */
std::string keyText(const QString& key)
{
    // Sized for one byte per UTF-16 unit, which is right only while every unit is ASCII.
    std::string out(static_cast<size_t>(key.size()), '\0');
    const QChar* chars = key.constData();
    for (int i = 0; i < key.size(); ++i) {
        const ushort u = chars[i].unicode();
        // A unit from 0x80 up needs more than one byte in UTF-8, so the partly filled string is
        // dropped and the whole key is converted again.
        if (u >= 0x80)
            return toUtf8(key);
        out[static_cast<size_t>(i)] = static_cast<char>(u);
    }
    return out;
}

/** Generations of the custom snapshots: unique across managers, never 0. */
std::atomic<uint64_t> s_nextCustomGeneration{1};

/** The bare-code markets tried for an expired contract, in order. */
const char* const kHistoryMarkets[] = {"IF", "DF", "SF", "ZF", "INE", "SHO", "SZO"};

} // namespace

CStockManager::CStockManager() : QObject(nullptr), m_pCustomMaps(new CustomMaps)
{
    // The shared counter starts at 1 and a thread's cache at generation 0, so a thread's first
    // read can never match and has to fetch the snapshot.
    m_nCustomMapsGeneration = s_nextCustomGeneration.fetch_add(1);
    m_customGeneration.store(m_nCustomMapsGeneration, std::memory_order_release);

    m_pTraderCenter = mwservice::TraderCenter::instance();
    m_pInstrumentCenter = m_pTraderCenter->getInstrumentCenter();
    {
        // The trader centre may hold a data centre already. It is then taken over here, and a
        // later `initInstrumentsToDataCenter` ignores its argument.
        std::lock_guard<std::mutex> lock(m_dataCenterMutex);
        m_pDataCenter = m_pTraderCenter->getDataCenter();
        m_bHasDataCenter.store(static_cast<bool>(m_pDataCenter), std::memory_order_release);
    }

    // The hook touches only the trader centre, never this manager, so the
    // engine may still call a copy it took just before destruction.
    setEngineHook(se::s_updateInstrumentDetailDatas, boost::function<void()>([] {
        mwservice::TraderCenter::instance()->getInstrumentCenter()->reset(std::vector<std::string>(),
                                                                          std::vector<DetailPtr>());
    }));
}

CStockManager::~CStockManager()
{
    setEngineHook(se::s_updateInstrumentDetailDatas, boost::function<void()>());
}

// The reference stays valid because the calling thread's cache owns the snapshot. The next call on
// the same thread may replace that snapshot and free the old one, so don't keep the reference
// across calls, or across an insert followed by a read.
const CStockManager::CustomMaps& CStockManager::customMaps() const
{
    // One cache per thread, shared by every manager: the generations are
    // unique, so a snapshot of an earlier manager is never taken for ours.
    struct Cache
    {
        uint64_t generation = 0;
        CustomMapsPtr maps;
    };
    thread_local Cache cache;
    // The unlocked load only decides whether to refresh. Map and generation are then read together
    // under the lock, so they match even if another writer published after the load. A thread that
    // alternates between two managers refreshes each time but never mixes them up.
    if (cache.generation != m_customGeneration.load(std::memory_order_acquire)) {
        std::shared_lock<std::shared_mutex> lock(m_customMutex);
        cache.maps = m_pCustomMaps;
        cache.generation = m_nCustomMapsGeneration;
    }
    return *cache.maps;
}

template <typename Change>
void CStockManager::changeCustomMaps(Change change)
{
    // Held from the copy to the publication: two writers starting from the same snapshot would
    // otherwise lose one of the changes.
    std::unique_lock<std::shared_mutex> lock(m_customMutex);
    // Both `QMap` members are implicitly shared, so this copy is cheap; the edit then detaches
    // only the map it touches, at a cost that grows with that map's size.
    boost::shared_ptr<CustomMaps> next(new CustomMaps(*m_pCustomMaps));
    // Works on the private copy. Should it throw, snapshot and generation are still the old pair.
    change(*next);
    m_pCustomMaps = next;
    m_nCustomMapsGeneration = s_nextCustomGeneration.fetch_add(1);
    // Stored last. A reader that sees the new number, say 2 after 1, takes the shared lock, waits
    // for this writer to leave and then finds the new snapshot.
    m_customGeneration.store(m_nCustomMapsGeneration, std::memory_order_release);
}

mwservice::IDataCenterPtr CStockManager::dataCenter() const
{
    std::lock_guard<std::mutex> lock(m_dataCenterMutex);
    return m_pDataCenter;
}

// --- Installation and completion -------------------------------------------------

void CStockManager::initInstrumentsToDataCenter(boost::shared_ptr<mwservice::DataCenter> dataCenter)
{
    {
        std::lock_guard<std::mutex> lock(m_dataCenterMutex);
        // Test and installation share one lock hold, so the pointer goes from empty to set at most
        // once. The flag follows what the trader centre reports back, not the argument, and stays
        // false if it reports nothing.
        if (!m_pDataCenter) {
            m_pTraderCenter->setDataCenter(dataCenter);
            m_pDataCenter = m_pTraderCenter->getDataCenter();
            m_bHasDataCenter.store(static_cast<bool>(m_pDataCenter), std::memory_order_release);
        }
    }
    // Must come after the installation and before the sector reload: the reload looks up every
    // constituent by key, and those lookups skip the trader centre's index until the flag is set.
    m_pInstrumentCenter->reset(std::vector<std::string>(), std::vector<DetailPtr>());
    reloadSectorStock();
}

void CStockManager::stockListCallBack(const QMap<QString, QVector<DetailPtr>>& lists, bson::BSONObj)
{
    QV_INFO(g_MWStdLogger, "[stockListCallBack] requestStockList callBack start");
    m_vecCustomIndex.clear();
    // An upper bound for the reservation, since skipped markets and records are counted too: 5000
    // held plus lists of 3000 and 2000 reserve 10000.
    int total = m_hashNameDetail.size();
    for (auto market = lists.constBegin(); market != lists.constEnd(); ++market)
        total += market.value().size();
    m_hashNameDetail.reserve(total);
    for (auto market = lists.constBegin(); market != lists.constEnd(); ++market) {
        const QString& name = market.key();
        if (name.isEmpty() || name.compare(QLatin1String("CD"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("ED"), Qt::CaseInsensitive) == 0)
            continue;
        for (const DetailPtr& detail : market.value()) {
            if (!detail)
                continue;
            if (detail->InstrumentID.empty()) // the same test as on its QString form
                continue;
            m_hashNameDetail.add(detail->InstrumentName, detail, &ZB::sToQs);
        }
    }
    // Set only after the records are in the index, so a slot run directly by the signal from
    // `setBit` can already look names up.
    m_nBit |= kListsDelivered;
    setBit();
    QV_INFO(g_MWStdLogger, "[stockListCallBack] requestStockList callBack end");
}

void CStockManager::setSecondCompletionBit()
{
    m_nBit |= kSecondCondition;
    setBit();
}

void CStockManager::setBit()
{
    // The bits add up in either order: a delivery alone leaves 0x10 and fails the test, the second
    // condition makes it 0x30. They stay set until `clear`, so each later call passes again.
    if ((m_nBit & kListsDelivered) && (m_nBit & kSecondCondition)) {
        // Set before the signal, so that a slot asking `finish` gets true.
        m_bFinish = true;
        emit sigStockListFinish();
    }
}

bool CStockManager::finish()
{
    return m_bFinish;
}

void CStockManager::resetInstrument(const std::map<std::string, std::vector<DetailPtr>>& instruments)
{
    std::vector<std::string> markets;
    std::vector<DetailPtr> records;
    for (const auto& market : instruments) {
        // A market is named even when its list is empty; its old entries are then replaced by
        // nothing.
        markets.push_back(market.first);
        records.insert(records.end(), market.second.begin(), market.second.end());
    }
    m_pInstrumentCenter->reset(markets, records);
}

void CStockManager::replaceInstruments(const std::vector<DetailPtr>& records)
{
    // No market named: the index keeps its entries and takes these over the
    // ones of the same keys.
    if (!records.empty())
        m_pInstrumentCenter->reset(std::vector<std::string>(), records);
}

void CStockManager::onTradeDateChanged(const std::string& market)
{
    if (!hasDataCenter())
        return;
    QV_LOG_DIRECT(g_MWStdLogger, ::log4cxx::Level::getInfo(),
                  utils::logPrefix(this, "KQ::CStockManager::onTradeDateChanged")
                      + "[tradedate change] trade dataCenter reset instruments");
    const std::vector<std::string> markets(1, market);
    std::vector<DetailPtr> records;
    // The local pointer keeps the data centre alive while its instruments are copied out.
    if (const mwservice::IDataCenterPtr current = m_pTraderCenter->getDataCenter()) {
        mwservice::InstrumentMap instruments;
        current->getMarketInstruments(market, instruments);
        for (const auto& e : instruments) {
            if (e.second)
                records.push_back(e.second);
        }
    }
    m_pInstrumentCenter->reset(markets, records);
}

void CStockManager::setCurrentTradeDate(int tradeDate)
{
    emit sigCurrentTradeDate(tradeDate);
}

void CStockManager::init()
{
    reloadSectorStock();
}

void CStockManager::reloadSectorStock()
{
    // Built aside and swapped in, so that strands reading constituents never
    // see a map that is being rewritten.
    SectorStockMap fresh;
    // The engine call and the lookups below run without the sector lock, so readers are held up
    // only for the swap.
    utils::CSingletonT<CFormulaManager>::instance()->getFormulaDispatch()->getAllSectorStock(fresh);
    // `operator[]` adds an empty entry when the engine sent none, which is what keeps this sector
    // present after every reload.
    const std::vector<se::RPCSectorStock>& hs300 = fresh["SH000300"];
    QV_INFO(g_MWStdLogger, utils::bfmt("[CStockManager::reloadSectorStock] hs300 size: %1%", hs300.size()));
    for (auto& sector : fresh)
        fillConstituents(sector.second);
    // Declared after `fresh`, so it is released first: the old map, which the swap leaves in
    // `fresh`, is freed without holding up readers.
    std::unique_lock<std::shared_mutex> lock(m_sectorMutex);
    m_mapSectorStock.swap(fresh);
}

void CStockManager::fillConstituents(std::vector<se::RPCSectorStock>& stocks)
{
    for (se::RPCSectorStock& stock : stocks) {
        // Goes through the joined key, so a constituent whose key contains "ZDY" gets its data
        // from the user-defined instruments.
        const DetailPtr detail = getInstrumentDetail(ZB::sToQs(stock.m_strMarket), ZB::sToQs(stock.m_strCode));
        if (detail) {
            stock.m_dPreClose = detail->PreClosePrice;
            stock.m_strName = detail->InstrumentName;
        }
    }
}

void CStockManager::fillSectorStock()
{
    // Works on a copy and puts the whole map back. A change made between copy and swap would be
    // lost, so this relies on the map being written on the GUI thread only.
    SectorStockMap filled = getSectorStockList();
    for (auto& sector : filled)
        fillConstituents(sector.second);
    std::unique_lock<std::shared_mutex> lock(m_sectorMutex);
    m_mapSectorStock.swap(filled);
}

void CStockManager::fillSingleSectorStock(const std::string& sector)
{
    std::vector<se::RPCSectorStock> stocks;
    if (!getSectorStock(sector, stocks))
        return;
    fillConstituents(stocks);
    std::unique_lock<std::shared_mutex> lock(m_sectorMutex);
    // Searched again because the lock was not held while the copy was filled. A sector that has
    // gone meanwhile is not added back.
    auto it = m_mapSectorStock.find(sector);
    if (it != m_mapSectorStock.end())
        it->second.swap(stocks);
}

void CStockManager::clear()
{
    // Only the manager's own delivery state is reset. The installed data centre, the trader
    // centre's index and the user-defined instruments stay.
    m_nBit = 0;
    m_bFinish = false;
    // Note: the name index goes too; a new delivery would otherwise add
    // every name a second time, and name lookups would then fail for every
    // instrument that is not a stock.
    m_hashNameDetail.clear();
    {
        std::unique_lock<std::shared_mutex> lock(m_sectorMutex);
        m_mapSectorStock.clear();
    }
    QV_INFO(g_MWStdLogger, "[CStockManager::clear] clear");
}

void CStockManager::updateStockList()
{
    QV_ERROR(g_MWStdLogger, "CStockManager::updateStockList******************************");
}

// --- Lookups ------------------------------------------------------------------------

CStockManager::DetailPtr CStockManager::getInstrumentDetail(const QString& key)
{
    // The usual key is short ASCII: narrow it on the stack and look for
    // "ZDY" in the same pass, with no heap copy and no second scan.
    const int n = key.size();
    // The limit is the size of `bytes`. Empty and longer keys take the general path below, which
    // applies the same order of lookups.
    if (n > 0 && n <= 32) {
        char bytes[32];
        const QChar* chars = key.constData();
        bool ascii = true;
        int i = 0;
        // Four characters at a time: ASCII when no bit above the lowest seven is set.
        for (; i + 4 <= n; i += 4) {
            uint64_t v;
            // `memcpy` reads the four 16-bit characters without alignment or aliasing trouble. On
            // a little-endian machine the first one lands in the lowest bits: "SH60" gives
            // 0x0030003600480053, so shifting by 16 leaves 0x48, 'H', in the low byte.
            std::memcpy(&v, chars + i, sizeof v);
            if (v & 0xFF80FF80FF80FF80ull) {
                ascii = false;
                break;
            }
            bytes[i] = static_cast<char>(v);
            bytes[i + 1] = static_cast<char>(v >> 16);
            bytes[i + 2] = static_cast<char>(v >> 32);
            bytes[i + 3] = static_cast<char>(v >> 48);
        }
        // Handles the up to three characters left over: none for "SH600000", all of them for
        // "a00".
        for (; ascii && i < n; ++i) {
            const ushort u = chars[i].unicode();
            if (u >= 0x80)
                ascii = false;
            bytes[i] = static_cast<char>(u);
        }
        bool custom = false;
        // `k` is the last character of the triple, so it starts at 2 and keys shorter than three
        // never enter the loop. "ZDY001" matches at once.
        for (int k = 2; ascii && !custom && k < n; ++k)
            custom = bytes[k] == 'Y' && bytes[k - 1] == 'D' && bytes[k - 2] == 'Z';
        if (ascii) {
            // Final even when nothing is found: a user-defined key never falls through to the
            // trader centre.
            if (custom)
                return getCustomDetail(key);
            if (hasDataCenter()) {
                // The length is passed along because `bytes` has no terminating zero.
                if (DetailPtr detail = m_pInstrumentCenter->findByKey(bytes, static_cast<size_t>(n)))
                    return detail;
            }
            return getHistoryContracts(key);
        }
    }
    // Reached by keys that are empty, longer than 32 characters or not pure ASCII.
    if (key.contains(QLatin1String("ZDY")))
        return getCustomDetail(key);
    if (hasDataCenter()) {
        if (DetailPtr detail = m_pInstrumentCenter->findByKey(keyText(key)))
            return detail;
    }
    return getHistoryContracts(key);
}

CStockManager::DetailPtr CStockManager::getInstrumentDetail(const QString& market, const QString& code)
{
    return getInstrumentDetail(ZB::qvStockKey(market, code));
}

CStockManager::DetailPtr CStockManager::getInstrumentDetail(const std::string& market, const std::string& code)
{
    if (!hasDataCenter())
        return DetailPtr();
    return m_pInstrumentCenter->findByCode(market, code);
}

CStockManager::DetailPtr CStockManager::getCustomDetail(const QString& key)
{
    const QMap<QString, DetailPtr>& details = customMaps().m_mapCustomDetail;
    auto it = details.constFind(key);
    return it == details.constEnd() ? DetailPtr() : it.value();
}

void CStockManager::insertCustomDetail(const QString& key, DetailPtr detail)
{
    // Capturing by reference is fine here, as the change runs before `changeCustomMaps` returns.
    changeCustomMaps([&](CustomMaps& maps) { maps.m_mapCustomDetail[key] = detail; });
}

void CStockManager::insertCustomTradeDate(const QString& key, qint64 date)
{
    changeCustomMaps([&](CustomMaps& maps) { maps.m_mapCustomTradeDate[key] = date; });
}

qint64 CStockManager::getCustomTradeDate(const QString& key)
{
    return customMaps().m_mapCustomTradeDate.value(key, 0);
}

bool CStockManager::getStockDetailByName(QString name, DetailPtr& out)
{
    // One probe; a name that several records carry is walked newest first.
    const detail::NameIndex::Entry* found = m_hashNameDetail.find(name);
    if (!found)
        return false;
    const detail::NameIndex::Entry& entry = *found;
    // A unique name is accepted whatever its type; the stock test only settles names shared by
    // several records.
    if (entry.earlier.isEmpty()) {
        out = entry.newest;
        return true;
    }
    if (isStock(entry.newest->ExchangeID, entry.newest->InstrumentID)) {
        out = entry.newest;
        return true;
    }
    // `earlier` is in delivery order, so it is walked from the back. For deliveries A, B, C the
    // newest is C and `earlier` holds A, B, which makes the order of trial C, B, A.
    for (int i = entry.earlier.size() - 1; i >= 0; --i) {
        const DetailPtr& detail = entry.earlier.at(i);
        if (isStock(detail->ExchangeID, detail->InstrumentID)) {
            out = detail;
            return true;
        }
    }
    return false;
}

bool CStockManager::getStockDetailIndexByName(QString name, DetailPtr& out)
{
    const detail::NameIndex::Entry* found = m_hashNameDetail.find(name);
    if (!found || !found->earlier.isEmpty())
        return false;
    out = found->newest;
    return true;
}

bool CStockManager::getMultiStockDetail(const QString& code, QVector<DetailPtr>& out)
{
    if (!hasDataCenter())
        return false;
    // An exact key ends the search, so the padded guesses are never mixed with it.
    if (DetailPtr detail = m_pInstrumentCenter->findByKey(keyText(code))) {
        out.append(detail);
        return true;
    }
    QString padded = code;
    // "1" becomes "000001" and is tried as "SH000001" and "SZ000001"; a code of six or more
    // characters stays as it is.
    while (padded.size() < 6)
        padded.prepend(QLatin1Char('0'));
    if (!code.contains(QLatin1String("SH"))) {
        if (DetailPtr detail = m_pInstrumentCenter->findByKey("SH" + keyText(padded)))
            out.append(detail);
    }
    if (!code.contains(QLatin1String("SZ"))) {
        if (DetailPtr detail = m_pInstrumentCenter->findByKey("SZ" + keyText(padded)))
            out.append(detail);
    }
    return !out.isEmpty();
}

std::string CStockManager::getStockKeyByCode(const std::string& code)
{
    QVector<DetailPtr> candidates;
    getMultiStockDetail(ZB::sToQs(code), candidates);
    std::string market;
    for (const DetailPtr& detail : candidates) {
        // "SH" candidates come before "SZ" ones, so Shanghai wins when both are stocks. An exact
        // hit from another market is passed over and leaves the market empty.
        if ((detail->ExchangeID == "SH" || detail->ExchangeID == "SZ") && isStock(detail->ExchangeID, code)) {
            market = detail->ExchangeID;
            break;
        }
    }
    return utils::qvStockKey(market, code);
}

CStockManager::DetailPtr CStockManager::createStockDetail(const QString& key)
{
    DetailPtr detail(new mwservice::CInstrumentDetail);
    std::string market;
    std::string code;
    utils::splitQvStockKey(toUtf8(key), market, code);
    detail->ExchangeID = market;
    detail->InstrumentID = code;
    return detail;
}

CStockManager::DetailPtr CStockManager::getDefaultDetail()
{
    return DetailPtr(new mwservice::CInstrumentDetail);
}

void CStockManager::getStockList(QList<DetailPtr>& out)
{
    out.clear();
    const mwservice::IDataCenterPtr current = m_pTraderCenter->getDataCenter();
    if (!current)
        return;
    mwservice::InstrumentMap all;
    current->getAllInstruments(all);
    for (const auto& e : all) {
        // Empty pointers are left out, so callers can use each record without a test.
        if (e.second)
            out.append(e.second);
    }
}

void CStockManager::getStockList(const QString& market, QList<DetailPtr>& out)
{
    out.clear();
    const mwservice::IDataCenterPtr current = m_pTraderCenter->getDataCenter();
    if (!current)
        return;
    mwservice::InstrumentMap one;
    current->getMarketInstruments(toUtf8(market), one);
    for (const auto& e : one) {
        if (e.second)
            out.append(e.second);
    }
}

bool CStockManager::isExist(const QString& key)
{
    return static_cast<bool>(getInstrumentDetail(key));
}

bool CStockManager::canMarginTrading(const DetailPtr& detail)
{
    if (!detail)
        return false;
    const QString flags = ZB::sToQs(detail->TradingFlag);
    // The length test comes first and guards both `at` calls. "00000010" and "00000001" pass,
    // "11111100" and any seven-character string do not.
    return flags.size() == 8 && (flags.at(6) == QLatin1Char('1') || flags.at(7) == QLatin1Char('1'));
}

bool CStockManager::canMarginTrading(const QString& key)
{
    // An unknown key yields an empty pointer, which the record overload answers with false.
    return canMarginTrading(getInstrumentDetail(key));
}

std::string CStockManager::getGDRCode(const std::string&)
{
    return std::string();
}

CStockManager::DetailPtr CStockManager::getHistoryContracts(const QString&, const QString&)
{
    return DetailPtr();
}

CStockManager::DetailPtr CStockManager::getHistoryContracts(const QString& key)
{
    if (key.isEmpty())
        return DetailPtr();
    std::string market;
    std::string code;
    utils::splitQvStockKey(toUtf8(key), market, code);
    // A key that names its market is tried there only; the list of markets serves bare codes,
    // where the first hit would win.
    if (!market.empty())
        return getHistoryContracts(ZB::sToQs(market), ZB::sToQs(code));
    const QString bare = ZB::sToQs(code);
    for (const char* m : kHistoryMarkets) {
        if (DetailPtr detail = getHistoryContracts(QLatin1String(m), bare))
            return detail;
    }
    return DetailPtr();
}

} // namespace KQ
