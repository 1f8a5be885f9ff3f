/*
 * Finds elements by tag in a settings tree, either the first match or a list of matches. Both
 * searches pass a callback to one shared walk, and its return value says whether to stop. The
 * starting element itself can match in the single search but not in the list.
 */
#include "catalog/settingsxml_p.h"

#include <QVector>

#include "common/log.h"
#include "common/xmlread.h"

namespace KQ {
namespace detail {

namespace {

/** Pre-order walk below `element`, at most kMaxXmlDepth levels; stops when `visit` returns true. */
template <typename Visit>
void walkBelow(const QDomElement& element, const QString& tag, const char* who, Visit visit)
{
    // Pre-order without recursion: per level, the next element to visit.
    QVector<QDomElement> stack;
    stack.append(element.firstChildElement());
    bool cut = false;
    while (!stack.isEmpty()) {
        const QDomElement current = stack.last();
        // Null marks the end of a level: drop it and move the parent level to its next sibling.
        if (current.isNull()) {
            stack.removeLast();
            if (!stack.isEmpty())
                stack.last() = stack.last().nextSiblingElement();
            continue;
        }
        // A match that does not stop the walk is still descended into, so nested matches are found
        // too.
        if (current.tagName() == tag && visit(current))
            return;
        // The stack size is the current level, direct children being 1. Elements at the limit are
        // visited, but their children are not.
        if (stack.size() < kMaxXmlDepth) {
            stack.append(current.firstChildElement());
        } else {
            if (!current.firstChildElement().isNull())
                cut = true;
            stack.last() = current.nextSiblingElement();
        }
    }
    // An early stop returns above, so only a completed walk warns.
    if (cut)
        QV_WARN(g_MWFormulaFileLogger, QString("[%1] nesting over %2 levels not searched for %3")
                                           .arg(QString::fromUtf8(who))
                                           .arg(kMaxXmlDepth)
                                           .arg(tag));
}

} // namespace

QDomElement findSettingsElement(const QDomElement& element, const QString& tag, const char* who)
{
    if (element.isNull())
        return QDomElement();
    if (element.tagName() == tag)
        return element;
    // Stays null when nothing matches.
    QDomElement found;
    walkBelow(element, tag, who, [&found](const QDomElement& e) {
        found = e;
        return true;
    });
    return found;
}

QList<QDomElement> findSettingsDescendants(const QDomElement& element, const QString& tag, const char* who)
{
    QList<QDomElement> found;
    if (element.isNull())
        return found;
    walkBelow(element, tag, who, [&found](const QDomElement& e) {
        found.append(e);
        return false;
    });
    return found;
}

} // namespace detail
} // namespace KQ
