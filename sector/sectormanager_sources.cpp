/*
 * Builds the parts of the sector tree whose members come from other sources (index constituents,
 * industries, expired contracts, A/H pairs) and the reverse maps that answer which sectors or
 * indices a stock belongs to. The loaders drop an old group, find or add its parents, then file
 * members either as codes in the member cache or as instrument records in the system lists. The
 * reverse maps are derived from those members, so an update of a map has to follow the load it
 * reads. m_lockSystemStock guards the system lists and m_codeMapMutex the code maps; larger
 * results are built aside and put in place under the lock.
 */
#include "sector/sectormanager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>

#include <string>
#include <unordered_map>
#include <vector>

#include "basekit/crc64.h"
#include "basekit/markets.h"
#include "basekit/stockkey.h"
#include "codehelp/filehelpers.h"
#include "codehelp/instrumentkeys.h"
#include "common/log.h"
#include "common/textutil.h"
#include "common/xmlread.h"
#include "formula/formulamanager.h"
#include "market/stockmanager.h"
#include "mktinfo/exchangeclient.h"
#include "runsite/appfolders.h"
#include "sector/outertext.h"
#include "sector/sectorfiler_p.h"
#include "sector/sectormanager_p.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {

// The string is built on the first call and lives until the program ends, so callers may keep the
// reference.
const QString& indexFolderName()
{
    static const QString s_name = QStringLiteral("指数板块");
    return s_name;
}

const QString& constituentGroupName()
{
    static const QString s_name = QStringLiteral("指数成分股板块");
    return s_name;
}

// The industry group of an engine industry name; empty for a name that is
// none (the prefix rules are case-sensitive and tried in this order).
QString industryGroupOf(const QString& name)
{
    if (name.startsWith(QLatin1String("SW1")))
        return QStringLiteral("申万一级行业板块");
    if (name.startsWith(QLatin1String("SW2")))
        return QStringLiteral("申万二级行业板块");
    if (name.startsWith(QLatin1String("SW3")))
        return QStringLiteral("申万三级行业板块");
    // The bare prefix has to stay behind the three numbered ones, because it matches their names
    // too: "SW2Steel" is caught by the second test, while "SWSteel" falls through to here and
    // counts as level one. The HKSW names begin with "HK", so none of the SW tests can take them.
    if (name.startsWith(QLatin1String("SW")))
        return QStringLiteral("申万一级行业板块");
    if (name.startsWith(QLatin1String("CSRC1")))
        return QStringLiteral("证监会行业板块");
    if (name.startsWith(QLatin1String("CSRC2")))
        return QStringLiteral("证监会二级行业板块");
    if (name.startsWith(QLatin1String("HKSW1")))
        return QStringLiteral("申万一级行业板块(港股)");
    if (name.startsWith(QLatin1String("HKSW2")))
        return QStringLiteral("申万二级行业板块(港股)");
    if (name.startsWith(QLatin1String("HKSW3")))
        return QStringLiteral("申万三级行业板块(港股)");
    // Callers test this result with isEmpty() and pass over the industry, so a name with an
    // unknown prefix gets no group.
    return QString();
}

// Keeps the order of first insertion, which the readers of the code maps rely on when they take
// the first fitting name. The search is linear in the length of the list.
void appendOnce(QStringList& list, const QString& value)
{
    if (!list.contains(value))
        list.append(value);
}

QString indexConfigFile(const char* name)
{
    return getIndexConfigDir() + QLatin1Char('/') + QString::fromUtf8(name);
}

} // namespace

// --- the series table ------------------------------------------------------------------

QMap<QString, QString> CSectorManager::readSeriesTable()
{
    QMap<QString, QString> series;
    const QString path = indexConfigFile("sectorstockinfo.csv");
    QStringList lines;
    if (!QReadFile(path, lines, false)) {
        QV_INFO(g_MWStdLogger, "[CSectorManager::loadSectorStock] load error, info path: " + toUtf8(path));
        // An empty table is a usable answer: both constituent loaders then put their indices under
        // the default series name.
        return series;
    }
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(','), Qt::KeepEmptyParts);
        // The third column is the key and the second the value, so "x,SeriesA,IndexB" gives
        // series["IndexB"] = "SeriesA". Empty fields are kept in the split, otherwise a blank
        // column would shift the ones behind it. Lines with fewer than three fields are ignored,
        // and a later line for the same index replaces an earlier one.
        if (fields.size() >= 3)
            series.insert(fields.at(2), fields.at(1));
    }
    return series;
}

// --- index constituents from the instrument list (member caches) --------------------------

