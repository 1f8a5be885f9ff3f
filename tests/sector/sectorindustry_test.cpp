/*
 * Follows the industry download from the start to the saved file, with a scripted RPC client in
 * place of a server. A start looks at the request flag, the day in IndustryData.txt and the
 * clients installed, then asks in the background. The reply is turned into two maps, by industry
 * and by level, and saved; after that the user's message and the signal follow. The flag holds
 * back a second start, and failed or empty downloads clear it. Since the work runs beside the
 * test, results are awaited with waitFor or the client's own wait calls.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "sectorindustry_fixture.h"
#include "support/logcapture.h"
#include "support/qvtest.h"

namespace {

using namespace sectortest;
using namespace std::chrono_literals;
using Client = net::ScriptedRPCClient;
using ClientPtr = net::ScriptedRPCClientPtr;

// Shown when the flag is already set, which is also the case while a download is still running.
const QString kCurrent = QStringLiteral("当前行业信息已是最新!");
const QString kUpdated = QStringLiteral("更新行业信息成功!");
// The reply came but held no usable industry; nothing is saved and the flag is cleared.
const QString kEmpty = QStringLiteral("未获取到行业信息!");
// The maps hold the new data but the file could not be written, so the answers last only as long
// as the manager.
const QString kNotKept = QStringLiteral("行业信息已更新, 但未能保存到本地!");
// This text and the next belong to starts that end before a request: no client at all, or one that
// is not connected. Both also ask for the server dialog.
const QString kNoServer = QStringLiteral("股票行情主站不存在, 请配置后重试!");
const QString kNotConnected = QStringLiteral("股票行情主站未连接, 请连接后重试!");

class SectorIndustry : public IndustryFixture
{
protected:
    /** A reply with two industries of two levels and one member group each. */
    static bson::BSONObj smallReply()
    {
        // The digit after "SW" is the level, and a member group is a market, a colon and codes
        // split by commas. "SH:600000,600001" gives SH600000 and SH600001 at level 1.
        return industryReply({industryRecord("SW1银行", "SH:600000,600001"), industryRecord("SW2证券", "SZ:000001")});
    }

    /** Connects a counter to the industry signal; the count lives as long as the returned pointer. */
    static std::shared_ptr<std::atomic<int>> countUpdates(KQ::CSectorManager* manager)
    {
        // The slot keeps its own copy of the pointer, so a late signal still counts into live
        // memory. The counter is atomic because the slot need not run on the thread that reads it.
        auto count = std::make_shared<std::atomic<int>>(0);
        manager->industryUpdatedSignal().connect([count] { ++*count; });
        return count;
    }
};

