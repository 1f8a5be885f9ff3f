#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QList>

#include "codehelp/indexdetail.h"
#include "common/qvexport.h"

namespace KQ {

/**
 * The "CustomIndex" element of the user's settings: one child element per
 * user index (the writer names them "Index") with the attributes "code",
 * "name", "market" (always "CD", not read back), "marketstock", "point",
 * "time", "refresh", "weighttype", "stockweight", "calcPriceType",
 * "timeUnit", "dividType" and "stockAmount"; the three lists joined with
 * "|".
 *
 * Pure functions over the element and the document: any thread.
 */
class QV_EXPORT CIndexSettings
{
public:
    /**
     * The records of every "CustomIndex" element among the descendants of
     * `element`, in document order, one per child element whatever its tag.
     * Attributes that are absent leave the record's initial values; texts
     * that do not convert give 0; "time" is read as a number truncated
     * toward zero (clamped to the 64-bit range; not a finite number gives 0).
     */
    static QList<CIndexDetail> read(const QDomElement& element);

    /** The "Index" element of a record; weights with 3 decimals, "非法值" for one that is not a number. */
    static QDomElement write(const CIndexDetail& record, QDomDocument& doc);
};

} // namespace KQ