void CSectorManager::loadSectorStock()
{
    // Removing the whole group first means that an index which has left the source table does not
    // keep its old node.
    if (CSectorDetail* old = m_pRootSector->findChild(constituentGroupName()))
        removeSector(old);
    CSectorDetail* index = getSectorUnlocked(indexFolderName());
    if (!index)
        return;
    const QMap<QString, QString> series = readSeriesTable();
    CSectorDetail* group = getSectorUnlocked(constituentGroupName());
    if (!group)
        group = addSector(index, constituentGroupName(), 1, 0, 8);

    CStockManager* stocks = CStockManager::instance();
    const CStockManager::SectorStockMap table = stocks->getSectorStockList();
    // Looked up for the log line alone; a missing entry is reported as size 0 and the load goes
    // on.
    auto hs300 = table.find("SH000300");
    QV_INFO(g_MWStdLogger, utils::bfmt("[CSectorManager::loadSectorStock] hs300 size: %1%",
                                       hs300 == table.end() ? size_t(0) : hs300->second.size()));
    QSet<QString> handled;
    for (const auto& entry : table) {
        // The table's key is the index's own code. It has to resolve to an instrument, because the
        // sector is named after the instrument and not after the code.
        const DetailPtr instrument = stocks->getInstrumentDetail(ZB::sToQs(entry.first));
        if (!instrument || instrument->ExchangeID == "BKZS")
            continue;
        const QString name = ZB::sToQs(instrument->InstrumentName);
        // Two codes can carry the same instrument name, and the name decides both the node and the
        // member cache. The first in table order wins; without this check the second would clear
        // and refill the first one's members.
        if (name.isEmpty() || handled.contains(name))
            continue;
        handled.insert(name);
        const QString seriesName = series.value(name, QStringLiteral("其它系列指数"));
        // Tree look-ups take the upper-cased name while addSector gets the original spelling. The
        // series node is made when the first index that needs it turns up, so a series without
        // indices gets none.
        CSectorDetail* parent = getSectorUnlocked(seriesName.toUpper());
        if (!parent)
            parent = addSector(group, seriesName, 1, 1, 8);
        CSectorDetail* sector = addSector(parent, name, 1, 2, 8);
        std::vector<std::string> codes;
        for (const se::RPCSectorStock& member : entry.second) {
            // Members that do not resolve to an instrument are left out. The stored code is
            // derived from the record found, so it has the form that the other users of the member
            // cache expect.
            if (DetailPtr found = stocks->getInstrumentDetail(member.m_strMarket, member.m_strCode))
                codes.push_back(instrumentDetail2SectorCacheCode(found));
        }
        // One member file per sector: the cache is asked with the upper-cased name.
        CSectorLruCache::CachePtr cache = m_pLruCache->getCache(name.toUpper(), group->fileType());
        // The cache may still hold the members of an earlier load; clearing it first makes this a
        // replacement and not a merge.
        cache->clear();
        cache->addCodes(codes);
        (void)sector;
    }
    // Rebuilt together with the constituents because it lists the index instruments of the same
    // table.
    loadStarryIndexSector();
}

// The order matters: the stock-to-index map is computed from sector members and so follows the
// load, and m_bInited is true again before the signal, so that a directly connected slot already
// finds the manager ready.
void CSectorManager::reLoadSectorStock()
{
    m_bInited = false;
    loadSectorStock();
    updateOftenCode2Index();
    m_bInited = true;
    emit sigSectorInited();
}

// --- index constituents from the engine's weighted table (system lists) ------------------

void CSectorManager::loadIndexSectorStock()
{
    // The flag is down while the group is removed and rebuilt, and up again before listeners are
    // told. doLoadIndexSectorStock itself touches neither the flag nor the signal.
    m_bInited = false;
    doLoadIndexSectorStock();
    m_bInited = true;
    emit sigSectorInited();
}

// Gives the same tree shape as loadSectorStock, but takes the members from m_mapSectorStocks and
// files them as instrument records in m_mapSystemStock instead of as codes in the member cache.
void CSectorManager::doLoadIndexSectorStock()
{
    if (CSectorDetail* old = m_pRootSector->findChild(constituentGroupName()))
        removeSector(old);
    const QMap<QString, QString> series = readSeriesTable();
    CSectorDetail* index = getSectorUnlocked(indexFolderName());
    if (!index)
        return;
    CSectorDetail* group = getSectorUnlocked(constituentGroupName());
    if (!group)
        group = addSector(index, constituentGroupName(), 1, 0, 0);

    CExchangeClient* client = utils::CManualSingletonT<CExchangeClient>::instance();
    QSet<QString> handled;
    QMap<QString, StockList> lists; // upper-cased index name: its members, built aside
    for (const auto& entry : m_mapSectorStocks) {
        const DetailPtr instrument = client->getInstrument(entry.first);
        if (!instrument)
            continue;
        const QString name = ZB::sToQs(instrument->InstrumentName);
        if (handled.contains(name))
            continue;
        handled.insert(name);
        const QString seriesName = series.value(name, QStringLiteral("其它系列指数"));
        CSectorDetail* parent = getSectorUnlocked(seriesName.toUpper());
        if (!parent)
            parent = addSector(group, seriesName, 1, 1, 0);
        addSector(parent, name, 1, 2, 0);
        // The subscript creates the entry even if no member resolves below, so such an index has
        // its list replaced by an empty one instead of keeping outdated members.
        StockList& members = lists[name.toUpper()];
        for (const se::RPCSectorStock& member : entry.second) {
            if (DetailPtr found = client->getInstrument(member.m_strMarket, member.m_strCode))
                members.append(found);
        }
    }
    // Each index's list is replaced, under the name every look-up uses.
    if (lists.isEmpty())
        return;
    // Taken after the instrument look-ups are done, so readers of the system lists wait for the
    // filing alone. One lock spans the whole loop, so they do not see some indices new and others
    // old.
    WriteLock lock(m_lockSystemStock);
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        CSectorFiler filer(m_mapSystemStock);
        filer.replace(it.key());
        for (const DetailPtr& record : it.value())
            filer.file(it.key(), record);
        markUnsorted(it.key());
    }
}

// --- industries -------------------------------------------------------------------------------

void CSectorManager::loadIndustrySectorStock()
{
    std::map<std::string, std::vector<std::string>> table;
    utils::CSingletonT<CFormulaManager>::instance()->getIndustrySectorStock(table);
    CSectorDetail* index = getSectorUnlocked(indexFolderName());
    // Tested before the old groups are removed: without the parent folder the existing industry
    // groups stay as they are.
    if (!index)
        return;
    for (const char* name : {"申万一级行业板块", "申万二级行业板块", "申万三级行业板块", "证监会行业板块", "证监会二级行业板块"}) {
        if (CSectorDetail* old = getSectorUnlocked(QString::fromUtf8(name)))
            removeSector(old);
    }
    for (const auto& industry : table) {
        const QString name = ZB::sToQs(industry.first);
        const QString groupName = industryGroupOf(name);
        // Names that contain 加权 or have no known prefix get neither a node nor an entry in the
        // industry map.
        if (name.contains(QStringLiteral("加权")) || groupName.isEmpty())
            continue;
        CSectorDetail* group = getSectorUnlocked(groupName.toUpper());
        // The group appears with its first industry and takes its file type from its name. The
        // industries below it are added with group->fileType(), so parent and children stay on the
        // same type.
        if (!group)
            group = addSector(index, groupName, 1, 0, getSectorNameType(groupName));
        addSector(group, name, 1, 2, group->fileType());
        QVector<QString> codes;
        codes.reserve(int(industry.second.size()));
        for (const std::string& code : industry.second)
            codes.append(ZB::sToQs(code));
        // Keyed by the names as spelled, not upper-cased like the tree look-ups;
        // getSectorByIndustry has to be given the group in this same spelling.
        m_mapIndustrySectorStock[groupName][name] = codes;
        // The sector is emptied before the new codes go in, so that a stock which has left the
        // industry does not stay listed.
        cleanStockFromSector(name, true);
        addStockListToSector(name, codes);
    }
    // Called once after the last industry, since the member index that getSectorByIndustry keeps
    // is derived from this map.
    industryMapChanged();
}

