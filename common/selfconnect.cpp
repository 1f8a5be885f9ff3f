/*
 * Connects an object's signal to its own slot and, when Qt reports failure, checks the meta-object
 * to separate a duplicate from a real mismatch.
 */
#include "common/selfconnect.h"

#include <QByteArray>
#include <QMetaObject>
#include <QObject>

#include <string>

#include "common/log.h"

namespace KQ {

bool connectSelf(QObject* object, const char* signal, const char* slot, const char* owner)
{
    // Empty texts are refused here because the code below skips the first character of each.
    if (!object || !signal || !slot || !*signal || !*slot) {
        QV_ERROR(g_MWStdLogger, std::string("[") + (owner ? owner : "?") + "] a road without its object or texts");
        return false;
    }
    if (QObject::connect(object, signal, object, slot, Qt::UniqueConnection))
        return true;
    // A unique connection that exists already is refused too: tell that apart.
    const QMetaObject* meta = object->metaObject();
    // Drops the leading digit added by SIGNAL() and SLOT(), then normalises the signature as the
    // meta-object lookup requires.
    const QByteArray signalText = QMetaObject::normalizedSignature(signal + 1);
    const QByteArray slotText = QMetaObject::normalizedSignature(slot + 1);
    if (meta->indexOfSignal(signalText.constData()) >= 0 && meta->indexOfMethod(slotText.constData()) >= 0
        && QMetaObject::checkConnectArgs(signalText.constData(), slotText.constData()))
        return true;
    QV_ERROR(g_MWStdLogger, utils::bfmt("[%1%] could not connect %2% to %3%", owner ? owner : "?", signal + 1, slot + 1));
    return false;
}

} // namespace KQ
