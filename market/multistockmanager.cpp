#include "market/multistockmanager.h"

#include <QHash>
#include <QSet>

#include <boost/thread/locks.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codehelp/indexdetail.h"
#include "common/bytehash.h"
#include "common/log.h"
#include "common/textutil.h"
#include "dealrecs/instrumentdetail.h"
#include "formula/formulamanager.h"
#include "market/numbercast.h"
#include "market/sectorservices.h"
#include "market/stockmanager.h"
#include "market/strandwork_p.h"
#include "market/temporarydatamanager.h"
#include "runsite/timeservice.h"
#include "seatcfg/userconfig.h"
#include "tickbase/quoteralldata.h"

namespace KQ {

namespace {

const int kDrainTimeoutMs = 5000;
const double kLargest = std::numeric_limits<double>::max();
const int64_t kInvalidInt64 = std::numeric_limits<int64_t>::max();

bool isZero(double v)
{
    return std::fabs(v) <= 1e-5;
}

bool isInvalid(double v)
{
    return v == kLargest;
}

/** Zero or the missing mark, for the price rule of the market values. */
bool zeroOrInvalid(double v)
{
    return isInvalid(v) || isZero(v);
}

bool zeroOrInvalid(int64_t v)
{
    return v == kInvalidInt64 || v == 0;
}

/** How many keys ahead a run fetches the text of the key it will read. */
const int kKeyLookahead = 8;

/**
 * Starts fetching a string's header (its reference count) and the text of
 * a usual key, which span at most two cache lines; a hint only, it reads
 * nothing, so it need not wait for the lookups before it.
 */
void prefetchText(const QString& text)
{
    const char* d = reinterpret_cast<const char*>(const_cast<QString&>(text).data_ptr());
    __builtin_prefetch(d, 1);
    __builtin_prefetch(d + 63, 1);
}

template <typename T>
T* existing()
{
    return utils::CSingletonT<T>::exists() ? utils::CSingletonT<T>::instance() : nullptr;
}

} // namespace

/** What one run reads besides the manager's own state; valid for that run only. */
struct CMultiStockManager::Run
{
    int64_t nowMs = 0;
    CStockManager* stocks = nullptr;
    CFormulaManager* formula = nullptr;
    CTemporaryDataManager* aggregates = nullptr;
    IUserIndexLookup* userIndices = nullptr;
    bool anyTrading = false;
    // Each market asked once per run; a list spans a handful of markets.
    std::vector<std::pair<std::string, bool>> trading;
    // Field 39: the constituent weights of one code at a time.
    bool weightsLoaded = false;
    QString weightCode;
    QHash<QString, float> weights;

    bool isTrading(const std::string& market)
    {
        for (const auto& t : trading) {
            if (t.first == market)
                return t.second;
        }
        trading.emplace_back(market, formula && formula->isTradingTime(market, nowMs));
        return trading.back().second;
    }

    float weightOf(const QString& key)
    {
        if (!weightsLoaded || key != weightCode) {
            weightsLoaded = true;
            weightCode = key;
            weights.clear();
            if (!(userIndices && userIndices->getIndex(key)) && stocks) {
                std::vector<se::RPCSectorStock> members;
                if (stocks->getSectorStock(toUtf8(key), members)) {
                    for (const se::RPCSectorStock& m : members)
                        weights.insert(QString::fromStdString(m.m_strMarket + m.m_strCode),
                                       static_cast<float>(m.m_dWeight));
                }
            }
        }
        return weights.value(key, 0.0f);
    }

