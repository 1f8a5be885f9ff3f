#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "basekit/filehelper.h"
#include "basekit/process.h"
#include "support/logcapture.h"
#include "support/qvtest.h"

namespace {

// The child: this test binary started under another name with one argument
// "--qvtest-child:<report file>". Before any test or the QApplication runs it
// writes its argument count and the argument to the report file, waits until
// "<report file>.stop" exists (at most 30 s) and ends.
const char kChildFlag[] = "--qvtest-child:";

const bool s_isChild = [] {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> argv;
    size_t start = 0;
    for (size_t i = 0; i < cmdline.size(); ++i) {
        if (cmdline[i] == '\0') {
            argv.push_back(cmdline.substr(start, i - start));
            start = i + 1;
        }
    }
    if (argv.size() < 2 || argv[1].compare(0, sizeof kChildFlag - 1, kChildFlag) != 0)
        return false;
    const std::string report = argv[1].substr(sizeof kChildFlag - 1);
    {
        std::ofstream out(report + ".tmp", std::ios::binary);
        out << argv.size() << '\n' << argv[1];
    }
    std::rename((report + ".tmp").c_str(), report.c_str());
    for (int i = 0; i < 3000 && access((report + ".stop").c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    _exit(0);
}();

std::string selfExe()
{
    return QFileInfo("/proc/self/exe").canonicalFilePath().toStdString();
}

// A second name for this test binary inside `dir`: a hard link when the
// folder is on the same file system, else a copy.
QString makeChildProgram(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    if (link(selfExe().c_str(), path.toLocal8Bit().constData()) != 0) {
        if (!QFile::copy(QString::fromStdString(selfExe()), path))
            return QString();
        chmod(path.toLocal8Bit().constData(), 0755);
    }
    return path;
}

TEST(Process, StartsProgramWithOneArgumentAndTracksItsLife)
{
    QTemporaryDir dir(QDir::currentPath() + "/processXXXXXX");
    ASSERT_TRUE(dir.isValid());
    const QString program = makeChildProgram(dir, "qv child");
    ASSERT_FALSE(program.isEmpty());
    const std::string path = program.toStdString();
    std::string out = "old";
    EXPECT_FALSE(utils::isProcessAliveFull(path, out));
    EXPECT_TRUE(out.empty());

    // Blanks, quotes and shell syntax reach the child as one argument.
    const std::string report = dir.filePath("report; touch 'pwned' $(id)").toStdString();
    const std::string param = kChildFlag + report;
    const unsigned int pid = utils::startProcess(path, param);
    ASSERT_NE(pid, 0u);
    ASSERT_TRUE(qvtest::waitFor([&] { return QFile::exists(QString::fromStdString(report)); }, 20000));
    std::string seen;
    ASSERT_TRUE(utils::FileHelper::open(report, seen));
    EXPECT_EQ(seen, "2\n" + param);
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));

    EXPECT_TRUE(utils::isProcessAliveFull(path, out));
    EXPECT_EQ(out, std::to_string(pid));
    // The same file through a symbolic link and a path with "..": the same program.
    const QString viaLink = dir.filePath("link to child");
    ASSERT_TRUE(QFile::link(program, viaLink));
    EXPECT_TRUE(utils::isProcessAliveFull(viaLink.toStdString(), out));
    EXPECT_TRUE(utils::isProcessAliveFull(dir.filePath("../" + QFileInfo(dir.path()).fileName() + "/qv child").toStdString(), out));
    // A program of the same name elsewhere is another program.
    EXPECT_FALSE(utils::isProcessAliveFull("/nonexistent/qv child", out));

    // Once it ends it is no longer alive, and it is reaped (no zombie).
    std::ofstream(report + ".stop").put('x');
    EXPECT_TRUE(qvtest::waitFor([&] { return !utils::isProcessAliveFull(path, out); }, 20000));
    const std::string procEntry = "/proc/" + std::to_string(pid);
    EXPECT_TRUE(qvtest::waitFor([&] { return access(procEntry.c_str(), F_OK) != 0; }, 20000));
}

TEST(Process, MissingProgramIsReported)
{
    qvtest::LogCapture log;
    EXPECT_EQ(utils::startProcess("/nonexistent/QvRoClient", "linkPdr"), 0u);
    EXPECT_TRUE(log.containsPart("[utils::startProcess] cannot start /nonexistent/QvRoClient", 40000));
    std::string out;
    EXPECT_FALSE(utils::isProcessAliveFull("", out));
}

TEST(Process, RunningProgramAndItsFolder)
{
    std::string out;
    EXPECT_TRUE(utils::isProcessAliveFull(selfExe(), out));
    EXPECT_FALSE(out.empty());
    EXPECT_EQ(utils::getAppDir(), QCoreApplication::applicationDirPath().toStdString());
    EXPECT_EQ(utils::getAppDir(), QFileInfo(QString::fromStdString(selfExe())).path().toStdString());
}

TEST(Process, AppDirOverrideAndRestore)
{
    const std::string own = utils::getAppDir();
    utils::setAppDir("/opt/qv/QvTradeClient/bin.x64");
    EXPECT_EQ(utils::getAppDir(), "/opt/qv/QvTradeClient/bin.x64");
    utils::setAppDir("");
    EXPECT_EQ(utils::getAppDir(), own);
    EXPECT_EQ(own, QCoreApplication::applicationDirPath().toStdString());
}

} // namespace
