// qvdemo: a small host that loads the library and drives it the way the
// terminal does, on the in-process stand-ins.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

#include "calcor/enginedriver.h"
#include "common/logcenter.h"
#include "demo/demostep.h"
#include "demo/samples.h"
#include "formula/formulamanager.h"
#include "formula/icmetatypes.h"
#include "formula/mergerequestmanager.h"
#include "formula/messagecentermanager.h"
#include "market/stockmanager.h"
#include "market/tradeopenclosetimemanager.h"
#include "runsite/appfolders.h"

namespace {

void printHelp(QTextStream& out)
{
    out << "usage: qvdemo [--step NAME] [--data DIR] [--help]\n\nsteps, in running order:\n";
    for (const demo::DemoStep& step : demo::demoSteps())
        out << "  " << step.name.leftJustified(12) << " " << step.help << "\n";
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);

    QString onlyStep;
    QString dataDir;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            printHelp(out);
            return 0;
        } else if (a == QLatin1String("--step") && i + 1 < args.size()) {
            onlyStep = args[++i];
        } else if (a == QLatin1String("--data") && i + 1 < args.size()) {
            dataDir = args[++i];
        } else {
            out << "error: unknown argument " << a << " (see --help)\n";
            return 2;
        }
    }

    // Meta-types first, before any manager exists.
    KQ::registerIcMetaTypes();

    QTemporaryDir temp;
    if (dataDir.isEmpty()) {
        if (!temp.isValid()) {
            out << "error: cannot make a temporary data folder\n";
            return 1;
        }
        dataDir = temp.path();
    }
    QDir().mkpath(dataDir);
    KQ::setRootDir(dataDir);

    // Logging as the host sets it up: log4cxx from the shipped properties.
    const QString logConfig = demo::samplePath(QStringLiteral("log4cxx.properties"));
    if (!QFile::exists(logConfig) || !utils::CLogCenter::configure(logConfig.toStdString())) {
        out << "error: cannot configure logging from " << logConfig << "\n";
        return 1;
    }
    utils::CLogCenter::setLogEnabled(true);

    // The managers in the order the host creates them: the formula manager
    // first (it starts the engine and makes the model-key manager), then the
    // message centre, the instrument list and the trading-session table.
    utils::CSingletonT<KQ::CFormulaManager>::instance();
    utils::CSingletonT<KQ::CMessageCenterManager>::instance();
    utils::CSingletonT<KQ::CStockManager>::instance();
    utils::CSingletonT<KQ::CTradeOpenCloseTimeManager>::instance();
    // Quits the engine and releases the managers in reverse order, however main ends.
    struct Managers
    {
        ~Managers()
        {
            utils::CSingletonT<KQ::CFormulaManager>::instance()->onQuit();
            se::EngineDriver::getInstance()->waitIdle();
            utils::CSingletonT<KQ::CTradeOpenCloseTimeManager>::release();
            utils::CSingletonT<KQ::CStockManager>::release();
            utils::CSingletonT<KQ::CMessageCenterManager>::release();
            utils::CSingletonT<KQ::CMergeRequestManager>::release();
            utils::CSingletonT<KQ::CFormulaManager>::release();
            utils::CLogCenter::flush();
        }
    } managers;

    const std::vector<demo::DemoStep> steps = demo::demoSteps();
    bool found = onlyStep.isEmpty();
    demo::DemoContext ctx{dataDir, out};
    for (const demo::DemoStep& step : steps) {
        if (!onlyStep.isEmpty() && step.name != onlyStep)
            continue;
        found = true;
        out << "== " << step.name << ": " << step.help << "\n";
        out.flush();
        if (!step.run(ctx)) {
            out << "stopped: the step " << step.name << " failed\n";
            out.flush();
            return 1;
        }
    }
    if (!found) {
        out << "error: no step named " << onlyStep << " (see --help)\n";
        return 2;
    }
    out << "demo finished\n";
    out.flush();
    return 0;
}
