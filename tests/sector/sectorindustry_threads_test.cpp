#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "sectorindustry_fixture.h"
#include "support/qvtest.h"
#include "support/readerthreads.h"

namespace {

using namespace sectortest;
using namespace std::chrono_literals;
using Client = net::ScriptedRPCClient;

class SectorIndustryThreads : public IndustryFixture
{
};

// Readers on four threads ask for industries while downloads parse on their
// thread, their results are swapped in, the file is written and read back;
// every answer a reader gets is one of the names the tables ever held.
TEST_F(SectorIndustryThreads, ReadersWhileDownloadsParseAndSwap)
{
    std::vector<bson::BSONObj> records;
    for (int i = 0; i < 40; ++i) {
        std::string members = "SH:";
        for (int k = 0; k < 25; ++k)
            members += std::to_string(600000 + i * 25 + k) + ",";
        records.push_back(industryRecord("SW1行业" + std::to_string(i), members));
    }
    const bson::BSONObj full = industryReply(records);
    const bson::BSONObj empty = industryReply({});

    net::ScriptedRPCClientPtr client = quoteClient();
    KQ::CSectorManager* manager = sectors();
    auto updates = std::make_shared<std::atomic<int>>(0);
    manager->industryUpdatedSignal().connect([updates] { ++*updates; });

    auto odd = std::make_shared<std::atomic<int>>(0);
    qvtest::ReaderThreads readers(4, [odd, manager](int t, int round) {
        const int i = t + round;
        const std::string key = "SH" + std::to_string(600000 + (i * 37) % 1000);
        const QString name = manager->getIndustryByCode(key, 1);
        if (!name.isEmpty() && !name.startsWith(QStringLiteral("SW1行业")))
            ++*odd;
        manager->getIndustryByCode(key, 2);
    });

    // Alternate full and empty replies; after a good one the flag is
    // cleared as a new trading day would.
    for (int round = 0; round < 10; ++round) {
        const bool withData = round % 2 == 0;
        client->push(Client::reply(withData ? full : empty));
        const int before = *updates;
        const int messages = KQ::getMsgService()->messages().size();
        manager->tryRequestAllSectorData();
        ASSERT_TRUE(qvtest::waitFor([&] { return KQ::getMsgService()->messages().size() > messages; }))
            << "round " << round;
        if (withData) {
            EXPECT_EQ(*updates, before + 1);
            manager->loadIndustryDataInfo();
            IndustryAccess::clearRequested(manager);
            QFile::remove(industryFile());
        }
    }
    // A parse on a foreign thread, delivered through the queued call.
    ASSERT_TRUE(qvtest::runOnForeignThread([manager, full] { IndustryAccess::callProcess(manager, full); }));
    ASSERT_TRUE(qvtest::waitFor([&] { return !manager->getIndustryByCode("SH600999", 1).isEmpty(); }));

    ASSERT_TRUE(readers.waitForRounds(1));
    readers.stop();
    EXPECT_EQ(odd->load(), 0);
    EXPECT_EQ(manager->getIndustryByCode("SH600000", 1), QStringLiteral("SW1行业0"));
    EXPECT_EQ(client->callCount(), 10u);
}

} // namespace
