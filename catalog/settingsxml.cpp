#include "catalog/settingsxml_p.h"

#include <QVector>

#include "common/log.h"
#include "common/xmlread.h"

namespace KQ {
namespace detail {

QDomElement findSettingsElement(const QDomElement& element, const QString& tag, const char* who)
{
    if (element.isNull())
        return QDomElement();
    if (element.tagName() == tag)
        return element;
    // Pre-order without recursion: per level, the next element to visit.
    QVector<QDomElement> stack;
    stack.append(element.firstChildElement());
    bool cut = false;
    while (!stack.isEmpty()) {
        const QDomElement current = stack.last();
        if (current.isNull()) {
            stack.removeLast();
            if (!stack.isEmpty())
                stack.last() = stack.last().nextSiblingElement();
            continue;
        }
        if (current.tagName() == tag)
            return current;
        if (stack.size() < kMaxXmlDepth) {
            stack.append(current.firstChildElement());
        } else {
            if (!current.firstChildElement().isNull())
                cut = true;
            stack.last() = current.nextSiblingElement();
        }
    }
    if (cut)
        QV_WARN(g_MWFormulaFileLogger, QString("[%1] nesting over %2 levels not searched for %3")
                                           .arg(QString::fromUtf8(who))
                                           .arg(kMaxXmlDepth)
                                           .arg(tag));
    return QDomElement();
}

} // namespace detail
} // namespace KQ
