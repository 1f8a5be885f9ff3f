/*
 * Carries a formula request between the client's Qt types and the engine record. Texts pass
 * through the two detail helpers, while numbers, times and standard containers are assigned
 * directly. The two directions are not mirror images: sending fills more fields than reading
 * restores, so a record that is read in and sent out again loses some of its content.
 */
#include "formula/formulaparam.h"

#include "formula/textconv_p.h"

namespace KQ {

CFormulaParam::CFormulaParam() = default;
CFormulaParam::~CFormulaParam() = default;
CFormulaParam::CFormulaParam(const CFormulaParam& other) = default;
CFormulaParam::CFormulaParam(CFormulaParam&& other) noexcept = default;
CFormulaParam& CFormulaParam::operator=(const CFormulaParam& other) = default;
CFormulaParam& CFormulaParam::operator=(CFormulaParam&& other) noexcept = default;

// Members are initialised in the order of their declaration, whatever the order written here, so
// keep this list in step with the header. Members not named here take their in-class defaults.
CFormulaParam::CFormulaParam(const se::RPCFormulaParam& rpc)
    : m_nMode(rpc.m_nMode)
    , m_strMarket(detail::fromEngineText(rpc.m_strMarket))
    , m_strCode(detail::fromEngineText(rpc.m_strCode))
    , m_nPeriod(rpc.m_nPeriod)
    , m_strFormulaName(detail::fromEngineText(rpc.m_strFormulaName))
    , m_strTag(detail::fromEngineText(rpc.m_strTag))
    , m_startTime(rpc.m_startTime)
    , m_endTime(rpc.m_endTime)
    , m_nCount(rpc.m_nCount)
    , m_bOption(rpc.m_bOption)
    , m_nDrType(rpc.m_nDrType)
    , m_nOption(rpc.m_nOption)
    , m_strRaw(rpc.m_strRaw)
    , m_nUpdateTime(rpc.m_nUpdateTime)
    , m_nValue(rpc.m_nValue)
    , m_nLanguage(rpc.m_nLanguage)
    , m_strExtra(detail::fromEngineText(rpc.m_strExtra))
    , m_vecValues(rpc.m_vecValues)
    , m_bRunFlag(rpc.m_bRunFlag)
    , m_nSetting(rpc.m_nSetting)
    , m_bEnabled(rpc.m_bEnabled)
    , m_bSwitch(rpc.m_bSwitch)
    , m_mapNumbers(rpc.m_mapNumbers)
{
}

se::RPCFormulaParam CFormulaParam::toRPCFormulaParam() const
{
    // Each call builds a new record, so a caller can change the market or code in it without
    // touching this object.
    se::RPCFormulaParam out;
    out.m_nKind = m_nKind;
    out.m_nMode = m_nMode;
    out.m_strMarket = detail::toEngineText(m_strMarket);
    out.m_strCode = detail::toEngineText(m_strCode);
    out.m_nPeriod = m_nPeriod;
    out.m_strFormulaName = detail::toEngineText(m_strFormulaName);
    out.m_strTag = detail::toEngineText(m_strTag);
    out.m_startTime = m_startTime;
    out.m_endTime = m_endTime;
    out.m_nCount = m_nCount;
    out.m_bOption = m_bOption;
    out.m_indexParam = m_indexParam.toRPCIndexParam();
    out.m_nDrType = m_nDrType;
    out.m_nOption = m_nOption;
    // Copied as bytes, unlike the QString members, so no text conversion can alter it.
    out.m_strRaw = m_strRaw;
    out.m_nUpdateTime = m_nUpdateTime;
    out.m_nValue = m_nValue;
    out.m_nLanguage = m_nLanguage;
    // Keys are converted too, and two that become the same engine text share one entry. The map is
    // walked in ascending key order, so the value of the later key remains.
    for (auto it = m_mapParams.constBegin(); it != m_mapParams.constEnd(); ++it)
        out.m_mapParams[detail::toEngineText(it.key())] = detail::toEngineText(it.value());
    out.m_strExtra = detail::toEngineText(m_strExtra);
    out.m_vecValues = m_vecValues;
    out.m_sharedParam = m_sharedParam;
    out.m_bRunFlag = m_bRunFlag;
    out.m_nSetting = m_nSetting;
    out.m_bEnabled = m_bEnabled;
    out.m_vecTexts = m_vecTexts;
    out.m_bSwitch = m_bSwitch;
    out.m_mapNumbers = m_mapNumbers;
    return out;
}

} // namespace KQ