    /** Total (`total` true) or float share capital of the key; false when it has none. */
    bool shares(const QString& key, bool total, int64_t& out)
    {
        if (const mwservice::CInstrumentDetailPtr detail = stocks ? stocks->getInstrumentDetail(key) : nullptr) {
            const double v = total ? detail->TotalShare : detail->FloatShare;
            out = 0;
            if (!isInvalid(v))
                truncToInt64(v, out);
            return true;
        }
        if (!userIndices || !userIndices->isExistByCode(key))
            return false;
        const CIndexDetail* index = userIndices->getIndex(key);
        out = index ? (total ? index->totalShare : index->floatShare) : kInvalidInt64;
        return true;
    }
};

namespace {

/**
 * The sort key of an instrument for a field; false when the field gives it
 * none. Fields 3 to 38 follow the columns of the whole-market quote row.
 */
template <typename RunT>
bool sortKey(int field, const QString& key, const quoter::QuoterAllData& q, RunT& run, double& out)
{
    // Read where a field needs them: a quote spans several cache lines, and
    // a run reads one field of thousands of quotes.
    const auto last = [&q] { return q.m_dLastPrice; };
    const auto pre = [&q] { return q.m_dPreClose; };
    const auto volume = [&q] { return static_cast<double>(q.m_nVolume); };
    switch (field) {
    case 3: out = q.m_dP3; return true;
    case 4: out = last(); return true;
    case 5: out = q.m_dP4; return true;
    case 6: out = q.m_dP5; return true;
    case 7: out = q.m_dAmount; return true;
    case 8: out = volume(); return true;
    case 9: out = pre(); return true;
    case 10:
        if (isZero(pre()))
            return false;
        out = (last() - pre()) / pre();
        return true;
    case 11: out = last() - pre(); return true;
    case 12: out = static_cast<double>(q.m_nI1); return true;
    case 13: out = q.m_dBidPrice[0]; return true;
    case 14: out = static_cast<double>(q.m_nBidVolume[0]); return true;
    case 15: out = q.m_dAskPrice[0]; return true;
    case 16: out = static_cast<double>(q.m_nAskVolume[0]); return true;
    case 17: case 18: case 19: case 38: out = 0.0; return true;
    case 20: case 21: out = volume(); return true;
    case 22: case 23: case 24: case 25: out = q.m_dBidPrice[field - 21]; return true;
    case 26: case 27: case 28: case 29: out = static_cast<double>(q.m_nBidVolume[field - 25]); return true;
    case 30: case 31: case 32: case 33: out = q.m_dAskPrice[field - 29]; return true;
    case 34: case 35: case 36: case 37: out = static_cast<double>(q.m_nAskVolume[field - 33]); return true;
    case 39: out = run.weightOf(key); return true;
    case 40:
    case 41: {
        int64_t shares = 0;
        if (!run.shares(key, field == 40, shares))
            return false;
        const bool noTrade = zeroOrInvalid(q.m_dBidPrice[0]) && zeroOrInvalid(q.m_dAskPrice[0])
            && zeroOrInvalid(q.m_nVolume);
        out = static_cast<double>(shares) * (noTrade ? pre() : last());
        return true;
    }
    case 42: {
        int64_t shares = 0;
        if (!run.shares(key, false, shares))
            return false;
        out = shares == 0 ? 0.0 : volume() * 100.0 / static_cast<double>(shares);
        return true;
    }
    case 46: out = run.aggregates ? run.aggregates->getCodeTransactionValue(key).first : 0.0; return true;
    case 47: out = run.aggregates ? run.aggregates->getCodeTransactionValue(key).second : 0.0; return true;
    case 48: out = run.aggregates ? run.aggregates->getCodeNetBuyingValue(key) : 0.0; return true;
    case 63: out = last(); return true;
    case 64: out = isZero(pre()) ? kLargest : (last() - pre()) / pre(); return true;
    default: return false;
    }
}

void logRunError(const boost::system::error_code& ec)
{
    QV_ERROR(g_MWStdLogger, utils::bfmt("[CMultiStockManager::checkStockSort] errorMessage: %1%", ec.message()));
}

} // namespace

CMultiStockManager::CMultiStockManager()
    : QObject(nullptr)
    , m_strand(utils::CSingletonT<net::RPCEngine>::instance()->getStrand("mulitstock"))
    , m_guard(std::make_shared<detail::CallbackGuard>())
{
}

CMultiStockManager::~CMultiStockManager()
{
    // Waits for a run in progress; queued runs and timer waits then do nothing.
    m_guard->close();
    {
        boost::unique_lock<boost::shared_mutex> lock(m_lock);
        m_bStopTimer = true;
        if (m_timer) {
            boost::system::error_code ignored;
            m_timer->cancel(ignored);
        }
    }
    detail::drainStrand(*m_strand, kDrainTimeoutMs);
}

bool CMultiStockManager::sortingEnabled()
{
    const CUserConfig* config = getUserConfig();
    return config && config->switchValue(QStringLiteral("multiStockSort"), false).toBool();
}

void CMultiStockManager::setSortField(int field, int order)
{
    boost::unique_lock<boost::shared_mutex> lock(m_lock);
    m_bCustomSort = false;
    m_nSortField = field;
    m_nSortOrder = order;
}

void CMultiStockManager::setCustomFieldSortParam(const QMap<double, QList<QString>>& sortParam)
{
    if (sortParam.isEmpty())
        return;
    boost::unique_lock<boost::shared_mutex> lock(m_lock);
    m_bCustomSort = true;
    m_mapCustomSort = sortParam;
}

void CMultiStockManager::setStockList(const QList<QString>& list)
{
    if (sortingEnabled())
        startTimer(); // takes the lock itself
    boost::unique_lock<boost::shared_mutex> lock(m_lock);
    m_lstStock = list;
}

void CMultiStockManager::addStockList(const QList<QString>& list)
{
    boost::unique_lock<boost::shared_mutex> lock(m_lock);
    m_lstStock.append(list);
}

QList<QString> CMultiStockManager::getStockList()
{
    boost::shared_lock<boost::shared_mutex> lock(m_lock);
    return m_lstSortResult;
}

void CMultiStockManager::setAccountlist(const QMultiMap<QString, QString>& accounts)
{
    boost::unique_lock<boost::shared_mutex> lock(m_lock);
    m_mapAccount = accounts;
    m_lstNoRepetionAccount.clear();
}

QMultiMap<QString, QString> CMultiStockManager::getAccountList()
{
    boost::shared_lock<boost::shared_mutex> lock(m_lock);
    return m_mapAccount;
}

QList<QString> CMultiStockManager::getNoRepetionAccountList()
{
    boost::shared_lock<boost::shared_mutex> lock(m_lock);
    return m_lstNoRepetionAccount;
}

void CMultiStockManager::setSector(const QString& sector)
{
    boost::unique_lock<boost::shared_mutex> lock(m_lock);
    m_strSector = sector;
}

QString CMultiStockManager::getSector()
{
    boost::shared_lock<boost::shared_mutex> lock(m_lock);
    return m_strSector;
}

void CMultiStockManager::recalculate(const QList<QString>& list, bool replace)
{
    if (!sortingEnabled() || list.isEmpty())
        return;
    {
        boost::unique_lock<boost::shared_mutex> lock(m_lock);
        if (replace)
            m_lstStock = list;
        else
            m_lstStock.append(list);
    }
    detail::postGuarded(*m_strand, m_guard, [this] { checkStockSort(boost::system::error_code(), false); });
}

void CMultiStockManager::startTimer()
{
    boost::unique_lock<boost::shared_mutex> lock(m_lock);
    m_bStopTimer = false;
    if (!m_timer)
        m_timer.reset(new boost::asio::deadline_timer(m_strand->context()));
    if (!m_bWaitArmed)
        armLocked(0); // never cancels a wait that is armed
}

void CMultiStockManager::stopTimer()
{
    boost::unique_lock<boost::shared_mutex> lock(m_lock);
    m_bStopTimer = true;
}

void CMultiStockManager::armLocked(int seconds)
{
    m_timer->expires_from_now(boost::posix_time::seconds(seconds));
    m_timer->async_wait(detail::guardedWaitHandler(
        *m_strand, m_guard, [this](const boost::system::error_code& ec) { checkStockSort(ec, true); }));
    m_bWaitArmed = true;
}

void CMultiStockManager::checkStockSort(boost::system::error_code ec, bool rearm)
{
    bool published = false;
    {
        boost::unique_lock<boost::shared_mutex> lock(m_lock);
        if (rearm)
            m_bWaitArmed = false; // this is the armed wait completing
        Run run;
        run.nowMs = getTimeService()->currentDateTime().toSecsSinceEpoch() * 1000;
        run.stocks = existing<CStockManager>();
        run.formula = existing<CFormulaManager>();
        run.aggregates = existing<CTemporaryDataManager>();
        run.userIndices = CSectorServices::userIndexLookup();
        published = m_bCustomSort ? customRun(run, ec) : quoteFieldRun(run, ec);

        // Re-arm: the period is read at each re-arm.
        const CUserConfig* config = getUserConfig();
        if (m_timer && config && rearm && !m_bStopTimer && !m_bWaitArmed) {
            int period = config->switchValue(QStringLiteral("multiStockPeriod"), 3).toInt();
            if (period <= 0)
                period = 1;
            armLocked(period);
        }
    }
    if (published)
        emit sigMultiStockSort();
}

bool CMultiStockManager::quoteFieldRun(Run& run, const boost::system::error_code& ec)
{
    // Collect: one entry per listed key with a record and a cached quote,
    // with how often the key is listed beyond the first. Keys are found
    // again through an open-addressing table of entry numbers tagged with
    // the key's hash, so that another key's text is read only on a tag
    // match. An entry points at its key in the stock list, which stays as it
    // is until the run publishes.
    struct Entry
    {
        const QString* key;
        quoter::QuoterAllDataPtr quote;
        int repeats;
    };
    const int listed = m_lstStock.size();
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(listed));
    size_t tableSize = 16;
    while (tableSize < 2 * static_cast<size_t>(listed))
        tableSize *= 2;
    std::vector<uint64_t> table(tableSize, 0); // hash's upper half, entry number + 1
    for (int i = 0; i < listed; ++i) {
        // The text of a key a few places ahead is fetched while this one is looked up.
        if (i + kKeyLookahead < listed)
            prefetchText(m_lstStock.at(i + kKeyLookahead));
        const QString& key = m_lstStock.at(i);
        const mwservice::CInstrumentDetailPtr detail = run.stocks ? run.stocks->getInstrumentDetail(key) : nullptr;
        if (!detail)
            continue;
        if (run.isTrading(detail->ExchangeID))
            run.anyTrading = true;
        quoter::QuoterAllDataPtr quote =
            run.formula ? run.formula->getQuoterAllDataFromCache(detail->ExchangeID, detail->InstrumentID) : nullptr;
        if (!quote)
            continue;
        const uint64_t h = hashShortBytes(key.constData(), static_cast<size_t>(key.size()) * sizeof(QChar));
        const uint64_t tag = h >> 32;
        size_t slot = static_cast<size_t>(h) & (tableSize - 1);
        while (table[slot] != 0
               && ((table[slot] >> 32) != tag || *entries[static_cast<uint32_t>(table[slot]) - 1].key != key))
            slot = (slot + 1) & (tableSize - 1);
        if (table[slot] != 0) {
            Entry& e = entries[static_cast<uint32_t>(table[slot]) - 1];
            ++e.repeats;
            e.quote = std::move(quote);
        } else {
            entries.push_back({&key, std::move(quote), 0});
            table[slot] = (tag << 32) | static_cast<uint64_t>(entries.size());
        }
    }
    if (ec) {
        if (run.anyTrading)
            logRunError(ec);
        return false;
    }
    if (!run.anyTrading)
        return false;

