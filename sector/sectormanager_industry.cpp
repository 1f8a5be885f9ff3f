/*
 * Keeps the table of industries and their stocks current: downloads it, swaps it into memory and
 * stores it as a text file whose first line is the trade day. tryRequestAllSectorData compares
 * that day with the client's and starts a worker thread if needed; the worker parses the reply and
 * queues applyIndustryData to the manager's own thread. m_bSectorDataRequested blocks repeated
 * downloads and is cleared on failure so that a later call can retry. m_mutexIndustry guards the
 * tables in memory, m_mutexBuild the request decision and the file.
 */
#include "sector/sectormanager.h"

#include <QThread>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/filesystem.hpp>
#include <boost/format.hpp>
#include <boost/make_shared.hpp>

#include <stdexcept>

#include "basekit/filehelper.h"
#include "common/log.h"
#include "common/textutil.h"
#include "feedhub/proxyconns.h"
#include "hubcore/tradercenter.h"
#include "rpcdefs/enginetypes.h"
#include "runsite/appfolders.h"
#include "runsite/msgservice.h"
#include "strkit/strconv.h"
#include "tickbase/timeseq.h"
#include "unfold/p4delta.h"
#include "wirecall/rpcclient.h"

namespace KQ {

namespace {

// Records whose field "2" holds another text are skipped by parseIndustryReply.
const char* const kIndustrySystem = "申万行业";

std::string industryFolder()
{
    return toUtf8(getExternalDataDir()) + "/Industry";
}

std::string industryFilePath()
{
    return industryFolder() + "/IndustryData.txt";
}

// Without a data center the day is empty. Since any text is >= an empty one,
// tryRequestAllSectorData then accepts a readable file of whatever day as current.
std::string clientTradeDay()
{
    if (mwservice::IDataCenterPtr dc = mwservice::TraderCenter::instance()->getDataCenter())
        return dc->getCurrentTradeDate();
    return std::string();
}

// The new industry tables are in use, but the file could not be written.
const char* const kIndustryNotKept = "行业信息已更新, 但未能保存到本地!";

void showIndustryMessage(const char* text)
{
    getMsgService()->showMsg(QString::fromUtf8(text), EMsgType_Default, mwservice::MsgLevel_Error, true, true,
                             QString(), true);
}

/** Splits at every `separator`, keeping empty pieces. */
std::vector<std::string> splitKeep(const std::string& text, const char* separator)
{
    // An empty text gives one empty piece, so front() is valid for the callers. "A,x," gives "A",
    // "x" and an empty last piece, which parseIndustryFile skips.
    std::vector<std::string> pieces;
    boost::split(pieces, text, boost::is_any_of(separator));
    return pieces;
}

/** The text of a record field; throws for a missing or non-string one. */
std::string textField(const bson::BSONObj& record, const char* name)
{
    // A missing field comes back as an end-of-object element, so the type test covers both cases.
    // The exception leaves parseIndustryReply and ends in doRequestSectorData, which gives up the
    // whole reply, not just this record.
    const bson::BSONElement element = record.getField(name);
    if (element.type() != bson::String)
        throw std::runtime_error(std::string("industry record field \"") + name + "\" is missing or not a string");
    return element.String();
}

/** Whether a text would break a line of the industry file. */
bool breaksFileLine(const std::string& text)
{
    // Newlines separate the records of the file and commas its fields, and nothing is escaped;
    // such a text would be read back as extra lines or keys.
    return text.find_first_of("\r\n,") != std::string::npos;
}

} // namespace

// --- download ---------------------------------------------------------------------------------

void CSectorManager::tryRequestAllSectorData()
{
    // The outcome is determined under m_mutexBuild, but signals and messages wait until the lock
    // is released, so that a slot or dialog does not run while it is held.
    enum class Outcome
    {
        Current,
        AlreadyRequested,
        NoClient,
        NotConnected,
        Started,
    };
    // Doubles as "no obstacle so far": if it is still Current after the search for a client, a
    // usable one was found and the download can start.
    Outcome outcome = Outcome::Current;
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_mutexBuild);
        // The flag is set while a download runs, after one succeeded, and once the file was found
        // up to date.
        if (m_bSectorDataRequested) {
            outcome = Outcome::AlreadyRequested;
            QV_INFO(g_MWStdLogger, "should not request sector data.");
        } else {
            const std::string path = industryFilePath();
            std::string fileDay;
            bool fileRead = false;
            boost::system::error_code error;
            if (boost::filesystem::exists(path, error)) {
                std::string content;
                if (utils::FileHelper::open(path, content)) {
                    fileRead = true;
                    // Without a newline find() gives npos, and the whole content is taken as the
                    // day.
                    fileDay = content.substr(0, content.find('\n'));
                }
            }
            const std::string clientDay = clientTradeDay();
            // Days are compared as text, which orders them correctly when they are written year
            // first with fixed width: "20240105" is greater than "20231229". A current file sets
            // the flag silently; the next call then reports that the data is up to date.
            if (fileRead && fileDay >= clientDay)
                m_bSectorDataRequested = true;
            QV_INFO(g_MWStdLogger, (boost::format("file current tradeday is %1%, client currnet tradeday is %2%.") %
                                    fileDay % clientDay)
                                       .str());
            if (!m_bSectorDataRequested) {
                boost::shared_ptr<net::RPCClient> client;
                boost::shared_ptr<se::CQuoteConnection> connection;
                se::CProxyConns* conns = utils::CSingletonT<se::CProxyConns>::instance();
                // A quote connection that is already up is preferred. If its client is not
                // connected it is dropped, and the general quote client gets a chance below.
                if (conns->tryFindFirstConnection(connection, true) && connection) {
                    client = connection->getClient();
                    if (client && !client->isConnected())
                        client.reset();
                }
                if (!client) {
                    client = conns->getRPCClient(se::EProxyType_Quote);
                    if (!client)
                        outcome = Outcome::NoClient;
                    else if (!client->isConnected())
                        outcome = Outcome::NotConnected;
                }
                if (outcome == Outcome::Current) {
                    // The flag is clear, so an earlier download is done or on
                    // its way out (taking no lock): wait for it before a new
                    // one takes its place, never detaching it.
                    if (m_threadIndustry.joinable())
                        m_threadIndustry.join();
                    // Set before the thread starts: a worker that fails at once clears the flag,
                    // and setting it afterwards would undo that and block retries.
                    m_bSectorDataRequested = true;
                    outcome = Outcome::Started;
                    // The lambda holds its own reference to the client, so the client outlives
                    // this call. It uses the manager through a plain pointer, which is why
                    // joinIndustryDownload must run before the manager goes away.
                    m_threadIndustry = boost::thread([this, client] { doRequestSectorData(client); });
                } else {
                    m_bSectorDataRequested = false;
                }
            }
        }
    }

    switch (outcome) {
    case Outcome::AlreadyRequested:
        showIndustryMessage("当前行业信息已是最新!");
        break;
    case Outcome::NoClient:
        emit sigPopQuoterSelectDialog();
        showIndustryMessage("股票行情主站不存在, 请配置后重试!");
        break;
    case Outcome::NotConnected:
        emit sigPopQuoterSelectDialog();
        showIndustryMessage("股票行情主站未连接, 请连接后重试!");
        break;
    case Outcome::Current:
    case Outcome::Started:
        break;
    }
}