void CSectorManager::requestIndustrySectorStock()
{
    loadIndustrySectorStock();
}

// The stock-to-sector map is rebuilt between raising the flag and the signal, so a directly
// connected listener that asks for a stock's sectors gets the new industries.
void CSectorManager::reLoadIndustrySectorStock()
{
    m_bInited = false;
    loadIndustrySectorStock();
    m_bInited = true;
    updateOftenCode2Sector(false);
    emit sigReInitIndustry();
}

void CSectorManager::getIndustrySectorStock(QMap<QString, QMap<QString, QVector<QString>>>& out)
{
    // Qt containers share their data until one side writes, so this assignment is cheap and later
    // edits by the caller do not reach the member map.
    out = m_mapIndustrySectorStock;
}

// Takes the tree's shape from an indented text file and the member codes from the formula manager.
// The nodes have to exist first, because the names found under the two groups decide which
// industries may enter the map.
void CSectorManager::doLoadIndustrySectorStock()
{
    for (const char* name : {"申万一级行业板块", "证监会行业板块"}) {
        if (CSectorDetail* old = m_pRootSector->findChild(QString::fromUtf8(name)))
            removeSector(old);
    }
    QStringList lines;
    QReadFile(indexConfigFile("localSectorInfo.txt"), lines, false);
    QStringList stack;
    int previous = -1;
    bool stopped = false;
    for (const QString& line : lines) {
        if (line.isEmpty() || line.contains(QLatin1String("//")))
            continue;
        // Depth is given by indents of four spaces, and the number of parts is the depth: "A"
        // gives 1, "    B" gives 2 and "        C" gives 3. The empty leading parts must be kept
        // for this count to work. The last part is the name.
        const QStringList parts = line.split(QStringLiteral("    "), Qt::KeepEmptyParts);
        const int n = parts.size();
        // Brings the stack back to the ancestors of the new line. After A, B, C at depths 1, 2, 3,
        // another line at depth 2 gives 3 - 2 + 1 = 2 pops, which leaves A as parent. An equal
        // depth replaces the last sibling with one pop, and a deeper line pops nothing. The
        // starting value -1 is below any count, so the first line pops nothing either.
        int pops = previous > n ? previous - n + 1 : previous == n ? 1 : 0;
        while (pops-- > 0 && !stack.isEmpty())
            stack.removeLast();
        previous = n;
        stack.append(parts.last());
        // A lone name on the stack is a top-level group and hangs under the index folder. Deeper
        // names hang under the entry just before them, and are passed over if that parent is not
        // in the tree.
        if (stack.size() == 1) {
            CSectorDetail* index = getSectorUnlocked(indexFolderName());
            if (!index) {
                // Without the index folder there is nowhere to hang a group; the function then
                // ends before it touches the industry map.
                stopped = true;
                break;
            }
            addSector(index, stack.last(), 1, 0, 0);
        } else if (CSectorDetail* parent = getSectorUnlocked(stack.at(stack.size() - 2).toUpper())) {
            addSector(parent, stack.last(), 1, 2, 0);
        }
    }
    if (stopped)
        return;
    for (const char* name : {"申万一级行业板块", "证监会行业板块"}) {
        const QString groupName = QString::fromUtf8(name);
        QMap<QString, QVector<QString>>& inner = m_mapIndustrySectorStock[groupName];
        if (const CSectorDetail* group = getSectorUnlocked(groupName)) {
            for (const CSectorDetail* child : group->getChilds()) {
                // The empty entry registers the name: the fill below adds codes to the map just
                // for names that one of the two groups already contains. Entries that exist keep
                // their codes.
                if (!inner.contains(child->sectorName()))
                    inner.insert(child->sectorName(), QVector<QString>());
            }
        }
    }
    std::map<std::string, std::vector<std::string>> table;
    utils::CSingletonT<CFormulaManager>::instance()->getIndustrySectorStock(table);
    QMap<QString, QVector<QString>>& sw = m_mapIndustrySectorStock[QStringLiteral("申万一级行业板块")];
    QMap<QString, QVector<QString>>& csrc = m_mapIndustrySectorStock[QStringLiteral("证监会行业板块")];
    for (const auto& industry : table) {
        const QString name = ZB::sToQs(industry.first);
        QVector<QString> codes;
        for (const std::string& code : industry.second)
            codes.append(ZB::sToQs(code));
        for (const QString& code : codes) {
            // The first group is asked before the second, so a name present in both is filled in
            // the first. A name in neither leaves the map unchanged, yet its codes are still
            // passed to addStockListToSector below.
            if (sw.contains(name))
                sw[name].append(code);
            else if (csrc.contains(name))
                csrc[name].append(code);
        }
        addStockListToSector(name, codes);
    }
    industryMapChanged();
}