// The full run of a good download: the exact request, the order of save, message and signal, the
// thread of the signal, and the refusal of a second start.
TEST_F(SectorIndustry, DownloadSendsTheDailyRequestAndSavesBeforeReporting)
{
    ClientPtr client = quoteClient();
    client->setDefault(Client::reply(smallReply()));
    KQ::CSectorManager* manager = sectors();
    qvtest::LogCapture log;

    // When the signal comes, the file is written and the message shown.
    auto seen = std::make_shared<QByteArray>();
    auto shownBefore = std::make_shared<bool>(false);
    // The file and the messages are read inside the slot, because a check after the wait could not
    // tell whether they were there before the signal.
    manager->industryUpdatedSignal().connect([seen, shownBefore] {
        *seen = SectorFixture::readFile(IndustryFixture::industryFile());
        *shownBefore = IndustryFixture::messageTexts().contains(kUpdated);
    });
    const QThread* gui = QThread::currentThread();
    auto signalThread = std::make_shared<const QThread*>(nullptr);
    manager->industryUpdatedSignal().connect([signalThread] { *signalThread = QThread::currentThread(); });

    manager->tryRequestAllSectorData();
    // The slot fills the array from the file, so a signal sent before the save would leave it
    // empty and the wait would run out.
    ASSERT_TRUE(qvtest::waitFor([&] { return !seen->isEmpty(); })) << "no industry signal";

    const std::vector<Client::Call> calls = client->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "requestByDaily");
    EXPECT_EQ(calls[0].compress, 0);
    EXPECT_EQ(calls[0].timeoutMs, 0u);
    // The table is walked in step with the request, so it fixes the order of the fields as well as
    // their names and types.
    struct Field
    {
        const char* name;
        bson::BSONType type;
    };
    // The type counts and not just the value: 86400000 would fit an int, but "period" must be sent
    // as a long.
    const Field fields[] = {{"market", bson::String},     {"stock", bson::String},   {"metaId", bson::NumberInt},
                            {"period", bson::NumberLong}, {"timeTag", bson::NumberLong}, {"compress", bson::Bool},
                            {"platform_id", bson::NumberInt}, {"model", bson::NumberInt}};
    bson::BSONObjIterator it(calls[0].params);
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        // An assert, because next() must not be called when no field is left.
        ASSERT_TRUE(it.more());
        const bson::BSONElement element = it.next();
        EXPECT_STREQ(element.fieldName(), field.name);
        EXPECT_EQ(element.type(), field.type);
    }
    // The request carries no field beyond those in the table.
    EXPECT_FALSE(it.more());
    const bson::BSONObj& params = calls[0].params;
    EXPECT_EQ(params["market"].String(), "SH");
    EXPECT_EQ(params["stock"].String(), "XXXXXX");
    EXPECT_EQ(params["metaId"].Int(), 2009);
    EXPECT_EQ(params["period"].Long(), 86400000LL);
    EXPECT_EQ(params["timeTag"].Long(), quoter::TimeSeq::TIME_LASTED.m_nTime);
    EXPECT_TRUE(params["compress"].Bool());
    EXPECT_EQ(params["platform_id"].Int(), 10000);
    EXPECT_EQ(params["model"].Int(), 1);

    // The first line is the trading day. Then comes one line per industry, where a comma follows
    // each key, the last one included.
    EXPECT_EQ(*seen, QByteArray("20240614\nSW1银行,SH600000,SH600001,\nSW2证券,SZ000001,\n"));
    EXPECT_TRUE(*shownBefore);
    EXPECT_EQ(*signalThread, gui);
    EXPECT_EQ(manager->getIndustryByCode("SH600001", 1), QStringLiteral("SW1银行"));
    EXPECT_EQ(manager->getIndustryByCode("SZ000001", 2), QStringLiteral("SW2证券"));

    // The save's log line comes before the success message's.
    size_t saved = 0, shown = 0, index = 0;
    // Positions count from 1, so 0 can mean that the line was not found.
    for (const qvtest::LogLine& line : log.lines()) {
        ++index;
        // rfind with position 0 tests for a prefix only; the line may go on after this text.
        if (line.message.rfind("save industry data success, data size is 2, tradeday is 20240614.", 0) == 0)
            saved = index;
        if (shown == 0 && line.message.find(kUpdated.toStdString()) != std::string::npos)
            shown = index;
    }
    EXPECT_GT(saved, 0u);
    EXPECT_GT(shown, saved);

    // The flag stays set: a later start downloads nothing.
    KQ::getMsgService()->clear();
    manager->tryRequestAllSectorData();
    EXPECT_EQ(messageTexts(), QStringList{kCurrent});
    EXPECT_EQ(client->callCount(), 1u);
}