// Runs on m_threadIndustry. It must not take m_mutexBuild, because tryRequestAllSectorData may
// hold that mutex while joining this thread, and the two would wait for each other.
void CSectorManager::doRequestSectorData(boost::shared_ptr<net::RPCClient> client)
{
    QV_INFO(g_MWStdLogger, "init sector data start..");
    bson::BSONObjBuilder builder;
    builder.append("market", "SH");
    builder.append("stock", "XXXXXX");
    // The casts fix the BSON number type of the fields: int is stored with 32 bits, long long with
    // 64.
    builder.append("metaId", static_cast<int>(2009));
    builder.append("period", static_cast<long long>(86400000));
    builder.append("timeTag", static_cast<long long>(quoter::TimeSeq::TIME_LASTED.m_nTime));
    builder.append("compress", true);
    builder.append("platform_id", static_cast<int>(10000));
    builder.append("model", static_cast<int>(1));
    const bson::BSONObj params = builder.obj();

    if (!client) {
        QV_ERROR(g_MWStdLogger, "init sector, proxy quoter client is null..");
        m_bSectorDataRequested = false;
        return;
    }

    // The handlers catch everything, because an exception that leaves a thread function terminates
    // the program. Each of them clears the request flag so that the download can be tried again.
    try {
        const bson::BSONObj reply = client->request("requestByDaily", params, 0, 0);
        // Tested after the request returns, since the release may have begun while the thread was
        // waiting for the reply.
        if (m_bReleasing)
            QV_INFO(g_MWStdLogger, "industry data arrived while the sector manager is released; dropped.");
        else
            processAllSectorList(reply);
    } catch (const bson::BSONObj& error) {
        m_bSectorDataRequested = false;
        QV_ERROR(g_MWStdLogger, (boost::format("request setor data bson exception:%1%") % error.toString()).str());
    } catch (const std::exception& error) {
        m_bSectorDataRequested = false;
        QV_ERROR(g_MWStdLogger, std::string("request setor data exception:") + error.what());
    } catch (...) {
        m_bSectorDataRequested = false;
        QV_ERROR(g_MWStdLogger, "request setor data unknown error.");
    }
    QV_INFO(g_MWStdLogger, "init sector data end..");
}

