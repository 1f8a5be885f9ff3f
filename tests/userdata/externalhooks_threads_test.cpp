// Engine hooks called on engine threads while the GUI thread edits the
// catalog: no race, no lost node, a consistent tree at the end; and the
// manager's release while a hook runs.
#include <QCoreApplication>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "basekit/filehelper.h"
#include "support/qvtest.h"
#include "userdata_fixture.h"

using KQ::CExternalDataInfo;
using KQ::CExternalDataManager;
using namespace userdatatest;

namespace {

// Every node of the tree is in the name map under its name, once, and its
// parent lists it.
void expectConsistent(KQ::CExternalDataManager* manager)
{
    QSet<const CExternalDataInfo*> seen;
    std::function<void(const CExternalDataInfo*)> walk = [&](const CExternalDataInfo* node) {
        for (const CExternalDataInfo* child : node->children) {
            ASSERT_EQ(node, child->parent) << child->name.toStdString();
            ASSERT_FALSE(seen.contains(child)) << child->name.toStdString();
            seen.insert(child);
            ASSERT_EQ(child, manager->getCatalog(child->name)) << child->name.toStdString();
            walk(child);
        }
    };
    walk(manager->getRootCatalog());
    EXPECT_EQ(manager->getDataKeyList().size(), seen.size());
}

/**
 * Runs hookRound(thread, round) for `rounds` rounds on engine threads 1 and 2
 * while the GUI thread runs guiRound(round) (and its event loop) for at
 * least as many rounds and until both threads are done.
 */
void whileHooksRun(int rounds, const std::function<void(int thread, int round)>& hookRound,
                   const std::function<void(int round)>& guiRound)
{
    std::vector<se::Delivery> work;
    for (int t = 1; t <= 2; ++t) {
        work.push_back(engineDriver()->runOnEngineThread(
            [=] {
                for (int i = 0; i < rounds; ++i)
                    hookRound(t, i);
            },
            t));
    }
    auto running = [&] {
        return std::any_of(work.begin(), work.end(), [](const se::Delivery& d) { return !d.isDone(); });
    };
    for (int i = 0; running() || i < rounds; ++i) {
        guiRound(i);
        QCoreApplication::processEvents();
    }
    for (const se::Delivery& d : work)
        ASSERT_TRUE(d.wait(20000));
}

} // namespace

class ExternalThreads : public UserDataFixture
{
};

TEST_F(ExternalThreads, HooksOnEngineThreadsWhileTheGuiThreadAddsAndRemoves)
{
    loadSettingsXml();
    struct Shared
    {
        std::atomic<int> created{0};
        std::atomic<int> listed{0};
    };
    auto shared = std::make_shared<Shared>();
    auto create = copyHook(se::s_createExternalData);
    auto folder = copyHook(se::s_createExternalDataFolder);
    auto list = copyHook(se::s_getExternalDataList);
    auto load = copyHook(se::s_loadExternalData);
    const int rounds = 150;

    whileHooksRun(
        rounds,
        [=](int t, int i) {
            std::vector<long long> times;
            std::vector<double> values;
            const std::string tag = std::to_string(t) + "_" + std::to_string(i);
            const std::string folderName = folder("", "f" + tag, false);
            if (!create(folderName, "e" + tag, 60000, times, values, false).empty())
                ++shared->created;
            shared->listed += static_cast<int>(list().size() > 0);
            if (i % 40 == 39)
                load();
        },
        [](int i) {
            const QString name = QString("g%1").arg(i);
            manager()->addData(name + "_300", "");
            if (i > 0)
                manager()->removeData(QString("g%1").arg(i - 1), "", false);
            QVector<QString> moved{name};
            manager()->moveData(QString::fromUtf8("投中产品分析"), moved);
            manager()->getDataList();
            manager()->getDataInfo(name);
        });

    EXPECT_EQ(2 * rounds, shared->created.load());
    EXPECT_EQ(2 * rounds, shared->listed.load());
    expectConsistent(manager());
    // Every item the hooks made is in the catalog (reloads bring them back from their files).
    for (int t = 1; t <= 2; ++t) {
        for (int k = 0; k < rounds; ++k)
            EXPECT_TRUE(manager()->isExist(QString("e%1_%2").arg(t).arg(k))) << t << " " << k;
    }
    qvtest::spin(50);
}

namespace {

// One signal of the manager as a receiver saw it.
struct Seen
{
    QThread* thread;
    QString text; // the signal and its arguments
};

} // namespace