// Refreshes the industry map alone, with the same name filter as loadIndustrySectorStock; tree
// nodes and sector members are not touched here.
void CSectorManager::fillIndustrySectorCodeMap()
{
    std::map<std::string, std::vector<std::string>> table;
    utils::CSingletonT<CFormulaManager>::instance()->getIndustrySectorStock(table);
    for (const auto& industry : table) {
        const QString name = ZB::sToQs(industry.first);
        if (name.contains(QStringLiteral("加权")))
            continue;
        const QString groupName = industryGroupOf(name);
        if (groupName.isEmpty())
            continue;
        QVector<QString>& codes = m_mapIndustrySectorStock[groupName][name];
        // The subscript returns the earlier list if the industry is known already, so it is
        // emptied before the current codes are appended.
        codes.clear();
        for (const std::string& code : industry.second)
            codes.append(ZB::sToQs(code));
    }
    industryMapChanged();
}

QString CSectorManager::getSectorByIndustry(QString group, QString code)
{
    auto groupIt = m_mapIndustrySectorStock.constFind(group);
    // An unknown group is answered before the index is consulted, so nothing is stored for it and
    // it can be found once the map has it.
    if (groupIt == m_mapIndustrySectorStock.constEnd())
        return QString();
    auto index = m_mapIndustryByMember.find(group);
    if (index == m_mapIndustryByMember.end()) {
        // Built once per change of the map: the first industry in name
        // order that lists a code, as the walk over the names would find.
        QHash<QString, QString> byMember;
        // QMap iterates in key order, so a code listed by both "SW1A" and "SW1B" is answered with
        // "SW1A". The contains() test keeps the later industry from overwriting the earlier one.
        for (auto industry = groupIt->constBegin(); industry != groupIt->constEnd(); ++industry) {
            for (const QString& member : industry.value()) {
                if (!byMember.contains(member))
                    byMember.insert(member, industry.key());
            }
        }
        index = m_mapIndustryByMember.insert(group, byMember);
    }
    // A code that no industry of the group lists gives an empty string. The code must be spelled
    // as in the industry map, since it is compared as it stands.
    return index->value(code);
}

// --- concept sectors -----------------------------------------------------------------------------

void CSectorManager::loadGNSectorStock()
{
    // The refresh writes the tree and the build flag: it runs on the
    // manager's thread, after the caller has returned.
    QMetaObject::invokeMethod(this, [this] { requestGNSectorStock(); }, Qt::QueuedConnection);
}

void CSectorManager::requestGNSectorStock()
{
    // exchange() lowers the flag and hands back its old value in one atomic step. Putting that
    // value back, and not a plain true, keeps a refresh that runs before the first load from
    // marking the manager as ready.
    const bool wasInited = m_bInited.exchange(false);
    // No source fills a list of concept sectors: there is nothing to walk.
    m_bInited = wasInited;
}

// --- expired contracts ------------------------------------------------------------------------------

void CSectorManager::loadHsitorySector()
{
    // In each row the first name is the folder and the rest are its sectors, padded with nullptr
    // to six columns. The loop below stops at the padding or at the sixth column; the futures row
    // fills all six and so depends on the second bound.
    static const char* const kGroups[][6] = {
        {"过期沪深板块", "过期沪深A股", "过期沪深B股", "过期沪深转债", nullptr, nullptr},
        {"过期沪市板块", "过期上证A股", "过期上证B股", "过期上证转债", "过期科创板", nullptr},
        {"过期深市板块", "过期深证A股", "过期深证B股", "过期深证转债", nullptr, nullptr},
        {"过期期货板块", "过期中金所", "过期上期所", "过期大商所", "过期郑商所", "过期能源中心"},
        {"过期期权板块", "过期上证期权", "过期深证期权", nullptr, nullptr, nullptr},
    };
    CSectorDetail* expired = addSector(m_pRootSector, QStringLiteral("过期合约"), 1, 0, 0);
    for (const auto& group : kGroups) {
        CSectorDetail* folder = addSector(expired, QString::fromUtf8(group[0]), 1, 0, 0);
        for (int i = 1; i < 6 && group[i]; ++i)
            addSector(folder, QString::fromUtf8(group[i]), 1, 2, 0);
    }
    std::vector<DetailPtr> none;
    addHistoryListToSector(none);
}

// --- special sectors ------------------------------------------------------------------------------

void CSectorManager::loadSectorIndexConstituents()
{
    // The earlier value is remembered and restored on both ways out, so a rebuild during start-up
    // does not announce readiness too soon.
    const bool wasInited = m_bInited.exchange(false);
    if (CSectorDetail* old = getSectorUnlocked(QStringLiteral("板块指数成分")))
        removeSector(old);
    CSectorDetail* indices = getSectorUnlocked(QStringLiteral("板块指数"));
    // Without this node there are no indices to take constituents from. The call then just creates
    // the node, with its folder if needed, and ends; the constituents group is left to a later
    // call.
    if (!indices) {
        CSectorDetail* folder = getSectorUnlocked(QStringLiteral("板块指数板块"));
        if (!folder)
            folder = addSector(m_pRootSector, QStringLiteral("板块指数板块"), 1, 2, 0);
        addSector(folder, QStringLiteral("板块指数"), 1, 2, 0);
        m_bInited = wasInited;
        return;
    }
    // Added under the parent of the index node, which makes the two groups siblings.
    CSectorDetail* constituents = addSector(indices->parent(), QStringLiteral("板块指数成分"), 1, 3, 0);
    StockList members;
    getSectorStockList(QStringLiteral("板块指数"), members);
    for (const DetailPtr& member : members) {
        if (!member)
            continue;
        // An index named "Abc" gets the sector "ABC成分". The name is upper-cased because the member
        // lists are looked up by upper-cased name, as centerGetSectorStocksCallBack does.
        const QString name = (ZB::sToQs(member->InstrumentName) + QStringLiteral("成分")).toUpper();
        addSector(constituents, name, 1, 3, 0);
        WriteLock lock(m_lockSystemStock);
        // Registers the sector with an empty list, replacing an earlier one. From then on
        // centerGetSectorStocksCallBack finds this entry and answers with it instead of going on
        // to the member cache.
        m_mapOtherSectorStockList.insert(name, StockList());
    }
    m_bInited = wasInited;
}

