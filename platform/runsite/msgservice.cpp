/*
 * Records each message in a mutex-guarded list, then logs it; the list grows until clear() is
 * called.
 */
#include "runsite/msgservice.h"

#include "common/log.h"

namespace KQ {

int CMsgService::showMsg(const QString& text, EMsgTypeDef type, mwservice::MsgLevel level,
                         bool show, bool popDialog, const QString& title, bool last)
{
    Message m;
    m.text = text;
    m.type = type;
    m.level = level;
    m.show = show;
    m.popDialog = popDialog;
    m.title = title;
    m.last = last;
    m.thread = QThread::currentThread();
    {
        // The lock ends with this block, so logging runs without it and does not hold up other
        // callers.
        QMutexLocker locker(&m_mutex);
        m_messages.append(m);
    }
    QV_INFO(g_MWStdLogger, utils::bfmt("[msgservice] type=%1% level=%2% %3%", static_cast<int>(type),
                                       static_cast<int>(level), text.toStdString()));
    return 0;
}

QList<CMsgService::Message> CMsgService::messages() const
{
    QMutexLocker locker(&m_mutex);
    // Returns a copy, which later messages or clear() do not alter.
    return m_messages;
}

void CMsgService::clear()
{
    QMutexLocker locker(&m_mutex);
    m_messages.clear();
}

CMsgService* getMsgService()
{
    static CMsgService* s = new CMsgService();
    return s;
}

} // namespace KQ
