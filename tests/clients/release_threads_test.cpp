// Releasing a manager while its start thread or its watch is busy.
#include <QFile>

#include "clients_fixture.h"
#include "support/qvtest.h"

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

} // namespace
} // namespace clientstest
