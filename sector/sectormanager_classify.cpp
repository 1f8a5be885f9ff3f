/*
 * Sorts instrument records into named sector lists, choosing the sectors by market and by the form
 * of the instrument code; one record can land in several lists. The list overload of
 * addStockListToSector writes straight into m_mapSystemStock under its write lock and shares its
 * filer with tryAddNightFutureOption through m_pFiler. The map overload gathers into a local map
 * without a lock and merges at the end, and the expired-contract path does the same for
 * convertibles, while its other records go to m_mapHistoryStock. The list run sorts its lists and
 * clears the unsorted marks; the other paths append to the system lists and call markUnsorted
 * instead.
 */
#include "sector/sectormanager.h"

#include <algorithm>

#include "basekit/markets.h"
#include "basekit/stockkey.h"
#include "basekit/stocktypecenter.h"
#include "codehelp/filehelpers.h"
#include "codehelp/instrumentkeys.h"
#include "common/log.h"
#include "common/textutil.h"
#include "hubcore/tradercenter.h"
#include "hubdata/datahelper.h"
#include "market/stockmanager.h"
#include "market/tradeopenclosetimemanager.h"
#include "mktinfo/exchangeclient.h"
#include "records/marketcodes.h"
#include "runsite/config.h"
#include "seatcfg/userconfig.h"
#include "sector/sectorfiler_p.h"
#include "sector/sectormanager_p.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {

// Matches bytes, not characters, and is case-sensitive; a Chinese part is found only where text
// holds the same byte sequence.
bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// A text shorter than the prefix compares unequal, and position 0 is valid even for an empty text,
// so no length check is needed.
bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// The sector of a foreign-futures code by the exchange after its last ".".
const char* foreignExchangeSector(const std::string& code)
{
    // "GC.2501.COMEX" gives "COMEX". A code without a dot is compared whole, and a code ending in
    // a dot leaves an empty exchange, which falls through to the last return.
    const size_t dot = code.rfind('.');
    const std::string exchange = dot == std::string::npos ? code : code.substr(dot + 1);
    if (exchange == "CBOT")
        return "芝加哥商品(CBOT)";
    if (exchange == "CME")
        return "芝加哥商业(CME)";
    if (exchange == "COMEX")
        return "纽约商业(COMEX)";
    if (exchange == "NYMEX")
        return "纽约商品(NYMEX)";
    if (exchange == "HKFE")
        return "香港期货(HKFE)";
    if (exchange == "SGX")
        return "新加坡(SGX)";
    return "外盘其它";
}

bool isGlobalIndexMarket(const std::string& m)
{
    return m == "GI" || m == "FI" || m == "MCX" || m == "TW" || m == "F" || m == "FIN" || m == "JK" || m == "THA";
}

// The sector-index folder of a sector-index instrument; empty for names
// that are not filed ("jy" names).
QString sectorIndexFolder(const std::string& name, const std::string& code)
{
    // Tested on the name as received, before the upper-casing below, so only lower-case "jy" stops
    // the filing. The caller takes the empty result as "do not file".
    if (contains(name, "jy"))
        return QString();
    const bool hk = contains(name, "HK");
    const bool weighted = contains(name, "加权");
    const std::string upper = toUtf8(ZB::sToQs(name).toUpper());
    const char* level = "板块";
    // A GN name or a code starting with "12" settles the level before the prefix table is looked
    // at, so a code of that form overrides even a name starting with SW1.
    if (startsWith(upper, "GN") || startsWith(code, "12")) {
        level = "概念";
    } else {
        // Entries are compared with the upper-cased name, so they must be written in upper case.
        // The first match wins; no entry is the beginning of another, so their order does not
        // matter now, but a shorter prefix added later would have to stand after the longer ones
        // it covers.
        static const char* const kPrefixes[][2] = {
            {"转债", "转债一级行业板块"},      {"300SW1", "沪深300一级行业板块"}, {"500SW1", "中证500一级行业板块"},
            {"1000SW1", "中证1000一级行业板块"}, {"SW1", "Qv一级行业板块"},       {"SW2", "Qv二级行业板块"},
            {"SW3", "Qv三级行业板块"},          {"CSRC", "证监会行业板块"},        {"DY1", "地域一级板块"},
            {"DY2", "地域二级板块"}};
        for (const auto& prefix : kPrefixes) {
            if (startsWith(upper, prefix[0])) {
                level = prefix[1];
                break;
            }
        }
    }
    // A name starting "SW1" that also contains 加权 gives "Qv一级行业板块加权指数"; a GN name containing HK
    // gives "港股概念指数". The fourth slot is filled with an empty string.
    return QStringLiteral("%1%2%3%4指数")
        .arg(hk ? QStringLiteral("港股") : QString(), u8(level), weighted ? QStringLiteral("加权") : QString(),
             QString());
}

} // namespace

