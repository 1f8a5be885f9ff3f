#include "sector/sectormanager.h"

#include "basekit/guid.h"
#include "basekit/stockkey.h"
#include "common/log.h"
#include "common/textutil.h"
#include "common/timehelpers.h"
#include "formula/formulamanager.h"
#include "records/marketmaps.h"
#include "runsite/config.h"
#include "seatcfg/userconfig.h"
#include "sector/sectormanager_p.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {

const char kGuidMarker[] = "GUID_SPLIT_POINT";

const QString& positionFolderName()
{
    static const QString s_name = QStringLiteral("持仓板块");
    return s_name;
}

// The position groups in the order `isPositionSector` tests them.
const QStringList& positionGroups()
{
    static const QStringList s_groups = {QStringLiteral("股票持仓"),     QStringLiteral("期货持仓"),
                                         QStringLiteral("融资融券持仓"), QStringLiteral("股票期权持仓"),
                                         QStringLiteral("深港通持仓"),   QStringLiteral("沪港通持仓")};
    return s_groups;
}

// The group an account of this type is shown under; empty for types not shown.
QString positionGroupOfAccount(int type)
{
    switch (type) {
    case 1:
        return QStringLiteral("期货持仓");
    case 2:
        return QStringLiteral("股票持仓");
    case 3:
        return QStringLiteral("融资融券持仓");
    case 6:
        return QStringLiteral("股票期权持仓");
    case 7:
        return QStringLiteral("沪港通持仓");
    case 11:
        return QStringLiteral("深港通持仓");
    default:
        return QString();
    }
}

// Position sectors the engine replaces whole.
bool isWholePositionSector(const QString& name)
{
    return name == QStringLiteral("股票持仓") || name == QStringLiteral("期货持仓")
        || name == QStringLiteral("融资融券持仓");
}

} // namespace

// --- instrument-list changes ----------------------------------------------------------

void CSectorManager::slotStockListChange(const std::set<std::string>& markets)
{
    QV_INFO(g_MWStdLogger, "stock list change.");
    // Only the edition with the global-market sectors follows the foreign
    // futures list.
    if (!getConfig()->isDovaClient() || !markets.count("WP"))
        return;

    // The global-market folder is the first parent named "全球市场" met in
    // name order; its "交易所" and then its "品种" are rebuilt. The walk only
    // finds the node: removing changes the registry it walks.
    const QString globalName = QStringLiteral("全球市场");
    CSectorDetail* global = nullptr;
    for (const QString& child : {QStringLiteral("交易所"), QStringLiteral("品种")}) {
        CSectorDetail* found = nullptr;
        for (auto it = m_mapSector.cbegin(); it != m_mapSector.cend(); ++it) {
            CSectorDetail* parent = it.value() ? it.value()->parent() : nullptr;
            if (!parent || parent->sectorName() != globalName)
                continue;
            if (!global)
                global = parent;
            if (it.key() == child) {
                found = it.value();
                break;
            }
        }
        if (found)
            recursiveRemoveSector(found);
    }

    initGlobalMarketSector(global);
    m_bInited = false;
    loadSystemStockList();
    m_bInited = true;
    emit sigSectorInited();
}

// --- a new trading day ------------------------------------------------------------------

void CSectorManager::handleTradeDateChange()
{
    resetComponentStocks();
}

void CSectorManager::resetComponentStocks()
{
    const double t0 = utils::clockMSec();
    loadSystemStockList();
    const double t1 = utils::clockMSec();
    initWeightShares();
    const double t2 = utils::clockMSec();

    m_bInited = false;
    doLoadIndexSectorStock();
    m_bInited = true;
    emit sigSectorInited();
    const double t3 = utils::clockMSec();

    loadIndustrySectorStock();
    const double t4 = utils::clockMSec();
    QV_INFO(g_MWStdLogger, utils::bfmt("sysStockList: %1%, weight shares: %2%, Index sector: %3%, IndustrySector:%4%",
                                       t1 - t0, t2 - t1, t3 - t2, t4 - t3));
}

// --- GUIDs and small answers --------------------------------------------------------------

QString CSectorManager::getGuid()
{
    if (m_qsGuid.isEmpty())
        m_qsGuid = ZB::sToQs(utils::getGuid());
    return m_qsGuid;
}

void CSectorManager::parseGuid(QString& text)
{
    const int at = text.indexOf(QLatin1String(kGuidMarker));
    if (at >= 0)
        text = text.left(at);
}

void CSectorManager::customeStockChange()
{
    emitSig();
}

// --- the engine's custom sectors ------------------------------------------------------------