// What a start does before any request, by the file's day and the clients installed.
TEST_F(SectorIndustry, StartDecidesByFileDayAndClient)
{
    // The order matters: the setups that write a file come first, and the check "<= FileEmpty"
    // below relies on it.
    enum Setup
    {
        FileCurrent,
        FileNewer,
        FileOlder,
        FileEmpty,
        NoClient,
        Disconnected,
        ConnectionClientDown,
        ConnectionClientUp,
    };
    struct Case
    {
        const char* name;
        Setup setup;
        bool requests; // a request reaches the quote client
        bool dialog;
        // The message and the flag are compared only for cases without a request. With a request
        // the reply is empty, which gives its own message and clears the flag again.
        QString message;
        bool flag;
    };
    // The trading day is 20240614. A file of that day or of 20240615 is current and sets the flag
    // without a request, whereas 20240613 or an empty file leads to a download. Without a usable
    // client the flag stays unset, so the user can try again once a server is there.
    const Case cases[] = {
        {"file of today", FileCurrent, false, false, QString(), true},
        {"file of a later day", FileNewer, false, false, QString(), true},
        {"file of an older day", FileOlder, true, false, QString(), true},
        {"empty file", FileEmpty, true, false, QString(), true},
        {"no quote client", NoClient, false, true, kNoServer, false},
        {"quote client disconnected", Disconnected, false, true, kNotConnected, false},
        {"connection's client down, proxy client up", ConnectionClientDown, true, false, QString(), true},
        {"connection's client up", ConnectionClientUp, true, false, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The manager goes first, then the clients, messages and file of the case before. The next
        // sectors() call starts with a fresh flag and empty maps.
        utils::CSingletonT<KQ::CSectorManager>::release();
        utils::CSingletonT<se::CProxyConns>::instance()->clear();
        KQ::getMsgService()->clear();
        QFile::remove(industryFile());

        ClientPtr proxyClient;
        ClientPtr connectionClient;
        switch (c.setup) {
        case FileCurrent:
            writeFile(QStringLiteral("externaldata/Industry/IndustryData.txt"), "20240614\nSW1银行,SH600000,\n");
            break;
        case FileNewer:
            writeFile(QStringLiteral("externaldata/Industry/IndustryData.txt"), "20240615\n");
            break;
        case FileOlder:
            writeFile(QStringLiteral("externaldata/Industry/IndustryData.txt"), "20240613\n");
            proxyClient = quoteClient();
            break;
        case FileEmpty:
            writeFile(QStringLiteral("externaldata/Industry/IndustryData.txt"), "");
            proxyClient = quoteClient();
            break;
        case NoClient:
            break;
        case Disconnected:
            proxyClient = quoteClient(false);
            break;
        case ConnectionClientDown:
        case ConnectionClientUp: {
            // Here a connection in the registry has a client of its own, besides the registry's
            // quote client.
            connectionClient.reset(new Client(c.setup == ConnectionClientUp));
            se::CQuoteConnectionPtr connection(new se::CQuoteConnection(se::EProxyType_Quote, "quote:1"));
            connection->setClient(connectionClient);
            utils::CSingletonT<se::CProxyConns>::instance()->addConnection(connection);
            // Exactly one of the two clients is connected. A connected client of the connection is
            // used; if it is down, the proxy client steps in.
            proxyClient = quoteClient(c.setup == ConnectionClientDown);
            break;
        }
        }
        // The fixture's external-data folder is below the root; make sure the
        // file went where the manager looks.
        if (c.setup <= FileEmpty) {
            ASSERT_TRUE(QFile::exists(industryFile())) << industryFile().toStdString();
        }

        KQ::CSectorManager* manager = sectors();
        QSignalSpy dialog(manager, &KQ::CSectorManager::sigPopQuoterSelectDialog);
        manager->tryRequestAllSectorData();
        if (c.requests) {
            // Picks the client that should have been asked; the other must show no call.
            ClientPtr used = c.setup == ConnectionClientUp ? connectionClient : proxyClient;
            EXPECT_TRUE(used->waitForCalls(1, 5000ms));
            // The call reaches the client before its reply has been handled, so the message needs
            // a wait of its own.
            ASSERT_TRUE(qvtest::waitFor([] { return !IndustryFixture::messageTexts().isEmpty(); }));
            EXPECT_EQ(messageTexts(), QStringList{kEmpty}) << "the scripted reply is empty";
            if (c.setup == ConnectionClientUp) {
                EXPECT_EQ(proxyClient->callCount(), 0u);
            }
        } else {
            // A current file ends the start silently, without even the text that the data is up to
            // date.
            EXPECT_EQ(messageTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
            EXPECT_EQ(IndustryAccess::requested(manager), c.flag);
            if (proxyClient) {
                EXPECT_EQ(proxyClient->callCount(), 0u);
            }
        }
        EXPECT_EQ(dialog.count(), c.dialog ? 1 : 0);
    }
}

// The reply's records: which are used, how member groups become keys, and
// what the file holds afterwards; the file read back gives the same answers.
TEST_F(SectorIndustry, ReplyRecordsBecomeKeysAndSurviveTheFile)
{
    // The elements of a BSON array are named by position, so places 1, 2 and 4 answer to the same
    // field names as an object record. "ignored" and "x" sit at 0 and 3, which are not used.
    bson::BSONArrayBuilder arrayRecord;
    arrayRecord << "ignored" << "SW3城商行" << "申万行业" << "x" << "SZ:002142";
    // Record "0" traced: SH600000 is kept and "600001|X" gives no key. In the second group the
    // empty code between the commas leaves the bare "SZ". "BAD" and "BJ" have no colon and give
    // nothing. Record "5" names the same industry again and adds SH601398 at its end.
    const bson::BSONObj reply = BSON(
        "0" << industryRecord("SW1银行", "SH:600000,600001|X;SZ:000001,,000002;BAD;BJ")
            << "a" << 7 << "b" << "text"                                        // not records
            << "1" << industryRecord("SW4其他", "SH:600003")                   // no level
            << "2" << industryRecord("sw1银行", "SH:600004")                   // lower case: no level
            << "3" << industryRecord("SW1钢铁", "SH:600005", "证监会行业")    // another system
            << "4" << arrayRecord.arr() << "5" << industryRecord("SW1银行", "SH:601398"));
    KQ::CSectorManager* manager = sectors();
    auto updates = countUpdates(manager);
    // Calls the parsing step directly on this thread, so no client and no wait are needed.
    IndustryAccess::callProcess(manager, reply);

    const KQ::CSectorManager::IndustryStockMap expectedStocks = {
        {"SW1银行", {"SH600000", "SZ000001", "SZ", "SZ000002", "SH601398"}}, {"SW3城商行", {"SZ002142"}}};
    EXPECT_EQ(IndustryAccess::stocks(manager), expectedStocks);
    EXPECT_EQ(manager->getIndustryByCode("SH600000", 1), QStringLiteral("SW1银行"));
    EXPECT_EQ(manager->getIndustryByCode("SZ", 1), QStringLiteral("SW1银行"));
    EXPECT_EQ(manager->getIndustryByCode("SZ002142", 3), QStringLiteral("SW3城商行"));
    // The levels are kept apart: a key known at level 3 gives an empty name at level 1.
    EXPECT_EQ(manager->getIndustryByCode("SZ002142", 1), QString());
    for (const char* absent : {"SH600001", "SH600003", "SH600004", "SH600005"})
        EXPECT_EQ(manager->getIndustryByCode(absent, 1), QString()) << absent;
    EXPECT_EQ(*updates, 1);
    EXPECT_EQ(readFile(industryFile()),
              QByteArray("20240614\nSW1银行,SH600000,SZ000001,SZ,SZ000002,SH601398,\nSW3城商行,SZ002142,\n"));

    // A fresh manager reads the file; a line with an empty first field or
    // without a level is skipped.
    utils::CSingletonT<KQ::CSectorManager>::release();
    QFile file(industryFile());
    ASSERT_TRUE(file.open(QIODevice::Append));
    // The third line has an empty field in the middle and no comma at its end; its key SH688003 is
    // read all the same.
    file.write(",SH688001,\nSW9未知,SH688002,\nSW2银行Ⅱ,,SH688003\n");
    file.close();
    manager = sectors();
    manager->loadIndustryDataInfo();
    EXPECT_EQ(manager->getIndustryByCode("SZ000002", 1), QStringLiteral("SW1银行"));
    EXPECT_EQ(manager->getIndustryByCode("SZ002142", 3), QStringLiteral("SW3城商行"));
    EXPECT_EQ(manager->getIndustryByCode("SH688003", 2), QStringLiteral("SW2银行Ⅱ"));
    EXPECT_EQ(manager->getIndustryByCode("SH688001", 1), QString());
    EXPECT_EQ(manager->getIndustryByCode("SH688002", 1), QString());
    EXPECT_TRUE(IndustryAccess::stocks(manager).empty()) << "the load fills only the level map";

    // A missing file keeps what is there.
    ASSERT_TRUE(QFile::remove(industryFile()));
    manager->loadIndustryDataInfo();
    EXPECT_EQ(manager->getIndustryByCode("SZ000002", 1), QStringLiteral("SW1银行"));
}

// A record whose text would break a line of the file is dropped whole.
TEST_F(SectorIndustry, RecordWithLineBreakOrCommaIsDropped)
{
    KQ::CSectorManager* manager = sectors();
    // Four records have a line break or a comma in the name, the market or a code. Written as they
    // are, the first would add a line of its own that puts SH600009 into another industry. Only
    // the last record is kept.
    IndustryAccess::callProcess(manager, industryReply({industryRecord("SW1银行\nSW1假,SH600009,", "SH:600000"),
                                                        industryRecord("SW1保险", "SH:601318,60\r1319"),
                                                        industryRecord("SW1证,券", "SH:600030"),
                                                        industryRecord("SW1煤,", "S,H:601088"),
                                                        industryRecord("SW1汽车", "SH:600104")}));
    EXPECT_EQ(readFile(industryFile()), QByteArray("20240614\nSW1汽车,SH600104,\n"));
    // The maps leave these records out too, so the answers before and after a restart agree.
    // SH601318 is missing although its own code is well formed, because the bad code beside it
    // drops the record.
    for (const char* key : {"SH600000", "SH601318", "SH600030", "S,H601088"})
        EXPECT_EQ(manager->getIndustryByCode(key, 1), QString()) << key;
    EXPECT_EQ(manager->getIndustryByCode("SH600104", 1), QStringLiteral("SW1汽车"));
}

// A throw anywhere in a download (request or parse) clears the flag, keeps
// the answers from before, saves nothing and reports no success.
TEST_F(SectorIndustry, FailedDownloadKeepsTheOldAnswers)
{
    struct Case
    {
        const char* name;
        Client::Step step;
        const char* logPart;
    };
    // The first three fail in the request, the last two while parsing. Those two start with a good
    // record for SH600104, which shows that a reply is taken over as a whole or not at all.
    const Case cases[] = {
        {"bson object", Client::throwBson(BSON("error" << "busy")), "request setor data bson exception:"},
        {"std exception", Client::throwStd("socket closed"), "socket closed"},
        {"int", Client::throwInt(42), "request setor data unknown error."},
        {"record without a system field",
         Client::reply(industryReply({industryRecord("SW1汽车", "SH:600104"), BSON("1" << "SW1钢铁")})),
         "missing or not a string"},
        {"record with a numeric member list",
         Client::reply(industryReply({industryRecord("SW1汽车", "SH:600104"),
                                      BSON("1" << "SW1钢铁" << "2" << "申万行业" << "4" << 5)})),
         "missing or not a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        utils::CSingletonT<KQ::CSectorManager>::release();
        KQ::getMsgService()->clear();
        QFile::remove(industryFile());
        KQ::CSectorManager* manager = sectors();
        // Plants answers from an earlier download in both maps, so that keeping them can be told
        // from never having had any.
        IndustryAccess::levels(manager)[1].insert("SH600000", QStringLiteral("SW1银行"));
        IndustryAccess::stocks(manager)["SW1银行"] = {"SH600000"};
        auto updates = countUpdates(manager);
        ClientPtr client = quoteClient();
        // A pushed step serves one call; the default set further down answers the one after it.
        client->push(c.step);
        qvtest::LogCapture log;

        manager->tryRequestAllSectorData();
        // A failure shows no message and sends no signal, so this closing log line is what the
        // test can wait for.
        ASSERT_TRUE(qvtest::waitFor([&] { return log.contains("init sector data end.."); }));
        EXPECT_TRUE(log.containsPart(c.logPart, 40000));
        EXPECT_FALSE(IndustryAccess::requested(manager));
        EXPECT_EQ(manager->getIndustryByCode("SH600000", 1), QStringLiteral("SW1银行"));
        // Comes from the good first record of the parse cases and must not have slipped in.
        EXPECT_EQ(manager->getIndustryByCode("SH600104", 1), QString());
        EXPECT_EQ(IndustryAccess::stocks(manager).size(), 1u);
        // Gives a signal that was wrongly queued 50 ms to arrive; without this the count of 0
        // would prove little.
        qvtest::spin(50);
        EXPECT_EQ(*updates, 0);
        EXPECT_FALSE(QFile::exists(industryFile()));
        EXPECT_TRUE(messageTexts().isEmpty());

        // The flag was cleared: the next start downloads again.
        client->setDefault(Client::reply(smallReply()));
        manager->tryRequestAllSectorData();
        ASSERT_TRUE(qvtest::waitFor([&] { return *updates == 1; }));
        // One failed call and one good one; a flag left set would have stopped the second.
        EXPECT_EQ(client->callCount(), 2u);
    }
}

// Unlike a failed download, a proper reply without a usable industry replaces the old answers with
// nothing. Its one record belongs to another system.
TEST_F(SectorIndustry, ReplyWithoutIndustriesEmptiesBothMapsAndClearsTheFlag)
{
    ClientPtr client = quoteClient();
    client->push(Client::reply(industryReply({industryRecord("SW1钢铁", "SH:600005", "证监会行业")})));
    KQ::CSectorManager* manager = sectors();
    IndustryAccess::levels(manager)[1].insert("SH600000", QStringLiteral("SW1银行"));
    IndustryAccess::stocks(manager)["SW1银行"] = {"SH600000"};
    auto updates = countUpdates(manager);

    manager->tryRequestAllSectorData();
    ASSERT_TRUE(qvtest::waitFor([] { return !IndustryFixture::messageTexts().isEmpty(); }));
    EXPECT_EQ(messageTexts(), QStringList{kEmpty});
    EXPECT_FALSE(IndustryAccess::requested(manager));
    EXPECT_TRUE(IndustryAccess::stocks(manager).empty());
    EXPECT_EQ(manager->getIndustryByCode("SH600000", 1), QString());
    EXPECT_EQ(*updates, 0);
    // No file is written, so the next start does not find a current day in it and can download
    // again.
    EXPECT_FALSE(QFile::exists(industryFile()));
}

// The folder cannot be made: the failure is logged, the downloaded answers
// stay and are announced, and the user is told they were not kept.
TEST_F(SectorIndustry, FolderErrorIsLoggedAndTheAnswersStay)
{
    // A plain file takes the name of the folder, so the folder cannot be created and the save has
    // to fail.
    writeFile(QStringLiteral("externaldata/Industry"), "a file where the folder belongs");
    KQ::CSectorManager* manager = sectors();
    auto updates = countUpdates(manager);
    qvtest::LogCapture log;
    // Parses the reply without tryRequestAllSectorData, so neither a client nor the flag is
    // involved beforehand.
    IndustryAccess::callProcess(manager, smallReply());
    EXPECT_TRUE(log.containsPart("save industry data failed, data size is 2.", 40000));
    EXPECT_EQ(manager->getIndustryByCode("SH600000", 1), QStringLiteral("SW1银行"));
    EXPECT_EQ(messageTexts(), QStringList{kNotKept});
    EXPECT_EQ(*updates, 1);
    EXPECT_FALSE(IndustryAccess::requested(manager)) << "the next request may download and save again";
}

TEST_F(SectorIndustry, SecondStartWhileDownloadingIsRefused)
{
    ClientPtr client = quoteClient();
    // The reply is held back until releaseBlocked, which keeps the download in the middle of its
    // request for as long as the test needs.
    client->push(Client::block(smallReply()));
    KQ::CSectorManager* manager = sectors();
    auto updates = countUpdates(manager);
    manager->tryRequestAllSectorData();
    // Makes sure the first download has reached the client before the second start is tried.
    ASSERT_TRUE(client->waitForBlocked(1, 5000ms));

    manager->tryRequestAllSectorData();
    EXPECT_EQ(messageTexts(), QStringList{kCurrent});
    EXPECT_EQ(client->callCount(), 1u);

    client->releaseBlocked();
    ASSERT_TRUE(qvtest::waitFor([&] { return *updates == 1; }));
    // The refused start was not queued for later: finishing the first download triggers no further
    // call.
    EXPECT_EQ(client->callCount(), 1u);
}

// Releasing the manager while its download waits for the reply: the release
// waits for the download, which then drops the reply.
TEST_F(SectorIndustry, ReleaseWaitsForABlockedDownload)
{
    ClientPtr client = quoteClient();
    client->push(Client::block(smallReply()));
    KQ::CSectorManager* manager = sectors();
    manager->tryRequestAllSectorData();
    // Without this wait the release could come before the request, and the test would not cover a
    // blocked download.
    ASSERT_TRUE(client->waitForBlocked(1, 5000ms));

    struct Shared
    {
        std::atomic<bool> released{false};
    };
    auto shared = std::make_shared<Shared>();
    // The thread captures both pointers by value, so it keeps the client and the flag alive by
    // itself.
    std::thread releaser([client, shared] {
        // The pause lets the main thread enter the release below while the reply is still held
        // back.
        std::this_thread::sleep_for(200ms);
        // Set before the client is let go. The other way round, the release could return before
        // the flag is set and the check would fail for no reason.
        shared->released = true;
        client->releaseBlocked();
    });
    qvtest::LogCapture log;
    // Blocks this thread until the download has ended, so the worker does not touch a manager that
    // is gone.
    utils::CSingletonT<KQ::CSectorManager>::release();
    EXPECT_TRUE(shared->released.load()) << "release returned before the download";
    // Must be reached, since destroying a thread that was not joined ends the program. That is why
    // the check above is an EXPECT, which does not leave the test.
    releaser.join();
    EXPECT_TRUE(log.contains("init sector data end.."));
    qvtest::spin(50);
    // The reply did arrive, but during the release it is thrown away, so nothing was saved.
    EXPECT_FALSE(QFile::exists(industryFile()));
}

} // namespace
