// The "siblings" step: the terminal hands its login to a sibling client and
// waits for it. The demo copies itself into a temporary installation as
// "QvRoClient"; started there with the link name as its argument (and the
// report variable below set) it plays the sibling before main runs: it reads
// its link file, reports what it read (never the password) and creates its
// completion marker.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "basekit/configuration.h"
#include "basekit/logcenter.h"
#include "basekit/process.h"
#include "clients/multiclientmanager.h"
#include "demo/demostep.h"
#include "runsite/appfolders.h"
#include "runsite/config.h"

namespace {

const char kReportVariable[] = "QVDEMO_SIBLING_REPORT";
const char kRootVariable[] = "QVDEMO_SIBLING_ROOT";

// The argument list as the kernel keeps it, needed because the sibling's part runs during static
// initialisation, before main is handed argv.
std::vector<std::string> ownArguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration.
    const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> argv;
    size_t start = 0;
    // Each argument ends in a zero byte, so QvRoClient, zero, linkPdr, zero gives two entries.
    // Text without a closing zero byte is not returned.
    for (size_t i = 0; i < cmdline.size(); ++i) {
        if (cmdline[i] == '\0') {
            argv.push_back(cmdline.substr(start, i - start));
            start = i + 1;
        }
    }
    return argv;
}

// The sibling's side, as a sibling's host code drives the manager.
void playSibling(const std::string& reportPath)
{
    utils::CLogCenter::setLogEnabled(false);
    // The parent passes its own root folder along, so both processes use the same one.
    if (const char* root = std::getenv(kRootVariable))
        KQ::setRootDir(QString::fromLocal8Bit(root));
    KQ::CMultiClientManager* m = utils::CSingletonT<KQ::CMultiClientManager>::instance();
    const std::string link = m->getProcessStartParam(KQ::ECT_PDR);
    m->setClientType(KQ::ECT_PDR);
    const KQ::COtherClientLoginInfo info = m->getOtherLoginInfo();
    utils::Configuration report(reportPath);
    report.write("sibling", "user", info.user);
    report.write("sibling", "address", info.address);
    report.write("sibling", "clienttype", static_cast<int>(info.clientType));
    report.write("sibling", "pwddigits", static_cast<int>(info.pwd.size()));
    // access() fails once the file is gone, which gives 1. The test has to come after
    // getOtherLoginInfo(), as it shows whether the link file outlived the reading.
    report.write("sibling", "linkgone", access(m->getProcessConfigPath(KQ::ECT_PDR, KQ::ECCT_LINK).c_str(), F_OK) != 0 ? 1 : 0);
    // Saved before the marker is set: the parent looks for the report first and only then for the
    // completion.
    report.save();
    m->noticeWindowComplete();
    utils::CSingletonT<KQ::CMultiClientManager>::release();
}

// Runs while static objects are initialised. In an ordinary start a check fails and the value is
// false; in the sibling the lambda ends the process and does not return.
const bool s_playedSibling = [] {
    const char* report = std::getenv(kReportVariable);
    if (!report || !*report)
        return false;
    const std::vector<std::string> argv = ownArguments();
    // Passing needs exactly one argument, that argument being the link name, and a program file
    // called QvRoClient. A demo started under another name with the variable set therefore still
    // reaches main.
    if (argv.size() != 2 || argv[1] != "linkPdr" || QFileInfo(QString::fromStdString(argv[0])).fileName() != "QvRoClient")
        return false;
    playSibling(report);
    // _exit skips static destructors and exit handlers, so whatever must last has been saved by
    // now.
    _exit(0);
}();

