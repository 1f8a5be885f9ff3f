/*
 * Answers read-only questions about sectors: which instruments one holds, where it sits in the
 * tree, and which sectors hold a given instrument. Member lists come from in-memory maps under
 * shared locks, with the member cache as fallback, and are copied before the lock is released. The
 * search from instrument to sectors needs sorted keys, which the first call after `m_bSearchReady`
 * is cleared prepares under the exclusive lock. The weighted table is separate: `initWeightShares`
 * has to fill it before its key lists return anything.
 */
#include "sector/sectormanager.h"

#include <algorithm>

#include "codehelp/instrumentkeys.h"
#include "common/textutil.h"
#include "formula/formulamanager.h"
#include "mktinfo/exchangeclient.h"
#include "sector/sectorfiler_p.h"
#include "sector/sectormanager_p.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {

// Whether a record's key (market followed by code) is `key`, without
// building the key.
bool hasKey(const mwservice::CInstrumentDetail& record, const std::string& key)
{
    // The size test comes first so that the two compares cover the whole key and `market.size()`
    // is never past its end. "SH600000" matches market "SH" with code "600000": 8 = 2 + 6, then
    // each part is compared in place.
    const std::string& market = record.ExchangeID;
    const std::string& code = record.InstrumentID;
    return key.size() == market.size() + code.size() && key.compare(0, market.size(), market) == 0
        && key.compare(market.size(), std::string::npos, code) == 0;
}

// A copy of a stored member list that shares nothing with it. The writers
// change stored lists in place under the lock, so what a reader keeps
// after the lock is released must be its own, not an implicitly shared
// copy whose records a writer may be replacing meanwhile.
CSectorManager::StockList ownCopy(const CSectorManager::StockList& list)
{
    CSectorManager::StockList copy;
    copy.reserve(list.size());
    for (const CSectorManager::DetailPtr& record : list)
        copy.append(record);
    return copy;
}

} // namespace

// --- member lists ---------------------------------------------------------------------

bool CSectorManager::getSectorStockList(const QString& name, StockList& out)
{
    // Sources are tried in a fixed order: system list, other list, history list, then member
    // cache. The first list found wins even when it is empty, and still returns true. An unknown
    // name returns false and leaves `out` untouched.
    const QString upper = name.toUpper();
    int fileType = 0;
    {
        ReadLock lock(m_lockSystemStock);
        auto it = m_mapSystemStock.constFind(upper);
        if (it != m_mapSystemStock.constEnd()) {
            out = ownCopy(it.value());
            return true;
        }
        it = m_mapOtherSectorStockList.constFind(upper);
        if (it != m_mapOtherSectorStockList.constEnd()) {
            out = ownCopy(it.value());
            return true;
        }
    }
    {
        ReadLock lock(m_lockHistory);
        auto it = m_mapHistoryStock.constFind(upper);
        if (it != m_mapHistoryStock.constEnd()) {
            out = ownCopy(it.value());
            return true;
        }
    }
    {
        ReadLock lock(m_lockSystemStock);
        const CSectorDetail* node = m_mapSector.value(upper, nullptr);
        if (!node)
            return false;
        // Only the file type leaves the locked block, so the node is not touched once a writer may
        // run again.
        fileType = node->fileType();
    }
    // Codes that resolve to no instrument are dropped. If none resolves, `out` ends up cleared and
    // the result is false, unlike an empty list found in the maps above.
    std::vector<std::string> codes;
    m_pLruCache->getCache(upper, fileType)->getCodes(codes);
    out.clear();
    for (const std::string& code : codes) {
        if (DetailPtr found = sectorCacheCode2InstrumentDetail(code))
            out.append(found);
    }
    return !out.isEmpty();
}

// Looks at the system lists only. An unknown sector and an empty one both give an empty list, so a
// caller that must tell them apart needs the overload returning bool.
CSectorManager::StockList CSectorManager::getSectorStockList(const QString& sector)
{
    ReadLock lock(m_lockSystemStock);
    auto it = m_mapSystemStock.constFind(sector.toUpper());
    return it == m_mapSystemStock.constEnd() ? StockList() : ownCopy(it.value());
}

bool CSectorManager::getSectorStockList(const QString& sector, QList<CStockDetail>& out)
{
    // The pointers are copied under the lock and the client is asked after it is released, so
    // writers do not wait for the lookups. Results are appended to `out`, which is not cleared
    // first.
    StockList records;
    {
        ReadLock lock(m_lockSystemStock);
        auto it = m_mapSystemStock.constFind(sector.toUpper());
        if (it == m_mapSystemStock.constEnd())
            return false;
        records = ownCopy(it.value());
    }
    CExchangeClient* client = utils::CManualSingletonT<CExchangeClient>::instance();
    for (const DetailPtr& record : records) {
        if (!record)
            continue;
        CStockDetail detail;
        // Each instrument is looked up again by market and code instead of converting the stored
        // record; one that fails to convert is left out, and the result is still true.
        if (convertStockDetail(client->getInstrument(record->ExchangeID, record->InstrumentID), detail))
            out.append(detail);
    }
    return true;
}