// The flag is raised before the wait, so a reply arriving meanwhile is dropped instead of being
// queued to a manager about to go. The call blocks until a running request has ended.
void CSectorManager::joinIndustryDownload()
{
    m_bReleasing = true;
    if (m_threadIndustry.joinable())
        m_threadIndustry.join();
}

// --- reply ------------------------------------------------------------------------------------

void CSectorManager::parseIndustryReply(const bson::BSONObj& reply, IndustryLevelMap& levels,
                                        IndustryStockMap& stocks)
{
    // The outputs start empty and may be left partly filled when a record throws. The caller
    // passes local tables, so those in use are not affected.
    levels.clear();
    stocks.clear();
    const bson::BSONObj plain = p4delta::p4deltaDecompress(reply);
    bson::BSONObjIterator it(plain);
    std::vector<std::string> keys;
    while (it.more()) {
        const bson::BSONElement element = it.next();
        if (element.type() != bson::Object && element.type() != bson::Array)
            continue;
        const bson::BSONObj record = element.embeddedObject();
        if (textField(record, "2") != kIndustrySystem)
            continue;
        const std::string name = textField(record, "1");
        // -1 marks a name without a level in this scheme; such a record is skipped before its
        // members are read.
        const int level = swIndustryLevel(name);
        if (level == -1)
            continue;
        const std::string members = textField(record, "4");

        keys.clear();
        // Keys are collected first and enter the tables after the whole record has passed, so a
        // bad key drops the record completely and not halfway.
        bool unsafe = breaksFileLine(name);
        // Members are groups of a prefix and a list. "SH:600000,600001;SZ:000001" becomes
        // SH600000, SH600001 and SZ000001. A group without a colon has fewer than two parts and is
        // skipped.
        for (const std::string& group : splitKeep(members, ";")) {
            if (unsafe)
                break;
            const std::vector<std::string> parts = splitKeep(group, ":");
            if (parts.size() < 2)
                continue;
            for (const std::string& item : splitKeep(parts[1], ",")) {
                if (item.find('|') != std::string::npos)
                    continue;
                std::string key = parts[0] + item;
                // The joined key is tested because the prefix has not been split at commas and may
                // still contain one.
                if (breaksFileLine(key)) {
                    unsafe = true;
                    break;
                }
                keys.push_back(std::move(key));
            }
        }
        if (unsafe) {
            QV_WARN(g_MWStdLogger, "industry record of level " + std::to_string(level) +
                                       " dropped: a line break or comma in its name or member keys");
            continue;
        }

        const QString qsName = ZB::sToQs(name);
        QMap<std::string, QString>& byKey = levels[level];
        // Indexing creates the entry even if no key was collected, so an industry without members
        // still gets a line in the file.
        std::vector<std::string>& list = stocks[name];
        for (std::string& key : keys) {
            // insert() copies the key and must come before the move in the next step. If two
            // industries of one level claim the same key, the later one replaces the earlier in
            // `byKey`, while both member lists keep it.
            byKey.insert(key, qsName);
            list.push_back(std::move(key));
        }
    }
}