TEST_F(ExternalThreads, SignalsOfHooksOnEngineThreadsArriveOnTheGuiThreadInOrder)
{
    loadSettingsXml();
    auto create = copyHook(se::s_createExternalData);
    auto folder = copyHook(se::s_createExternalDataFolder);
    const int rounds = 120;
    // Both engine threads make a folder and an item in it per round, while
    // the GUI thread adds and removes items of its own, removes what the
    // hooks made, and spins its event loop.
    auto hooksOnTwoThreads = [&](const std::string& prefix) {
        int removed[3] = {0, 0, 0};
        whileHooksRun(
            rounds,
            [=](int t, int i) {
                std::vector<long long> times;
                std::vector<double> values;
                const std::string tag = prefix + std::to_string(t) + "_" + std::to_string(i);
                const std::string made = folder("", "f" + tag, false);
                EXPECT_EQ(made, "f" + tag);
                EXPECT_EQ(create(made, "e" + tag, 60000, times, values, false), "e" + tag);
            },
            [&](int i) {
                const QString name = QString("g%1%2").arg(QString::fromStdString(prefix)).arg(i);
                manager()->addData(name + "_300", "");
                manager()->removeData(name, "", false);
                for (int t = 1; t <= 2; ++t) {
                    const QString made =
                        QString("e%1%2_%3").arg(QString::fromStdString(prefix)).arg(t).arg(removed[t]);
                    if (manager()->isExist(made)) {
                        manager()->removeData(made, "", false);
                        ++removed[t];
                    }
                }
            });
        qvtest::spin(50);
    };

    // First with nobody connected to the manager, as at start-up.
    hooksOnTwoThreads("a");

    std::mutex seenMutex; // a receiver must not assume its thread
    std::vector<Seen> seen;
    auto record = [&seen, &seenMutex](const QString& text) {
        std::lock_guard<std::mutex> lock(seenMutex);
        seen.push_back({QThread::currentThread(), text});
    };
    QObject::connect(manager(), &CExternalDataManager::sigDataChanged, manager(),
                     [record](int op, QString name) { record(QString("changed %1 %2").arg(op).arg(name)); },
                     Qt::DirectConnection);
    QObject::connect(manager(), &CExternalDataManager::sigCatalogChange, manager(),
                     [record](int op, QString name, QString in) {
                         record(QString("catalog %1 %2 %3").arg(op).arg(name, in));
                     },
                     Qt::DirectConnection);
    QObject::connect(manager(), &CExternalDataManager::sigAddExternalDataFinish, manager(),
                     [record](QString name, int period, int type, QString in) {
                         record(QString("added %1 %2 %3 %4").arg(name).arg(period).arg(type).arg(in));
                     },
                     Qt::DirectConnection);
    hooksOnTwoThreads("b");

    std::lock_guard<std::mutex> lock(seenMutex);
    ASSERT_FALSE(seen.empty());
    for (const Seen& s : seen)
        ASSERT_EQ(s.thread, QCoreApplication::instance()->thread()) << s.text.toStdString();
    // Each engine thread's signals come in the order its hooks made the
    // changes, and what the GUI thread removed comes after it was added.
    for (int t = 1; t <= 2; ++t) {
        QStringList expected, got;
        const QString mine = QString("b%1_").arg(t);
        for (int i = 0; i < rounds; ++i) {
            const QString f = QString("fb%1_%2").arg(t).arg(i), e = QString("eb%1_%2").arg(t).arg(i);
            expected << "changed 0 " + f << QString::fromUtf8("catalog 0 %1 外部数据").arg(f)
                     << QString("added %1 60 0 %2").arg(e, f);
        }
        for (const Seen& s : seen) {
            if (s.text.startsWith("changed 0 f" + mine) || s.text.startsWith("catalog 0 f" + mine) ||
                s.text.startsWith("added e" + mine))
                got << s.text;
        }
        EXPECT_EQ(got, expected) << t;
        for (int i = 0; i < rounds; ++i) {
            const QString e = QString("eb%1_%2").arg(t).arg(i);
            int added = -1, gone = -1;
            for (int k = 0; k < static_cast<int>(seen.size()); ++k) {
                if (seen[k].text.startsWith("added " + e + " "))
                    added = k;
                if (seen[k].text == "changed 1 " + e)
                    gone = k;
            }
            if (gone >= 0) {
                EXPECT_LT(added, gone) << e.toStdString();
                EXPECT_GE(added, 0) << e.toStdString();
            }
        }
    }
    expectConsistent(manager());
}

TEST_F(ExternalThreads, ReleaseWaitsForAHookInFlight)
{
    loadSettingsXml();
    struct Shared
    {
        std::atomic<bool> entered{false};
        std::atomic<bool> go{false};
    };
    auto shared = std::make_shared<Shared>();
    // The hook is held while it writes the item's descriptor, on its engine thread.
    utils::FileHelper::setStepHook([shared](utils::FileHelper::Step, const QString& path, const QString&) {
        if (path.endsWith("/late.info")) {
            shared->entered = true;
            while (!shared->go)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    });
    struct Unhold // however the test ends
    {
        std::shared_ptr<Shared> shared;
        ~Unhold()
        {
            shared->go = true;
            utils::FileHelper::setStepHook({});
        }
    } unhold{shared};
    auto hook = copyHook(se::s_createExternalData);
    auto result = std::make_shared<std::string>("<none>");
    const se::Delivery inFlight = engine()->runOnEngineThread([hook, result] {
        std::vector<long long> times;
        std::vector<double> values;
        *result = hook("", "late", 60000, times, values, false);
    }, 1);
    for (int i = 0; i < 5000 && !shared->entered; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(shared->entered) << "the hook never reached its descriptor";

    std::thread opener([shared] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shared->go = true;
    });
    releaseManagers(); // must wait for the hook, not free the catalog under it
    opener.join();
    ASSERT_TRUE(inFlight.wait());
    EXPECT_EQ("late", *result);

    // The engine's copy after release answers empty and touches nothing.
    auto after = std::make_shared<std::string>("<none>");
    onEngineThread([hook, after] {
        std::vector<long long> times;
        std::vector<double> values;
        *after = hook("", "later", 60000, times, values, false);
    });
    EXPECT_EQ("", *after);
}
