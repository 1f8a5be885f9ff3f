// Engine hooks called on engine threads while the GUI thread edits the
// catalog: no race, no lost node, a consistent tree at the end; and the
// manager's release while a hook runs.
#include <QSet>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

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

    std::vector<se::Delivery> work;
    for (int t = 1; t <= 2; ++t) {
        work.push_back(engine()->runOnEngineThread(
            [=] {
                for (int i = 0; i < rounds; ++i) {
                    std::vector<long long> times;
                    std::vector<double> values;
                    const std::string tag = std::to_string(t) + "_" + std::to_string(i);
                    const std::string folderName = folder("", "f" + tag, false);
                    if (!create(folderName, "e" + tag, 60000, times, values, false).empty())
                        ++shared->created;
                    shared->listed += static_cast<int>(list().size() > 0);
                    if (i % 40 == 39)
                        load();
                }
            },
            t));
    }

    int i = 0;
    auto running = [&] {
        for (const se::Delivery& d : work) {
            if (!d.isDone())
                return true;
        }
        return false;
    };
    while (running() || i < rounds) {
        const QString name = QString("g%1").arg(i);
        manager()->addData(name + "_300", "");
        if (i > 0)
            manager()->removeData(QString("g%1").arg(i - 1), "", false);
        QVector<QString> moved{name};
        manager()->moveData(QString::fromUtf8("投中产品分析"), moved);
        manager()->getDataList();
        manager()->getDataInfo(name);
        qvtest::spin(0);
        ++i;
    }
    for (const se::Delivery& d : work)
        ASSERT_TRUE(d.wait(20000));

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

TEST_F(ExternalThreads, ReleaseWaitsForAHookInFlight)
{
    loadSettingsXml();
    struct Shared
    {
        std::atomic<bool> entered{false};
        std::atomic<bool> go{false};
    };
    auto shared = std::make_shared<Shared>();
    QObject::connect(
        manager(), &CExternalDataManager::sigAddExternalDataFinish, manager(),
        [shared] {
            shared->entered = true;
            while (!shared->go)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        Qt::DirectConnection);
    auto hook = copyHook(se::s_createExternalData);
    auto result = std::make_shared<std::string>("<none>");
    const se::Delivery inFlight = engine()->runOnEngineThread([hook, result] {
        std::vector<long long> times;
        std::vector<double> values;
        *result = hook("", "late", 60000, times, values, false);
    }, 1);
    for (int i = 0; i < 5000 && !shared->entered; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(shared->entered) << "the hook never reached its signal";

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
