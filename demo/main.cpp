// qvdemo: a small host that loads the library and drives it the way the
// terminal does, on the in-process stand-ins.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextStream>

#include <log4cxx/appenderskeleton.h>
#include <log4cxx/fileappender.h>
#include <log4cxx/logger.h>
#include <log4cxx/patternlayout.h>

#include <algorithm>
#include <cstdio>
#include <memory>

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
    out << "usage: qvdemo [--step NAME] [--data DIR] [--verbose] [--help]\n\n"
           "The console shows what each step sees and the library's WARN and ERROR lines;\n"
           "the whole log (INFO and above) goes to a file named at the end: qvdemo.log in\n"
           "the data folder with --data, else a new file in the temporary folder.\n"
           "--verbose shows the whole log on the console too.\n\nsteps, in running order:\n";
    for (const demo::DemoStep& step : demo::demoSteps())
        out << "  " << step.name.leftJustified(12) << " " << step.help << "\n";
    out.flush();
}

/**
 * Makes the file the run's whole log goes to: "qvdemo.log" in the data
 * folder the user named (replaced at each run), else a new file in the
 * system's temporary folder. Both outlive the run.
 */
bool makeLogFile(const QString& namedDataDir, QString& path)
{
    if (!namedDataDir.isEmpty()) {
        path = namedDataDir + QStringLiteral("/qvdemo.log");
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/qvdemo-XXXXXX.log"));
    file.setAutoRemove(false);
    if (!file.open())
        return false;
    path = file.fileName();
    return true;
}

/**
 * Every line at INFO and above goes to `logFile`, in the layout of the
 * shipped console appender; the console keeps only WARN and ERROR lines
 * unless `verbose`.
 */
void routeLog(const QString& logFile, bool verbose)
{
    const log4cxx::LoggerPtr root = log4cxx::Logger::getRootLogger();
    const auto console = log4cxx::cast<log4cxx::AppenderSkeleton>(root->getAppender(LOG4CXX_STR("console")));
    if (console && !verbose)
        console->setThreshold(log4cxx::Level::getWarn());
    log4cxx::LayoutPtr layout = console ? console->getLayout() : log4cxx::LayoutPtr();
    if (!layout) // properties without the console appender
        layout = std::make_shared<log4cxx::PatternLayout>(LOG4CXX_STR("%d{HH:mm:ss.SSS} %-5p %c - %m%n"));
    auto file = std::make_shared<log4cxx::FileAppender>(layout, QFile::encodeName(logFile).toStdString(), true);
    file->setName(LOG4CXX_STR("file"));
    root->addAppender(file);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt warns when no runtime folder is set: the run gets a private one
    // (0700, removed at the end).
    std::unique_ptr<QTemporaryDir> runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtime.reset(new QTemporaryDir(QDir::tempPath() + QStringLiteral("/qvdemo-runtime-XXXXXX")));
        if (runtime->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    }
    QApplication app(argc, argv);
    QTextStream out(stdout);

    QString onlyStep;
    QString dataDir;
    bool verbose = false;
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
        } else if (a == QLatin1String("--verbose")) {
            verbose = true;
        } else {
            out << "error: unknown argument " << a << " (see --help)\n";
            return 2;
        }
    }

    const std::vector<demo::DemoStep> steps = demo::demoSteps();
    if (!onlyStep.isEmpty()
        && std::none_of(steps.begin(), steps.end(), [&](const demo::DemoStep& s) { return s.name == onlyStep; })) {
        out << "error: no step named " << onlyStep << " (see --help)\n";
        return 2;
    }

    // Meta-types first, before any manager exists.
    KQ::registerIcMetaTypes();

    const QString namedDataDir = dataDir;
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
    QString logFile;
    if (!makeLogFile(namedDataDir, logFile)) {
        out << "error: cannot write the log file " << logFile << "\n";
        return 1;
    }
    routeLog(logFile, verbose);
    utils::CLogCenter::setLogEnabled(true);
    // Names the log file last, once the managers below have written their
    // last lines, however main ends.
    struct LogNote
    {
        QTextStream& out;
        QString path;
        ~LogNote()
        {
            out << "log of this run: " << path << "\n";
            out.flush();
        }
    } logNote{out, logFile};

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

    demo::DemoContext ctx{dataDir, out};
    for (const demo::DemoStep& step : steps) {
        if (!onlyStep.isEmpty() && step.name != onlyStep)
            continue;
        out << "== " << step.name << ": " << step.help << "\n";
        out.flush();
        if (!step.run(ctx)) {
            out << "stopped: the step " << step.name << " failed\n";
            out.flush();
            return 1;
        }
    }
    out << "demo finished\n";
    out.flush();
    return 0;
}
