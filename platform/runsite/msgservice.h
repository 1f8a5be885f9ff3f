#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

namespace mwservice {

/** Severity of a message to the user. */
enum MsgLevel
{
    MsgLevel_Info = 0,
    MsgLevel_Warning = 1,
    MsgLevel_Error = 2,
};

} // namespace mwservice

namespace KQ {

/** Kind of a message to the user, as the host's message service sorts them. */
enum EMsgTypeDef
{
    EMsgType_Default = 0,
    EMsgType_Trade = 7,
};

/**
 * The host's message service. This build has no message window: every
 * message is recorded (for tests and for a host that drains it) and logged
 * at INFO on the shared logger.
 */
class CMsgService
{
public:
    struct Message
    {
        QString text;
        int type = 0;
        int level = 0;
        bool show = false;
        bool popDialog = false;
        QString title; // the title, or the account key, as the caller gives it
        bool last = false;
        QThread* thread = nullptr; // thread the call was made on
    };

    virtual ~CMsgService() = default;

    /**
     * Shows a message to the user. Returns 0. May be called from any thread,
     * though the library calls it on the GUI thread.
     */
    virtual int showMsg(const QString& text, EMsgTypeDef type, mwservice::MsgLevel level,
                        bool show, bool popDialog, const QString& title, bool last);

    /** Every message shown so far, oldest first. */
    QList<Message> messages() const;
    void clear();

private:
    mutable QMutex m_mutex;
    QList<Message> m_messages;
};

/** The application's message service; never null. */
CMsgService* getMsgService();

} // namespace KQ
