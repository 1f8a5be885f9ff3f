#pragma once

#include <QString>

#include "common/qvexport.h"

namespace KQ {

/** Category of a message shown to the user; one per entry of `MESSAGE_CATEGORY_NAMES`, in that order. */
enum eMessageType
{
    eMessageType_System = 0,
    eMessageType_Trade = 1,
    eMessageType_Quote = 2,
    eMessageType_RiskControl = 3,
    eMessageType_Alarm = 4,
    eMessageType_Fill = 5,
    eMessageType_Transfer = 6,
    eMessageType_Model = 7,
    eMessageType_Suspension = 8,
    eMessageType_AutoDispatch = 9,
    eMessageType_AlgoPriceTrigger = 10,
    eMessageType_AlgoValidTime = 11,
    eMessageType_OrderAmend = 12,
    eMessageType_NetValueAnomaly = 13,
    eMessageType_Algo = 14,
    eMessageType_Instruction = 15,
};

/**
 * A message shown to the user, as `CMessageCenterManager::sigShowMessage`
 * carries it (registered Qt meta-type "KQ::CMessage").
 */
struct QV_EXPORT CMessage
{
    /** Type 0, number -1, empty text and the current local time of day ("HH:mm:ss"). */
    CMessage();
    CMessage(int number, const QString& text, const QString& time, eMessageType type);
    ~CMessage();
    CMessage(const CMessage& other);
    CMessage(CMessage&& other) noexcept;
    CMessage& operator=(const CMessage& other);
    CMessage& operator=(CMessage&& other) noexcept;

    eMessageType m_eType = eMessageType_System;
    int m_nNumber = -1;   // running number of shown messages
    QString m_strText;
    QString m_strTime;    // time of day, "hh:mm:ss"
};

} // namespace KQ