void CSectorManager::reloadSectorIndexConstituents()
{
    // The rebuild edits the tree, which only the manager's thread changes.
    QMetaObject::invokeMethod(this, [this] { loadSectorIndexConstituents(); }, Qt::QueuedConnection);
}

// Lists the index instruments themselves, that is the keys of the constituent table, and not the
// stocks inside them. Keys that do not resolve to an instrument are left out.
void CSectorManager::loadStarryIndexSector()
{
    CSectorDetail* index = getSectorUnlocked(indexFolderName());
    if (!index)
        return;
    if (CSectorDetail* old = m_pRootSector->findChild(QStringLiteral("星空图指数")))
        removeSector(old);
    addSector(index, QStringLiteral("星空图指数"), 1, 3, 19);
    CStockManager* stocks = CStockManager::instance();
    std::vector<std::string> codes;
    for (const auto& entry : stocks->getSectorStockList()) {
        if (DetailPtr found = stocks->getInstrumentDetail(ZB::sToQs(entry.first)))
            codes.push_back(instrumentDetail2SectorCacheCode(found));
    }
    // The file type has to be the one given to addSector above, since the node's type is what
    // other code uses to find the member cache.
    CSectorLruCache::CachePtr cache = m_pLruCache->getCache(QStringLiteral("星空图指数"), 19);
    cache->clear();
    cache->addCodes(codes);
}

void CSectorManager::updateSelfSelect(bool flag, QVector<QString> keys)
{
    emit sigUpdateSelfSelect(flag, keys);
}

// --- A/H pairs ---------------------------------------------------------------------------------

void CSectorManager::loadAHSectorStock()
{
    const QString path = getExternalDataDir() + QStringLiteral("/Sector/AH股.csv");
    QFile file(path);
    // If the file cannot be opened, the method ends before it changes anything, so the pairs of an
    // earlier load remain in force.
    if (!file.open(QIODevice::ReadOnly)) {
        QV_INFO(g_MWStdLogger, "[CSectorManager] loadAHSectorStock:failed path=," + toUtf8(path));
        return;
    }
    QStringList lines = splitOuterLines(decodeOuterText(file.readAll()));
    lines.removeAll(QString());

    // The look-ups first, without the lock.
    struct Pair
    {
        DetailPtr a;
        DetailPtr h;
        QString aKey;
        QString hKey;
    };
    QList<Pair> pairs;
    CStockManager* stocks = CStockManager::instance();
    // Starts at 1 to pass over the first line that is not empty; blank lines were removed above,
    // so they do not shift this.
    for (int i = 1; i < lines.size(); ++i) {
        // Empty fields are dropped here, so the positions below count filled columns. The second
        // one holds market and code together: "SH600000" splits into "SH" and "600000".
        const QStringList fields = lines.at(i).split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (fields.size() < 3)
            continue;
        const std::string market = toUtf8(fields.at(1).left(2));
        const std::string code = toUtf8(fields.at(1).right(6));
        const DetailPtr a = stocks->getInstrumentDetail(market, code);
        if (!a)
            continue;
        // Drops the two-character market prefix and pads the number to five digits: "HK700"
        // becomes "700", then "00000700", and its last five characters are "00700".
        const std::string hCode = toUtf8((QStringLiteral("00000") + fields.at(2).mid(2)).right(5));
        // The same Hong Kong share can exist under both markets; HGT is asked first, so it wins.
        // The pair's H key is therefore taken from the record found and not from the file.
        DetailPtr h = stocks->getInstrumentDetail(std::string("HGT"), hCode);
        if (!h)
            h = stocks->getInstrumentDetail(std::string("SGT"), hCode);
        if (!h)
            continue;
        pairs.append({a, h, ZB::sToQs(utils::qvStockKey(market, code)),
                      ZB::sToQs(utils::qvStockKey(h->ExchangeID, h->InstrumentID))});
    }

    // The links both ways go into new records: one that other threads may be
    // reading (the instrument list, the formula and data services hold them)
    // is never written. The new ones take the old ones' places in the
    // instrument list and in every member list that filed them.
    std::unordered_map<std::string, DetailPtr> renewed; // instrument key -> its new record
    // Makes one copy per instrument key and returns that same copy on later calls. An instrument
    // that occurs in two pairs thus has a single new record, on which the later pair's link
    // stands.
    auto renew = [&renewed](const DetailPtr& old) {
        DetailPtr& record = renewed[utils::qvStockKey(old->ExchangeID, old->InstrumentID)];
        if (!record)
            record.reset(new mwservice::CInstrumentDetail(*old));
        return record;
    };
    for (Pair& pair : pairs) {
        pair.a = renew(pair.a);
        pair.h = renew(pair.h);
        // Both sides are copies by now, so writing the links here touches no record that other
        // threads hold.
        pair.a->UnderlyingCode = pair.h->InstrumentID;
        pair.a->UnderlyingMarket = pair.h->ExchangeID;
        pair.h->UnderlyingCode = pair.a->InstrumentID;
        pair.h->UnderlyingMarket = pair.a->ExchangeID;
    }
    std::vector<DetailPtr> records;
    records.reserve(renewed.size());
    for (const auto& entry : renewed)
        records.push_back(entry.second);
    stocks->replaceInstruments(records);

    // Swaps the pointers in place by key, so the length and order of a list do not change and a
    // sorted list stays sorted. Null entries and instruments outside the pairs are left alone.
    auto refile = [&renewed](StockList& list) {
        for (DetailPtr& record : list) {
            if (!record)
                continue;
            const auto found = renewed.find(utils::qvStockKey(record->ExchangeID, record->InstrumentID));
            if (found != renewed.end())
                record = found->second;
        }
    };
    {
        // One write lock covers both the exchange of records and the rebuilding of the pair list,
        // so a reader under the lock sees the lists before or after the change, not in between.
        WriteLock lock(m_lockSystemStock);
        for (auto it = m_mapSystemStock.begin(); it != m_mapSystemStock.end(); ++it)
            refile(it.value());
        for (auto it = m_mapOtherSectorStockList.begin(); it != m_mapOtherSectorStockList.end(); ++it)
            refile(it.value());
        CSectorFiler filer(m_mapSystemStock);
        filer.ensure(QStringLiteral("沪港通"));
        filer.ensure(QStringLiteral("深港通"));
        // The list is started anew, so a pair no longer in the file drops out; the two key maps
        // are cleared below for the same reason.
        filer.replace(QStringLiteral("AH股"));
        m_mapAStock2HStock.clear();
        m_mapHStock2AStock.clear();
        for (const Pair& pair : pairs) {
            m_mapAStock2HStock.insert(pair.aKey, pair.hKey);
            m_mapHStock2AStock.insert(pair.hKey, pair.aKey);
            // The list holds the A side of a pair; its H share is reached through
            // getHStockByAStock with the A key.
            filer.file(QStringLiteral("AH股"), pair.a);
        }
        markUnsorted(QStringLiteral("AH股"));
    }
    // The ex-rights lists live on this thread.
    refile(m_listShDividStock);
    refile(m_listSzDividStock);
}

