#pragma once

#include <QMap>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/qvexport.h"
#include "formula/indexparam.h"
#include "rpcdefs/backtestparam.h"
#include "rpcdefs/rpcformulaparam.h"
#include "tickbase/timeseq.h"

namespace KQ {

/**
 * One formula request: which formula to run on which instrument, over which
 * range, with which parameter values. The host fills it in exchange
 * notation; the formula manager converts market and code toward the engine
 * on its own copy of the engine record.
 *
 * Copies are member-wise: standard containers are duplicated, Qt containers
 * share their data until one side changes, and `m_sharedParam` is shared
 * (both copies see the same engine parameter record).
 */
struct QV_EXPORT CFormulaParam
{
    CFormulaParam();
    ~CFormulaParam();
    CFormulaParam(const CFormulaParam& other);
    CFormulaParam(CFormulaParam&& other) noexcept;
    CFormulaParam& operator=(const CFormulaParam& other);
    CFormulaParam& operator=(CFormulaParam&& other) noexcept;

    /**
     * From an engine record. Not read back, and left at their defaults:
     * `m_nKind` (0), `m_indexParam`, `m_mapParams`, `m_sharedParam` (null)
     * and `m_vecTexts`. Texts come through `ZB::sToQs`; market and code stay
     * in whatever notation the engine record holds.
     */
    explicit CFormulaParam(const se::RPCFormulaParam& rpc);

    /**
     * The engine record: texts as UTF-8 (cut at a zero character), the index
     * block through `CIndexParam::toRPCIndexParam`, the parameter map entry by
     * entry, `m_sharedParam` shared, lists and the number map copied. Market
     * and code are not converted here (the formula manager does that).
     */
    se::RPCFormulaParam toRPCFormulaParam() const;

    int m_nKind = 0;                         // request kind; sent, never read back
    int m_nMode = 0;                         // request mode
    QString m_strMarket;                     // market, exchange notation on the host side
    QString m_strCode;                       // instrument code, exchange notation on the host side
    int64_t m_nPeriod = 0;                   // bar period in milliseconds
    QString m_strFormulaName;                // the formula's realName
    QString m_strTag;
    quoter::TimeSeq m_startTime;             // start of the range
    quoter::TimeSeq m_endTime;               // end of the range; TIME_LASTED for "up to the latest"
    int m_nCount = 0;                        // number of bars wanted
    bool m_bOption = false;
    CIndexParam m_indexParam;                // sent one way
    int m_nDrType = 0;                       // dividend-rights adjustment kind
    int m_nOption = 0;
    std::string m_strRaw;                    // request id of a batch request; bytes, unchanged
    int m_nUpdateTime = 0;                   // data update time
    int m_nValue = 0;
    int m_nLanguage = 0;                     // 0 formula language, 1 Python
    QMap<QString, QString> m_mapParams;      // parameter values by name; sent one way
    QString m_strExtra;
    std::vector<double> m_vecValues;
    se::BackTestParamPtr m_sharedParam;      // shared with the engine record; sent one way
    bool m_bRunFlag = false;
    int m_nSetting = 1;
    bool m_bEnabled = true;
    std::vector<std::string> m_vecTexts;     // sent one way
    bool m_bSwitch = false;
    std::map<std::string, int64_t> m_mapNumbers; // named 64-bit values, bit for bit both ways
};

} // namespace KQ
