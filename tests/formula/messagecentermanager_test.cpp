/*
 * Exercises the message centre, which takes messages from the engine or from direct calls and
 * passes them on by type. Some are shown through a signal, with a running number and a time,
 * others go to the receivers registered for the type. Engine messages arrive on another thread and
 * are handled on the GUI thread, so the tests run the event loop before they look at the outcome.
 * The fixture fixes the clock to make the times predictable.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>

#include <functional>

#include "formula/messagecentermanager.h"
#include "formula_fixture.h"
#include "runsite/timeservice.h"
#include "support/qvtest.h"

namespace {

using namespace formulatest;
using KQ::CMessage;
using KQ::CMessageCenterManager;

// A receiver of message-centre messages; the external-data store is one.
struct Receiver : KQ::IMsgReceive
{
    explicit Receiver(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void onReceiveMsg(int type, std::string payload) override
    {
        m_log->push_back(m_name + ":" + std::to_string(type) + ":" + payload);
        // Once false it stays false, so a single call on another thread is enough to fail the
        // check at the end.
        m_onGui = m_onGui && QThread::currentThread() == qApp->thread();
        // Runs inside the dispatch, which lets a test change the registrations while the centre is
        // still calling receivers.
        if (m_react)
            m_react();
    }
    std::vector<std::string>* m_log;
    std::string m_name;
    bool m_onGui = true;
    std::function<void()> m_react;
};

class MessageCentreTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        KQ::getTimeService()->setClock([] { return QDateTime(QDate(2024, 3, 1), QTime(9, 5, 7)); });
    }
    void TearDown() override
    {
        // An empty function takes the fixed clock away again, so that it does not reach later
        // tests.
        KQ::getTimeService()->setClock({});
        EngineFixture::TearDown();
    }
    static CMessageCenterManager* centre() { return utils::CSingletonT<CMessageCenterManager>::instance(); }
};

// The centre needs the formula manager to reach the engine, so creating the one brings the other
// into being.
TEST_F(MessageCentreTest, CreatingItRegistersWithTheEngineThroughTheFormulaManager)
{
    EXPECT_FALSE(utils::CSingletonT<KQ::CFormulaManager>::exists());
    centre();
    EXPECT_TRUE(utils::CSingletonT<KQ::CFormulaManager>::exists());
    EXPECT_TRUE(engine()->isRegistered("registerMessageCallBack"));
}

TEST_F(MessageCentreTest, ShownMessagesAreNumberedAcrossAllTypes)
{
    QSignalSpy shown(centre(), &CMessageCenterManager::sigShowMessage);
    ASSERT_TRUE(engine()->deliverMessage(23, "\xe6\xa8\xa1\xe5\x9e\x8b\xe5\xb7\xb2\xe5\x90\xaf\xe5\x8a\xa8", 1).wait());
    // The engine's message has to be handled before the direct calls, or "direct" could take
    // number 0.
    ASSERT_TRUE(qvtest::waitFor([&] { return shown.count() == 1; }));
    centre()->showText("direct", KQ::eMessageType_Alarm);
    centre()->sendMessage(23, "third");
    ASSERT_EQ(shown.count(), 3);

    const CMessage first = shown.at(0).at(0).value<CMessage>();
    EXPECT_EQ(first.m_nNumber, 0);
    EXPECT_EQ(first.m_eType, KQ::eMessageType_System);
    EXPECT_EQ(first.m_strText, QString::fromUtf8("\xe6\xa8\xa1\xe5\x9e\x8b\xe5\xb7\xb2\xe5\x90\xaf\xe5\x8a\xa8"));
    // The fixed clock says 9:05:07; hours are padded to two digits.
    EXPECT_EQ(first.m_strTime, "09:05:07");
    const CMessage second = shown.at(1).at(0).value<CMessage>();
    EXPECT_EQ(second.m_nNumber, 1);
    EXPECT_EQ(second.m_eType, KQ::eMessageType_Alarm);
    EXPECT_EQ(shown.at(2).at(0).value<CMessage>().m_nNumber, 2);
}

// Queueing copies the message by meta-type, so this works only while CMessage is registered with
// Qt. Nothing may arrive before the event loop runs.
TEST_F(MessageCentreTest, AQueuedListenerOfShownMessagesGetsThem)
{
    QObject listener;
    QList<CMessage> got;
    QObject::connect(centre(), &CMessageCenterManager::sigShowMessage, &listener,
                     [&](const CMessage& m) { got.append(m); }, Qt::QueuedConnection);
    centre()->sendMessage(23, "hello");
    EXPECT_TRUE(got.isEmpty());
    ASSERT_TRUE(qvtest::waitFor([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0].m_strText, "hello");
}

TEST_F(MessageCentreTest, ReceiversByTypeInRegistrationOrder)
{
    std::vector<std::string> log;
    Receiver store(&log, "store"), other(&log, "other"), quiet(&log, "quiet");
    centre()->registerMessage(24, &store);
    centre()->registerMessage(24, &other);
    centre()->registerMessage(24, &store); // twice: called twice
    centre()->registerMessage(15, &quiet);
    centre()->registerMessage(7, &other);

    ASSERT_TRUE(engine()->deliverMessage(24, "item,catalog", 2).wait());
    // Type 15 does not reach its receiver although one is registered, and type 99 has none.
    ASSERT_TRUE(engine()->deliverMessage(15, "ignored", 2).wait());
    ASSERT_TRUE(engine()->deliverMessage(99, "nobody", 2).wait());
    centre()->sendMessage(7, "seven"); // handled before sendMessage returns
    EXPECT_EQ(log.back(), "other:7:seven");
    // Three calls for type 24 and one for type 7. The engine's messages came first and stay ahead
    // of the one sent later.
    ASSERT_TRUE(qvtest::waitFor([&] { return log.size() == 4; }));
    qvtest::spin(10);
    EXPECT_EQ(log, (std::vector<std::string>{"store:24:item,catalog", "other:24:item,catalog",
                                             "store:24:item,catalog", "other:7:seven"}));
    EXPECT_TRUE(store.m_onGui && other.m_onGui);

    log.clear();
    centre()->unRegisterMessage(&store); // both registrations
    centre()->unRegisterMessage(&quiet);
    Receiver stranger(&log, "stranger");
    centre()->unRegisterMessage(&stranger); // never registered: nothing happens
    centre()->sendMessage(24, "again");
    // One call removed both entries of store and left the other receiver of the type in place.
    EXPECT_EQ(log, std::vector<std::string>{"other:24:again"});
}

// Both receivers are registered when the dispatch starts. Calling from a list copied at the start,
// without looking again, would reach the second one after it was withdrawn and possibly destroyed.
TEST_F(MessageCentreTest, AReceiverUnregisteredDuringADispatchIsNotCalled)
{
    std::vector<std::string> log;
    Receiver first(&log, "first"), second(&log, "second");
    first.m_react = [&] { centre()->unRegisterMessage(&second); }; // as if it destroyed the second
    centre()->registerMessage(24, &first);
    centre()->registerMessage(24, &second);
    centre()->sendMessage(24, "x");
    EXPECT_EQ(log, std::vector<std::string>{"first:24:x"});
}

TEST_F(MessageCentreTest, DestroyedCentreWithdrawsItsEngineFunction)
{
    std::vector<std::string> log;
    Receiver r(&log, "r");
    centre()->registerMessage(24, &r);
    // A copy of the function the engine was given, taken before the release. It stands for a call
    // already under way when the centre is destroyed, which must then do nothing.
    const auto kept = engine()->lastCall("registerMessageCallBack").value<boost::function<void(int, std::string)>>(0);
    utils::CSingletonT<CMessageCenterManager>::release();
    EXPECT_FALSE(engine()->isRegistered("registerMessageCallBack"));
    ASSERT_TRUE(engine()->runOnEngineThread([&] { kept(24, "late"); }).wait());
    qvtest::spin(10);
    EXPECT_TRUE(log.empty());
}

} // namespace
