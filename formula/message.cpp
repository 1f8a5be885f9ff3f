/*
 * Builds the messages shown to the user: a default one is stamped with the current local time, a
 * full one takes all its values from the caller.
 */
#include "formula/message.h"

#include <QTime>

namespace KQ {

CMessage::CMessage() : m_strTime(QTime::currentTime().toString()) {}

// The time text is stored as given, without a check of its format.
CMessage::CMessage(int number, const QString& text, const QString& time, eMessageType type)
    : m_eType(type), m_nNumber(number), m_strText(text), m_strTime(time)
{
}

CMessage::~CMessage() = default;
CMessage::CMessage(const CMessage& other) = default;
CMessage::CMessage(CMessage&& other) noexcept = default;
CMessage& CMessage::operator=(const CMessage& other) = default;
CMessage& CMessage::operator=(CMessage&& other) noexcept = default;

} // namespace KQ
