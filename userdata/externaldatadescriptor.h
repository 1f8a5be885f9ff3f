#pragma once

#include <QString>

#include <string>

#include "common/qvexport.h"
#include "userdata/externaldatainfo.h"

namespace KQ {

/**
 * The ".info" descriptor of an external-data item: UTF-8 text of one flat
 * JSON object. Pure functions, no files, no logging of their own beyond
 * what the caller asks for; any thread.
 *
 * Written form (byte for byte what other installations read and write):
 * "{ ", the members joined by ", ", each as `"key" : value`, then " }".
 * Strings are escaped as the BSON library's strict JSON escapes them
 * (`"`, `\`, `\b \f \n \r \t`, other bytes below 0x20 as `\u00XX`; "/",
 * 0x7F and UTF-8 unchanged); int32 and int64 values are plain decimals
 * (the library's strict form would print int64 as `{ "$numberLong" : ... }`,
 * which descriptors never held); booleans are true and false.
 */
class QV_EXPORT CExternalDataDescriptor
{
public:
    /** What a descriptor said beyond the fields `fromText` fills. */
    struct Extras
    {
        bool hasProductId = false;   ///< "productid" held a number within 32 bits
        int32_t productId = -1;
        bool hasParentName = false;  ///< "parentname" held a non-empty string
        QString parentName;          ///< as written (no legacy mapping)
    };

    /**
     * The descriptor text of a record, members in the fixed order. The
     * "parentname" member is the parent node's name when `info` has a
     * parent, else its parentname field; it is left out when that is empty.
     */
    static std::string toText(const CExternalDataInfo& info);

    /**
     * Reads a descriptor into `info` (which should start as a default
     * record) by the loader's rules: "name", "formula", "index", "market",
     * "code" as strings (empty when absent or not strings); "period" as a
     * number (0 when absent); "closeupdate" as a boolean (false when absent);
     * "type", "producttype", "hasrecords", "m_nWexaID", "m_nErdsID",
     * "m_nValueID", "customInfo", "m_qsStrategy", "m_qsProductCode" and
     * "reportnum" only when present with a usable value; the seven dates when
     * numbers. Numbers may be doubles (truncated), int32 or int64 (also in the
     * `$numberLong` form of other programs); a value outside its field's
     * range, or not a number, counts as absent. "datatype", "productid" and
     * "parentname" are not put into `info`: "productid" and "parentname" go
     * to `extras`.
     *
     * False, with `info` untouched and `error` set, for text that is not a
     * JSON object or is nested deeper than `KQ::kMaxJsonDepth`. Never throws.
     */
    static bool fromText(const std::string& text, CExternalDataInfo& info, Extras& extras, std::string* error);

    /** The legacy folder names "UE外部数据" and "归因产品分析" become "投中产品分析"; any other name is kept. */
    static QString mapLegacyFolderName(const QString& name);

    /** The strict-JSON string literal of UTF-8 bytes, quotes included. */
    static std::string quoteJson(const std::string& utf8);
};

} // namespace KQ