// --- the list classification ---------------------------------------------------------

void CSectorManager::addStockListToSector(QList<DetailPtr>& records)
{
    // The member file of the convertibles' stocks is read before the locks.
    const StockList convertibleStocks = readConvertibleASector();
    const mwservice::StockTypeCenter* types = utils::CSingletonT<mwservice::StockTypeCenter>::instance();
    // Holds the keys of the options' underlyings. Many contracts share one underlying, so a set
    // keeps each key once, and the records are looked up only after the loop.
    std::set<std::string> optionBoard;
    // Counts records by code alone across kinds 9 and 12; it decides both the joint 沪深港通 list and
    // m_listHSgtCode.
    std::map<std::string, int> connectCount;

    // Both locks are held until the method returns, and m_lockHSgt is taken inside them further
    // down. Code that needs more than one of these locks must take them in the same order, or two
    // threads can block each other.
    WriteLock systemLock(m_lockSystemStock);
    WriteLock convertibleLock(m_lockConvertible);
    m_mapStockConvertible.clear();
    m_mapStockConvertible2.clear();

    // The lists are sorted at the end: filing appends, repeats go then.
    CSectorFiler filer(m_mapSystemStock, true);
    // Lets tryAddNightFutureOption file through this filer instead of taking m_lockSystemStock,
    // which this thread already holds. It points at a local object, so every way out of the method
    // has to reset it; an early return added below must do so too.
    m_pFiler = &filer;
    auto file = [&filer](const char* name, const DetailPtr& record) { filer.file(name, record); };

    for (DetailPtr& record : records) {
        if (!record)
            continue;
        const std::string& m = record->ExchangeID;
        const std::string& c = record->InstrumentID;
        const int kind = types->getMarketEnumFromString(m);

        // Set by the futures cases to the exchange's sector; the shared block after the switch
        // does the filing. The ampersandTest flag says whether codes containing "&" are kept out
        // of that exchange list.
        const char* futures = nullptr;
        bool ampersandTest = true;
        switch (kind) {
        case 0:
            if (isShanghaiStockA(m, c)) {
                // A code accepted by isShanghaiTechBoardCDR gets neither the 科创板 nor the CDR
                // lists, yet it is still filed with the A shares below.
                if (!isShanghaiTechBoardCDR(m, c)) {
                    if (isShanghaiTechBoard(m, c)) {
                        file("科创板", record);
                    } else if (isShanghaiCDR(m, c)) {
                        file("沪深CDR", record);
                        file("上证CDR", record);
                    }
                }
                file("上证A股", record);
                file("沪深A股", record);
            } else if (isShanghaiStockB(m, c)) {
                file("上证B股", record);
                file("沪深B股", record);
            } else if (isShanghaiIndex(m, c)) {
                file("沪市指数", record);
                file("沪深指数", record);
            } else if (isShanghaiFund(m, c) || isShanghaiETF(m, c)) {
                file("沪市基金", record);
                file("沪深基金", record);
                // The branch is entered by either test, so the ETF test is repeated here. An ETF
                // therefore sits in four lists, the two fund lists and the two ETF lists.
                if (isShanghaiETF(m, c)) {
                    file("沪市ETF", record);
                    file("沪深ETF", record);
                }
            } else if (isShanghaiGovernmentLoanRepurchase(c)) {
                file("上证回购", record);
                file("沪深回购", record);
            }
            break;
        case 1:
            if (isShenzhenStockA(m, c)) {
                file("深证A股", record);
                file("沪深A股", record);
                if (isShenzhenMainBoard(m, c))
                    file("深证主板", record);
                else if (isShenzhenStartup(m, c))
                    file("创业板", record);
            } else if (isShenzhenStockB(m, c)) {
                file("深证B股", record);
                file("沪深B股", record);
            } else if (isShenzhenIndex(m, c)) {
                file("深市指数", record);
                file("沪深指数", record);
            } else if (isShenzhenFund(m, c)) {
                file("深市基金", record);
                file("沪深基金", record);
                if (isShenzhenETF(m, c)) {
                    file("深市ETF", record);
                    file("沪深ETF", record);
                }
            } else if (isShenzhenGovernmentLoanRepurchase(c)) {
                file("深证回购", record);
                file("沪深回购", record);
            }
            break;
        case 2:
        case 26:
            futures = "中金所";
            break;
        case 3:
        case 27:
            futures = "上期所";
            break;
        case 4:
        case 28:
            futures = "大商所";
            break;
        case 5:
        case 29:
            futures = "郑商所";
            break;
        case 7:
        case 30:
            futures = "能源中心";
            ampersandTest = false;
            break;
        case 8:
        case 71:
            file(kind == 8 ? "上证期权" : "深证期权", record);
            // Only the key is noted here; the underlying itself may come later in records or not
            // be in it at all.
            optionBoard.insert(utils::qvStockKey(record->UnderlyingMarket, record->UnderlyingCode));
            break;
        case 9:
        case 12: {
            file(kind == 9 ? "沪港通" : "深港通", record);
            auto counted = connectCount.find(c);
            // The first record of a code goes into the joint list and later ones only raise the
            // count. A code seen once under kind 9 and once under kind 12 appears once in 沪深港通,
            // ends with a count of 2 and so enters m_listHSgtCode.
            if (counted == connectCount.end()) {
                connectCount.emplace(c, 1);
                file("沪深港通", record);
            } else {
                ++counted->second;
            }
            break;
        }
        case 10:
            file("新三板", record);
            break;
        case 20:
            file("香港联交所股票", record);
            // No record is filed under the index sector in this case; it is only ensured alongside
            // the stock list.
            filer.ensure(QStringLiteral("香港联交所指数"));
            break;
        case 23:
            file(contains(c, "QV") ? "私募基金" : "开放基金", record);
            break;
        case 45:
            file("易盛外盘期货", record);
            break;
        case 68:
            file("纽约证券交易所", record);
            break;
        case 69:
            file("纳斯达克股票", record);
            filer.ensure(QStringLiteral("纳斯达克指数"));
            break;
        // Has its own empty case so that this kind is left unfiled and does not reach the
        // market-name tests under default.
        case 75:
            break;
        case 76: {
            const QString folder = sectorIndexFolder(record->InstrumentName, c);
            if (!folder.isEmpty()) {
                filer.file(folder, record);
                // The name is tied to the record's key only when the record was filed, so "jy"
                // names stay out of this map as well.
                m_mapBkzsCode.insert(ZB::sToQs(record->InstrumentName), getDetailQsKey(record));
            }
            break;
        }
        default:
            // Markets whose number has no case above are told apart by their exchange string; one
            // that matches none of these tests is dropped.
            if (m == "ZDY")
                file("自定义股票", record);
            else if (isGlobalIndexMarket(m))
                file("全球指数板块", record);
            else if (m == "WP")
                file(foreignExchangeSector(c), record);
            break;
        }

        if (futures) {
            // Must run before the "&" test: the continue below keeps a combination contract out of
            // the exchange list, but by then it has been filed under 套利合约 and, where it trades at
            // night, 夜市.
            tryAddNightFutureOption(m, c, record, optionBoard);
            if (ampersandTest && contains(c, "&"))
                continue;
            file(futures, record);
            // Either the name says so or the code is the product followed by "00": product "rb"
            // matches "rb00" but not "rb2505". Options are ruled out on the next line because
            // their names could contain the same word.
            const bool continuous = contains(record->InstrumentName, "连续") || c == record->ProductID + "00";
            if (continuous && !isFutureOptionInstrument(c))
                file("连续合约", record);
        }
    }

    // After the loop.
    filer.replace(QStringLiteral("沪深可转债正股"));
    for (const DetailPtr& record : convertibleStocks)
        filer.file(QStringLiteral("沪深可转债正股"), record);

    if (!optionBoard.empty()) {
        CStockManager* stocks = CStockManager::instance();
        for (const std::string& key : optionBoard) {
            // Underlyings the stock manager does not know are skipped without a trace.
            if (DetailPtr found = stocks->getInstrumentDetail(ZB::sToQs(key)))
                filer.file(QStringLiteral("T型报价板"), found);
        }
    }

    // The old code list is cleared only when this batch held connect records, so a batch without
    // any leaves it as it was.
    if (!connectCount.empty()) {
        WriteLock connectLock(m_lockHSgt);
        m_listHSgtCode.clear();
        for (const auto& counted : connectCount) {
            if (counted.second > 1)
                m_listHSgtCode.append(counted.first);
        }
    }

    // Once the lists are sorted, the unsorted marks no longer apply. The search keys go too and
    // m_bSearchReady is cleared, since they date from before this filing. m_pFiler is reset last,
    // while the lock is still held and before the local filer is destroyed.
    filer.finishSorted();
    m_setUnsortedLists.clear();
    m_mapSearchKeys.clear();
    m_bSearchReady = false;
    m_pFiler = nullptr;
}

