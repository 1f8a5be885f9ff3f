// The "formula" step: the host logs in to the engine, requests a formula (a
// five-day moving average of SH 600000) and prints the history result and
// then realtime rows as they arrive on the GUI thread. The engine stand-in
// answers from daybars.txt (its driver plays the engine's side).
#include <QCoreApplication>
#include <QThread>

#include <boost/make_shared.hpp>

#include <memory>
#include <vector>

#include "calcor/enginedriver.h"
#include "demo/demostep.h"
#include "demo/samples.h"
#include "formula/formulamanager.h"

namespace {

const char kFile[] = "daybars.txt";
const int kWindow = 5;

// What the three callbacks of the request write and the waits read. The callbacks hold it through
// a shared_ptr, so it outlives runFormula if the manager still keeps a callback. An empty id or
// history means that nothing has arrived yet.
struct Seen
{
    QString id;
    std::vector<double> history;
    std::vector<double> rows;
    bool historyOnGui = false;
};

// Works out the averages from the sample closes first, then makes both sides of the exchange: the
// request goes through the formula manager, and the answers are handed to the engine driver under
// the id the request callback returned. Each wait must succeed before the step goes on.
bool runFormula(demo::DemoContext& ctx)
{
    QStringList lines;
    if (!demo::readSample(ctx, QString::fromLatin1(kFile), lines))
        return false;
    std::vector<double> closes;
    for (const QString& line : lines) {
        QStringList f;
        if (!demo::sampleFields(ctx, QString::fromLatin1(kFile), line, 2, f))
            return false;
        bool ok = false;
        // A value that does not parse is pushed before ok is tested, but the return below drops
        // the whole vector with it.
        closes.push_back(f[1].toDouble(&ok));
        if (!ok)
            return demo::fail(ctx, QStringLiteral("sample file %1: not a price: \"%2\"").arg(kFile, line));
    }
    // Eight bars is the least that works: they give four averages, three for the realtime rows and
    // one left for the history. With fewer, ma.end() - 3 could point before the start or the
    // history would be empty.
    if (closes.size() < static_cast<size_t>(kWindow) + 3)
        return demo::fail(ctx, QStringLiteral("sample file %1 has too few bars").arg(kFile));

    // The engine's answer: the moving average over all but the last three
    // bars as history, the last three as realtime rows.
    std::vector<double> ma;
    // The first full window ends at index 4, so n closes give n - 4 averages. For i = 4 the inner
    // loop runs k from 0 to 4; adding 1 before taking kWindow off keeps the unsigned value from
    // dropping below zero.
    for (size_t i = kWindow - 1; i < closes.size(); ++i) {
        double sum = 0;
        for (size_t k = i + 1 - kWindow; k <= i; ++k)
            sum += closes[k];
        ma.push_back(sum / kWindow);
    }
    // With ten bars ma has six values: the first three become history, the last three realtime
    // rows.
    const std::vector<double> history(ma.begin(), ma.end() - 3);
    const std::vector<double> realtime(ma.end() - 3, ma.end());

    se::EngineDriver* engine = se::EngineDriver::getInstance();
    engine->setAutoHistory(false);
    KQ::CFormulaManager* m = utils::CSingletonT<KQ::CFormulaManager>::instance();
    m->login(se::EProxyType_Quote, 0);
    ctx.line(QStringLiteral("logged in to the engine: connected %1").arg(m->isConnected(se::EProxyType_Quote) ? "yes" : "no"));

    auto seen = std::make_shared<Seen>();
    KQ::CFormulaParam param;
    param.m_strMarket = QStringLiteral("SH");
    param.m_strCode = QStringLiteral("600000");
    param.m_strFormulaName = QStringLiteral("MA");
    param.m_nPeriod = 86400000;
    // Counts averages, not closes: ten bars ask for three values.
    param.m_nCount = static_cast<int>(history.size());
    m->requestFormula(
        param, [seen](bool, QString id, bson::BSONObj, KQ::CFormulaParam&) { seen->id = id; },
        [seen](const se::RPCFormulaMetaResultPtr&, const se::RPCFormulaResultPtr& result, QString, int, QString, bool) {
            // Noted before the result is tested, so the thread is recorded even for an empty
            // result.
            seen->historyOnGui = QThread::currentThread() == QCoreApplication::instance()->thread();
            if (result && !result->m_vecValues.empty())
                seen->history = result->m_vecValues.front();
        },
        [seen, &ctx](int index, QString id, const se::RPCFormulaInstantResultPtr& row) {
            if (!row || row->m_vecValues.empty())
                return;
            seen->rows.push_back(row->m_vecValues.front());
            ctx.line(QStringLiteral("realtime row %1 of %2: MA%3 = %4").arg(index).arg(id).arg(kWindow).arg(
                row->m_vecValues.front(), 0, 'f', 3));
        });
    // Both kinds of delivery below are addressed by this id, so nothing can be sent until it is
    // known.
    if (!ctx.waitFor([seen] { return !seen->id.isEmpty(); }, 5000))
        return demo::fail(ctx, QStringLiteral("the engine never answered the formula request"));
    const std::string id = seen->id.toStdString();
    ctx.line(QStringLiteral("request %1: MA%2 of SH 600000, day bars").arg(seen->id).arg(kWindow));

    auto meta = boost::make_shared<se::RPCFormulaMetaResult>();
    meta->m_nMetaFlag = 1;
    meta->m_vecNames = {"MA" + std::to_string(kWindow)};
    auto result = boost::make_shared<se::RPCFormulaResult>();
    result->m_vecValues = {history};
    engine->deliverHistory(id, meta, result, 1);
    if (!ctx.waitFor([seen] { return !seen->history.empty(); }, 5000))
        return demo::fail(ctx, QStringLiteral("no history result arrived"));
    QStringList last;
    for (size_t i = seen->history.size() - 3; i < seen->history.size(); ++i)
        last << QString::number(seen->history[i], 'f', 3);
    ctx.line(QStringLiteral("history result on the %1 thread: %2 values, the last three %3")
                 .arg(seen->historyOnGui ? "GUI" : "engine")
                 .arg(seen->history.size())
                 .arg(last.join(QStringLiteral(", "))));

    for (size_t i = 0; i < realtime.size(); ++i) {
        auto row = boost::make_shared<se::RPCFormulaInstantResult>();
        row->m_vecValues = {realtime[i]};
        // The index starts at 0, and the last argument runs 1, 2, 3 for the three rows.
        engine->deliverRealtime(id, static_cast<int>(i), row, 1 + static_cast<int>(i % 3));
        // One row at a time, so they print in order.
        if (!ctx.waitFor([seen, i] { return seen->rows.size() > i; }, 5000))
            return demo::fail(ctx, QStringLiteral("realtime row %1 never arrived").arg(i));
    }
    m->unrequestFormula(seen->id);
    // The realtime callback refers to ctx, so it is taken out before this return.
    m->removeFormulaCallBackFuncMap({id});
    return true;
}

} // namespace

QV_DEMO_STEP("formula", 30,
             "logs in, requests a moving average and prints its history and realtime rows as they arrive",
             runFormula);