QString CSectorManager::getHStockByAStock(const QString& aKey)
{
    // A stock without a partner gives an empty string, as does the opposite direction below.
    return m_mapAStock2HStock.value(aKey);
}

QString CSectorManager::getAStockByHStock(const QString& hKey)
{
    return m_mapHStock2AStock.value(hKey);
}

bool CSectorManager::isAHSector(const QString& name) const
{
    return name == QStringLiteral("AH股");
}

// --- connect codes, convertibles and industries of a stock -----------------------------------------

bool CSectorManager::isHSgtCoincideCode(const std::string& code)
{
    ReadLock lock(m_lockHSgt);
    return m_listHSgtCode.contains(code);
}

bool CSectorManager::isHSgtTogetherSector(const QString& name) const
{
    return name == QStringLiteral("沪深港通");
}

// Answers from a set of hashes built on first need. The usual case takes just the read lock; if
// the set is empty, the lock is given up, the set is filled under the write lock, and the question
// is put again under a read lock.
bool CSectorManager::isLGTSectorStock(const std::string& market, const std::string& code)
{
    // The text must have the form of the cached codes, because the set stores the hashes of those
    // strings: code first, then market, as in "600000.SH".
    const quint64 wanted = utils::hash(code + "." + market);
    {
        ReadLock lock(m_lgtMutex);
        if (!m_listLgtCodeHash.isEmpty())
            return m_listLgtCodeHash.contains(wanted);
    }
    {
        // Built while empty (an empty "陆港通" is asked again next time).
        WriteLock lock(m_lgtMutex);
        // Asked again under the write lock, because another thread may have filled the set between
        // the two locks.
        if (m_listLgtCodeHash.isEmpty()) {
            CSectorDetail* node = getSector(QStringLiteral("陆港通"));
            if (!node)
                return false; // tried again next time
            int fileType = 0;
            {
                // The node's type is read under the system lock while m_lgtMutex is held. Code
                // that needs both locks has to take them in this order, or two threads can block
                // each other.
                ReadLock system(m_lockSystemStock);
                fileType = node->fileType();
            }
            std::vector<std::string> codes;
            m_pLruCache->getCache(QStringLiteral("陆港通"), fileType)->getCodes(codes);
            for (const std::string& member : codes)
                m_listLgtCodeHash.insert(utils::hash(member));
        }
    }
    // The write lock ended with its block above, so this thread does not ask for a read lock while
    // still holding it.
    ReadLock lock(m_lgtMutex);
    return m_listLgtCodeHash.contains(wanted);
}

QString CSectorManager::getBkzsCodeByName(const QString& name)
{
    return m_mapBkzsCode.value(name);
}

bool CSectorManager::isConvertibleBondSector(const QString& name) const
{
    // Matches part of a name, so 过期上证转债 counts as well as a plain convertible sector.
    return name.contains(QStringLiteral("转债"));
}

// Depends on the stock-to-sector maps: before updateOftenCode2Sector has filled them, the list is
// empty and so is the answer. The first sector with a fitting prefix is returned, in the order the
// maps hold the names.
QString CSectorManager::getSWSectorByStock(const QString& stockKey, int level)
{
    const char* prefix = nullptr;
    const char* hkPrefix = nullptr;
    switch (level) {
    case 1:
        prefix = "SW1";
        hkPrefix = "HKSW1";
        break;
    case 2:
        prefix = "SW2";
        hkPrefix = "HKSW2";
        break;
    case 3:
        prefix = "SW3";
        hkPrefix = "HKSW3";
        break;
    default:
        return QString();
    }
    for (const CSectorDetail* sector : getOftenStockSectorList(stockKey)) {
        const QString name = sector->sectorName();
        // Both prefixes are needed because the test looks at the start of the name: "HKSW1Bank"
        // does not begin with "SW1".
        if (!name.isEmpty() && (name.startsWith(QLatin1String(prefix)) || name.startsWith(QLatin1String(hkPrefix))))
            return name;
    }
    return QString();
}

// --- the engine's weighted members --------------------------------------------------------------------

bool CSectorManager::getSectorStock(const std::string& code, std::vector<se::RPCSectorStock>& out)
{
    auto it = m_mapSectorStocks.find(code);
    // out keeps its earlier content when the code is unknown, so callers have to look at the
    // return value.
    if (it == m_mapSectorStocks.end())
        return false;
    out = it->second;
    return true;
}

bool CSectorManager::getSectorStocks(const std::string& code, std::vector<se::RPCSectorStock>& out)
{
    return getSectorStock(code, out);
}

bool CSectorManager::getSectorStocks(const QString& code, std::vector<se::RPCSectorStock>& out)
{
    return getSectorStock(toUtf8(code), out);
}

