/*
 * Checks the lifetime of lazily made single objects and the helper that connects an object's
 * signal to its own slot. The same object comes back until release deletes it, and the next
 * request makes a new one. A QObject singleton first requested on a worker thread has to end up on
 * the GUI thread.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <memory>

#include "common/selfconnect.h"
#include "common/singleton.h"
#include "support/logcapture.h"
#include "support/qvtest.h"

namespace {

// The two counters separate the questions: s_live falls again on destruction and shows leaks,
// s_made only grows and shows whether a new object was really built.
struct Counted : public utils::CSingletonT<Counted>
{
    static int s_live;
    static int s_made;
    Counted() { ++s_live; ++s_made; }
    ~Counted() override { --s_live; }
};
int Counted::s_live = 0;
int Counted::s_made = 0;

TEST(SingletonT, OneObjectUntilReleaseThenANewOne)
{
    EXPECT_FALSE(Counted::exists());
    Counted* a = Counted::instance();
    EXPECT_EQ(a, Counted::instance());
    EXPECT_EQ(Counted::s_live, 1);
    EXPECT_EQ(Counted::s_made, 1);

    Counted::release();
    EXPECT_EQ(Counted::s_live, 0); // deleted through the virtual destructor
    EXPECT_FALSE(Counted::exists());

    Counted* b = Counted::instance();
    EXPECT_EQ(Counted::s_made, 2);
    EXPECT_EQ(b, Counted::instance());
    Counted::release();
    Counted::release(); // releasing nothing is harmless
    EXPECT_EQ(Counted::s_live, 0);
}

// Q_OBJECT in a source file needs the generated moc file included at the end of that file,
// otherwise the signal has no definition.
class Road : public QObject
{
    Q_OBJECT
public:
    int received = 0;
signals:
    void sigValue(int value);
protected slots:
    void slotValue(int value) { received += value; }
};

TEST(ConnectSelf, ConnectsOnceAndLogsARoadThatDoesNotExist)
{
    qvtest::LogCapture log;
    Road road;
    EXPECT_TRUE(KQ::connectSelf(&road, SIGNAL(sigValue(int)), SLOT(slotValue(int)), "Road"));
    EXPECT_TRUE(KQ::connectSelf(&road, SIGNAL(sigValue(int)), SLOT(slotValue(int)), "Road")); // already connected
    emit road.sigValue(2);
    // A doubled connection would run the slot twice and give 4. The repeated call still returns
    // true, so callers need not track whether they have connected before.
    EXPECT_EQ(road.received, 2); // once, not twice
    EXPECT_FALSE(log.containsPart("could not connect"));

    // One wrong end is enough to fail: first the signal does not exist, then the slot. Each
    // failure logs its own line naming both ends.
    EXPECT_FALSE(KQ::connectSelf(&road, SIGNAL(sigValue(QString)), SLOT(slotValue(int)), "Road"));
    EXPECT_FALSE(KQ::connectSelf(&road, SIGNAL(sigValue(int)), SLOT(slotNothing(int)), "Road"));
    EXPECT_EQ(log.find("[Road] could not connect sigValue(QString) to slotValue(int)", log4cxx::Level::ERROR_INT).size(), 1u);
    EXPECT_EQ(log.find("[Road] could not connect sigValue(int) to slotNothing(int)", log4cxx::Level::ERROR_INT).size(), 1u);
}

struct GuiManager : public QObject, public utils::CSingletonT<GuiManager>
{
};

TEST(SingletonT, AQObjectManagerMadeOnAWorkerMovesToTheGuiThread)
{
    qvtest::LogCapture log;
    QThread* madeOn = nullptr;
    // The thread is read after instance() has returned, so it shows where the object ended up, not
    // where it was constructed.
    ASSERT_TRUE(qvtest::runOnForeignThread([&madeOn] { madeOn = GuiManager::instance()->thread(); }));
    EXPECT_EQ(madeOn, QCoreApplication::instance()->thread());
    EXPECT_TRUE(log.containsPart("GuiManager was created off the GUI thread; it is moved to the GUI thread",
                                 log4cxx::Level::WARN_INT));
    // Without this release the call below would return the existing object, and creation on the
    // GUI thread would go untested.
    GuiManager::release();

    log.clear();
    GuiManager::instance(); // on the GUI thread: nothing to move, nothing logged
    EXPECT_FALSE(log.containsPart("created off the GUI thread"));
    GuiManager::release();
}

} // namespace

#include "singleton_test.moc"
