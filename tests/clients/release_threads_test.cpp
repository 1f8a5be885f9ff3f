// Releasing a manager while its start thread or its watch is busy.
#include <QFile>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "clients/siblingwatch_p.h"
#include "clients_fixture.h"
#include "support/logcapture.h"
#include "support/qvtest.h"
#include "wirecall/rpcengine.h"

namespace clientstest {
namespace {

using namespace KQ;

class Release : public SiblingFixture
{
};

TEST_F(Release, RightAfterTheStart)
{
    const QString program = installSibling(roDir(), "QvRoClient", {{"markerms", "0"}, {"runms", "-1"}});
    const QString link = QString::fromStdString(privateFolder(roDir()) + "/linkPdr");
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        trading()->setLoginUserPwd("alice", "pw", "second");
        trading()->startClientProcess();
        qvtest::spin(i * 60); // before the start, while it spawns, while the watch runs
        releaseManagers();    // joins the start thread, closes the watch
        EXPECT_FALSE(QFile::exists(link));
        // The start may or may not have begun; end whatever was started.
        if (isRunning(program)) {
            EXPECT_TRUE(stopSibling(roDir(), program));
        }
        QFile::remove(roDir() + "/sibling.stop");
    }
}

TEST_F(Release, DuringTheWatch)
{
    const QString program = installSibling(roDir(), "QvRoClient", {{"runms", "-1"}});
    CMultiClientManager* m = trading();
    auto after = std::make_shared<std::atomic<int>>(0);
    auto released = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(m, &CMultiClientManager::sigOtherClientComplete, m,
                     [after, released] {
                         if (released->load())
                             ++*after;
                     },
                     Qt::DirectConnection);
    m->startClientProcess();
    waitForReport(roDir());
    qvtest::spin(1500); // a tick or two of the watch
    released->store(true);
    releaseManagers();
    // The sibling ends now: a watch still running would report it.
    EXPECT_TRUE(stopSibling(roDir(), program));
    qvtest::spin(2500);
    EXPECT_EQ(after->load(), 0);
}

TEST(SiblingWatchRelease, ReturnsWhileEveryPoolThreadIsHeld)
{
    // The strand cannot run the release while every thread of the pool is
    // busy elsewhere: the release waits a few seconds, then shuts the watch
    // itself, and the handlers that run later do nothing.
    net::RPCEngine pool(2);
    auto strand = pool.getStrand("common");
    auto reports = std::make_shared<std::atomic<int>>(0);
    auto watch = std::make_shared<KQ::detail::CSiblingWatch>(strand, [reports] { ++*reports; });
    watch->start(KQ::detail::CSiblingWatch::Target{}); // nothing runs: reported at the first tick
    std::promise<void> armed;
    strand->post([&armed] { armed.set_value(); });
    ASSERT_EQ(armed.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);

    std::promise<void> letGo;
    std::shared_future<void> held = letGo.get_future().share();
    std::atomic<size_t> holding{0};
    for (size_t i = 0; i < pool.threadCount(); ++i) {
        boost::asio::post(pool.ioContext(), [held, &holding] {
            ++holding;
            held.wait();
        });
    }
    while (holding.load() < pool.threadCount())
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(1300)); // the tick is due, its handler queued

    qvtest::LogCapture log;
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        watch->close();
        closed.store(true);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!closed.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool returned = closed.load();
    letGo.set_value(); // the handlers run now
    closer.join();
    EXPECT_TRUE(returned) << "the release waited for the held pool";
    EXPECT_TRUE(log.containsPart("[KQ::detail::CSiblingWatch::close]", 30000)) << "no WARN line";

    // The tick that was due and the queued release both run, and do nothing.
    std::promise<void> drained;
    strand->post([&drained] { drained.set_value(); });
    ASSERT_EQ(drained.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(reports->load(), 0);
    watch->close(); // again: at once
}

} // namespace
} // namespace clientstest
