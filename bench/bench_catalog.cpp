// bench-libs: qv_catalog qv_formula qv_market qv_records
//
// The formula catalog's start and its save of a new formula, on the engine
// stand-in (call log off) holding N formulas that all have their Lua
// translation.
//
// BM_CatalogInit/N: `init` of a fresh catalog manager (the engine's formula
// tree, a Lua check per formula, init steps, the default filing) against a
// bare `CFormulaManager::requestTreeDatas` of the same formulas into an
// empty function, measured in the same run: ratio_to_bare and the cost per
// formula.
//
// BM_CatalogGrowth: the same `init` over 300 and over 3,000 formulas in one
// run, alternately: per_formula_growth is the cost per formula at 3,000 over
// the cost per formula at 300 (target <= 2: no walk over all formulas per
// formula).
//
// BM_CatalogSaveNew: saving one new formula into a catalog of 3,000 (the save
// takes the engine's whole formula tree again, as a new formula must),
// against a bare `requestTreeDatas` of the same 3,001 formulas;
// engine_calls_per_save is counted once with the call log on.
//
// BM_GroupRewrite/0: the basket rewrite (`getGroupVbScriptContent`) of a
// 200-line basket formula (20 STKINDI and 5 WEIGHTSUM assignments, a basket
// of 300 members); BM_GroupRewrite/1: of a text of 10,000 blank lines with
// one basket call at its end. Each against one `QString::indexOf` scan of
// the same text for a word it does not hold (aim for the blank text:
// ratio_to_scan within 10).
//
// BM_FormulaDocuments: `toBson` + `fromBson` of 3,000 formulas against a
// plain `bson::BSONObjBuilder` of the same 49 fields per formula.
//
// BM_FunctionHelpInit: `CFunctionManager::init` of a help file of 5,000
// items against a bare `QDomDocument::setContent` of the same bytes, the
// document freed again as init frees its own (target: ratio_to_bare
// within 2); the allocator merges its freed blocks between the two
// (`malloc_trim`, untimed), so that neither pays for the other's frees.
//
// BM_PanelTextForm: `getParam` + `setParam` of a panel of 200 variables
// against one `jsonString` + `parseJsonText` of a document of the same size
// (the outer document holding 200 strings as long as the variable texts).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <log4cxx/level.h>

#include <malloc.h>

#include <chrono>

#include "calcor/enginedriver.h"
#include "calcor/formuladispatch.h"
#include "catalog/formulaoperatemanager.h"
#include "catalog/groupformula.h"
#include "catalog/fromulaexpanddata.h"
#include "catalog/functionmanager.h"
#include "common/jsonread.h"
#include "runsite/appfolders.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include "common/log.h"
#include "formula/formulamanager.h"
#include "support/benchmain.h"

