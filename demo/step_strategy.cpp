// The "strategy" step: a formula strategy is run against an instrument,
// its engine request and one batch of trade records are shown, and it is
// stopped; then, when a Python interpreter is found, a Python strategy runs
// its script as a child process and its output is shown. The engine is the
// in-process stand-in.
#include <QDomDocument>
#include <QFileInfo>
#include <QStandardPaths>

#include <boost/make_shared.hpp>

#include "calcor/enginedriver.h"
#include "calcor/formuladispatch.h"
#include "catalog/formulaoperatemanager.h"
#include "demo/demostep.h"
#include "formula/formulamanager.h"
#include "hubcore/tradercenter.h"
#include "market/stockmanager.h"
#include "runsite/config.h"
#include "strategy/strategytrademanager.h"
#include "strategy/subscriptloginfo.h"

namespace {

se::EngineDriver* engine()
{
    return se::EngineDriver::getInstance();
}

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

// Publishes a formula, runs a strategy on it and follows one trade batch from the engine back to
// the manager's signal. Success needs run state 2 after stop(); the count of unsubscribe calls is
// only printed.
bool runFormulaStrategy(demo::DemoContext& ctx, KQ::CStrategyTradeManager* manager)
{
    KQ::CFormulaDetail formula;
    formula.showName = QStringLiteral("双均线");
    formula.realName = QStringLiteral("DOUBLE_MA");
    // Names and defaults stand in the same order: SHORT is 5, LONG is 20.
    formula.arguName = {QStringLiteral("SHORT"), QStringLiteral("LONG")};
    formula.argDefault = {5, 20};
    utils::CSingletonT<KQ::CFormulaOperateManager>::instance()->formulaDataCallback({formula});

    KQ::CStrategyTradeManager::StrategyPtr strategy(new KQ::CTradeStrategyData);
    strategy->m_qsName = formula.showName;
    strategy->m_qsStock = QStringLiteral("SH600000");
    strategy->m_nPeriod = 13;
    strategy->m_qsAccount = QStringLiteral("demo-account");
    manager->addStrategy(strategy);
    // Clears the recorded calls so that the request and the unsubscribe count read below belong to
    // this run alone.
    engine()->clearCalls();
    // run() is tried only when the manager finds the strategy under its id.
    if (!manager->getStrategy(strategy->m_nID, strategy) || !strategy->run()) {
        ctx.line(QStringLiteral("error: the formula strategy did not run"));
        return false;
    }
    const auto requests = engine()->lastCall("subscribeFormulas").value<std::vector<se::RPCFormulaParam>>(0);
    if (requests.size() != 1) {
        ctx.line(QStringLiteral("error: expected one engine request"));
        return false;
    }
    // A reference into requests, which stays unchanged until the function ends.
    const se::RPCFormulaParam& r = requests.front();
    ctx.line(QStringLiteral("strategy %1 runs: request %2").arg(strategy->m_nID).arg(text(r.m_strRaw)));
    QStringList args;
    for (const auto& a : r.m_mapParams)
        args << text(a.first) + "=" + text(a.second);
    ctx.line(QStringLiteral("  %1 %2 %3, bar %4 ms, count %5, option %6, arguments %7")
                 .arg(text(r.m_strFormulaName), text(r.m_strMarket), text(r.m_strCode))
                 .arg(r.m_nPeriod)
                 .arg(r.m_nCount)
                 .arg(r.m_nOption)
                 .arg(args.join(QLatin1Char(' '))));

    std::vector<se::PassorderArgumentsPtr> received;
    QObject::connect(manager, &KQ::CStrategyTradeManager::sigSendTradeDetail, manager,
                     [&received](const std::string&, const std::vector<se::PassorderArgumentsPtr>& records) {
                         received = records;
                     });
    se::PassorderArgumentsPtr trade = boost::make_shared<se::PassorderArguments>();
    // The record and the delivery both carry the id of the strategy's own request, which ties the
    // batch to it.
    trade->m_strRequestId = r.m_strRaw;
    trade->m_strMarket = "SH";
    trade->m_strCode = "600000";
    trade->m_dPrice = 10.52;
    trade->m_nVolume = 300;
    engine()->deliverTradeRecords(r.m_strRaw, {trade}, 1);
    if (!ctx.waitFor([&] { return !received.empty(); }, 5000)) {
        ctx.line(QStringLiteral("error: the trade batch did not arrive"));
        return false;
    }
    for (const se::PassorderArgumentsPtr& t : received)
        ctx.line(QStringLiteral("  trade %1%2 %3 x %4 (direction %5)")
                     .arg(text(t->m_strMarket), text(t->m_strCode))
                     .arg(t->m_dPrice)
                     .arg(t->m_nVolume)
                     .arg(t->m_nDirection));
    strategy->stop();
    ctx.line(QStringLiteral("strategy %1 stopped (state %2), request ended at the engine: %3")
                 .arg(strategy->m_nID)
                 .arg(strategy->m_nRunStatus)
                 .arg(engine()->callCount("unsubscribeFormula") == 1 ? QStringLiteral("yes") : QStringLiteral("no")));
    return strategy->m_nRunStatus == 2;
}

// Sets up a catalog entry and a script, subscribes to the script's output and only then starts the
// strategy. The script is expected to end by itself: the wait looks for run state 2, and stop() is
// called only if that wait fails.
bool runPythonStrategy(demo::DemoContext& ctx, KQ::CStrategyTradeManager* manager)
{
    const QString interpreter =
        KQ::getConfig()->value(QStringLiteral("strategy/pythonInterpreter"), QStringLiteral("python3")).toString();
    // Accepts a bare name found on PATH or a path to an executable file. Without an interpreter
    // the result is true, so a missing Python does not fail the step.
    if (QStandardPaths::findExecutable(interpreter).isEmpty() && !QFileInfo(interpreter).isExecutable()) {
        ctx.line(QStringLiteral("no Python interpreter (%1): the Python strategy is skipped").arg(interpreter));
        return true;
    }
    KQ::CFormulaOperateManager* catalog = utils::CSingletonT<KQ::CFormulaOperateManager>::instance();
    KQ::CFormulaDetail formula;
    formula.showName = QStringLiteral("PYDEMO");
    formula.realName = QStringLiteral("PYDEMO.py");
    formula.scriptType = 1;
    catalog->formulaDataCallback({formula});
    QDomDocument doc;
    QDomElement settings = doc.createElement(QStringLiteral("settings"));
    doc.appendChild(settings);
    // The settings element is empty; the node is looked up only after this call.
    catalog->loadSettings(settings);
    KQ::CFormulaCatalogDetail* leaf = catalog->getCatalog(formula.showName);
    if (!leaf) {
        ctx.line(QStringLiteral("error: the Python strategy has no catalog node"));
        return false;
    }
    leaf->setSimpleRun(true);
    // The script prints a greeting and its own file name: rsplit('/', 1)[-1] turns /a/b/PYDEMO.py
    // into PYDEMO.py. It has to be saved before run().
    catalog->savePythonScript(formula.showName,
                              QStringLiteral("import sys\nprint('你好, ' + sys.argv[0].rsplit('/', 1)[-1])\n"));

    KQ::CStrategyTradeManager::StrategyPtr strategy(new KQ::CTradeStrategyData);
    strategy->m_qsName = formula.showName;
    strategy->m_qsStock = QStringLiteral("SH600000");
    manager->addStrategy(strategy);

    KQ::CSubScriptLogInfo filter;
    QStringList output;
    // Trims each piece, since print() ends its text with a newline.
    filter.setInfo(formula.showName, [&output](QString&, boost::shared_ptr<se::RPCStdOutPutData> r) {
        output << text(r->m_strText).trimmed();
    });
    // Subscribed before run(), so that the first output is not lost. The filter is given the
    // strategy's id as text.
    filter.subscribe(formula.showName, QString::number(strategy->m_nID));
    if (!strategy->run()) {
        ctx.line(QStringLiteral("error: the Python strategy did not run"));
        return false;
    }
    // A script that does not finish in time is stopped here, before the step fails.
    if (!ctx.waitFor([&] { return strategy->m_nRunStatus == 2; }, 15000)) {
        strategy->stop();
        ctx.line(QStringLiteral("error: the Python strategy did not end"));
        return false;
    }
    // Allows some more time for output that is handed over after the state has changed. The result
    // is ignored: with fewer than three lines the step prints what came.
    ctx.waitFor([&] { return output.size() >= 3; }, 2000);
    for (const QString& line : output)
        ctx.line(QStringLiteral("  python %1: %2").arg(strategy->m_nID).arg(line));
    ctx.line(QStringLiteral("Python strategy %1 ended by itself (state %2)").arg(strategy->m_nID).arg(strategy->m_nRunStatus));
    return true;
}

// The Python part runs only if the formula part succeeded. The outcome is kept in ok rather than
// returned at once, so the cleanup is done after a failure as well.
bool runStrategy(demo::DemoContext& ctx)
{
    mwservice::TraderCenter::instance()->installInstruments(
        {boost::make_shared<mwservice::CInstrumentDetail>("SH", "600000", "浦发银行")});
    utils::CSingletonT<KQ::CFormulaManager>::instance();
    KQ::CStrategyTradeManager* manager = utils::CSingletonT<KQ::CStrategyTradeManager>::instance();
    const bool ok = runFormulaStrategy(ctx, manager) && runPythonStrategy(ctx, manager);
    // The strategy manager is told to quit and released first, while the catalog, the stock
    // manager, the installed instruments and the engine's state are still there.
    manager->onQuit();
    utils::CSingletonT<KQ::CStrategyTradeManager>::release();
    utils::CSingletonT<KQ::CFormulaOperateManager>::release();
    utils::CSingletonT<KQ::CStockManager>::release();
    mwservice::TraderCenter::instance()->clear();
    engine()->reset();
    return ok;
}

} // namespace

QV_DEMO_STEP("strategy", 60, "strategy trading: a formula strategy with its trades, a Python strategy process",
             runStrategy);