// Counts without resolving instruments: a system list counts its null entries too, and otherwise
// the cache gives its own size. The number can therefore exceed what `getSectorStockList` returns
// for the same name.
int CSectorManager::getStockSizeBySector(const QString& name)
{
    const QString upper = name.toUpper();
    int fileType = 0;
    {
        ReadLock lock(m_lockSystemStock);
        auto it = m_mapSystemStock.constFind(upper);
        if (it != m_mapSystemStock.constEnd())
            return it.value().size();
        const CSectorDetail* node = m_mapSector.value(upper, nullptr);
        if (!node)
            return 0;
        fileType = node->fileType();
    }
    return m_pLruCache->getCache(upper, fileType)->size();
}

// --- tree queries ----------------------------------------------------------------------

void CSectorManager::getSectorList(QString name, QMap<QString, CSectorDetail*>& out)
{
    CSectorDetail* node = nullptr;
    {
        ReadLock lock(m_lockSystemStock);
        node = m_mapSector.value(name.toUpper(), nullptr);
    }
    if (node)
        getSectorsByRoot(node, out);
}

void CSectorManager::getSectorsByRoot(CSectorDetail* root, QMap<QString, CSectorDetail*>& out)
{
    // Descends through children of every type but collects only types 2 and 3, so a type 2 sector
    // below a type 1 folder is still found. The root itself is not added.
    if (!root)
        return;
    for (CSectorDetail* child : root->getChilds()) {
        if (child->sectorType() == 2 || child->sectorType() == 3)
            out.insert(child->sectorName(), child);
        if (child->hasChild())
            getSectorsByRoot(child, out);
    }
}

// The map is a snapshot that later registrations do not alter, but its pointers are the tree's own
// nodes, not copies.
QMap<QString, CSectorDetail*> CSectorManager::getAllSectorList()
{
    ReadLock lock(m_lockSystemStock);
    return m_mapSector;
}

bool CSectorManager::isParentTsector(QString name)
{
    return isParentSector(QStringLiteral("T行业"), name);
}

// Climbs from the node's parent, so a sector is not its own ancestor. `name` is upper-cased for
// the lookup while `ancestor` is compared exactly, so it must be spelled as registered.
bool CSectorManager::isParentSector(const QString& ancestor, const QString& name)
{
    const CSectorDetail* node = getSectorUnlocked(name.toUpper());
    if (!node)
        return false;
    for (const CSectorDetail* p = node->parent(); p; p = p->parent()) {
        if (p->sectorName() == ancestor)
            return true;
    }
    return false;
}

bool CSectorManager::checkDirectRelationship(const QString& first, const QString& second)
{
    // The search starts at the root, so `first` has to be found from there and `second` from the
    // node that gave. Both names are passed on without upper-casing.
    if (!m_pRootSector)
        return false;
    const CSectorDetail* node = m_pRootSector->findChild(first);
    return node && node->findChild(second) != nullptr;
}

void CSectorManager::getLeafNodeUserSector()
{
    // Rebuilt from nothing on each call, so removed sectors do not linger. The user root is
    // entered only when it has children, otherwise it would be recorded as a leaf itself; the two
    // folders below have no such guard and do count as leaves when empty.
    m_mapLeafUserSector.clear();
    if (m_pUserSector && m_pUserSector->hasChild()) {
        for (CSectorDetail* child : m_pUserSector->getChilds())
            getLeafNodeUserSector(child);
    }
    for (const QString& folder : {QStringLiteral("指数板块"), QStringLiteral("持仓板块")}) {
        if (CSectorDetail* node = getSectorUnlocked(folder))
            getLeafNodeUserSector(node);
    }
}

void CSectorManager::getLeafNodeUserSector(CSectorDetail* node)
{
    if (!node)
        return;
    if (!node->hasChild())
        m_mapLeafUserSector.insert(node->sectorName(), node);
    for (CSectorDetail* child : node->getChilds())
        getLeafNodeUserSector(child);
}

// --- the sectors of an instrument --------------------------------------------------------

QList<CSectorDetail*> CSectorManager::getStockSectorList(const QString& key)
{
    DetailPtr instrument = utils::CManualSingletonT<CExchangeClient>::instance()->getInstrument(key);
    if (!instrument)
        return {};
    {
        // Once the search is ready, callers share the read lock. Otherwise that lock is released
        // before the exclusive one is taken, since a thread waiting for the write lock while
        // holding the read lock would block itself.
        ReadLock lock(m_lockSystemStock);
        if (m_bSearchReady)
            return collectStockSectors(toUtf8(key), instrument);
    }
    WriteLock lock(m_lockSystemStock);
    prepareStockSearch();
    return collectStockSectors(toUtf8(key), instrument);
}