const CSectorManager::StockList& CSectorManager::getSectorStockListRef(const QString& name)
{
    // Gives the not-found case something lasting to refer to. A returned list belongs to
    // m_mapSystemStock, so the reference must not be used once that entry is changed or removed.
    static const StockList s_empty;
    auto it = m_mapSystemStock.constFind(name.toUpper());
    return it == m_mapSystemStock.constEnd() ? s_empty : it.value();
}

void CSectorManager::setSectorStockListToCenter() {}

// Searches the system lists, then the history lists, the other lists and finally the member cache.
// The first place that knows the name answers alone, even with an empty list. A name that is not
// in the tree leaves codes empty.
void CSectorManager::centerGetSectorStocksCallBack(const std::string& sectorName, std::vector<std::string>& codes)
{
    codes.clear();
    const QString upper = ZB::sToQs(sectorName).toUpper();
    // A found list is read while its lock is held: its writers change
    // records in place, and a copy read after the lock is released would
    // race with them.
    auto take = [&codes](const StockList& list) {
        codes.reserve(list.size());
        for (const DetailPtr& record : list)
            codes.push_back(stockTraderName2MarketName(instrumentDetail2SectorCacheCode(record)));
    };
    int fileType = 0;
    {
        ReadLock lock(m_lockSystemStock);
        const CSectorDetail* node = m_mapSector.value(upper, nullptr);
        if (!node)
            return;
        // Copied out under the lock for the cache look-up at the end, so the node itself is not
        // used after the lock is released.
        fileType = node->fileType();
        auto it = m_mapSystemStock.constFind(upper);
        if (it != m_mapSystemStock.constEnd()) {
            take(it.value());
            return;
        }
    }
    {
        ReadLock lock(m_lockHistory);
        auto it = m_mapHistoryStock.constFind(upper);
        if (it != m_mapHistoryStock.constEnd()) {
            take(it.value());
            return;
        }
    }
    {
        ReadLock lock(m_lockSystemStock);
        auto it = m_mapOtherSectorStockList.constFind(upper);
        if (it != m_mapOtherSectorStockList.constEnd()) {
            take(it.value());
            return;
        }
    }
    std::vector<std::string> cached;
    m_pLruCache->getCache(upper, fileType)->getCodes(cached);
    for (const std::string& code : cached) {
        // Cached codes can outlive their instruments, so those that no longer resolve are dropped.
        // The lists above hold records already and need no such test.
        if (sectorCacheCode2InstrumentDetail(code))
            codes.push_back(stockTraderName2MarketName(code));
    }
}

// --- the code maps -------------------------------------------------------------------------------

void CSectorManager::updateCode2Sector()
{
    // The order is the order in which these names lead a stock's sector list; names not given here
    // follow in the order they were found.
    static const char* const kMainSectors[] = {"沪深A股", "沪深B股", "沪深指数", "沪深基金", "上证A股", "上证B股",
                                               "沪市指数", "沪市基金", "深证A股", "深证B股", "深市指数", "深市基金",
                                               "连续合约", "中金所", "上期所", "大商所", "郑商所"};
    CodeMap built;
    {
        ReadLock lock(m_lockSystemStock);
        for (auto it = m_mapSystemStock.cbegin(); it != m_mapSystemStock.cend(); ++it) {
            const CSectorDetail* node = getSectorUnlocked(it.key());
            if (!node)
                continue;
            const QString name = node->sectorName();
            for (const DetailPtr& record : it.value()) {
                if (record)
                    appendOnce(built[getDetailQsKey(record)], name);
            }
        }
    }
    for (QStringList& names : built) {
        // Runs backwards because prepend reverses the order. With {X, 上证A股, 沪深A股}, 上证A股 is moved
        // to the front first and 沪深A股 after it, which gives {沪深A股, 上证A股, X}.
        for (int i = int(sizeof(kMainSectors) / sizeof(kMainSectors[0])) - 1; i >= 0; --i) {
            const QString main = QString::fromUtf8(kMainSectors[i]);
            if (names.removeOne(main))
                names.prepend(main);
        }
    }
    // Held for the swap alone. The old map ends up in built, which was declared before the lock
    // and is therefore freed after the lock is released.
    WriteLock lock(m_codeMapMutex);
    m_mapCode2Sector.swap(built);
}

// Adds to the caller's map and takes no lock on the code maps itself, so callers pass a local map
// and publish it afterwards. A null node is accepted, which lets them hand over a failed look-up
// unchecked. The depth limit bounds the recursion.
void CSectorManager::collectOftenCode2Sector(CSectorDetail* node, CodeMap& map, int depth)
{
    if (!node || depth > kMaxXmlDepth)
        return;
    // These two types are treated as folders: their children are walked and they add no codes of
    // their own. Other types are read as member lists, and their children are not visited.
    if (node->sectorType() == 0 || node->sectorType() == 1) {
        for (CSectorDetail* child : node->getChilds())
            collectOftenCode2Sector(child, map, depth + 1);
        return;
    }
    std::vector<std::string> codes;
    cacheOf(node)->getCodes(codes);
    const QString name = node->sectorName();
    for (const std::string& code : codes)
        appendOnce(map[ZB::sToQs(sectorCacheCode2CodeKey(code))], name);
}

// Merges one branch into the live map without removing names that no longer apply;
// updateOftenCode2Sector is the one that replaces the maps as a whole.
void CSectorManager::recursiveUpdateOftenCode2Sector(CSectorDetail* node, bool /*reload*/, bool hongKong)
{
    CodeMap found;
    collectOftenCode2Sector(node, found, 0);
    WriteLock lock(m_codeMapMutex);
    CodeMap& target = hongKong ? m_mapOftenCode2HKSector : m_mapOftenCode2Sector;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        QStringList& names = target[it.key()];
        for (const QString& name : it.value())
            appendOnce(names, name);
    }
}

