#pragma once

#include <QString>

#include <cstdint>
#include <string>

#include "codehelp/indexdetail.h"
#include "common/qvexport.h"

namespace KQ {

/** What an index file holds, each value's type checked. */
struct CIndexFileFields
{
    QString code;
    QString name;
    /** Whether all three member strings are present ("stockList", "weights", "amount"). */
    bool hasMembers = false;
    QString stockList;
    QString weights;
    QString amount;

    bool hasStartTime = false;
    int64_t startTime = 0;
    bool hasInitValue = false;
    double initValue = 0.0;
    bool hasWeightType = false;
    int weightType = 0;
    bool hasRefreshPeriod = false;
    int refreshPeriod = 0;
    bool hasTimeUnit = false;
    int timeUnit = 0;
    bool hasDividType = false;
    int dividType = 0;
    bool hasFullIpo = false;
    bool fullIpo = false;
};

/**
 * The user-index file: one JSON object on one line, written with the BSON
 * driver's strict rendering. Members: "name", "code", "stockList" (member
 * keys joined with ","), "weights" (each weight widened to double, general
 * format with 6 significant digits, joined with ","), "amount" (decimal,
 * joined with ","), "starttime" (64-bit integer), "initvalue" (double),
 * "weighttype", "refreshperiod", "timeunit", "dividtype" (32-bit integers),
 * "fullipo" (boolean).
 *
 * Pure functions: no record is stored, no dialog or engine is involved.
 * Any thread.
 */
class QV_EXPORT CIndexFile
{
public:
    enum EReadResult
    {
        ReadOk,
        /** Not JSON (or nested too deep): the file counts as a failure. */
        ReadNotJson,
        /** No "code" or no "name": the import ends at this file. */
        ReadNoCodeOrName,
        /**
         * A value of the wrong type: "code", "name" or a member string that
         * is not a string, "starttime" that is not a whole number, another
         * optional field not of its type ("initvalue" of any type is taken,
         * as 0 when it is no number). The file counts as a failure.
         */
        ReadMistyped,
        /** Code, name and the optional fields are read, a member string is missing: the import ends here. */
        ReadNoMembers,
    };

    /** Reads the file's text into `out`; logs the reason of a failure (never the content). */
    static EReadResult read(const std::string& text, CIndexFileFields& out);

    /** The file's text for a record. */
    static std::string write(const CIndexDetail& record);

    /** Sets the optional fields the file has on the record. */
    static void applyOptional(const CIndexFileFields& fields, CIndexDetail& record);
    /**
     * Appends the members: each string split at "," with empty parts kept
     * (an empty string gives one empty entry); weights and amounts that do
     * not convert give 0.
     */
    static void applyMembers(const CIndexFileFields& fields, CIndexDetail& record);
};

} // namespace KQ