void CSectorManager::updateSectorListChanged(QString& name, boost::function<void(int)> callback)
{
    name = name.trimmed();
    getLeafNodeUserSector();
    if (!m_mapLeafUserSector.contains(name) && callback) {
        callback(1);
        return;
    }

    // Members: the system list of the name as trimmed, else the sector's
    // member cache; a sector with neither still tells the engine it is
    // empty, so the caller hears back.
    StockList members;
    bool found = false;
    int fileType = 0;
    {
        ReadLock lock(m_lockSystemStock);
        auto it = m_mapSystemStock.constFind(name);
        if (it != m_mapSystemStock.constEnd()) {
            members = it.value();
            found = true;
        } else if (const CSectorDetail* node = m_mapSector.value(name.toUpper(), nullptr)) {
            fileType = node->fileType();
        } else {
            QV_WARN(g_MWStdLogger, "[CSectorManager::updateSectorListChanged] no sector " + toUtf8(name));
            return;
        }
    }
    if (!found) {
        std::vector<std::string> codes;
        m_pLruCache->getCache(name.toUpper(), fileType)->getCodes(codes);
        for (const std::string& code : codes) {
            if (DetailPtr instrument = sectorCacheCode2InstrumentDetail(code))
                members.append(instrument);
        }
    }

    CFormulaManager* formulas = utils::CSingletonT<CFormulaManager>::instance();
    std::vector<std::string> texts;
    texts.reserve(members.size());
    for (const DetailPtr& member : members) {
        if (!member)
            continue;
        const std::string market = getMarketInKwpl(member->ExchangeID);
        texts.push_back(market + "." + formulas->getStockCodeInKwpl(market, member->InstrumentID));
    }
    std::string utf8 = toUtf8(name);
    const se::SectorOP op = isWholePositionSector(name) ? se::SectorOP_Position : se::SectorOP_Custom;
    formulas->customerSectorListChanged(utf8, texts, op, callback);
}

// --- position sectors -------------------------------------------------------------------------

void CSectorManager::addPositionToSector(const QString& sector, DetailPtr instrument)
{
    if (!instrument)
        return;
    const QString key = ZB::sToQs(utils::qvStockKey(instrument->ExchangeID, instrument->InstrumentID));
    QSet<QString>& keys = m_mapPositionStockKey[sector];
    if (keys.contains(key))
        return;
    keys.insert(key);
    WriteLock lock(m_lockSystemStock);
    m_mapSystemStock[sector].append(instrument);
    markUnsorted(sector);
    m_mapOtherSectorStockList[sector].append(instrument);
}

void CSectorManager::updatePositionSector()
{
    const bool wasInited = m_bInited.exchange(false);
    CSectorDetail* positions = getSectorUnlocked(positionFolderName());
    for (const QString& group : {QStringLiteral("股票持仓"), QStringLiteral("期货持仓"), QStringLiteral("融资融券持仓"),
                                 QStringLiteral("股票期权持仓"), QStringLiteral("沪港通持仓"),
                                 QStringLiteral("深港通持仓")}) {
        if (CSectorDetail* node = getSectorUnlocked(group))
            removeSector(node);
    }

    CUserConfig* user = getUserConfig();
    const QVector<CAccountPtr> accounts = user ? user->getAccountDatas() : QVector<CAccountPtr>();
    for (const CAccountPtr& account : accounts) {
        if (!account || !positions)
            continue;
        const QString groupName = positionGroupOfAccount(account->accountType);
        if (groupName.isEmpty() || account->accountKey.isEmpty())
            continue;
        // Names are unique in the tree: an account named like a sector
        // elsewhere (another account's included) would move that sector.
        // The groups were removed above: one found now was made by an
        // earlier account of this loop and keeps its place.
        CSectorDetail* group = getSectorUnlocked(groupName);
        const CSectorDetail* existing = getSectorUnlocked(account->accountKey.toUpper());
        if (existing && (!group || existing->parent() != group)) {
            QV_WARN(g_MWStdLogger, "[CSectorManager::updatePositionSector] account " + toUtf8(account->accountKey)
                                       + " skipped: a sector of that name exists");
            continue;
        }
        if (!group)
            group = addSector(positions, groupName, 3, 3, 0);
        addSector(group, account->accountKey, 3, 3, 0);
    }

    m_bInited = wasInited;
    if (wasInited) {
        emit sigSectorChanged(3, positionFolderName(), positionFolderName());
        emit sigPositionReInited();
    }
}

bool CSectorManager::isPositionSector(const QString& name)
{
    for (const QString& group : positionGroups()) {
        if (name == group || isParentSector(group, name))
            return true;
    }
    return false;
}

} // namespace KQ
