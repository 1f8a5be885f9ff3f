/*
 * Turns engine call arguments into short texts, often by joining a record's fields with bars. List
 * fields go back through describe, so they pick up the container templates from the header and
 * print in square brackets.
 */
#include "calcor/describe_p.h"

#include <cstdio>

namespace se {
namespace detail {

std::string describe(const std::string& v) { return v; }
// A null pointer gives an empty text, as building a std::string from null is undefined.
std::string describe(const char* v) { return v ? v : ""; }
std::string describe(bool v) { return v ? "true" : "false"; }
std::string describe(double v)
{
    char buf[64];
    // Keeps ten significant digits and drops trailing zeros: 0.5 gives "0.5" and 12345678901.0
    // gives "1.23456789e+10", so values that differ only beyond the tenth digit read the same.
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}
std::string describe(const quoter::TimeSeq& v) { return "(" + std::to_string(v.m_nTime) + ", " + std::to_string(v.m_nSeq) + ")"; }
std::string describe(const quoter::TSMetaInfo& v)
{
    return v.m_strMarket + "|" + v.m_strCode + "|" + std::to_string(v.m_nMetaId) + "|" + std::to_string(v.m_nPeriod) + "|"
        + v.m_strEngineMarket + "|" + v.m_strEngineCode;
}
// Start (100, 0), end (200, 0) and flag 1 give "(100, 0)-(200, 0)|1".
std::string describe(const quoter::TRegionInfo& v)
{
    return describe(v.m_startTime) + "-" + describe(v.m_endTime) + "|" + std::to_string(v.m_nFlag);
}
std::string describe(const RPCFormulaParam& v)
{
    return v.m_strMarket + "|" + v.m_strCode + "|" + v.m_strFormulaName + "|" + std::to_string(v.m_nPeriod);
}
std::string describe(const RPCIndexParam& v) { return v.m_strName + "|" + v.m_strCode; }
std::string describe(const RPCIndexTree& v) { return v.realName; }
std::string describe(const RPCFetchCacheDataParam& v)
{
    return v.m_strMarket + "|" + describe(v.m_vecCodes) + "|" + std::to_string(v.m_nStartTime) + "|"
        + std::to_string(v.m_nEndTime) + "|" + std::to_string(v.m_nPeriod) + "|" + std::to_string(v.m_nDataKind) + "|"
        + std::to_string(v.m_nCount);
}
std::string describe(const RPCHistoryDataParam& v) { return describe(v.m_vecMarkets) + "|" + describe(v.m_vecCodes); }
std::string describe(const RPCImportDataParam& v) { return v.m_strMarket + "|" + v.m_strCode; }
std::string describe(const RPCExportDataParam& v)
{
    return v.m_strMarket + "|" + v.m_strCode + "|" + describe(v.m_vecCodes);
}
// The two flags are written as 1 or 0 here, not through describe, which would give true or false.
std::string describe(const PushQuoteParam& v)
{
    return std::string(v.m_bEngineNotation ? "1" : "0") + "|" + v.m_strSector + "|" + std::to_string(v.m_startTag) + "|"
        + std::to_string(v.m_mode) + "|" + (v.m_ascOrDsc ? "1" : "0") + "|" + describe(v.m_vecMarkets) + "|"
        + describe(v.m_vecCodes);
}
std::string describe(const LoginParam& v)
{
    return v.m_strServerAddress + ":" + std::to_string(v.m_nPort) + " " + v.m_strUserName;
}
// Joined without a separator: "SF" and "cu2409" give "SFcu2409".
std::string describe(const mwservice::CInstrumentDetail& v) { return v.ExchangeID + v.InstrumentID; }

} // namespace detail
} // namespace se
