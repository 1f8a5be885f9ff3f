/*
 * Keeps the user's indices in a map from upper-cased code to record and brings the sector tree,
 * the formula engine and the signal listeners in step with it. loadSettings fills the map,
 * registers the records with the engine and only then lets change signals out. Later additions
 * pass through store and removals through removeIndex. An import runs from file text to checked
 * fields, to a new record, to the engine. m_lock guards the map alone and is released before other
 * components are called.
 */
#include "sector/indexmanager.h"

#include <QFileDialog>
#include <QMessageBox>

#include <boost/thread/locks.hpp>

#include <mutex>
#include <unordered_set>

#include "basekit/filehelper.h"
#include "calcor/formuladispatch.h"
#include "codehelp/filehelpers.h"
#include "common/log.h"
#include "common/safepath.h"
#include "common/textutil.h"
#include "formula/formulamanager.h"
#include "mktinfo/exchangeclient.h"
#include "msgbox/filedialog.h"
#include "msgbox/messagebox.h"
#include "runsite/appfolders.h"
#include "sector/indexfile.h"
#include "sector/indexsettings.h"
#include "sector/sectormanager.h"

namespace KQ {

namespace {

// The mutex is not recursive: a method holding either lock must not call getIndex or getIndexList,
// which lock it again.
typedef boost::shared_lock<boost::shared_mutex> ReadLock;
typedef boost::unique_lock<boost::shared_mutex> WriteLock;

const int64_t kOneDayMs = 86400000;
// An index file is one line of JSON; a file larger than this is not one.
const qint64 kMaxIndexFileBytes = qint64(16) << 20;

/**
 * Every record the manager ever held. Never freed: callers keep pointers to
 * records for the life of the process. Reachable from here until exit.
 */
void keepForGood(CIndexDetail* record)
{
    // Both objects are created on first use and deliberately not deleted, so no destructor at exit
    // can pull them away from late callers. Adding the same record twice is harmless in a set,
    // which matters because addIndex and store both do it.
    static std::mutex* s_mutex = new std::mutex;
    static std::unordered_set<CIndexDetail*>* s_records = new std::unordered_set<CIndexDetail*>;
    std::lock_guard<std::mutex> lock(*s_mutex);
    s_records->insert(record);
}

// Adding and removing must name the same sector, so both take it from here.
const QString& indexSectorName()
{
    static const QString s_name = QStringLiteral("板块指数");
    return s_name;
}

} // namespace

CIndexManager::CIndexManager()
{
    CSectorServices::setUserIndexLookup(this);
}

CIndexManager::~CIndexManager()
{
    // Withdraws only its own registration; a different look-up registered in the meantime stays in
    // place.
    if (CSectorServices::userIndexLookup() == this)
        CSectorServices::setUserIndexLookup(nullptr);
}

void CIndexManager::init() {}

// --- look-ups ----------------------------------------------------------------------

bool CIndexManager::isExist(QString name)
{
    // Walks the map without m_lock. That holds only on the GUI thread, where the map's writes also
    // happen, so other threads must not call this.
    for (const CIndexDetail* record : m_mapIndex) {
        if (record->name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool CIndexManager::isExistByCode(QString code)
{
    ReadLock lock(m_lock);
    // Keys are upper-cased, so a record with the code "abc" is found here as "ABC" but not as
    // "abc"; getIndex finds it under both.
    return m_mapIndex.contains(code);
}

CIndexDetail* CIndexManager::getIndex(QString code)
{
    const QString key = code.toUpper();
    ReadLock lock(m_lock);
    return m_mapIndex.value(key, nullptr);
}

QList<CIndexDetail*> CIndexManager::getIndexList()
{
    ReadLock lock(m_lock);
    // The list is a copy of the pointers, so callers can loop over it without the lock, even while
    // indices are added or removed.
    return m_mapIndex.values();
}

// --- adding and removing -----------------------------------------------------------------

bool CIndexManager::store(CIndexDetail* record)
{
    const QString key = record->code.toUpper();
    {
        // The test and the insert share one write lock, so the answer cannot go stale between
        // them. The block ends before the sector call and the signal because a directly connected
        // slot may call getIndex, which would block on a lock still held here.
        WriteLock lock(m_lock);
        if (m_mapIndex.contains(key))
            return false;
        m_mapIndex.insert(key, record);
    }
    // Done only after the insert succeeded: a refused record still belongs to the caller.
    keepForGood(record);
    utils::CSingletonT<CSectorManager>::instance()->addIndexToSector(indexSectorName(), record->key());
    if (m_bInited)
        emit sigIndexChanged(0, record->key());
    return true;
}

CIndexDetail* CIndexManager::addIndex(QString code, QString name)
{
    if (getIndex(code))
        return nullptr;
    CIndexDetail* record = new CIndexDetail(QString(), code, name);
    keepForGood(record);
    // store announces the record at once, when it has only its code and name. A directly connected
    // slot therefore sees no members yet.
    return store(record) ? record : nullptr;
}

bool CIndexManager::addIndex(CIndexDetail* record)
{
    if (!record)
        return false;
    return store(record);
}

bool CIndexManager::removeIndex(QString code)
{
    const QString key = code.toUpper();
    // getIndex has released its shared lock by the time the write lock is taken below; asking for
    // the write lock while still holding the shared one would deadlock.
    CIndexDetail* record = getIndex(key);
    if (!record)
        return false;
    utils::CSingletonT<CSectorManager>::instance()->removeStockFromSector(indexSectorName(), record->key());
    {
        WriteLock lock(m_lock);
        m_mapIndex.remove(key);
    }
    // The record has left the map but is never freed, so its key can still be read here.
    if (m_bInited)
        emit sigIndexChanged(1, record->key());
    return true;
}

// --- the engine ---------------------------------------------------------------------------

void CIndexManager::indexDetailToParam(CIndexDetail* record, se::RPCIndexParam& param)
{
    if (!record)
        return;
    param.m_strName = toUtf8(record->name);
    param.m_strCode = toUtf8(record->code);
    param.m_nWeightType = record->weighttype;
    // Clearing first lets a caller reuse a parameter without the members of an earlier record
    // staying in it.
    param.m_vecStockPair.clear();
    param.m_vecWeights.clear();
    param.m_vecAmounts.clear();
    CExchangeClient* client = utils::CManualSingletonT<CExchangeClient>::instance();
    // The index `i` counts the record's members, not the entries already passed on, so a skipped
    // member takes its weight and amount with it. With members A, B, C, weights 0.5, 0.3, 0.2 and
    // B unknown, the engine gets A with 0.5 and C with 0.2; the weights are not rescaled.
    for (int i = 0; i < record->marketstock.size(); ++i) {
        const mwservice::CInstrumentDetailPtr found = client->getInstrument(record->marketstock.at(i));
        if (!found)
            continue;
        param.m_vecStockPair.emplace_back(found->ExchangeID, found->InstrumentID);
        // A hand-edited element may hold fewer weights or amounts than
        // members: the missing ones count as 0.
        param.m_vecWeights.push_back(i < record->stockweight.size() ? double(record->stockweight.at(i)) : 0.0);
        param.m_vecAmounts.push_back(i < record->stockAmount.size() ? record->stockAmount.at(i) : 0);
    }
    param.m_nTime = record->time;
    param.m_dPoint = record->point;
    param.m_nRefresh = record->refresh;
    param.m_nCalcPriceType = record->calcPriceType;
    param.m_nDividType = record->dividType;
    param.m_bFullIpo = record->fullipo;
}

void CIndexManager::addIndexwithstocks(CIndexDetail* record, AddCallback callback)
{
    if (!record)
        return;
    se::RPCIndexParam param;
    indexDetailToParam(record, param);
    // The engine is given the code as the record holds it, not the upper-cased map key;
    // loadSettings does the same.
    utils::CSingletonT<CFormulaManager>::instance()->Indexadd(param.m_strCode, param, kOneDayMs, false, callback);
}

// --- settings ---------------------------------------------------------------------------------

void CIndexManager::loadSettings(QDomElement& element)
{
    // Unlike store, the insert here replaces: of two records "abc" and "ABC" the later one wins,
    // and the earlier stays allocated through keepForGood. The lock is taken anew for each record
    // and is free again before getIndexList needs it.
    for (const CIndexDetail& read : CIndexSettings::read(element)) {
        CIndexDetail* record = new CIndexDetail(read);
        keepForGood(record);
        WriteLock lock(m_lock);
        m_mapIndex.insert(record->code.toUpper(), record);
    }
    se::FormulaDispatch* engine = utils::CSingletonT<CFormulaManager>::instance()->getFormulaDispatch();
    for (CIndexDetail* record : getIndexList()) {
        se::RPCIndexParam param;
        indexDetailToParam(record, param);
        engine->IndexInsert(toUtf8(record->code), param, kOneDayMs, false);
    }
    // Set before the signal, so that a slot which adds an index in answer to sigIndexInited
    // already causes sigIndexChanged.
    m_bInited = true;
    emit sigIndexInited();
}

void CIndexManager::saveSettings(QDomElement& parent, QDomDocument& doc)
{
    for (const CIndexDetail* record : getIndexList())
        parent.appendChild(CIndexSettings::write(*record, doc));
}

// --- index files --------------------------------------------------------------------------------

void CIndexManager::exportCustomIndex(QVector<QString> codes)
{
    const QString folder = ZB::CFileDialog::getExistingDirectory(
        nullptr, tr("Open Directory"), getRootDir(), QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty())
        return;
    for (const QString& code : codes) {
        std::string text;
        if (!code.isEmpty()) {
            if (const CIndexDetail* record = getIndex(code))
                text = CIndexFile::write(*record);
        }
        QString path;
        if (!safeFilePath(folder, code + QStringLiteral(".txt"), QString(), path))
            continue; // logged by the path guard; nothing is written
        // An empty code gives the file name ".txt" and ".." gives "...txt". Where the path guard
        // accepts such a name, the log tells which file the code went to.
        if (code.isEmpty() || code == QLatin1String(".."))
            QV_WARN(g_MWStdLogger, "[CIndexManager::exportCustomIndex] the code \"" + toUtf8(code)
                                       + "\" is written as " + toUtf8(path));
        QString reason;
        // A failed write is logged and the loop goes on with the next code.
        if (!utils::FileHelper::writeWhole(path, QByteArray(text.data(), int(text.size())), &reason))
            QV_ERROR(g_MWStdLogger, "[CIndexManager::exportCustomIndex] not written, the old file kept: " +
                                        toUtf8(path) + " (" + toUtf8(reason) + ")");
    }
}

void CIndexManager::importCustomIndex()
{
    const QStringList paths =
        ZB::CFileDialog::getOpenFileNames(nullptr, tr("导入板块指数"), getRootDir(), tr("Index Files (*.txt)"));
    if (paths.isEmpty())
        return; // the dialog was cancelled: no summary either
    const int total = paths.size();
    // Only successes are counted; failures are the rest of the total. With five files picked and
    // two skipped by `continue`, the summary shows 3 and 2.
    int successes = 0;
    se::FormulaDispatch* engine = utils::CSingletonT<CFormulaManager>::instance()->getFormulaDispatch();

    for (const QString& path : paths) {
        // The paths come from a file dialog: a pipe or a device is refused,
        // and nothing past the cap is read.
        QByteArray bytes;
        if (path.isEmpty()
            || !QReadRegularFile(path, kMaxIndexFileBytes, QStringLiteral("[CIndexManager::importCustomIndex]"), bytes))
            continue;
        const std::string text = bytes.toStdString();
        CIndexFileFields fields;
        const CIndexFile::EReadResult read = CIndexFile::read(text, fields);
        // These two results skip one file, while the returns below end the run; indices imported
        // from earlier files stay in either case.
        if (read == CIndexFile::ReadNotJson || read == CIndexFile::ReadMistyped)
            continue;
        if (read == CIndexFile::ReadNoCodeOrName)
            return;

        // The look-up ignores letter case, so a file with the code "abc" also asks before
        // replacing "ABC".
        if (getIndex(fields.code)) {
            const int answer = ZB::CMessageBox::ask(
                nullptr, QMessageBox::Question, QStringLiteral("提示"),
                QStringLiteral("板块指数代码 ") + fields.code + QStringLiteral(" 已经存在, 是否替换?"),
                {qMakePair(QStringLiteral("是"), QMessageBox::ActionRole),
                 qMakePair(QStringLiteral("否"), QMessageBox::ActionRole)});
            if (answer != 0)
                return; // "否", or the box closed
            // The old record must go first, because addIndex refuses a code that is taken.
            // Listeners see a removal followed by an addition.
            removeIndex(fields.code);
        }

        CIndexDetail* record = addIndex(fields.code, fields.name);
        if (!record)
            return;
        // Applied before the member check, so a file without its member strings still leaves an
        // index with its optional fields, but no members and no engine registration.
        CIndexFile::applyOptional(fields, *record);
        if (read == CIndexFile::ReadNoMembers)
            return;
        CIndexFile::applyMembers(fields, *record);
        engine->updateCustomIndex(toUtf8(record->code));
        // Comes after both apply calls because the engine gets a copy of the record's values, and
        // later changes would not reach it. The callback is empty, so a success means the index
        // was handed over, not that the engine confirmed it.
        addIndexwithstocks(record, AddCallback());
        ++successes;
    }

    ZB::CMessageBox::information(nullptr, QMessageBox::NoIcon, QStringLiteral("结果"),
                                 QStringLiteral("导入成功： %1, 失败：%2    ").arg(successes).arg(total - successes));
}

} // namespace KQ
