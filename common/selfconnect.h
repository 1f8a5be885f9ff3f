#pragma once

#include "common/qvexport.h"

class QObject;

namespace KQ {

/**
 * Connects a signal of `object` to a slot of the same object, both given as
 * SIGNAL()/SLOT() texts ("2sigFoo(int)", "1slotFoo(int)"), at most once
 * (Qt::UniqueConnection: a second call for the same pair connects nothing).
 * True when the pair is connected afterwards; false, with a log line at
 * ERROR naming `owner`, when the texts match no signal or slot of the object
 * (or their arguments do not fit). Call on the object's thread.
 */
QV_EXPORT bool connectSelf(QObject* object, const char* signal, const char* slot, const char* owner);

} // namespace KQ