void CSectorManager::updateOftenCode2Sector(bool /*reload*/)
{
    CodeMap often;
    CodeMap hongKong;
    // The order of the types is also the order of the names in a stock's list, since appendOnce
    // adds at the end.
    for (int type : {10, 11, 12, 5, 4, 7, 14, 13})
        collectOftenCode2Sector(getSectorUnlocked(getSectorTypeName(type).toUpper()), often, 0);
    for (int type : {9, 16, 17})
        collectOftenCode2Sector(getSectorUnlocked(getSectorTypeName(type).toUpper()), hongKong, 0);
    WriteLock lock(m_codeMapMutex);
    // Both maps change under one lock, so a reader does not combine a new one with an old one.
    m_mapOftenCode2Sector.swap(often);
    m_mapOftenCode2HKSector.swap(hongKong);
}

// Here the members of a node are index instruments. An index leads by its name to the industry
// sector it stands for, and the stocks of that sector are then mapped to the key of the index.
void CSectorManager::collectOftenCode2Index(CSectorDetail* node, CodeMap& map, int depth)
{
    if (!node || depth > kMaxXmlDepth)
        return;
    if (node->sectorType() == 0 || node->sectorType() == 1) {
        for (CSectorDetail* child : node->getChilds())
            collectOftenCode2Index(child, map, depth + 1);
        return;
    }
    StockList indices;
    getSectorStockList(node->sectorName(), indices);
    for (const DetailPtr& index : indices) {
        if (!index)
            continue;
        // The suffixes come off in a fixed order: "SW1Bank加权JY" becomes "SW1BANK加权JY", then
        // "SW1BANK加权" and at last "SW1BANK". Both are two characters long, hence chop(2) each
        // time. Testing for 加权 first would miss it behind "JY".
        QString industry = ZB::sToQs(index->InstrumentName).toUpper();
        if (industry.endsWith(QLatin1String("JY")))
            industry.chop(2);
        if (industry.endsWith(QStringLiteral("加权")))
            industry.chop(2);
        CSectorDetail* sector = getSectorUnlocked(industry);
        if (!sector)
            continue;
        const QString indexKey = ZB::sToQs(utils::qvStockKey(index->ExchangeID, index->InstrumentID));
        std::vector<std::string> codes;
        cacheOf(sector)->getCodes(codes);
        for (const std::string& code : codes)
            appendOnce(map[ZB::sToQs(sectorCacheCode2CodeKey(code))], indexKey);
    }
}

// Adds the indices of one branch to the live map and keeps what is there; the walk runs before the
// lock is taken.
void CSectorManager::recursiveUpdateOftenCode2Index(CSectorDetail* node)
{
    CodeMap found;
    collectOftenCode2Index(node, found, 0);
    WriteLock lock(m_codeMapMutex);
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        QStringList& keys = m_mapOftenCode2Index[it.key()];
        for (const QString& key : it.value())
            appendOnce(keys, key);
    }
}

void CSectorManager::updateOftenCode2Index()
{
    CodeMap built;
    for (const char* name : {"Qv一级行业板块指数", "Qv二级行业板块指数", "Qv三级行业板块指数", "Qv一级行业板块加权指数",
                             "Qv二级行业板块加权指数", "Qv三级行业板块加权指数"}) {
        QElapsedTimer timer;
        timer.start();
        // A group missing from the tree arrives as a null node and adds nothing. The time logged
        // after this is per group, in seconds.
        collectOftenCode2Index(getSectorUnlocked(QString::fromUtf8(name).toUpper()), built, 0);
        QV_INFO(g_MWStdLogger, utils::bfmt("[sector][load time] update stock2Index, tiem:%1%, sector:%2% s",
                                           double(timer.nsecsElapsed()) / 1e9, name));
    }
    WriteLock lock(m_codeMapMutex);
    m_mapOftenCode2Index.swap(built);
}

// The three maps are asked in turn and the first that has the key answers alone: a stock in the
// main map does not show its industry sectors here.
QList<QString> CSectorManager::getStockSectorNames(const QString& key)
{
    ReadLock lock(m_codeMapMutex);
    auto it = m_mapCode2Sector.constFind(key);
    if (it != m_mapCode2Sector.constEnd())
        return it.value();
    it = m_mapOftenCode2Sector.constFind(key);
    if (it != m_mapOftenCode2Sector.constEnd())
        return it.value();
    it = m_mapOftenCode2HKSector.constFind(key);
    if (it != m_mapOftenCode2HKSector.constEnd())
        return it.value();
    return QList<QString>();
}

QList<QString> CSectorManager::getStockIndexCodes(const QString& key)
{
    ReadLock lock(m_codeMapMutex);
    return m_mapOftenCode2Index.value(key);
}

QList<CSectorDetail*> CSectorManager::getOftenStockSectorList(const QString& key)
{
    // Names are copied under the lock and turned into nodes after its release, so getSector runs
    // without m_codeMapMutex held.
    QStringList names;
    {
        ReadLock lock(m_codeMapMutex);
        auto it = m_mapOftenCode2Sector.constFind(key);
        if (it != m_mapOftenCode2Sector.constEnd()) {
            names = it.value();
        } else if ((it = m_mapOftenCode2HKSector.constFind(key)) != m_mapOftenCode2HKSector.constEnd()) {
            names = it.value();
        } else {
            const DetailPtr instrument = CStockManager::instance()->getInstrumentDetail(key);
            // The Hong Kong map may know a share by its HGT key alone. An SGT instrument with the
            // code 00700 that is not found is therefore asked again as "HGT00700".
            if (instrument && isSGTMarket(instrument->ExchangeID))
                names = m_mapOftenCode2HKSector.value(QStringLiteral("HGT") + ZB::sToQs(instrument->InstrumentID));
        }
    }
    QList<CSectorDetail*> nodes;
    for (const QString& name : names) {
        // A sector may have left the tree since the map was built; its name is then passed over,
        // so the result can be shorter than the list of names.
        if (CSectorDetail* node = getSector(name))
            nodes.append(node);
    }
    return nodes;
}

} // namespace KQ
