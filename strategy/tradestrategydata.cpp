/*
 * Starts and stops one strategy and reports each change to the manager, which emits it to the
 * listeners. A run validates the record, marks it running and then takes one of two roads: a
 * process for the simple-run names, or a request to the formula service, whose id is generated
 * here. The road taken is remembered in m_eRunRoad, because stopping has to undo exactly that one.
 * The formula callbacks share ownership of the record, so it must be held by a boost::shared_ptr
 * before it runs.
 */
#include "strategy/tradestrategydata.h"

#include <boost/bind/bind.hpp>

#include <charconv>
#include <climits>
#include <cmath>

#include "basekit/timehelpers.h"
#include "calcor/formuladispatch.h"
#include "calcor/idgenerator.h"
#include "common/log.h"
#include "common/textutil.h"
#include "feedhub/datacenter.h"
#include "formula/formulamanager.h"
#include "market/stockmanager.h"
#include "scripthost/luamodulectrl.h"
#include "seatcfg/userconfig.h"
#include "strategy/strategycatalog_p.h"
#include "strategy/strategytrademanager.h"
#include "strkit/strconv.h"
#include "tickbase/timeseq.h"

namespace KQ {

namespace {

/** The text of a formula argument's default: 17 significant digits, as "%.*g" prints them in the C locale. */
QString argumentText(double value)
{
    // NaN and infinity are spelled out first, so the sign of a NaN never reaches the text.
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buffer[64];
    // Seventeen digits are enough to read the same double back: 5 gives "5" and 0.1 gives
    // "0.10000000000000001". The longest such text is far below 64 characters, so the error code
    // needs no check.
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return QString::fromLatin1(buffer, static_cast<int>(r.ptr - buffer));
}

/** Bar length in milliseconds of a period code. */
int64_t barLength(int64_t period)
{
    // Codes 10, 11, 13 and 1 are special and are not seconds; any other code is a number of
    // seconds, so 300 gives 300000 and 0 gives 0.
    switch (period) {
    case 10:
        return 86400000;
    case 11:
        return 3600000;
    case 13:
        return 60000;
    case 1:
        return luawrapper::LuaModuleCtrl::checkModule("mdl_auth", "mdl_auth_use_extend_tick_in_model") ? 1000 : 0;
    default:
        // Seconds; a code that would overflow the milliseconds gives 0.
        if (period > INT64_MAX / 1000 || period < INT64_MIN / 1000)
            return 0;
        return period * 1000;
    }
}

/** A decimal text as a 64-bit number; 0 for a text that is not one. */
int64_t decimalOrZero(const std::string& text)
{
    int64_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    // The whole text has to be digits with an optional minus sign: "12a", " 12", "+12" and the
    // empty text all give 0, as does a number beyond 64 bits. A caller cannot tell these from a
    // real "0".
    const std::from_chars_result r = std::from_chars(first, last, value, 10);
    if (r.ec != std::errc() || r.ptr != last)
        return 0;
    return value;
}

/** Start of a strategy's time range (epoch ms). */
int64_t rangeStart(const std::string& market, const std::string& code, int64_t period)
{
    se::DataCenter* dc = utils::CSingletonT<se::DataCenter>::instance();
    int64_t start = 0;
    if (const mwservice::CInstrumentDetailPtr detail = dc->getInstrument(market, code))
        start = decimalOrZero(detail->OpenDate);
    // For period codes 0 and 1 the last entry of the market's trading dates replaces the opening
    // date, unless the user switch keeps it. Without a configuration or with an empty date list
    // the opening date stays.
    if (period == 0 || period == 1) {
        const CUserConfig* config = getUserConfig();
        if (config && !config->switchValue(QStringLiteral("strategyKeepTickStart"), false).toBool()) {
            const std::vector<int64_t> dates = dc->getTraderDateList(market);
            if (!dates.empty())
                start = dates.back();
        }
    }
    return start;
}

int64_t wholeSecondsNow()
{
    // Rounds down, so 100.9 becomes 100 and a start or stop time never lies ahead of the clock.
    return static_cast<int64_t>(std::floor(utils::clock()));
}

} // namespace

CTradeStrategyData::CTradeStrategyData() = default;

CTradeStrategyData::~CTradeStrategyData()
{
    QV_INFO(g_MWStdLogger, utils::logPrefix(this, "KQ::CTradeStrategyData::~CTradeStrategyData") +
                               utils::bfmt("strategy data : %1%, requestID:%2%", toUtf8(m_qsName),
                                           toUtf8(m_qsRequestID)));
    // The last owner letting go also ends the run. After an explicit stop this returns at once,
    // since the status is already 2.
    stop();
}

CStrategyTradeManager* CTradeStrategyData::liveManager()
{
    // Used on the paths that can run while the manager is being destroyed. Calling instance()
    // there without the check could create a manager anew.
    return utils::CSingletonT<CStrategyTradeManager>::exists() ? utils::CSingletonT<CStrategyTradeManager>::instance()
                                                                : nullptr;
}

bool CTradeStrategyData::isValid(QString& reason) const
{
    // Script type 2 needs neither an instrument nor a catalog entry; for the other types both must
    // exist, and the reason names the first one missing.
    if (m_nScriptType == 2)
        return true;
    if (!utils::CSingletonT<CStockManager>::instance()->getInstrumentDetail(m_qsStock)) {
        reason = QStringLiteral("股票代码参数不正确!");
        return false;
    }
    if (!strategycatalog::formula(m_qsName)) {
        reason = QStringLiteral("策略未找到!");
        return false;
    }
    return true;
}

bool CTradeStrategyData::run()
{
    return runWith(nullptr);
}

bool CTradeStrategyData::run(bool isTacticsOrFormer)
{
    return runWith(&isTacticsOrFormer);
}

bool CTradeStrategyData::runWith(const bool* flag)
{
    // A running strategy is refused before anything changes, so its start time stays and no signal
    // goes out. A record that fails validation is left untouched in the same way.
    if (m_nRunStatus == 1)
        return false;
    QString reason;
    if (!isValid(reason))
        return false;
    m_nStartTime = wholeSecondsNow();
    m_nStopTime = 0;
    // Set before the manager is told, so that a slot asking for the status already sees a running
    // strategy, and a nested run call returns false.
    m_nRunStatus = 1;
    CStrategyTradeManager* manager = utils::CSingletonT<CStrategyTradeManager>::instance();
    if (flag)
        manager->updateStrategy(m_nID, *flag);
    else
        manager->updateStrategy(m_nID);
    manager->setModelID(m_nID);
    doRun();
    return true;
}

void CTradeStrategyData::stop()
{
    stopWith(nullptr);
}

void CTradeStrategyData::stop(bool isTacticsOrFormer)
{
    stopWith(&isTacticsOrFormer);
}

void CTradeStrategyData::stopWith(const bool* flag)
{
    if (m_nRunStatus == 2)
        return;
    // The run is ended while the status still has its old value; the status and stop time are set
    // before the signal, so listeners see the finished state.
    doStop();
    m_nRunStatus = 2;
    m_nStopTime = wholeSecondsNow();
    if (CStrategyTradeManager* manager = liveManager()) {
        if (flag)
            manager->updateStrategy(m_nID, *flag);
        else
            manager->updateStrategy(m_nID);
        manager->setModelID(m_nID);
    }
}

bool CTradeStrategyData::doRun()
{
    // Clears the road of an earlier run, so that a run which starts nothing is not later stopped
    // as a process.
    m_eRunRoad = ERunRoad::None;
    if (m_nScriptType == 2)
        return true;
    if (strategycatalog::isSimpleRun(m_qsName)) {
        // Recorded before the process starts, because doStop chooses its branch by this value
        // alone.
        m_eRunRoad = ERunRoad::Process;
        doRunByProcess();
        return true;
    }
    doRunFormula();
    return true;
}

void CTradeStrategyData::doRunFormula()
{
    const mwservice::CInstrumentDetailPtr instrument =
        utils::CSingletonT<CStockManager>::instance()->getInstrumentDetail(m_qsStock);
    boost::shared_ptr<CFormulaDetail> formula = strategycatalog::formula(m_qsName);
    if (!instrument || !formula) {
        // `run` checked both a moment ago; only a catalog edited from a
        // directly connected slot gets here.
        QV_ERROR(g_MWFormulaFileLogger,
                 "[CTradeStrategyData]doRun: instrument or formula gone: " + toUtf8(m_qsName));
        return;
    }
    m_eRunRoad = ERunRoad::Formula;

    CFormulaParam param;
    // Period codes 0 and 1 use mode 2, the others mode 0. A period of 60 therefore gives mode 0
    // and a bar length of 60000 below.
    param.m_nMode = (m_nPeriod == 0 || m_nPeriod == 1) ? 2 : 0;
    param.m_strMarket = ZB::sToQs(instrument->ExchangeID);
    param.m_strCode = ZB::sToQs(instrument->InstrumentID);
    param.m_nPeriod = barLength(m_nPeriod);
    param.m_strFormulaName = formula->realName;
    param.m_nDrType = formula->m_nDrType;
    param.m_nOption = 5;
    // A minimum below 1 means no limit: 0 asks for INT_MAX, 200 asks for 200.
    param.m_nCount = formula->minDataCount < 1 ? INT_MAX : formula->minDataCount;
    param.m_nUpdateTime = formula->dataUpdateTime;
    param.m_nLanguage = formula->scriptType;
    param.m_bRunFlag = m_nRunMode == 1;
    param.m_startTime = quoter::TimeSeq(rangeStart(instrument->ExchangeID, instrument->InstrumentID, m_nPeriod), 0);
    param.m_endTime = quoter::TimeSeq::TIME_LASTED;

    QMap<QString, QString>& arguments = param.m_mapParams;
    auto putDefaults = [&] {
        // The two lists may differ in length: with three names and two defaults the third argument
        // becomes "0".
        for (int i = 0; i < formula->arguName.size(); ++i)
            arguments[formula->arguName[i]] =
                i < formula->argDefault.size() ? argumentText(formula->argDefault[i]) : QStringLiteral("0");
    };
    auto putPanel = [&] {
        // Without panel data nothing is merged, not even the account entries that
        // genStrategyUiData would add.
        if (!m_pExpandData)
            return;
        QMap<QString, QString> panel;
        utils::CSingletonT<CStrategyTradeManager>::instance()->genStrategyUiData(panel, shared_from_this());
        for (auto it = panel.constBegin(); it != panel.constEnd(); ++it)
            arguments[it.key()] = it.value();
    };
    if (formula->scriptType == 1) {
        // The defaults go in first, so that a panel entry of the same name replaces its default.
        putDefaults();
        putPanel();
        for (int i = 0; i < formula->strArguName.size(); ++i)
            arguments[formula->strArguName[i]] =
                i < formula->strArguDefault.size() ? formula->strArguDefault[i] : QStringLiteral("0");
    } else if (formula->scriptType == 0) {
        putPanel();
        putDefaults();
        // Generating the formula may change the catalog entry, so the real name is read again.
        // This has to happen before the request id is made, which contains that name.
        if (strategycatalog::genLuaFormula(formula->realName, m_qsName)) {
            if (const boost::shared_ptr<CFormulaDetail> again = strategycatalog::formula(m_qsName))
                param.m_strFormulaName = again->realName;
        }
    }
    m_nScriptType = formula->scriptType;

    param.m_strRaw = utils::CSingletonT<se::IdGenerator>::instance()->genId(0, toUtf8(param.m_strFormulaName),
                                                                            toUtf8(param.m_strCode));
    QVector<CFormulaParam> requests{param};
    // Both callbacks hold this pointer, so the record lives at least as long as a copy of either
    // one, and its destructor cannot run before they are released.
    const boost::shared_ptr<CTradeStrategyData> self = shared_from_this();
    utils::CSingletonT<CFormulaManager>::instance()->requestFormulas(
        requests, FormulasResponseCallback(),
        boost::bind(&CTradeStrategyData::formulaHistoryCallback, self, boost::placeholders::_1,
                    boost::placeholders::_2, boost::placeholders::_3, boost::placeholders::_4,
                    boost::placeholders::_5, boost::placeholders::_6),
        boost::bind(&CTradeStrategyData::formulaRealtimeCallback, self, boost::placeholders::_1,
                    boost::placeholders::_2, boost::placeholders::_3));
    // The id is already known, so the response is handled here directly instead of through the
    // response callback, which is passed empty above.
    formulaResponseBack(true, QVector<QString>{QString::fromStdString(param.m_strRaw)}, bson::BSONObj(), requests,
                        m_qsName);
}

void CTradeStrategyData::doStop()
{
    if (m_eRunRoad == ERunRoad::Process) {
        doStopByProcess();
        return;
    }
    if (!m_qsRequestID.isEmpty()) {
        // A service that no longer exists is not created just to cancel a request. The
        // trade-record subscription is ended as well, which lets a later run subscribe anew.
        if (utils::CSingletonT<CFormulaManager>::exists())
            utils::CSingletonT<CFormulaManager>::instance()->unrequestFormula(m_qsRequestID);
        if (CStrategyTradeManager* manager = liveManager())
            manager->unsubTradeDetail(toUtf8(m_qsRequestID));
        QV_INFO(g_MWFormulaFileLogger,
                utils::bfmt("[CTradeStrategyData]stop success, m_qsRequestID:%1%", toUtf8(m_qsRequestID)));
    } else {
        QV_ERROR(g_MWFormulaFileLogger,
                 utils::bfmt("[CTradeStrategyData]stop error, m_qsRequestID:%1%", toUtf8(m_qsRequestID)));
    }
}

void CTradeStrategyData::formulaResponseBack(bool success, const QVector<QString>& ids, bson::BSONObj,
                                             const QVector<CFormulaParam>&, const QString&)
{
    if (ids.isEmpty())
        return;
    // Stored before the signals below, so that their slots can already look the record up by its
    // request id.
    m_qsRequestID = ids.first();
    CStrategyTradeManager* manager = utils::CSingletonT<CStrategyTradeManager>::instance();
    manager->subTradeDetail(toUtf8(m_qsRequestID));
    manager->updateStrategy(m_nID);
    emit manager->sigHistoryDataCallBack(m_nID);
    QV_INFO(g_MWFormulaFileLogger, utils::bfmt("[CTradeStrategyData]formulaResponseBack success:success:%1%,requestId:%2%",
                                               success ? 1 : 0, toUtf8(m_qsRequestID)));
}

// The results themselves are not used: their arrival only makes the manager announce the record as
// changed.
void CTradeStrategyData::formulaHistoryCallback(const se::RPCFormulaMetaResultPtr&, const se::RPCFormulaResultPtr&,
                                                QString, int, const QVector<QString>&, bool)
{
    if (CStrategyTradeManager* manager = liveManager())
        manager->updateStrategy(m_nID);
}

void CTradeStrategyData::formulaRealtimeCallback(int, QString, const se::RPCFormulaInstantResultPtr&)
{
}

void CTradeStrategyData::startFormulaTrading()
{
    // Works on the id stored by formulaResponseBack, so it belongs after a formula run has been
    // requested.
    utils::CSingletonT<CFormulaManager>::instance()->getFormulaDispatch()->startFormulaTrading(toUtf8(m_qsRequestID));
}

void CTradeStrategyData::pauseFormulaTrading()
{
    utils::CSingletonT<CFormulaManager>::instance()->getFormulaDispatch()->pauseFormulaTrading(toUtf8(m_qsRequestID));
}

void CTradeStrategyData::setStrateUiParams(const QMap<QString, QString>& params)
{
    // Replaces the whole map; keys missing from the new one are gone.
    m_mapUiParams = params;
}

void CTradeStrategyData::setStockDetail(boost::shared_ptr<mwservice::CInstrumentDetail> detail)
{
    // A null detail keeps the current stock. A new one changes only the key, so a request already
    // made keeps its instrument until the next run.
    if (!detail)
        return;
    m_qsStock = ZB::qvStockKey(ZB::sToQs(detail->ExchangeID), ZB::sToQs(detail->InstrumentID));
}

} // namespace KQ
