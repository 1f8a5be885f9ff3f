#pragma once

#include <QMap>
#include <QString>
#include <QVector>

#include "common/qvexport.h"
#include "common/singleton.h"

namespace KQ {

/** The help of one formula-language function. */
struct QV_EXPORT FunDescData
{
    QString name;           // as written in the help file
    QString desc;           // short description
    QString text;           // the call text, trimmed, every blank (U+0020) removed
    bool withParen = false; // `text` holds `name` followed by "(" (case-sensitive)
};

/**
 * The help texts of the formula language's functions, grouped under tags,
 * from the help file root + "/indexConfig/fun.xml".
 *
 * Reached through `utils::CSingletonT<KQ::CFunctionManager>::instance()`
 * (created empty; no file is read until `init`). Not a QObject: no signals.
 * The singleton base makes it polymorphic and not copyable; nothing copies
 * it.
 *
 * GUI thread; no locking.
 */
class QV_EXPORT CFunctionManager : public utils::CSingletonT<CFunctionManager>
{
public:
    CFunctionManager();
    ~CFunctionManager() override;

    /**
     * Reads the help file (decoded as its XML declaration says, UTF-8
     * without one) and adds its functions: the groups are the first "Func"
     * element found below the document's second node by going down through
     * first children, and every following sibling element; each "item"
     * child of a group is one function. Adds to what is held (a second call
     * appends every function to its group again). A missing or malformed
     * file adds nothing and reports nothing; a file over 16 MiB or nested
     * over 64 levels is refused with a log line.
     */
    void init();

    /** The help of a function (any case); false, `data` untouched, when none. */
    bool getFunData(QString name, FunDescData& data) const;

    /** Functions by upper-cased group tag, in file order. */
    QMap<QString, QVector<FunDescData>> m_mapGroup;
    /** Help by upper-cased function name; a later item of a name replaces an earlier one. */
    QMap<QString, FunDescData> m_mapFun;
};

} // namespace KQ