namespace {

se::EngineDriver* engine()
{
    return se::EngineDriver::getInstance();
}

void fillEngine(int count)
{
    engine()->reset();
    engine()->setCallLogEnabled(false);
    for (int i = 0; i < count; ++i) {
        se::RPCIndexTreePtr tree(new se::RPCIndexTree);
        tree->showName = "F" + std::to_string(i);
        tree->realName = tree->showName;
        tree->luaScript = "X:=MA(C,5);";
        tree->argDefault = {5, 10};
        engine()->addFormula(tree);
    }
}

double initSeconds()
{
    KQ::CFormulaOperateManager manager;
    const auto start = std::chrono::steady_clock::now();
    manager.init();
    return qvbench::secondsSince(start);
}

double bareSeconds()
{
    size_t seen = 0;
    const auto start = std::chrono::steady_clock::now();
    KQ::CFormulaManager::instance()->requestTreeDatas(
        [&seen](const QVector<KQ::CFormulaDetail>& details) { seen += details.size(); });
    const double s = qvbench::secondsSince(start);
    benchmark::DoNotOptimize(seen);
    return s;
}

void BM_CatalogInit(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    fillEngine(count);
    double init = 0, bare = 0;
    for (auto _ : state) {
        const double s = initSeconds();
        init += s;
        bare += bareSeconds();
        state.SetIterationTime(s);
    }
    state.counters["us_per_formula"] = init / state.iterations() / count * 1e6;
    state.counters["ratio_to_bare"] = init / bare;
    engine()->reset();
}
BENCHMARK(BM_CatalogInit)->Arg(300)->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CatalogGrowth(benchmark::State& state)
{
    double small = 0, large = 0;
    for (auto _ : state) {
        fillEngine(300);
        small += initSeconds();
        fillEngine(3000);
        const double s = initSeconds();
        large += s;
        state.SetIterationTime(s);
    }
    state.counters["us_per_formula_300"] = small / state.iterations() / 300 * 1e6;
    state.counters["us_per_formula_3000"] = large / state.iterations() / 3000 * 1e6;
    state.counters["per_formula_growth"] = (large / 3000) / (small / 300);
    engine()->reset();
}
BENCHMARK(BM_CatalogGrowth)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CatalogSaveNew(benchmark::State& state)
{
    fillEngine(3000);
    KQ::CFormulaOperateManager* manager = utils::CSingletonT<KQ::CFormulaOperateManager>::instance();
    manager->init();
    QDomDocument doc;
    QDomElement element = doc.createElement("settings");
    manager->loadSettings(element);

    auto saveOne = [manager](int n) {
        KQ::CFormulaDetail detail;
        detail.showName = QString("NEW%1").arg(n);
        detail.realName = detail.showName;
        detail.argDefault = {1};
        QString script = "Y:=1;", error;
        const auto start = std::chrono::steady_clock::now();
        manager->saveFormula(nullptr, detail, script, error, true, se::EFormulaLanguage_Formula);
        const double s = qvbench::secondsSince(start);
        manager->removeFormula(detail.showName, error);
        return s;
    };

    // Engine calls of one save, with the call log on.
    engine()->setCallLogEnabled(true);
    engine()->clearCalls();
    saveOne(-1);
    const size_t calls = engine()->calls().size();
    engine()->setCallLogEnabled(false);

    double save = 0, bare = 0;
    int n = 0;
    for (auto _ : state) {
        const double s = saveOne(n++);
        save += s;
        // The same number of formulas the save's tree pass sees.
        se::RPCIndexTreePtr tree(new se::RPCIndexTree);
        tree->showName = tree->realName = "BARE";
        engine()->addFormula(tree);
        bare += bareSeconds();
        se::FormulaDispatch::getInstance()->delIndex("BARE");
        state.SetIterationTime(s);
    }
    state.counters["ratio_to_bare"] = save / bare;
    state.counters["engine_calls_per_save"] = static_cast<double>(calls);
    utils::CSingletonT<KQ::CFormulaOperateManager>::release();
    engine()->reset();
}
BENCHMARK(BM_CatalogSaveNew)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GroupRewrite(benchmark::State& state)
{
    KQ::StockWeightDetail basket;
    basket.groupname = "B1";
    for (int i = 0; i < 300; ++i) {
        basket.stocks.append(QString("SH6%1").arg(i, 5, 10, QLatin1Char('0')));
        basket.weight.append(1.0f / 300);
    }
    QString text;
    if (state.range(0) == 0) {
        for (int line = 0; line < 200; ++line) {
            if (line % 10 == 3)
                text += QString("\nS%1 := STKINDI($B1, CLOSE, %1, 2);").arg(line);
            else if (line % 40 == 7)
                text += QString("\nW%1 := WEIGHTSUM($B1, CLOSE, 5, 1);").arg(line);
            else
                text += QString("\nX%1 := MA(CLOSE, %1) + REF(HIGH, 1);").arg(line);
        }
    } else {
        text = QString(10000, QLatin1Char('\n')) + "X := STKINDI($B1, CLOSE, 1, 2);";
    }
    double rewrite = 0, scan = 0;
    for (auto _ : state) {
        QString error;
        auto start = std::chrono::steady_clock::now();
        const QString out = KQ::getGroupVbScriptContent("B1", text, basket, error);
        const double s = qvbench::secondsSince(start);
        benchmark::DoNotOptimize(out.size());
        rewrite += s;
        start = std::chrono::steady_clock::now();
        const int at = text.indexOf(QLatin1String("NOTHERE"), 0, Qt::CaseInsensitive);
        scan += qvbench::secondsSince(start);
        benchmark::DoNotOptimize(at);
        state.SetIterationTime(s);
    }
    state.counters["ratio_to_scan"] = rewrite / scan;
}
BENCHMARK(BM_GroupRewrite)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FormulaDocuments(benchmark::State& state)
{
    const int count = 3000;
    fillEngine(0);
    KQ::CFormulaOperateManager manager;
    QVector<KQ::CFormulaDetail> records;
    for (int i = 0; i < count; ++i) {
        KQ::CFormulaDetail d;
        d.showName = QString("F%1").arg(i);
        d.realName = d.showName;
        d.luaScript = "X:=MA(C,N);";
        d.arguName = {"N", "M"};
        d.arguMax = {100, 50};
        d.arguMin = {1, 1};
        d.argDefault = {5, 10};
        d.arguSteps = {1, 1};
        d.outPutVars = {"X"};
        d.outputVarsPrecise = {2};
        d.arguTypes = {0, 0};
        d.dataType = {{1, true}};
        records.append(d);
    }
    manager.formulaDataCallback(records);
    double docs = 0, bare = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            bson::BSONObj doc;
            manager.toBson(records[i].showName, doc);
            KQ::CFormulaDetail back;
            manager.fromBson(records[i].showName, doc, back);
            benchmark::DoNotOptimize(back.argDefault.size());
        }
        const double s = qvbench::secondsSince(start);
        docs += s;
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            bson::BSONObjBuilder b;
            for (int f = 0; f < 49; ++f)
                b.append(std::to_string(f), f % 3 ? std::string("text") : std::string());
            benchmark::DoNotOptimize(b.obj().objsize());
        }
        bare += qvbench::secondsSince(start);
        state.SetIterationTime(s);
    }
    state.counters["ratio_to_bare"] = docs / bare;
    engine()->reset();
}
BENCHMARK(BM_FormulaDocuments)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FunctionHelpInit(benchmark::State& state)
{
    QTemporaryDir dir;
    KQ::setRootDir(dir.path());
    QDir().mkpath(dir.path() + "/indexConfig");
    QByteArray bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>";
    for (int g = 0; g < 50; ++g) {
        bytes += "<Func tag=\"group" + QByteArray::number(g) + "\">";
        for (int i = 0; i < 100; ++i) {
            const QByteArray name = "FUN" + QByteArray::number(g * 100 + i);
            bytes += "<item name=\"" + name + "\" desc=\"函数说明文字\">" + name + " (X, N, M)</item>";
        }
        bytes += "</Func>";
    }
    bytes += "</root>";
    {
        QFile f(dir.path() + "/indexConfig/fun.xml");
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    double init = 0, bare = 0;
    for (auto _ : state) {
        KQ::CFunctionManager* help = utils::CSingletonT<KQ::CFunctionManager>::instance();
        auto start = std::chrono::steady_clock::now();
        help->init();
        const double s = qvbench::secondsSince(start);
        benchmark::DoNotOptimize(help->m_mapFun.size());
        utils::CSingletonT<KQ::CFunctionManager>::release();
        // The allocator's deferred merging of the freed blocks, done here:
        // neither side pays for what the other freed.
        malloc_trim(0);
        init += s;
        start = std::chrono::steady_clock::now();
        {
            QDomDocument doc; // parsed and freed, as init does
            doc.setContent(bytes);
        }
        bare += qvbench::secondsSince(start);
        malloc_trim(0);
        state.SetIterationTime(s);
    }
    state.counters["init_ms"] = init / state.iterations() * 1000;
    state.counters["bare_ms"] = bare / state.iterations() * 1000;
    state.counters["ratio_to_bare"] = init / bare;
    KQ::resetAppFolders();
}
BENCHMARK(BM_FunctionHelpInit)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PanelTextForm(benchmark::State& state)
{
    KQ::CFromulaExpandData panel;
    panel.m_qsFormula = "策略";
    panel.m_qsAccount = "ACC";
    for (int i = 0; i < 200; ++i) {
        KQ::ExpandVariableData v;
        v.name = QString("参数%1").arg(i);
        v.bind = QString("arg%1").arg(i);
        v.value = QString::number(i);
        v.valueList = QStringList{"对手价", "最新价"};
        v.showType = i % 3;
        panel.m_lstVariable.append(v);
    }
    const std::string sample = panel.getParam();
    bson::BSONObjBuilder b;
    const std::string filler(sample.size() / 200, 'x');
    for (int i = 0; i < 200; ++i)
        b.append(std::to_string(i), filler);
    const bson::BSONObj plain = b.obj();

    double form = 0, bare = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::string text = panel.getParam();
        KQ::CFromulaExpandData back;
        back.setParam(text);
        const double s = qvbench::secondsSince(start);
        benchmark::DoNotOptimize(back.m_lstVariable.size());
        form += s;
        start = std::chrono::steady_clock::now();
        const std::string json = plain.jsonString(bson::Strict, false);
        const bson::BSONObj parsed = KQ::parseJsonText(json);
        bare += qvbench::secondsSince(start);
        benchmark::DoNotOptimize(parsed.nFields());
        state.SetIterationTime(s);
    }
    state.counters["ratio_to_bare"] = form / bare;
}
BENCHMARK(BM_PanelTextForm)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runBenchmarksWithoutManager(
        argc, argv,
        [] {
            g_MWStdLogger->setLevel(log4cxx::Level::getInfo());
            g_MWFormulaFileLogger->setLevel(log4cxx::Level::getInfo());
        },
        [] { utils::CSingletonT<KQ::CFormulaManager>::release(); });
}
