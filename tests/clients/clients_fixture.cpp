/*
 * Gives each test its own installation under a temporary folder, points the process-wide state
 * (environment, application folder, root folder, configuration) at it, and undoes that at the end.
 * The helpers talk to a started fake through files alone: installSibling puts the program and its
 * control file in place, waitForReport waits for the report it writes, and stopSibling creates a
 * stop file and waits for the process to go. Folders that received a fake are remembered, so that
 * TearDown can stop leftovers.
 */
#include "clients_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "basekit/configuration.h"
#include "basekit/filehelper.h"
#include "basekit/process.h"
#include "basekit/sha1.h"
#include "runsite/appfolders.h"
#include "runsite/config.h"
#include "support/qvtest.h"

namespace clientstest {

void SiblingFixture::SetUp()
{
    // A manager surviving from an earlier test would keep what it loaded under that test's root;
    // the next instance() call now builds one under this root.
    releaseManagers();
    ASSERT_TRUE(m_root.isValid());
    for (const QString& dir : {appDir(), roDir(), wexaDir(), runtimeDir(), configDir()})
        ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // qgetenv returns the same empty value for an unset and an empty variable, so the flag tells
    // TearDown which of the two to restore.
    m_bHadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtimeDir().toUtf8());
    utils::setAppDir(appDir().toStdString());
    KQ::setRootDir(root());
    KQ::getConfig()->clear();
}

void SiblingFixture::TearDown()
{
    // Goes first, while the folders and configuration that the managers' threads work with are
    // still in place.
    releaseManagers();
    // A fake left running by a failed test ends now instead of after a minute.
    for (const QString& folder : m_siblingFolders) {
        QFile stop(folder + "/sibling.stop");
        stop.open(QIODevice::WriteOnly);
    }
    KQ::getConfig()->clear();
    KQ::resetAppFolders();
    utils::setAppDir(std::string());
    if (m_bHadRuntime)
        qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

void SiblingFixture::releaseManagers()
{
    utils::CSingletonT<KQ::CMultiClientManager>::release();
    utils::CSingletonT<KQ::CMultiWexaClientManager>::release();
}

std::string SiblingFixture::privateFolder(const QString& folder) const
{
    // canonicalFilePath resolves links and returns an empty string for a folder that does not
    // exist, so the folder must be created before this is called.
    const std::string key = QFileInfo(folder).canonicalFilePath().toStdString();
    unsigned char digest[SHA1_DIGEST_LENGTH] = {0};
    sha1_checksum(digest, key.data(), key.size());
    return runtimeDir().toStdString() + "/siblings/" + hexlify(digest, sizeof digest);
}

QString SiblingFixture::installSibling(const QString& folder, const QString& name,
                                       const std::map<std::string, std::string>& control)
{
    EXPECT_TRUE(QDir().mkpath(folder));
    const QString program = folder + "/" + name;
    // QFile::copy refuses to overwrite, so a program from an earlier call has to go first.
    QFile::remove(program);
    EXPECT_TRUE(QFile::copy(QStringLiteral(QV_FAKE_SIBLING), program));
    EXPECT_EQ(chmod(program.toUtf8().constData(), 0755), 0);
    utils::Configuration conf((folder + "/sibling.control").toStdString());
    conf.write("fake", "root", root().toStdString());
    for (const auto& kv : control)
        conf.write("fake", kv.first, kv.second);
    EXPECT_TRUE(conf.save());
    // An old report would satisfy waitForReport at once, and an old stop file would end the new
    // fake at once.
    QFile::remove(folder + "/sibling.report");
    QFile::remove(folder + "/sibling.stop");
    QFile::remove(folder + "/sibling.link");
    if (!m_siblingFolders.contains(folder))
        m_siblingFolders << folder;
    return program;
}

std::map<std::string, std::string> SiblingFixture::waitForReport(const QString& folder, int timeoutMs)
{
    const QString path = folder + "/sibling.report";
    std::map<std::string, std::string> out;
    // The fake replaces its report atomically, so a report that exists is complete.
    if (!qvtest::waitFor([&] { return QFile::exists(path); }, timeoutMs)) {
        ADD_FAILURE() << "no report from the sibling in " << folder.toStdString();
        return out;
    }
    std::string text;
    utils::FileHelper::open(path.toStdString(), text);
    utils::Configuration conf(path.toStdString());
    conf.load(text);
    for (const char* key : {"argc", "arg1", "linkmode", "user", "pwd", "actpwd", "address", "clienttype", "starttype",
                            "linkleft"}) {
        if (conf.contains("fake", key))
            out[key] = conf.read("fake", key);
    }
    return out;
}

bool SiblingFixture::stopSibling(const QString& folder, const QString& program, int timeoutMs)
{
    // Only a fake with a negative "runms" looks for this file; the others end by themselves. It
    // stays behind until installSibling or the test removes it.
    QFile stop(folder + "/sibling.stop");
    stop.open(QIODevice::WriteOnly);
    stop.close();
    return qvtest::waitFor([&] { return !isRunning(program); }, timeoutMs);
}

bool SiblingFixture::isRunning(const QString& program)
{
    std::string pid;
    return utils::isProcessAliveFull(program.toStdString(), pid);
}

std::string fileText(const QString& path)
{
    std::string text;
    if (!utils::FileHelper::open(path.toStdString(), text))
        return "<missing>";
    return text;
}

int fileMode(const QString& path)
{
    struct stat st {};
    if (lstat(path.toUtf8().constData(), &st) != 0)
        return -1;
    // Drops the file type bits: a regular file's 0100600 becomes 0600.
    return static_cast<int>(st.st_mode & 07777);
}

} // namespace clientstest
