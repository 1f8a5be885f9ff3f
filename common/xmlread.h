#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>

#include "common/qvexport.h"

namespace KQ {

/**
 * The deepest element nesting read from a file or a settings element: a
 * document deeper than this is refused by `readXmlDocument`, and recursive
 * element walkers stop at this depth (with a log line).
 */
constexpr int kMaxXmlDepth = 64;

/**
 * Parses XML bytes read from disk (a user's settings, a help file, a panel
 * file) into `doc`.
 *
 * A streaming pass first refuses a document nested deeper than
 * `kMaxXmlDepth` (QDomDocument itself recurses per level and overflows the
 * stack on hostile files) and a malformed one; then the bytes are decoded as
 * their XML declaration says (UTF-8 without one, GBK/GB2312/GB18030 and the
 * other encodings Qt knows when declared).
 *
 * Returns false with one WARN log line (and the reason in `error` when
 * given) for empty, malformed or too deep input; `doc` is then left empty.
 * Never logs the content. Any thread.
 */
QV_EXPORT bool readXmlDocument(const QByteArray& bytes, QDomDocument& doc, QString* error = nullptr);

} // namespace KQ