void CSectorManager::processAllSectorList(const bson::BSONObj& reply)
{
    // Shared pointers let the queued call below own the tables after this method has returned, and
    // let it swap their content although the lambda's captures are const.
    auto levels = boost::make_shared<IndustryLevelMap>();
    auto stocks = boost::make_shared<IndustryStockMap>();
    parseIndustryReply(reply, *levels, *stocks);

    if (QThread::currentThread() == thread()) {
        applyIndustryData(*levels, *stocks);
        return;
    }
    // A reply parsed on the worker is applied on the manager's thread, which may take m_mutexBuild
    // and show messages. With `this` as context, Qt discards the queued call if the manager is
    // destroyed first.
    QMetaObject::invokeMethod(
        this, [this, levels, stocks] { applyIndustryData(*levels, *stocks); }, Qt::QueuedConnection);
}

void CSectorManager::applyIndustryData(IndustryLevelMap& levels, IndustryStockMap& stocks)
{
    // Read before the swap, because afterwards `stocks` holds the old table.
    const bool empty = stocks.empty();
    size_t count = 0;
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_mutexIndustry);
        // Both tables change under one lock, so a reader holding it does not see the levels of one
        // download with the stocks of another.
        m_mapIndustryByCode.swap(levels);
        m_mapSwIndustryStock.swap(stocks);
        count = m_mapSwIndustryStock.size();
    }
    // The old tables go here, outside the lock.
    levels.clear();
    stocks.clear();

    // An empty result returns before the write, so the file from an earlier download stays as it
    // is, and no update signal goes out.
    if (empty) {
        m_bSectorDataRequested = false;
        showIndustryMessage("未获取到行业信息!");
        QV_INFO(g_MWStdLogger, "parse industry data finish, data is empty.");
        return;
    }
    QV_DEBUG(g_MWStdLogger, "industry data parsed, industries: " + std::to_string(count));
    if (writeIndustryDataInfo()) {
        showIndustryMessage("更新行业信息成功!");
    } else {
        // The new tables are in use but not kept: the next request may
        // download and save them again.
        m_bSectorDataRequested = false;
        showIndustryMessage(kIndustryNotKept);
    }
    // Sent even when the file could not be written, since the tables in memory have changed in
    // either case.
    m_sigIndustryUpdated();
}

// --- file -------------------------------------------------------------------------------------

std::string CSectorManager::formatIndustryFile(const std::string& tradeDay, const IndustryStockMap& stocks)
{
    // Computes the exact length so that the text is built without reallocation. Day "20240102" and
    // industry A with SH1 and SH2 give 9 + 3 + 4 + 4 = 20 bytes, the length of the day line plus
    // "A,SH1,SH2,".  Both line ends are included.
    size_t size = tradeDay.size() + 1;
    for (const auto& industry : stocks) {
        size += industry.first.size() + 2;
        for (const std::string& key : industry.second)
            size += key.size() + 1;
    }
    std::string content;
    content.reserve(size);
    content += tradeDay;
    content += '\n';
    for (const auto& industry : stocks) {
        content += industry.first;
        content += ',';
        for (const std::string& key : industry.second) {
            content += key;
            content += ',';
        }
        content += '\n';
    }
    return content;
}