// Sets an environment variable for the step and puts the old value back.
class ScopedEnv
{
public:
    // qgetenv gives an empty array both for an unset variable and for an empty one, so m_had keeps
    // them apart. The old state is read in the initialiser list, before the body overwrites it.
    // Only the pointer to the name is kept, so the name must outlive the object.
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

bool fail(demo::DemoContext& ctx, const QString& what)
{
    ctx.line(QStringLiteral("error: ") + what);
    return false;
}

// Builds the installation, starts the sibling through the manager and then waits twice, first for
// the report file and then for the completion signal. The login check lies between the two, and a
// failure there skips the second wait but not the cleanup at the end.
bool runSiblings(demo::DemoContext& ctx)
{
    // A trading client in <base>/bin.x64 with its sibling beside it.
    const QString base = ctx.dataDir + QStringLiteral("/installation");
    const QString appDir = base + QStringLiteral("/bin.x64");
    const QString siblingDir = base + QStringLiteral("/QvRoClient/bin.x64");
    const QString runtime = base + QStringLiteral("/runtime");
    const QString reportPath = base + QStringLiteral("/sibling-report");
    for (const QString& dir : {appDir, siblingDir, runtime})
        QDir().mkpath(dir);
    chmod(runtime.toUtf8().constData(), 0700);
    const QString sibling = siblingDir + QStringLiteral("/QvRoClient");
    QFile::remove(sibling);
    if (!QFile::copy(QCoreApplication::applicationFilePath(), sibling) || chmod(sibling.toUtf8().constData(), 0755) != 0)
        return fail(ctx, QStringLiteral("cannot install the sibling program ") + sibling);

    // A child process inherits the environment, so these are set before startClientProcess(). They
    // are put back when the function returns.
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.toUtf8());
    ScopedEnv reportEnv(kReportVariable, reportPath.toUtf8());
    ScopedEnv rootEnv(kRootVariable, KQ::getRootDir().toUtf8());
    utils::setAppDir(appDir.toStdString());
    KQ::getConfig()->setValue(QStringLiteral("serverAddress"), QStringLiteral("127.0.0.1:56000"));

    KQ::CMultiClientManager* m = utils::CSingletonT<KQ::CMultiClientManager>::instance();
    auto completions = std::make_shared<std::atomic<int>>(0);
    QObject context;
    // The queued connection runs the lambda from the event loop of the thread that owns context,
    // whichever thread emits the signal.
    QObject::connect(m, &KQ::CMultiClientManager::sigOtherClientComplete, &context, [completions] { ++*completions; },
                     Qt::QueuedConnection);
    const KQ::EClinetType other = m->getStartOtherType();
    ctx.line(QStringLiteral("sibling program: ") + QString::fromStdString(m->getProcessFilePath(other)));
    m->setLoginUserPwd(QStringLiteral("demo"), QStringLiteral("demo-password"), QStringLiteral("second"));
    m->startClientProcess();
    const QString link = QString::fromStdString(m->getProcessConfigPath(other, KQ::ECCT_LINK));
    ctx.line(QStringLiteral("link file written (private folder, mode 0600): ") + link);

    bool ok = ctx.waitFor([&] { return QFile::exists(reportPath); }, 20000);
    if (ok) {
        utils::Configuration report(reportPath.toStdString());
        report.load();
        ctx.line(QStringLiteral("the sibling read user=%1 address=%2 clienttype=%3, a password of %4 hex digits; link file gone: %5")
                     .arg(QString::fromStdString(report.read("sibling", "user")),
                          QString::fromStdString(report.read("sibling", "address")),
                          QString::fromStdString(report.read("sibling", "clienttype")),
                          QString::fromStdString(report.read("sibling", "pwddigits")),
                          report.readInt("sibling", "linkgone", 0) == 1 ? QStringLiteral("yes") : QStringLiteral("no")));
        // A missing linkgone value reads as 0 and so fails the step like a link file that is still
        // there.
        ok = report.read("sibling", "user") == "demo" && report.readInt("sibling", "linkgone", 0) == 1;
        if (!ok)
            ctx.line(QStringLiteral("error: the sibling did not get the login"));
    } else {
        ctx.line(QStringLiteral("error: the sibling did not report"));
    }
    if (ok) {
        ok = ctx.waitFor([&] { return completions->load() > 0; }, 20000);
        ctx.line(ok ? QStringLiteral("the watch saw the sibling's completion marker: sigOtherClientComplete")
                    : QStringLiteral("error: no completion from the sibling"));
    }
    // The manager is released while the server address and application folder are still set; both
    // are undone afterwards.
    utils::CSingletonT<KQ::CMultiClientManager>::release();
    KQ::getConfig()->remove(QStringLiteral("serverAddress"));
    utils::setAppDir(std::string());
    return ok;
}

} // namespace

QV_DEMO_STEP("siblings", 80, "hands the login to a sibling client through its link file and watches it start",
             runSiblings);
