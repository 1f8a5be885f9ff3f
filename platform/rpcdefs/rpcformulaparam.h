#pragma once

#include "rpcdefs/backtestparam.h"
#include "rpcdefs/rpcindexparam.h"
#include "tickbase/timeseq.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace se {

/**
 * One formula request as the engine takes it. The members carry the names of
 * their counterparts in the library's client record, with standard types:
 * texts are UTF-8 `std::string`, lists `std::vector`, maps `std::map`.
 * Fields in declaration order; defaults are 0, false and empty except
 * `m_nSetting` 1 and `m_bEnabled` true.
 *
 *   m_nKind, m_nMode, m_strMarket, m_strCode (engine notation on the way in),
 *   m_nPeriod (ms), m_strFormulaName, m_strTag, m_startTime, m_endTime,
 *   m_nCount, m_bOption, m_indexParam, m_nDrType, m_nOption,
 *   m_strRaw (the request id of a batch request, bytes),
 *   m_nUpdateTime, m_nValue, m_nLanguage, m_mapParams (name to value),
 *   m_strExtra, m_vecValues, m_sharedParam (shared, never copied deep),
 *   m_bRunFlag, m_nSetting, m_bEnabled, m_vecTexts, m_bSwitch,
 *   m_mapNumbers (named 64-bit values, carried bit for bit)
 */
struct RPCFormulaParam
{
    int m_nKind = 0;
    int m_nMode = 0;
    std::string m_strMarket;
    std::string m_strCode;
    int64_t m_nPeriod = 0;
    std::string m_strFormulaName;
    std::string m_strTag;
    quoter::TimeSeq m_startTime;
    quoter::TimeSeq m_endTime;
    int m_nCount = 0;
    bool m_bOption = false;
    RPCIndexParam m_indexParam;
    int m_nDrType = 0;
    int m_nOption = 0;
    std::string m_strRaw;
    int m_nUpdateTime = 0;
    int m_nValue = 0;
    int m_nLanguage = 0;
    std::map<std::string, std::string> m_mapParams;
    std::string m_strExtra;
    std::vector<double> m_vecValues;
    BackTestParamPtr m_sharedParam;
    bool m_bRunFlag = false;
    int m_nSetting = 1;
    bool m_bEnabled = true;
    std::vector<std::string> m_vecTexts;
    bool m_bSwitch = false;
    std::map<std::string, int64_t> m_mapNumbers;
};

} // namespace se
