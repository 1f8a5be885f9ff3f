// The external-data store: investment products (dates, ids, cached values),
// product groups and their file, and the product hand-over map.
#include "userdata/externaldatamanager.h"

#include <QDir>
#include <QFile>

#include "basekit/filehelper.h"
#include "codehelp/filehelpers.h"
#include "common/log.h"
#include "common/textutil.h"
#include "formula/formulamanager.h"
#include "rpcdefs/rpcfetchcachedataparam.h"
#include "runsite/timeservice.h"
#include "strkit/strconv.h"
#include "tickbase/klinedata.h"
#include "userdata/externaldatamanager_p.h"
#include "userdata/productgroupfile.h"

namespace KQ {

namespace {

// Joined to getInvestDirPath(4) by both saveGroupParam and loadGroupParam, which must agree on the
// path.
const char* const kGroupFileName = "externalProductGroupParam";
const long long kFetchStart = 631123200000LL;   // 1990-01-01 00:00 at UTC+8
// In milliseconds like the start; the seconds in it are 2^31 - 16, so they still fit a signed
// 32-bit value.
const long long kFetchEnd = 2147483632000LL;
const int kDayMs = 86400000;
// The most records getTimetag2Value asks for in one request.
const int kValueCount = 60000;

// Cut to the low 32 bits, as the record's fields hold them.
int32_t low32(long long value)
{
    // The unsigned steps make the cut a plain modulo 2^32: 4294967297 becomes 1, and 2147483648
    // becomes -2147483648. Ids set through the id setters pass through here, so a getter can
    // return a different number from the one that was set.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(value)));
}

long long nowSeconds()
{
    // Taken from the time service, not from the system clock directly, and cut to whole seconds.
    return KQ::getTimeService()->currentDateTime().toSecsSinceEpoch();
}

} // namespace

using namespace externaldata;

// Shared body of the setters: finds the node, lets fn change it and saves it, all under one lock,
// so no other thread holding the lock sees a changed but unsaved node. An unknown name changes and
// saves nothing.
template <typename Fn>
void CExternalDataManager::changeNode(const QString& name, Fn fn)
{
    CatalogScope scope(this);
    // For a missing key value() gives a null pointer and inserts nothing.
    CExternalDataInfo* node = m_mapDataInfo.value(name);
    if (!node)
        return;
    fn(*node);
    // Saves even when fn stored the value that was there before; setDataRecordType makes its own
    // check to avoid that.
    saveDataInfo(*node);
}

// Shared body of the getters. The result is a copy made before the lock is released, so fn should
// return a value and not a pointer or reference into the node. An unknown name gives the fallback.
template <typename T, typename Fn>
T CExternalDataManager::readNode(const QString& name, T fallback, Fn fn) const
{
    CatalogScope scope(this);
    const CExternalDataInfo* node = m_mapDataInfo.value(name);
    return node ? fn(*node) : fallback;
}

// --- Dates ------------------------------------------------------------------------------

long long CExternalDataManager::getDataLastDate(const QString& name) const
{
    // This date is also the limit that getTimetag2Value applies in mode 1.
    return readNode<long long>(name, 0, [](const CExternalDataInfo& n) { return n.lastdate; });
}

// Defines a getter and a setter for one date field. The getter gives 0 for an unknown name, which
// a caller cannot tell from a stored 0; the setter ignores unknown names and saves the node at
// once.
#define QV_EXTERNAL_DATE(getter, setter, field)                                                         \
    long long CExternalDataManager::getter(const QString& name) const                                   \
    {                                                                                                   \
        return readNode<long long>(name, 0, [](const CExternalDataInfo& n) { return n.field; });        \
    }                                                                                                   \
    void CExternalDataManager::setter(const QString& name, long long date)                              \
    {                                                                                                   \
        changeNode(name, [date](CExternalDataInfo& n) { n.field = date; });                             \
    }

QV_EXTERNAL_DATE(getDealLastDate, setDealLastDate, m_nDealDate)
QV_EXTERNAL_DATE(getPositionLastDate, setPositionLastDate, m_nPositionDate)
QV_EXTERNAL_DATE(getAccountLastDate, setAccountnLastDate, m_nAccountDate)
QV_EXTERNAL_DATE(getHsLastDate, setHsLastDate, m_nHsDate)
QV_EXTERNAL_DATE(getNetUploadLastDate, setNetUploadLastDate, m_nNetUploadDate)
QV_EXTERNAL_DATE(getValueLastDate, setValueLastDate, m_nValueDate)
#undef QV_EXTERNAL_DATE

// --- Ids ----------------------------------------------------------------------------------

#define QV_EXTERNAL_ID(getter, setter, field)                                                           \
    long long CExternalDataManager::getter(const QString& name) const                                   \
    {                                                                                                   \
        return readNode<long long>(name, -1, [](const CExternalDataInfo& n) { return n.field; });       \
    }                                                                                                   \
    void CExternalDataManager::setter(const QString& name, long long id)                                \
    {                                                                                                   \
        changeNode(name, [id](CExternalDataInfo& n) { n.field = low32(id); });                          \
    }

QV_EXTERNAL_ID(getProductId, setProductId, productid)
QV_EXTERNAL_ID(getWexaId, setWexaId, m_nWexaID)
QV_EXTERNAL_ID(getErdsId, setErdsId, m_nErdsID)
QV_EXTERNAL_ID(getValueId, setValueId, m_nValueID)
#undef QV_EXTERNAL_ID

int CExternalDataManager::getNewProductId()
{
    // The lock makes reading and advancing the last id one step, so two threads cannot get the
    // same id.
    CatalogScope scope(this);
    // Whole seconds as a 32-bit signed value, as the stored ids have them.
    const int32_t now = low32(nowSeconds());
    // Ids follow the clock but move on when it has not. With the clock at 1700000000 and an older
    // last id, three calls within that second give 1700000000, 1700000001 and 1700000002. A clock
    // set back also just counts up. The sum is made in 64 bits and then cut, so 2147483647 wraps
    // to -2147483648 without signed overflow.
    if (m_nLastProductId < now)
        m_nLastProductId = now;
    else
        m_nLastProductId = low32(static_cast<long long>(m_nLastProductId) + 1);
    return m_nLastProductId;
}

// --- Other product fields ---------------------------------------------------------------------

QString CExternalDataManager::getProductStrategy(const QString& name) const
{
    return readNode<QString>(name, QString(), [](const CExternalDataInfo& n) { return n.m_qsStrategy; });
}

void CExternalDataManager::setProductStrategy(const QString& name, QString value)
{
    // Capturing the parameter by reference works because changeNode runs the lambda before it
    // returns.
    changeNode(name, [&value](CExternalDataInfo& n) { n.m_qsStrategy = value; });
}

QString CExternalDataManager::getProductCode(const QString& name) const
{
    return readNode<QString>(name, QString(), [](const CExternalDataInfo& n) { return n.m_qsProductCode; });
}

void CExternalDataManager::setProductCode(const QString& name, QString value)
{
    changeNode(name, [&value](CExternalDataInfo& n) { n.m_qsProductCode = value; });
}

bool CExternalDataManager::isLoaclProductType(const QString& name) const
{
    // Any producttype other than 0 counts; an unknown name gives false.
    return readNode<bool>(name, false, [](const CExternalDataInfo& n) { return n.producttype != 0; });
}

void CExternalDataManager::setDataRecordType(const QString& name, bool hasRecords)
{
    CatalogScope scope(this);
    CExternalDataInfo* node = m_mapDataInfo.value(name);
    // An unchanged flag returns early, which spares a save and a needless icon signal.
    if (!node || node->hasrecords == hasRecords)
        return;
    node->hasrecords = hasRecords;
    saveDataInfo(*node);
    // The signal is only queued here and goes out after the outermost scope has ended. The lambda
    // therefore copies the name, as the caller's string may be gone by then.
    later([this, name] { emit sigDataIconChange(name); });
}

QMap<QString, int> CExternalDataManager::getProductMap() const
{
    CatalogScope scope(this);
    QMap<QString, int> products;
    // Only direct children of these two folders are listed, not what lies deeper. A folder that is
    // not in the catalog is passed over.
    for (const QString& folder : {investingFolderName(), preInvestFolderName()}) {
        const CExternalDataInfo* node = m_mapDataInfo.value(folder);
        if (!node)
            continue;
        for (const CExternalDataInfo* child : node->children) {
            if (child)
                products.insert(child->name, child->productid);
        }
    }
    return products;
}

long long CExternalDataManager::getProductId(const std::string& name) const
{
    // Searches the map of the two product folders, which is built anew for each call. A name
    // elsewhere in the catalog gives -1 here, while the QString overload would find its node.
    return getProductMap().value(ZB::sToQs(name), -1);
}

int CExternalDataManager::getProductExternalType(const QString& name) const
{
    // The parent's name is copied out under the lock, and the type is worked out from the copy
    // after the lock is released. An unknown name is handled as an empty parent name.
    return getExternalTypeByParent(
        readNode<QString>(name, QString(), [](const CExternalDataInfo& n) { return n.parentname; }));
}

// --- Cached values ------------------------------------------------------------------------------

void CExternalDataManager::fetchSeries(const QString& name, int count, std::vector<quoter::QuoterBasePtr>& out) const
{
    // Asks the engine for up to count daily records of one series over the whole time range. No
    // catalog lock is taken here, and both callers in this file call it without one of their own,
    // so a slow fetch does not block the catalog.
    se::RPCFetchCacheDataParam request;
    request.m_strMarket = kMarket;
    request.m_vecCodes.push_back(toUtf8(name));
    request.m_nStartTime = kFetchStart;
    request.m_nEndTime = kFetchEnd;
    request.m_nPeriod = kDayMs;
    request.m_nDataKind = kDataKind;
    request.m_nCount = count;
    utils::CSingletonT<CFormulaManager>::instance()->fetchCacheData(request, out);
}

void CExternalDataManager::getTimetag2Value(QMap<long long, double>& values, const QString& name, int mode) const
{
    long long lastDate = 0;
    {
        // The inner block ends the lock before the fetch; only the last date is needed from the
        // node. An unknown name returns with the map untouched.
        CatalogScope scope(this);
        const CExternalDataInfo* node = m_mapDataInfo.value(name);
        if (!node)
            return;
        lastDate = node->lastdate;
    }
    std::vector<quoter::QuoterBasePtr> records;
    fetchSeries(name, kValueCount, records);
    for (const quoter::QuoterBasePtr& record : records) {
        // The kind has to be tested before the static_cast below, which checks nothing itself.
        if (!record || record->kind() != quoter::EQuoterKind_KLine)
            continue;
        const quoter::KLineData& bar = static_cast<const quoter::KLineData&>(*record);
        // In mode 1 only bars later than the last date are kept: with a last date of 1700000000000
        // the bar at that time is skipped and the one at 1700086400000 is taken. Other modes keep
        // all bars.
        if (mode == 1 && bar.m_time <= lastDate)
            continue;
        // The caller's map is not cleared first: a bar replaces the value at the same time, and
        // other entries stay.
        values.insert(bar.m_time, bar.m_dClose);
    }
}

// Does not look the name up in the catalog, so it also works for a series only the engine knows.
long long CExternalDataManager::getLastTimetag(const QString& name) const
{
    std::vector<quoter::QuoterBasePtr> records;
    fetchSeries(name, 1, records);
    if (!records.empty() && records.back() && records.back()->kind() == quoter::EQuoterKind_KLine)
        return static_cast<const quoter::KLineData&>(*records.back()).m_time;
    // Without a usable record the current time is returned, turned into milliseconds to match the
    // bar times: 1700000000 becomes 1700000000000. The caller cannot tell this from a real bar
    // time.
    return nowSeconds() * 1000;
}

// --- Clearing callback, product records ---------------------------------------------------------

void CExternalDataManager::setClearCallback(ClearCallback callback)
{
    CatalogScope scope(this);
    m_funcClearCallback = callback;
}

void CExternalDataManager::onClearDone(const std::string& name, long long first, long long second)
{
    // The callback is copied under the lock and called without it, so it does not hold up other
    // threads and can itself call setClearCallback. A callback replaced at that moment may still
    // be called once.
    ClearCallback callback;
    {
        CatalogScope scope(this);
        callback = m_funcClearCallback;
    }
    if (callback)
        callback(name, first, second);
}

void CExternalDataManager::doSaveBasicInfo(std::string name, long long id, QString,
                                           mwservice::CProductBasicInfoPtr info)
{
    QV_DEBUG(g_MWStdLogger, utils::bfmt("[CExternalDataManager][doSaveBasicInfo]add product name[%1%] start ", name));
    mwservice::CProductBasicInfoPtr record = info ? info : mwservice::CProductBasicInfoPtr(new mwservice::CProductBasicInfo);
    record->m_strProductName = name;
    record->m_nProductID = id;
    QV_DEBUG(g_MWStdLogger, utils::bfmt("[CExternalDataManager][doSaveBasicInfo] add product name[%1%]: end ", name));
    // No store takes the record, so the hand-over did fail.
    QV_DEBUG(g_MWStdLogger, utils::bfmt("产品[%1%]信息添加失败。", name));
    QV_DEBUG(g_MWStdLogger, utils::bfmt("[CExternalDataManager][doSaveBasicInfo]add data name [%1%] end ", name));
}

bool CExternalDataManager::writeData(const std::string&, std::vector<std::string>)
{
    return true;
}

bool CExternalDataManager::readData(const std::string&, std::vector<std::string>&)
{
    return true;
}

// --- Product groups ---------------------------------------------------------------------------------

void CExternalDataManager::addGroupProduct(int kind, QMap<QString, QList<QString>>& groups)
{
    const QString folder = getProductFolderByType(kind);
    {
        CatalogScope scope(this);
        for (auto it = groups.constBegin(); it != groups.constEnd(); ++it) {
            // One bad name refuses the whole group, so it is not stored with members missing; the
            // other groups in the call are still taken.
            bool writable = CProductGroupFile::isWritableName(it.key());
            for (const QString& product : it.value())
                writable = writable && CProductGroupFile::isWritableName(product);
            if (!writable) {
                QV_WARN(g_MWStdLogger, "[CExternalDataManager][addGroupProduct] a group or product name holds "
                                       "',', CR or LF and cannot be stored; group refused: " +
                                           toUtf8(it.key()));
                continue;
            }
            // Replaces the group's member list and does not merge it: a group holding a and b that
            // is added again with c holds only c. A kind not seen before gets its entry here.
            m_mapProductGroup[kind][it.key()] = it.value();
        }
        // Queued once for the whole call, however many groups it brings. The groups reach the file
        // only through saveGroupParam.
        later([this, folder] { emit sigCatalogChange(3, QString(), folder); });
        setExternalProductsToCenter();
    }
}

QMap<QString, QList<QString>> CExternalDataManager::getProductGroup(int kind) const
{
    CatalogScope scope(this);
    // Returns a copy, so the caller can read or change it without the lock and without affecting
    // the store.
    return m_mapProductGroup.value(kind);
}

bool CExternalDataManager::isProductGroup(int kind, const QString& group) const
{
    CatalogScope scope(this);
    // Looks the kind up with constFind, which adds no empty entry for a kind that has no groups.
    const auto it = m_mapProductGroup.constFind(kind);
    return it != m_mapProductGroup.constEnd() && it.value().contains(group);
}

// The list holds pointers to the catalog's own nodes, not copies, and the lock ends with this
// call. The pointers hold only as long as the nodes stay in the catalog, and the caller must not
// delete them.
QList<CExternalDataInfo*> CExternalDataManager::getGroupDataList(int kind, const QString& group) const
{
    CatalogScope scope(this);
    QList<CExternalDataInfo*> out;
    const auto kindIt = m_mapProductGroup.constFind(kind);
    if (kindIt == m_mapProductGroup.constEnd())
        return out;
    const auto groupIt = kindIt.value().constFind(group);
    if (groupIt == kindIt.value().constEnd())
        return out;
    for (const QString& product : groupIt.value()) {
        CExternalDataInfo* node = m_mapDataInfo.value(product);
        // Members without a node, and those that are catalogs, are left out, so the list can be
        // shorter than the group.
        if (node && node->isData())
            out.append(node);
    }
    return out;
}

void CExternalDataManager::removeGroupProduct(int kind, const QString& product)
{
    CatalogScope scope(this);
    const auto kindIt = m_mapProductGroup.find(kind);
    if (kindIt == m_mapProductGroup.end())
        return;
    bool changed = false;
    // removeAll has to stand before the "||". The other way round, the first hit would
    // short-circuit the rest and leave the product in the later groups. A group that becomes empty
    // stays.
    for (auto it = kindIt.value().begin(); it != kindIt.value().end(); ++it)
        changed = it.value().removeAll(product) > 0 || changed;
    // Listeners are told only when a group did lose the product. The product's node in the catalog
    // is not touched.
    if (changed) {
        const QString folder = getProductFolderByType(kind);
        later([this, folder] { emit sigCatalogChange(3, QString(), folder); });
    }
}

void CExternalDataManager::removeProductGroup(int kind, const QString& group, bool removeData)
{
    CatalogScope scope(this);
    // isProductGroup opens a scope of its own, which works because the lock is recursive. An
    // unknown group ends here, without a signal.
    if (!isProductGroup(kind, group))
        return;
    if (removeData) {
        // The loop walks a copy, so it stays valid even if removing a node changes the stored
        // groups.
        const QList<QString> products = m_mapProductGroup.value(kind).value(group);
        for (const QString& product : products) {
            // Each node is looked up just before its removal, not collected beforehand, since
            // removing one tree may already have taken a later product with it.
            if (CExternalDataInfo* node = m_mapDataInfo.value(product))
                recursiveRemoveCatalog(node);
        }
        // A node with the group's own name goes too, after its products.
        if (CExternalDataInfo* node = m_mapDataInfo.value(group))
            recursiveRemoveCatalog(node);
    }
    m_mapProductGroup[kind].remove(group);
    // The folder name is worked out now and copied into the signal, which is emitted after the
    // lock is released.
    const QString folder = getProductFolderByType(kind);
    later([this, folder] { emit sigCatalogChange(3, QString(), folder); });
}

void CExternalDataManager::clearProductGroup(int kind, bool removeData)
{
    CatalogScope scope(this);
    if (!m_mapProductGroup.contains(kind))
        return;
    if (removeData) {
        // A copy for the same reason as in removeProductGroup: the removals below may reach the
        // stored map.
        const QMap<QString, QList<QString>> groups = m_mapProductGroup.value(kind);
        for (const QList<QString>& products : groups) {
            for (const QString& product : products) {
                if (CExternalDataInfo* node = m_mapDataInfo.value(product))
                    recursiveRemoveCatalog(node);
            }
        }
    }
    // Leaves an empty entry for the kind, so a later call gets past the contains test and finds
    // nothing to remove.
    m_mapProductGroup[kind].clear();
}

void CExternalDataManager::saveGroupParam()
{
    // Held during the write as well, so the file shows one state of the groups and two saves
    // cannot mix.
    CatalogScope scope(this);
    const QString folder = getInvestDirPath(4);
    // Creates missing parent folders too and does nothing if the folder exists. If it cannot be
    // created, the write below fails and is logged.
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(kGroupFileName);
    // The groups stay in memory when the file cannot be written; the next
    // save writes them whole.
    QString reason;
    if (!utils::FileHelper::writeWhole(path, CProductGroupFile::format(m_mapProductGroup).toUtf8(), &reason))
        QV_ERROR(g_MWStdLogger, "[CExternalDataManager][saveGroupParam] group file not written: " + toUtf8(path) +
                                    " (" + toUtf8(reason) + ")");
}

void CExternalDataManager::loadGroupParam()
{
    CatalogScope scope(this);
    const QString path = getInvestDirPath(4) + QLatin1Char('/') + QString::fromLatin1(kGroupFileName);
    std::string text;
    // A file that exists but cannot be read leaves the groups in memory as they are. A missing
    // file is no error: the parser then gets an empty text.
    if (QFile::exists(path) && !stdReadFile(toUtf8(path), text))
        return;
    CProductGroupFile::parse(ZB::sToQs(text), m_mapProductGroup);
}

// --- The product hand-over --------------------------------------------------------------------------------

void CExternalDataManager::setExternalProductsToCenter()
{
    // Nothing receives the map; it is built on demand by
    // getExternalProductsMap, so that adding many items stays linear.
}

// Builds the map from two sources, first the product groups of all kinds and then the catalog
// tree, under one lock so that both belong to the same state.
std::map<std::string, std::vector<std::string>> CExternalDataManager::getExternalProductsMap() const
{
    CatalogScope scope(this);
    std::map<std::string, std::vector<std::string>> out;
    for (auto kind = m_mapProductGroup.constBegin(); kind != m_mapProductGroup.constEnd(); ++kind) {
        for (auto group = kind.value().constBegin(); group != kind.value().constEnd(); ++group) {
            std::vector<std::string> members;
            // The group's own name comes first in its list: group A with x and y gives A: [A, x,
            // y].
            members.push_back(toUtf8(group.key()));
            for (const QString& product : group.value())
                members.push_back(toUtf8(product));
            // An assignment, so when two kinds have a group of the same name, the kind visited
            // later replaces the earlier list.
            out[toUtf8(group.key())] = members;
        }
    }
    // Has to follow the groups, because the tree walk appends. A folder with the same name as a
    // group adds its series to that group's list; in the other order the assignment above would
    // wipe them out.
    getExternal2Products(m_pRootCatalog, out);
    return out;
}

// Walks the tree and files each series under the name of the folder directly above it. If folder F
// holds s1 and folder G, and G holds s2, the result is F: [s1] and G: [s2]. A folder with no
// series directly in it gets no entry from this walk.
void CExternalDataManager::getExternal2Products(CExternalDataInfo* node,
                                                std::map<std::string, std::vector<std::string>>& out) const
{
    // Lets the caller pass a root that is not set; the map then holds only the groups.
    if (!node)
        return;
    for (CExternalDataInfo* child : node->children) {
        if (!child)
            continue;
        if (child->isCatalog())
            getExternal2Products(child, out);
        else
            out[toUtf8(node->name)].push_back(toUtf8(child->name));
    }
}

} // namespace KQ