    // Keys, then the order: by key, equal keys by instrument-key text;
    // descending is the exact reverse. NaN and the largest double stay out.
    std::vector<std::pair<double, int32_t>> keyed;
    keyed.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        double k = 0.0;
        if (!sortKey(m_nSortField, *entries[i].key, *entries[i].quote, run, k) || std::isnan(k) || k == kLargest)
            continue;
        keyed.emplace_back(k, static_cast<int32_t>(i));
    }
    std::sort(keyed.begin(), keyed.end(), [&entries](const std::pair<double, int32_t>& a,
                                                    const std::pair<double, int32_t>& b) {
        if (a.first < b.first)
            return true;
        if (b.first < a.first)
            return false;
        return *entries[static_cast<size_t>(a.second)].key < *entries[static_cast<size_t>(b.second)].key;
    });
    if (m_nSortOrder != 0)
        std::reverse(keyed.begin(), keyed.end());

    m_lstSortWork.clear();
    m_lstSortWork.reserve(static_cast<int>(keyed.size()));
    QMultiMap<QString, QString> accounts;
    QList<QString> accountList;
    const bool withAccounts = !m_mapAccount.isEmpty();
    for (size_t i = 0; i < keyed.size(); ++i) {
        if (i + kKeyLookahead < keyed.size())
            prefetchText(*entries[static_cast<size_t>(keyed[i + kKeyLookahead].second)].key);
        const Entry& e = entries[static_cast<size_t>(keyed[i].second)];
        for (int n = e.repeats; n >= 0; --n)
            m_lstSortWork.append(*e.key);
        if (!withAccounts)
            continue;
        // Every account of the instrument, once per instrument.
        const QList<QString> own = m_mapAccount.values(*e.key);
        for (const QString& account : own) {
            accounts.insert(*e.key, account);
            accountList.append(account);
        }
    }
    // Every entry came from the stock list, so the filter keeps them all.
    return publishLocked(m_lstSortWork, accounts, accountList);
}

