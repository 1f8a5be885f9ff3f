#pragma once

#include <string>

#include "common/qvexport.h"

namespace KQ {

/**
 * A receiver of message-centre messages. A class that wants messages of a
 * type derives from it and registers with
 * `CMessageCenterManager::registerMessage`; it must unregister
 * (`unRegisterMessage`) before it is destroyed, because the message centre
 * keeps plain pointers.
 *
 * There is no virtual destructor: receivers are never deleted through this
 * interface (the destructor is protected for that reason).
 */
class QV_EXPORT IMsgReceive
{
public:
    /** Called on the GUI thread for every message of a type the receiver registered for. */
    virtual void onReceiveMsg(int type, std::string payload) = 0;

protected:
    ~IMsgReceive() = default;
};

} // namespace KQ