// Adds a contract to the night, combination and option lists and notes an option's underlying in
// optionBoard. It does not replace the filing under the exchange, which stays with the caller.
// Each path returns false, so the result tells the caller nothing.
bool CSectorManager::tryAddNightFutureOption(const std::string& market, const std::string& code, DetailPtr& record,
                                             std::set<std::string>& optionBoard)
{
    // Outside a classification run (nothing calls it so today) the filing
    // takes the lock itself.
    std::unique_ptr<WriteLock> ownLock;
    // Declared after ownLock so that it is destroyed first; the filer is gone before the lock is
    // released.
    std::unique_ptr<CSectorFiler> ownFiler;
    CSectorFiler* filer = m_pFiler;
    if (!filer) {
        ownLock.reset(new WriteLock(m_lockSystemStock));
        ownFiler.reset(new CSectorFiler(m_mapSystemStock));
        filer = ownFiler.get();
    }
    auto file = [this, filer, &ownFiler](const char* name, const DetailPtr& r) {
        filer->file(name, r);
        // Within a classification run finishSorted puts the lists in order; a filing on its own
        // has no such step, so the list is marked instead.
        if (ownFiler)
            markUnsorted(u8(name).toUpper());
    };

    if (utils::CSingletonT<CTradeOpenCloseTimeManager>::instance()->hasNightQuoter(ZB::sToQs(market),
                                                                                    ZB::sToQs(code)))
        file("夜市", record);
    // Tested before the option check, so a combination of options is filed as 套利合约 only and its
    // underlying is not noted.
    if (contains(code, "&")) {
        file("套利合约", record);
        return false;
    }
    if (!isTryFutureOptionInstrument(code))
        return false;
    file("期货期权", record);
    if (!record)
        return false;
    if (!isZhongjinFuture(market)) {
        optionBoard.insert(utils::qvStockKey(record->UnderlyingMarket, record->UnderlyingCode));
        return false;
    }
    // The financial exchange writes the underlying as code, ".", exchange.
    const QStringList parts = ZB::sToQs(record->UnderlyingCode).split(QLatin1Char('.'));
    // An underlying of "000300.SH" splits into "000300" and "SH" and gives the key for market SH,
    // code 000300. Without a dot there is no exchange to build a key from, and nothing is added.
    if (parts.size() >= 2)
        optionBoard.insert(utils::qvStockKey(toUtf8(parts.last()), toUtf8(parts.first())));
    return false;
}

