/*
 * Moves each message through a signal the object connects to its own slot, so that the receivers
 * run in the slot and not in the caller's code. The slot first tests the two reserved types and
 * only then looks up receivers. Two maps mirror each other: registration appends to both, and
 * removal uses the receiver's own list to find the types to clean, so a change to one map must be
 * matched in the other.
 */
#include "formula/messagecentermanager.h"

#include "common/selfconnect.h"
#include "common/callbackguard.h"
#include "formula/formulamanager.h"
#include "runsite/timeservice.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {

const int kShownType = 23;
const int kIgnoredType = 15;

} // namespace

CMessageCenterManager::CMessageCenterManager()
    : QObject(nullptr), m_pGuard(std::make_shared<detail::CallbackGuard>())
{
    // The lambda holds its own reference to the guard, so the guard outlives this object for as
    // long as the engine keeps the function; reading it through `this` would touch a destroyed
    // member.
    const detail::CallbackGuardPtr guard = m_pGuard;
    boost::function<void(int, std::string)> callback = [this, guard](int type, std::string payload) {
        guard->run([&] { messageCallBack(type, std::move(payload)); });
    };
    utils::CSingletonT<CFormulaManager>::instance()->registerMessageCallBack(callback);
    connectSelf(this, "2sigMessageCallBack(int, string)",
                "1slotMessageCallBack(int, string)", "KQ::CMessageCenterManager");
}

CMessageCenterManager::~CMessageCenterManager()
{
    // Closed before the withdrawal, so a callback arriving in between does nothing. The `exists`
    // test keeps shutdown from creating a new formula manager just to unregister.
    m_pGuard->close();
    if (utils::CSingletonT<CFormulaManager>::exists())
        utils::CSingletonT<CFormulaManager>::instance()->registerMessageCallBack(
            boost::function<void(int, std::string)>());
}

void CMessageCenterManager::registerMessage(int type, IMsgReceive* receiver)
{
    m_mapTypeReceiver[type].append(receiver);
    m_mapReceiverType[receiver].append(type);
}

void CMessageCenterManager::unRegisterMessage(IMsgReceive* receiver)
{
    // `take` also drops the reverse entry. A receiver registered twice for type 5 yields 5, 5: the
    // first pass removes both registrations and the second finds none.
    const QList<int> types = m_mapReceiverType.take(receiver);
    for (int type : types) {
        auto it = m_mapTypeReceiver.find(type);
        if (it != m_mapTypeReceiver.end())
            it.value().removeAll(receiver);
    }
}

void CMessageCenterManager::sendMessage(int type, QString text)
{
    messageCallBack(type, text.toStdString());
}

void CMessageCenterManager::showText(QString text, eMessageType type)
{
    const int number = m_nNumber++;
    emit sigShowMessage(CMessage(number, text, getTime(), type));
}

void CMessageCenterManager::messageCallBack(int type, std::string payload)
{
    emit sigMessageCallBack(type, payload);
}

void CMessageCenterManager::slotMessageCallBack(int type, string payload)
{
    if (type == kShownType) {
        showText(ZB::sToQs(payload), eMessageType_System);
        return;
    }
    if (type == kIgnoredType)
        return;
    const auto it = m_mapTypeReceiver.constFind(type);
    if (it == m_mapTypeReceiver.constEnd())
        return;
    // A receiver may register or unregister receivers while it is called:
    // call the receivers of the message's arrival, but never one that has
    // been unregistered meanwhile (it may be gone).
    const QList<IMsgReceive*> receivers = it.value();
    for (IMsgReceive* receiver : receivers) {
        // Looked up afresh on each pass, since the previous receiver may have changed the map.
        if (!m_mapTypeReceiver.value(type).contains(receiver))
            continue;
        receiver->onReceiveMsg(type, payload);
    }
}

QString CMessageCenterManager::getTime() const
{
    return KQ::getTimeService()->currentDateTime().toString("hh:mm:ss");
}

} // namespace KQ
