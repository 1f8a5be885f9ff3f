#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "common/qvexport.h"

namespace KQ {

/**
 * Decodes text that another program wrote (the vendors' sector tables,
 * "BLOCK.DEF", "AH股.csv"): a UTF-8 byte-order mark means UTF-8 (the mark
 * is dropped); otherwise valid UTF-8 is UTF-8; anything else is GBK. The one
 * decoding rule for outside text files of the sector tree. Any thread.
 */
QV_EXPORT QString decodeOuterText(const QByteArray& bytes);

/**
 * Splits text into lines at every line end: CR LF, LF or CR. Empty lines are
 * kept (a final line end gives no extra line). Any thread.
 */
QV_EXPORT QStringList splitOuterLines(const QString& text);

} // namespace KQ
