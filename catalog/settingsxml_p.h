#pragma once

// Finding a manager's element in the user's settings document (private).

#include <QDomElement>
#include <QList>
#include <QString>

namespace KQ {
namespace detail {

/**
 * The first element named `tag` in document order: `element` itself or one
 * at most `kMaxXmlDepth` levels below it. Deeper nesting is not searched
 * (one WARN line on the "MWFormulaFile" logger, naming `who`). Null when
 * none.
 */
QDomElement findSettingsElement(const QDomElement& element, const QString& tag, const char* who);

/**
 * Every element named `tag` strictly below `element` (not `element` itself),
 * at most `kMaxXmlDepth` levels down, in document order. Deeper nesting is
 * not searched (one WARN line naming `who`).
 */
QList<QDomElement> findSettingsDescendants(const QDomElement& element, const QString& tag, const char* who);

} // namespace detail
} // namespace KQ