// --- the map classification -------------------------------------------------------------

void CSectorManager::addStockListToSector(const std::map<std::string, DetailPtr>& records)
{
    // Changes three things below: futures options are kept, WP records are filtered, and foreign
    // sectors left empty are removed at the end.
    const bool dova = getConfig()->isDovaClient();
    CUserConfig* user = getUserConfig();
    // Without a user configuration the type is 0, which skips the hidden-product test further
    // down.
    const int userType = user ? user->getDovaUserType() : 0;
    const mwservice::TraderCenterPtr trader = mwservice::TraderCenter::instance();
    CExchangeClient* client = utils::CManualSingletonT<CExchangeClient>::instance();

    // Filed aside, without a lock.
    QMap<QString, StockList> filed;
    {
        CSectorFiler filer(filed);
        auto file = [&filer](const char* name, const DetailPtr& record) { filer.file(name, record); };
        for (const auto& entry : records) {
            const DetailPtr& record = entry.second;
            if (!record)
                continue;
            const std::string& m = record->ExchangeID;
            const std::string& x = record->ExchangeInstrumentID;
            if (mwservice::DataHelper::isArbitrage(x))
                continue;
            if (!dova && isFutureOptionInstrument(x))
                continue;

            bool futures = false;
            // The first matching test wins, so the order of this chain decides the main sectors.
            // The separate tests after it can add the same record to more lists.
            if (isShanghaiStockA(m, x)) {
                file("上证A股", record);
                file("沪深A股", record);
            } else if (isShenzhenStockA(m, x)) {
                file("深证A股", record);
                file("沪深A股", record);
            } else if (isShanghaiStockB(m, x)) {
                file("上证B股", record);
                file("沪深B股", record);
            } else if (isShenzhenStockB(m, x)) {
                file("深证B股", record);
                file("沪深B股", record);
            } else if (isShanghaiIndex(m, x)) {
                file("沪市指数", record);
                file("沪深指数", record);
            } else if (isShenzhenIndex(m, x)) {
                file("深市指数", record);
                file("沪深指数", record);
            } else if (isShanghaiFund(m, x)) {
                file("沪市基金", record);
                file("沪深基金", record);
            } else if (isShenzhenFund(m, x)) {
                file("深市基金", record);
                file("沪深基金", record);
            } else if (isShanghaiETF(m, x)) {
                file("沪市ETF", record);
                file("沪深ETF", record);
            } else if (isShenzhenETF(m, x)) {
                file("深市ETF", record);
                file("沪深ETF", record);
            } else if (isShenzhenStartup(m, x)) {
                file("创业板", record);
            } else if (isShenzhenSmeBoard(m, x)) {
                file("中小板", record);
            } else if (isZhongjinFuture(m)) {
                file("中金所", record);
                // Remembered for the 连续合约 test after the chain, which applies only to the four
                // futures exchanges named here.
                futures = true;
            } else if (isShanghaiFuture(m)) {
                file("上期所", record);
                futures = true;
            } else if (isDalianFuture(m)) {
                file("大商所", record);
                futures = true;
            } else if (isZhengzhouFuture(m)) {
                file("郑商所", record);
                futures = true;
            } else if (isStockOptionMarket(m)) {
                file("上证期权", record);
            } else if (isShanghaiLoan(m, x)) {
                file("沪市债券", record);
                file("沪深债券", record);
            } else if (isShenzhenLoan(m, x)) {
                file("深市债券", record);
                file("沪深债券", record);
            } else if (isOpenFund(m)) {
                file(contains(x, "QV") ? "私募基金" : "开放基金", record);
            } else if (isHGTMarket(m)) {
                file("沪港通", record);
            } else if (isNew3BoardMarket(m)) {
                file("新三板", record);
            } else if (m == "NASDAQ") {
                file(isNasdaqIndexCode(m, x) ? "纳斯达克指数" : "纳斯达克股票", record);
            } else if (m == "SEHK") {
                file(isSehkIndexCode(m, x) ? "香港联交所指数" : "香港联交所股票", record);
            } else if (m == "NYSE") {
                file("纽约证券交易所", record);
            } else if (m == "YSWP") {
                file("易盛外盘期货", record);
            } else if (m == "ZDY") {
                file("自定义股票", record);
            }

            // Suspension is an extra listing: the stock also stays in the board list chosen above.
            if (record->IsSuspended && isStock(m, x)) {
                if (m == "SH") {
                    file("沪市停盘", record);
                    file("沪深停盘", record);
                } else if (m == "SZ") {
                    file("深市停盘", record);
                    file("沪深停盘", record);
                }
            }
            if (futures && (contains(record->InstrumentName, "连续") || record->ContractKind == 1))
                file("连续合约", record);
            // The chain may already have put the same index in this list; filing it twice does no
            // harm, because a filer built this way replaces a listed key in place.
            if (m == "SH" && isIndex(m, x) && (contains(x, "000300") || contains(x, "000905") || contains(x, "000016")))
                file("沪深指数", record);

            // Foreign contracts are filed under sectors named after their product and their
            // market. The names are upper-cased so that spellings differing only in case share one
            // sector, and a name that comes back empty is not used.
            if (m == "WP") {
                if (dova && record->ContractKind != 1)
                    continue;
                if (dova && (userType == 1 || userType == 2) && trader->isDovaHiddenProduct(userType, record->ProductID))
                    continue;
                const QString product = ZB::sToQs(client->getOutterProductName(record->ProductID)).toUpper();
                const QString market = ZB::sToQs(client->getOutterMarketName(record->ForeignMarketID)).toUpper();
                if (!product.isEmpty())
                    filer.file(product, record);
                if (!market.isEmpty())
                    filer.file(market, record);
            }
        }
    }

    // Merged under the lock: a key already listed is replaced in place.
    if (!filed.isEmpty()) {
        // Taken only for the merge, so readers are not held up by the classification and name
        // lookups above.
        WriteLock lock(m_lockSystemStock);
        CSectorFiler merge(m_mapSystemStock);
        for (auto it = filed.cbegin(); it != filed.cend(); ++it) {
            merge.ensure(it.key());
            for (const DetailPtr& record : it.value())
                merge.file(it.key(), record);
            // Merging can append records at the end of an existing list, so its order can no
            // longer be relied on.
            markUnsorted(it.key());
        }
    }

    if (!dova)
        return;
    // The foreign exchanges and products that nothing was filed under.
    const QString exchanges = QStringLiteral("交易所");
    const QString products = QStringLiteral("品种");
    // Nodes are collected first and removed after the loop, so m_mapSector is not walked while
    // removeSector works on the sectors.
    QList<CSectorDetail*> empty;
    for (auto it = m_mapSector.cbegin(); it != m_mapSector.cend(); ++it) {
        // Only direct children of the two foreign groups qualify; top-level nodes have no parent
        // and are passed over.
        const CSectorDetail* parent = it.value()->parent();
        if (!parent || (parent->sectorName() != exchanges && parent->sectorName() != products))
            continue;
        auto list = m_mapSystemStock.constFind(it.key());
        // A sector with no entry at all counts as empty, just like one whose list has no records.
        if (list == m_mapSystemStock.constEnd() || list->isEmpty())
            empty.append(it.value());
    }
    for (CSectorDetail* node : empty)
        removeSector(node);
}

