#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>
#include <string>

#include "common/qvexport.h"
#include "common/singleton.h"
#include "formula/icmetatypes.h"
#include "formula/imsgreceive.h"
#include "formula/message.h"

namespace KQ {

namespace detail {
class CallbackGuard;
}

/**
 * The message centre: typed engine messages (an int type and an 8-bit
 * payload) brought onto the GUI thread and then shown to the user, ignored,
 * or handed to the receivers registered for their type.
 *
 *   type 23   shown: `sigShowMessage` with the payload as text, type 0
 *   type 15   ignored, even when a receiver registered for it
 *   others    `onReceiveMsg` of each receiver of the type, in registration
 *             order (dropped when there is none). Type 24 asks the
 *             external-data store for a new item ("name" or "name,catalog");
 *             the store sends type 5 with "1_1" when it generated data.
 *
 * Reached through `utils::CSingletonT<KQ::CMessageCenterManager>::instance()`;
 * creating it creates the formula manager when needed and registers with the
 * engine through it. Lives on the GUI thread; the maps are used there only.
 * Destruction withdraws the engine registration (when the formula manager
 * still exists) and the registered function does nothing from then on.
 */
class QV_EXPORT CMessageCenterManager : public QObject, public utils::CSingletonT<CMessageCenterManager>
{
    Q_OBJECT

public:
    // "string" in the signatures below, as the string-based connects and the
    // registered meta-type name spell it.
    typedef std::string string;

public:
    CMessageCenterManager();
    ~CMessageCenterManager() override;

    /** Adds one registration of the receiver for the type (no duplicate test). Not owned. */
    void registerMessage(int type, IMsgReceive* receiver);
    /** Removes every registration of the receiver; an unknown receiver changes nothing. */
    void unRegisterMessage(IMsgReceive* receiver);
    /** `messageCallBack` with the text as UTF-8: handled before return when called on the GUI thread. */
    void sendMessage(int type, QString text);
    /** Emits `sigShowMessage` with the next running number (from 0) and the time of day. */
    void showText(QString text, eMessageType type);
    /**
     * The function registered with the engine; any thread. Only emits: the
     * message is handled on the GUI thread (at once when called there).
     */
    void messageCallBack(int type, std::string payload);

signals:
    void sigMessageCallBack(int, string);
    /** A message for the user (GUI thread). Nothing in the library connects to it. */
    void sigShowMessage(KQ::CMessage);

protected slots:
    void slotMessageCallBack(int type, string payload);

protected:
    /** The time service's time of day, "hh:mm:ss". */
    QString getTime() const;

private:
    int m_nNumber = 0;                                  // next running number; never reset
    QMap<int, QList<IMsgReceive*>> m_mapTypeReceiver;   // type -> receivers, in registration order
    QMap<IMsgReceive*, QList<int>> m_mapReceiverType;   // receiver -> its types, one per registration
    std::shared_ptr<detail::CallbackGuard> m_pGuard;    // shared with the engine function
};

} // namespace KQ
