/*
 * Builds the sector tree and fills the member lists behind it. `init` empties the old state, makes
 * the fixed folders and sectors for the authorised markets, and then loads the members through
 * `loadAllSectorInfo`. Nodes belong to `m_nodeStore`, while the tree and the other members refer
 * to them by raw pointer. The system lists are changed under `m_lockSystemStock`, a rebuild runs
 * under `m_mutexBuild`, and `m_bInited` is true only once a load has run to its end.
 */
#include "sector/sectormanager.h"

#include <boost/thread/locks.hpp>

#include "basekit/stockkey.h"
#include "calcor/authcenter.h"
#include "common/log.h"
#include "common/textutil.h"
#include "hubcore/tradercenter.h"
#include "market/stockmanager.h"
#include "mktinfo/exchangeclient.h"
#include "runsite/config.h"
#include "scripthost/luamodulectrl.h"
#include "seatcfg/userconfig.h"
#include "sector/sectormanager_p.h"
#include "strkit/strconv.h"

namespace KQ {

CSectorManager::CSectorManager()
{
    // Qt needs the type registered by this name before it can copy such an argument into a queued
    // signal between threads.
    qRegisterMetaType<QVector<QString>>("QVector<QString>");
    m_pLruCache.reset(new CSectorLruCache);
    m_pRootSector = makeNode(QString(), 0, 1, 0);

    // With Qt's automatic connection, a signal emitted on another thread is queued and the slot
    // runs on the thread this object lives in.
    connect(this, &CSectorManager::sigDividSector, this, &CSectorManager::slotDividSectorData);
    connect(utils::CManualSingletonT<CExchangeClient>::instance(), &CExchangeClient::sigStockListChange, this,
            &CSectorManager::slotStockListChange);

    // The member look-ups reach the instrument list from any thread; make
    // sure it exists before another thread can ask for it first.
    CStockManager::instance();
    // Registered last, so that whoever finds the manager through `CSectorServices` meets one whose
    // root and cache set exist.
    CSectorServices::setSectorLists(this);
}

CSectorManager::~CSectorManager()
{
    // The workers end before anything they could reach goes.
    joinIndustryDownload();
    joinDividWorker();
    // Cleared only while it still points here, so the registration of another manager is left
    // alone.
    if (CSectorServices::sectorLists() == this)
        CSectorServices::setSectorLists(nullptr);
    // The caches write themselves back as they go; then the store frees
    // every node ever made.
    m_pLruCache.reset();
    m_mapSector.clear();
    m_mapLeafUserSector.clear();
    m_pRootSector = nullptr;
    m_pUserSector = nullptr;
    m_nodeStore.clear();
}

// The store owns the node and callers get a plain pointer. `init` unlinks the tree but does not
// empty the store, so pointers to earlier nodes do not dangle after a new `init`. Type comes
// before authority here, while `addSector` takes authority first.
CSectorDetail* CSectorManager::makeNode(const QString& upperName, int type, int authority, int fileType)
{
    m_nodeStore.emplace_back(new CSectorDetail(upperName, type, authority, fileType, nullptr));
    return m_nodeStore.back().get();
}

// --- init ---------------------------------------------------------------------------

void CSectorManager::init()
{
    m_bInited = false;
    // The tree is read again from disk: nothing waits for a save any more,
    // and no tree file is written while it is being read (nothing below
    // throws).
    forgetPendingSaves();
    m_setReadTrees.clear();
    // Raised until the whole tree is loaded and lowered again below. It is a counter, not a flag,
    // so nested deferrals can overlap.
    ++m_nDeferSaves;
    {
        // Tree and lists are emptied in one locked step, so a reader holding the lock never sees
        // the old lists beside a cleared tree.
        WriteLock lock(m_lockSystemStock);
        m_pRootSector->clearChild();
        m_mapSystemStock.clear();
        m_mapSector.clear();
        m_mapOtherSectorStockList.clear();
        m_setUnsortedLists.clear();
        m_mapSearchKeys.clear();
        m_bSearchReady = false;
    }
    // It pointed to a child of the root that has just been unlinked; `buildCatalogue` sets it
    // again.
    m_pUserSector = nullptr;
    m_mapLeafUserSector.clear();

    const std::set<std::string> markets = utils::CSingletonT<se::CAuthCenter>::instance()->getAuthrisedMarkets();
    const bool dova = getConfig()->isDovaClient();
    buildCatalogue(markets, dova);

    if (markets.count("SH"))
        importVendorSectors();

    if (markets.count("BKZS")) {
        m_mapIndexSectorType.clear();
        const QString level1 = getSectorTypeName(10);
        const QString level2 = getSectorTypeName(11);
        const QString level3 = getSectorTypeName(12);
        // Plain and weighted index sectors of one level share a type name: these six keys lead to
        // three names, and the three "港股" keys below have one each.
        m_mapIndexSectorType.insert(QStringLiteral("Qv一级行业板块指数"), level1);
        m_mapIndexSectorType.insert(QStringLiteral("Qv一级行业板块加权指数"), level1);
        m_mapIndexSectorType.insert(QStringLiteral("Qv二级行业板块指数"), level2);
        m_mapIndexSectorType.insert(QStringLiteral("Qv二级行业板块加权指数"), level2);
        m_mapIndexSectorType.insert(QStringLiteral("Qv三级行业板块指数"), level3);
        m_mapIndexSectorType.insert(QStringLiteral("Qv三级行业板块加权指数"), level3);
        m_mapIndexSectorType.insert(QStringLiteral("港股Qv一级行业板块指数"), getSectorTypeName(9));
        m_mapIndexSectorType.insert(QStringLiteral("港股Qv二级行业板块指数"), getSectorTypeName(16));
        m_mapIndexSectorType.insert(QStringLiteral("港股Qv三级行业板块指数"), getSectorTypeName(17));
    }

    loadAllSectorInfo();
    sweepMemberFolders();
    finishVendorTakeOver();
    --m_nDeferSaves;
    // Emitted after the counter is lowered, so a directly connected slot already runs outside the
    // deferral opened above.
    emit sigAllSectorInitFinsihed();
}

// Makes the fixed part of the tree. Most folders depend on `markets`; "我的", "持仓板块", "扩展数据",
// "WIND数据库" and "关联指数" are made on every run. `dova` leaves out only the "沪深板块", "沪市板块" and "深市板块"
// folders.
void CSectorManager::buildCatalogue(const std::set<std::string>& markets, bool dova)
{
    auto has = [&markets](const char* market) { return markets.count(market) != 0; };
    CSectorDetail* root = m_pRootSector;
    // Takes authority, type and file type in the order of `addSector`. Despite its name it makes
    // whatever type it is given: "关联指数" at the end is of type 2, like the entries made by
    // `sectors`.
    auto folder = [this, root](const char* name, int authority, int type, int fileType) {
        return addSector(root, QString::fromUtf8(name), authority, type, fileType);
    };
    auto sectors = [this](CSectorDetail* parent, std::initializer_list<const char*> names) {
        for (const char* name : names)
            addSector(parent, QString::fromUtf8(name), 1, 2, 0);
    };

    m_pUserSector = folder("我的", 3, 0, 3);
    addSector(m_pUserSector, QStringLiteral("我的自选"), 1, 2, 3);

    if (has("SH") && !dova) {
        sectors(folder("沪深板块", 1, 0, 0),
                {"沪深A股", "沪深B股", "沪深指数", "沪深基金", "沪深ETF", "创业板", "沪深债券", "沪深停盘", "沪深除权",
                 "沪深CDR", "沪深转债", "沪深回购", "沪深REITS", "沪深风险警示", "沪深退市整理", "沪深可转债正股",
                 "AH股"});
        CSectorDetail* sh = folder("沪市板块", 1, 0, 0);
        sectors(sh, {"上证A股", "上证B股", "沪市指数", "沪市基金", "沪市ETF", "沪市债券", "沪市停盘", "沪市除权",
                     "上证CDR", "科创板"});
        // Nested in the "SH" branch, so "LSE" without "SH" adds nothing. The split list puts
        // "上证GDR" between "科创板" and "上证转债".
        if (has("LSE"))
            sectors(sh, {"上证GDR"});
        sectors(sh, {"上证转债", "上证回购", "上证REITS", "沪市风险警示", "沪市退市整理"});
    }
    if (has("SZ") && !dova) {
        // "创业板" is added here and under "沪深板块", so with both markets the name alone does not tell
        // the parent.
        sectors(folder("深市板块", 1, 0, 0),
                {"深证A股", "深证B股", "深市指数", "深市基金", "深市ETF", "深证主板", "创业板", "中小板", "深市债券",
                 "深市停盘", "深市除权", "深证转债", "深证回购", "深证REITS", "深市风险警示", "深市退市整理"});
    }
    if (has("BJ"))
        sectors(folder("京市板块", 1, 0, 0), {"京市A股", "京市指数"});
    if (has("IF") || has("CFFEX")) {
        sectors(folder("内盘期货板块", 1, 0, 0),
                {"连续合约", "中金所", "上期所", "大商所", "郑商所", "能源中心", "期货期权", "套利合约", "夜市"});
    }
    if (has("WP")) {
        sectors(folder("外盘期货板块", 1, 0, 0),
                {"芝加哥商业(CME)", "芝加哥商品(CBOT)", "纽约商业(COMEX)", "纽约商品(NYMEX)", "新加坡(SGX)",
                 "香港期货(HKFE)", "外盘其它"});
    }
    if (has("SHO") || has("SZO")) {
        CSectorDetail* options = folder("期权板块", 1, 0, 0);
        if (has("SHO"))
            sectors(options, {"上证期权"});
        if (has("SZO"))
            sectors(options, {"深证期权"});
        // Added whenever the folder is made, so with "SHO" alone the folder gets "上证期权" and
        // "T型报价板".
        sectors(options, {"T型报价板"});
    }
    if (has("SH"))
        folder("指数板块", 1, 0, 0);

    CSectorDetail* positions = folder("持仓板块", 3, 0, 0);
    static const char* const kPositions[][2] = {
        {"股票持仓", "mdl_tradetype_stock"},     {"期货持仓", "mdl_tradetype_future"},
        {"融资融券持仓", "mdl_tradetype_credit"}, {"股票期权持仓", "mdl_tradetype_option"},
        {"沪港通持仓", "mdl_tradetype_ggt"},     {"深港通持仓", "mdl_tradetype_sgt"}};
    // Each entry depends on its own Lua module, so the folder can stay empty. These sectors have
    // type 3, which `loadSystemStockList` skips when it refreshes lists.
    for (const auto& position : kPositions) {
        if (luawrapper::LuaModuleCtrl::checkModule("mdl_tradetype", position[1]))
            addSector(positions, QString::fromUtf8(position[0]), 3, 3, 0);
    }

    if (has("OF"))
        sectors(folder("OF基金板块", 1, 0, 0), {"开放基金", "私募基金"});
    if (luawrapper::LuaModuleCtrl::checkModule("mdl_auth", "mdl_auth_custom_stock"))
        sectors(folder("自定义板块", 1, 0, 0), {"自定义股票"});

    if (has("HGT") || has("SGT") || has("NEEQ") || has("NYSE") || has("YSWP") || has("NASDAQ") || has("SEHK")
        || has("GI")) {
        CSectorDetail* global = folder("全球市场", 1, 0, 0);
        if (has("HGT"))
            sectors(global, {"沪港通"});
        if (has("SGT"))
            sectors(global, {"深港通"});
        // Needs both markets: "HGT" alone gives one sector, "HGT" with "SGT" gives three.
        if (has("HGT") && has("SGT"))
            sectors(global, {"沪深港通"});
        if (has("NEEQ"))
            sectors(global, {"新三板"});
        if (has("NYSE"))
            sectors(global, {"纽约证券交易所"});
        if (has("YSWP"))
            sectors(global, {"易盛外盘期货"});
        if (has("NASDAQ"))
            sectors(global, {"纳斯达克股票", "纳斯达克指数"});
        if (has("SEHK") || has("HK"))
            sectors(global, {"香港联交所股票", "香港联交所指数"});
        if (has("GI"))
            sectors(global, {"全球指数板块"});
    }

    sectors(folder("扩展数据", 1, 0, 0), {"外部数据"});

    if (has("BKZS")) {
        sectors(folder("板块指数板块", 1, 0, 0),
                {"板块指数", "概念指数", "Qv一级行业板块指数", "Qv二级行业板块指数", "Qv三级行业板块指数",
                 "证监会行业板块指数", "港股Qv一级行业板块指数", "港股Qv二级行业板块指数", "港股Qv三级行业板块指数",
                 "Qv一级行业板块加权指数", "Qv二级行业板块加权指数", "Qv三级行业板块加权指数", "地域一级板块指数",
                 "地域二级板块指数", "沪深300一级行业板块指数", "中证500一级行业板块指数", "中证1000一级行业板块指数",
                 "转债一级行业板块指数"});
    }
    folder("WIND数据库", 1, 0, 18);
    folder("关联指数", 1, 2, 1);
}

// Adds two folders below `parent`, one with a sector for each outer market and one for each outer
// product, both named by the exchange client. The names are also collected for the closing log
// line.
void CSectorManager::initGlobalMarketSector(CSectorDetail* parent)
{
    QV_INFO(g_MWStdLogger, "init global sector.");
    if (!parent)
        return;
    CExchangeClient* client = utils::CManualSingletonT<CExchangeClient>::instance();

    QStringList marketNames;
    CSectorDetail* exchanges = addSector(parent, QStringLiteral("交易所"), 1, 0, 0);
    for (const auto& market : client->getOutterMarket()) {
        const QString name = ZB::sToQs(market.second);
        addSector(exchanges, name, 1, 2, 0);
        marketNames << name;
    }

    CUserConfig* user = getUserConfig();
    // Without a user configuration the type is 0 and no product is hidden; only types 1 and 2 ask
    // the trader centre, which goes by the product's key and not its shown name.
    const int userType = user ? user->getDovaUserType() : 0;
    const mwservice::TraderCenterPtr trader = mwservice::TraderCenter::instance();
    QStringList productNames;
    CSectorDetail* products = addSector(parent, QStringLiteral("品种"), 1, 0, 0);
    for (const auto& product : client->getOutterProduct()) {
        if ((userType == 1 || userType == 2) && trader->isDovaHiddenProduct(userType, product.first))
            continue;
        const QString name = ZB::sToQs(product.second);
        addSector(products, name, 1, 2, 0);
        productNames << name;
    }
    QV_INFO(g_MWStdLogger, utils::bfmt("load global sector.market= %1%, product = %2%. ",
                                       toUtf8(marketNames.join(QLatin1Char(','))),
                                       toUtf8(productNames.join(QLatin1Char(',')))));
}

// --- loading --------------------------------------------------------------------------

void CSectorManager::loadAllSectorInfo()
{
    // The mutex is recursive, so a loading step that locks it again on the same thread does not
    // block itself.
    boost::lock_guard<boost::recursive_mutex> build(m_mutexBuild);
    m_bInited = false;
    // Must stay ahead of the other loads: it empties `m_mapSystemStock`, and anything filed there
    // earlier would be lost.
    updateSystemSectorList();
    loadCustomSelectSector();
    loadIndexAllSector();
    loadStarryIndexSector();
    loadWindDBSector();
    loadAHSectorStock();
    loadHsitorySector();
    fillIndustrySectorCodeMap();
    updateCode2Sector();
    updateOftenCode2Sector(false);
    updateOftenCode2Index();
    m_bInited = true;
}

void CSectorManager::updateSystemSectorList()
{
    {
        // The lock covers only the emptying. It is released before the records are fetched and
        // filed, so a reader in between can find empty lists.
        WriteLock lock(m_lockSystemStock);
        m_mapSystemStock.clear();
        m_setUnsortedLists.clear();
        m_mapSearchKeys.clear();
        m_bSearchReady = false;
    }
    StockList records;
    CStockManager::instance()->getStockList(records);
    addStockListToSector(records);
}

void CSectorManager::loadSystemStockList()
{
    // 1. Editable sectors with system lists get their records afresh from
    //    the exchange client, worked out aside and swapped in under the lock.
    CExchangeClient* client = utils::CManualSingletonT<CExchangeClient>::instance();
    QMap<QString, StockList> refreshed;
    for (auto it = m_mapSystemStock.cbegin(); it != m_mapSystemStock.cend(); ++it) {
        const CSectorDetail* node = getSectorUnlocked(it.key().toUpper());
        // Left as they are: lists without a node in the tree, those of type 3 sectors and those
        // that are not editable.
        if (!node || node->sectorType() == 3 || !node->isEditable())
            continue;
        StockList fresh;
        for (const DetailPtr& record : it.value()) {
            if (!record)
                continue;
            // A record the client no longer finds drops out: of five members with one unknown,
            // four remain in their old order. If none is found, the list is replaced by an empty
            // one.
            if (DetailPtr found = client->getInstrument(record->ExchangeID, record->InstrumentID))
                fresh.append(found);
        }
        refreshed.insert(it.key(), fresh);
    }
    if (!refreshed.isEmpty()) {
        WriteLock lock(m_lockSystemStock);
        for (auto it = refreshed.cbegin(); it != refreshed.cend(); ++it) {
            m_mapSystemStock[it.key()] = it.value();
            // Marked under the same lock as the swap, so no reader holding the lock sees the new
            // list without its mark.
            markUnsorted(it.key());
        }
    }

    // 2. The data centre's instruments through the map classification.
    std::map<std::string, DetailPtr> all;
    // Without a data centre `all` stays empty, and the classification below runs over no records.
    if (mwservice::IDataCenterPtr dc = mwservice::TraderCenter::instance()->getDataCenter())
        dc->getAllInstruments(all);
    addStockListToSector(all);
}

} // namespace KQ