// --- expired contracts ---------------------------------------------------------------------

void CSectorManager::addHistoryListToSector(std::vector<DetailPtr>& records)
{
    if (records.empty())
        return;
    const mwservice::StockTypeCenter* types = utils::CSingletonT<mwservice::StockTypeCenter>::instance();
    // Expired convertibles belong in m_mapSystemStock, not in the history map. They wait here
    // until m_lockHistory is released, so the two locks are never held together in this method.
    QMap<QString, StockList> convertibles;
    {
        WriteLock lock(m_lockHistory);
        CSectorFiler history(m_mapHistoryStock);
        // Despite its name, this filer writes to the local map; the system lists are touched only
        // in the merge at the end.
        CSectorFiler system(convertibles);
        auto file = [&history](const char* name, const DetailPtr& record) { history.file(name, record); };
        for (const DetailPtr& record : records) {
            if (!record)
                continue;
            const std::string& m = record->ExchangeID;
            const std::string& c = record->InstrumentID;
            const int kind = types->getMarketEnumFromString(m);
            // 71 is the highest kind with a case below, so larger ones can be skipped at once. A
            // new case above 71 needs this limit raised.
            if (kind > 71)
                continue;
            switch (kind) {
            case 0:
                if (isShanghaiStockA(m, c)) {
                    if (isShanghaiTechBoard(m, c) && !isShanghaiTechBoardCDR(m, c))
                        file("过期科创板", record);
                    file("过期上证A股", record);
                    file("过期沪深A股", record);
                } else if (isShanghaiStockB(m, c)) {
                    file("过期上证B股", record);
                    file("过期沪深B股", record);
                } else if (isShanghaiConvertibleBond(m, c)) {
                    system.file(QStringLiteral("过期上证转债"), record);
                    system.file(QStringLiteral("过期沪深转债"), record);
                }
                break;
            case 1:
                if (isShenzhenStockA(m, c)) {
                    file("过期深证A股", record);
                    file("过期沪深A股", record);
                } else if (isShenzhenStockB(m, c)) {
                    file("过期深证B股", record);
                    file("过期沪深B股", record);
                } else if (isShenzhenConvertibleBond(m, c)) {
                    system.file(QStringLiteral("过期深证转债"), record);
                    system.file(QStringLiteral("过期沪深转债"), record);
                }
                break;
            case 2:
            case 26:
                file("过期中金所", record);
                break;
            case 3:
            case 27:
                file("过期上期所", record);
                break;
            case 4:
            case 28:
                file("过期大商所", record);
                break;
            case 5:
            case 29:
                file("过期郑商所", record);
                break;
            case 7:
            case 30:
                file("过期能源中心", record);
                break;
            case 8:
                file("过期上证期权", record);
                break;
            case 71:
                file("过期深证期权", record);
                break;
            default:
                break;
            }
        }
    }
    if (convertibles.isEmpty())
        return;
    WriteLock lock(m_lockSystemStock);
    CSectorFiler merge(m_mapSystemStock);
    for (auto it = convertibles.cbegin(); it != convertibles.cend(); ++it) {
        for (const DetailPtr& record : it.value())
            merge.file(it.key(), record);
        markUnsorted(it.key());
    }
}