bool CMultiStockManager::customRun(Run& run, const boost::system::error_code& ec)
{
    if (ec) {
        logRunError(ec);
        return false;
    }
    QList<QString> work;
    QList<QString> workAccounts;
    auto visit = [&](const QString& entry) {
        const QStringList parts = entry.split(QLatin1Char('_'));
        const QString key = parts.size() == 2 ? parts.at(0) : entry;
        const QString account = parts.size() == 2 ? parts.at(1) : QString();
        const mwservice::CInstrumentDetailPtr detail = run.stocks ? run.stocks->getInstrumentDetail(key) : nullptr;
        if (!detail)
            return;
        if (run.isTrading(detail->ExchangeID))
            run.anyTrading = true;
        work.append(key);
        workAccounts.append(account);
    };
    if (m_nSortOrder == 0) {
        for (auto it = m_mapCustomSort.constBegin(); it != m_mapCustomSort.constEnd(); ++it) {
            if (it.key() == kLargest || std::isnan(it.key()))
                continue;
            for (const QString& entry : it.value())
                visit(entry);
        }
    } else {
        for (auto it = m_mapCustomSort.constEnd(); it != m_mapCustomSort.constBegin();) {
            --it;
            if (it.key() == kLargest || std::isnan(it.key()))
                continue;
            for (int i = it.value().size() - 1; i >= 0; --i)
                visit(it.value().at(i));
        }
    }
    if (!run.anyTrading)
        return false;

    // Filter: entries whose instrument is not listed go, with their account.
    const QSet<QString> listed(m_lstStock.constBegin(), m_lstStock.constEnd());
    QList<QString> order;
    QList<QString> accountList;
    QMultiMap<QString, QString> accounts;
    for (int i = 0; i < work.size(); ++i) {
        if (!listed.contains(work.at(i)))
            continue;
        order.append(work.at(i));
        accountList.append(workAccounts.at(i));
        accounts.insert(work.at(i), workAccounts.at(i));
    }
    return publishLocked(order, accounts, accountList);
}

bool CMultiStockManager::publishLocked(const QList<QString>& order, const QMultiMap<QString, QString>& accounts,
                                       const QList<QString>& accountList)
{
    const int common = std::min(order.size(), m_lstStock.size());
    for (int i = 0; i < common; ++i) {
        if (order.at(i) != m_lstStock.at(i)) {
            m_lstSortResult = order;
            m_lstStock = order;
            m_mapAccount = accounts;
            m_lstNoRepetionAccount = accountList;
            return true;
        }
    }
    return false;
}

} // namespace KQ