// For callers that need no result; success or failure is still logged by writeIndustryDataInfo.
void CSectorManager::saveIndustryDataInfo()
{
    writeIndustryDataInfo();
}

bool CSectorManager::writeIndustryDataInfo()
{
    size_t count = 0;
    std::string body;
    const std::string tradeDay = clientTradeDay();
    {
        // The text is built as a copy under m_mutexIndustry, and the slow file work follows after
        // its release. This method does not hold the two mutexes together, so they cannot block
        // each other here.
        boost::lock_guard<boost::recursive_mutex> lock(m_mutexIndustry);
        count = m_mapSwIndustryStock.size();
        body = formatIndustryFile(tradeDay, m_mapSwIndustryStock);
    }

    const std::string folder = industryFolder();
    boost::system::error_code error;
    if (!boost::filesystem::is_directory(folder, error)) {
        error.clear();
        boost::filesystem::create_directories(folder, error);
        if (error || !boost::filesystem::is_directory(folder)) {
            QV_ERROR(g_MWStdLogger, (boost::format("save industry data failed, data size is %1%. cannot make %2%: %3%") %
                                     count % folder % error.message())
                                        .str());
            return false;
        }
    }

    const std::string path = folder + "/IndustryData.txt";
    QString reason;
    bool written = false;
    {
        // tryRequestAllSectorData reads the file's trade day under the same mutex, so the check
        // and the write do not overlap.
        boost::lock_guard<boost::recursive_mutex> lock(m_mutexBuild);
        written = utils::FileHelper::writeWhole(QString::fromStdString(path),
                                                QByteArray(body.data(), static_cast<int>(body.size())), &reason);
    }
    if (written)
        QV_INFO(g_MWStdLogger,
                (boost::format("save industry data success, data size is %1%, tradeday is %2%.") % count % tradeDay)
                    .str());
    else
        QV_ERROR(g_MWStdLogger,
                 (boost::format("save industry data failed, data size is %1%. the old file kept: %2% (%3%)") % count %
                  path % reason.toStdString())
                     .str());
    return written;
}

// Reads the format made by formatIndustryFile, but rebuilds just the lookup from key to industry
// name per level. The result counts the lines after the first, not the industries accepted: "day",
// "A,x," and the empty piece after the last newline give 2.
int CSectorManager::parseIndustryFile(const std::string& content, IndustryLevelMap& levels, std::string& tradeDay)
{
    levels.clear();
    const std::vector<std::string> lines = splitKeep(content, "\n");
    tradeDay = lines.front();
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = splitKeep(lines[i], ",");
        // The newline at the end of the file leaves one empty line, which is skipped here.
        if (fields.front().empty())
            continue;
        const int level = swIndustryLevel(fields.front());
        if (level == -1)
            continue;
        const QString name = ZB::sToQs(fields.front());
        QMap<std::string, QString>& byKey = levels[level];
        for (size_t f = 1; f < fields.size(); ++f) {
            if (!fields[f].empty())
                byKey.insert(fields[f], name);
        }
    }
    return static_cast<int>(lines.size()) - 1;
}

// A missing or unreadable file leaves the tables in memory unchanged.
void CSectorManager::loadIndustryDataInfo()
{
    std::string content;
    if (!utils::FileHelper::open(industryFilePath(), content)) {
        QV_INFO(g_MWStdLogger, "local sector data not exist.");
        return;
    }
    IndustryLevelMap levels;
    std::string tradeDay;
    const int lines = parseIndustryFile(content, levels, tradeDay);
    QV_DEBUG(g_MWStdLogger,
             (boost::format("load industry data, data size is %1%, tradeday is %2%.") % lines % tradeDay).str());
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_mutexIndustry);
        // Parsing is finished before the lock is taken, so it covers just the swap. `levels` then
        // holds the old table and is freed after the lock is gone. m_mapSwIndustryStock, the table
        // that writeIndustryDataInfo saves from, is not filled here.
        m_mapIndustryByCode.swap(levels);
    }
}

} // namespace KQ