// --- the convertibles' stocks --------------------------------------------------------------

CSectorManager::StockList CSectorManager::readConvertibleASector()
{
    // Stays empty when there is no cache path, when the file cannot be read or when it has no
    // content; callers cannot tell these apart.
    StockList found;
    const QString path = getSectorCacheFile(QStringLiteral("可转债正股等权"), 24);
    std::string content;
    if (path.isEmpty() || !stdReadFile(toUtf8(path), content) || content.empty())
        return found;
    // Walks the comma-separated codes. For "600000,000001" the first comma is at 6, so the first
    // code is characters 0 to 5 and start becomes 7; no further comma is found, so the rest is the
    // last code and the loop ends. A trailing comma yields one final empty code. Codes are not
    // trimmed, and those that give no record are left out.
    size_t start = 0;
    for (;;) {
        const size_t comma = content.find(',', start);
        const std::string code = content.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (DetailPtr record = sectorCacheCode2InstrumentDetail(code))
            found.append(record);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return found;
}

// Rebuilds the same list as the end of the list run, but takes m_lockSystemStock itself. That run
// already holds the lock, which is why it calls readConvertibleASector directly instead of this
// method. The file is read before locking so that disk access does not block other users of the
// lists.
void CSectorManager::loadConvertibleASector()
{
    const StockList stocks = readConvertibleASector();
    const QString name = QStringLiteral("沪深可转债正股");
    WriteLock lock(m_lockSystemStock);
    CSectorFiler filer(m_mapSystemStock);
    filer.replace(name);
    for (const DetailPtr& record : stocks)
        filer.file(name, record);
    markUnsorted(name);
}

} // namespace KQ