void CSectorManager::prepareStockSearch()
{
    // The caller must hold `m_lockSystemStock` exclusively, as lists are sorted in place. The flag
    // is tested again because another thread may have finished the work between the two locks.
    if (m_bSearchReady)
        return;
    // Only the lists the search reads are brought into order: those of
    // registered system sectors. The others keep their filing order.
    for (auto it = m_mapSystemStock.begin(); it != m_mapSystemStock.end(); ++it) {
        const CSectorDetail* node = m_mapSector.value(it.key(), nullptr);
        if (!node || !node->isSystem() || it->isEmpty())
            continue;
        // Being in the unsorted set is what invalidates a list's keys. A list changed without
        // being put there would keep its old keys and the search would miss its new members.
        if (m_setUnsortedLists.remove(it.key())) {
            std::stable_sort(it->begin(), it->end(), instrumentPtrLessThan);
            m_mapSearchKeys.remove(it.key());
        }
        if (m_mapSearchKeys.contains(it.key()))
            continue;
        std::vector<std::string> keys;
        keys.reserve(it->size());
        for (const DetailPtr& member : *it) {
            if (member)
                keys.push_back(CSectorFiler::identity(*member));
        }
        // `binary_search` compares plain strings, so the keys are sorted as strings here and do
        // not depend on the order of the records.
        std::sort(keys.begin(), keys.end());
        m_mapSearchKeys.insert(it.key(), std::move(keys));
    }
    m_bSearchReady = true;
}

QList<CSectorDetail*> CSectorManager::collectStockSectors(const std::string& key, const DetailPtr& instrument) const
{
    // Needs the lock held and the search prepared. Sectors that are not system ones are scanned
    // member by member and come first in the result; system sectors follow, found by binary
    // search.
    QList<CSectorDetail*> result;
    for (auto it = m_mapSystemStock.cbegin(); it != m_mapSystemStock.cend(); ++it) {
        CSectorDetail* node = m_mapSector.value(it.key(), nullptr);
        if (!node || node->isSystem())
            continue;
        for (const DetailPtr& member : it.value()) {
            if (member && hasKey(*member, key)) {
                result.append(node);
                // Stops at the first match, so a sector listing the instrument twice is reported
                // once.
                break;
            }
        }
    }
    // The system lists are sorted (see prepareStockSearch); the search runs
    // over their sorted identities, which order as the records do.
    const std::string identity = CSectorFiler::identity(*instrument);
    for (auto it = m_mapSystemStock.cbegin(); it != m_mapSystemStock.cend(); ++it) {
        CSectorDetail* node = m_mapSector.value(it.key(), nullptr);
        if (!node || !node->isSystem() || it.value().isEmpty())
            continue;
        auto keys = m_mapSearchKeys.constFind(it.key());
        if (keys != m_mapSearchKeys.constEnd() && std::binary_search(keys->begin(), keys->end(), identity))
            result.append(node);
    }
    return result;
}

// --- the weighted sector table ------------------------------------------------------------

bool CSectorManager::initWeightShares()
{
    m_mapSectorStocks.clear();
    utils::CSingletonT<CFormulaManager>::instance()->getAllSectorStock(m_mapSectorStocks);
    CExchangeClient* client = utils::CManualSingletonT<CExchangeClient>::instance();
    for (auto& sector : m_mapSectorStocks) {
        // Taken by reference so that the close and name are written into the stored table. A
        // record whose instrument is unknown keeps what the formula manager supplied.
        for (se::RPCSectorStock& record : sector.second) {
            if (DetailPtr found = client->getInstrument(record.m_strMarket, record.m_strCode)) {
                record.m_dPreClose = found->PreClosePrice;
                record.m_strName = found->InstrumentName;
            }
        }
    }
    return true;
}

QList<QString> CSectorManager::getWeightSectorList()
{
    QList<QString> keys;
    for (const auto& sector : m_mapSectorStocks)
        keys.append(ZB::sToQs(sector.first));
    return keys;
}

// Unlike the overload that walks the tree, this returns the weighted table's keys, the same ones
// as `getWeightSectorList` but as unconverted strings.
std::list<std::string> CSectorManager::getSectorList()
{
    std::list<std::string> keys;
    for (const auto& sector : m_mapSectorStocks)
        keys.push_back(sector.first);
    return keys;
}

// --- industries and convertibles --------------------------------------------------------------

QString CSectorManager::getIndustryByCode(const std::string& key, int level) const
{
    boost::lock_guard<boost::recursive_mutex> lock(m_mutexIndustry);
    // `find` is used because `operator[]` would insert a missing level and is not allowed in a
    // const method. An unknown level and an unknown key both give an empty string.
    auto levelIt = m_mapIndustryByCode.find(level);
    if (levelIt == m_mapIndustryByCode.end())
        return QString();
    return levelIt->second.value(key);
}

QSet<QString> CSectorManager::getConvertibleCodeByStock(const QString& stock)
{
    // The first map takes precedence and the sets are not merged: a stock present in both gets
    // only the first map's set, even if that one is empty.
    ReadLock lock(m_lockConvertible);
    auto it = m_mapStockConvertible.constFind(stock);
    if (it != m_mapStockConvertible.constEnd())
        return it.value();
    it = m_mapStockConvertible2.constFind(stock);
    if (it != m_mapStockConvertible2.constEnd())
        return it.value();
    return QSet<QString>();
}

} // namespace KQ
