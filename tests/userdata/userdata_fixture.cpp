/*
 * Puts the shared managers, the engine driver, the clocks and the application root into a known
 * state around each test, and gives tests short ways to reach the engine's hooks. The hook helpers
 * copy a hook first and then run the copy through onEngineThread, which waits for the call, so
 * results can go into locals captured by reference. Because the managers are singletons, a derived
 * fixture that overrides TearDown has to call the base version as well.
 */
#include "userdata_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>

#include "basekit/timehelpers.h"
#include "formula/formulamanager.h"
#include "formula/icmetatypes.h"
#include "formula/mergerequestmanager.h"
#include "formula/messagecentermanager.h"
#include "runsite/appfolders.h"
#include "runsite/msgservice.h"
#include "runsite/timeservice.h"
#include "support/qvtest.h"

QVTEST_GLOBAL_SETUP([] { KQ::registerIcMetaTypes(); });

namespace userdatatest {

se::EngineDriver* engineDriver()
{
    return se::EngineDriver::getInstance();
}

void UserDataFixture::SetUp()
{
    releaseManagers();
    engine()->reset();
    engine()->clearRegisteredCallbacks();
    // A failed assertion returns from SetUp here, so the application root is never pointed at a
    // temporary folder that was not created.
    ASSERT_TRUE(m_root.isValid());
    KQ::resetAppFolders();
    KQ::setRootDir(m_root.path());
    KQ::getMsgService()->clear();
}

void UserDataFixture::TearDown()
{
    // Engine work still running could call back into the managers, so the engine has to be idle
    // before they are released.
    engine()->waitIdle();
    releaseManagers();
    engine()->reset();
    engine()->clearRegisteredCallbacks();
    // An empty function removes the test clock; one left in place would carry over into the next
    // test.
    utils::setClock({});
    KQ::getTimeService()->setClock({});
    KQ::resetAppFolders();
    KQ::getMsgService()->clear();
}

KQ::CExternalDataManager* UserDataFixture::manager()
{
    return utils::CSingletonT<KQ::CExternalDataManager>::instance();
}

void UserDataFixture::releaseManagers()
{
    utils::CSingletonT<KQ::CExternalDataManager>::release();
    utils::CSingletonT<KQ::CMessageCenterManager>::release();
    utils::CSingletonT<KQ::CMergeRequestManager>::release();
    utils::CSingletonT<KQ::CFormulaManager>::release();
}

void UserDataFixture::loadSettingsXml(const QString& inner)
{
    QDomDocument doc;
    // The wrapper supplies the single root element XML demands, so inner may be empty or hold
    // several siblings.
    ASSERT_TRUE(doc.setContent(QStringLiteral("<settings>") + inner + QStringLiteral("</settings>")));
    QDomElement root = doc.documentElement();
    manager()->loadSettings(root);
}

QString UserDataFixture::edFolder(const QString& period)
{
    return KQ::getExternalDataDir() + QStringLiteral("/ED/") + period;
}

void UserDataFixture::writeFile(const QString& path, const QByteArray& bytes)
{
    // Opening a file for writing does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QByteArray UserDataFixture::readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened and an empty file give the same result; fileExists tells them
    // apart.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool UserDataFixture::fileExists(const QString& path)
{
    return QFileInfo::exists(path);
}

void UserDataFixture::setNow(double seconds)
{
    // The value is captured by copy, so time stands still until the next call. The time service
    // has a clock of its own, which this does not set.
    utils::setClock([seconds] { return seconds; });
}

QStringList UserDataFixture::allFiles() const
{
    QStringList out;
    QDirIterator it(m_root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(m_root.path()).relativeFilePath(it.next());
    // QDirIterator promises no order, so sorting makes the list comparable with a fixed
    // expectation.
    out.sort();
    return out;
}

void onEngineThread(const std::function<void()>& fn, int thread)
{
    const se::Delivery d = engineDriver()->runOnEngineThread(fn, thread);
    ASSERT_TRUE(d.wait(10000)) << "engine thread did not finish";
}

std::string createHook(const std::string& catalog, const std::string& name, long long periodMs, bool reuse)
{
    auto hook = copyHook(se::s_createExternalData);
    // This text stays only when no hook is registered, which keeps that case apart from a hook
    // that returned an empty string.
    std::string out = "<no hook>";
    onEngineThread([&] {
        std::vector<long long> times;
        std::vector<double> values;
        if (hook)
            out = hook(catalog, name, periodMs, times, values, reuse);
    });
    return out;
}

std::string folderHook(const std::string& parent, const std::string& name, bool reuse)
{
    auto hook = copyHook(se::s_createExternalDataFolder);
    std::string out = "<no hook>";
    onEngineThread([&] {
        if (hook)
            out = hook(parent, name, reuse);
    });
    return out;
}

std::vector<std::string> listHook()
{
    auto hook = copyHook(se::s_getExternalDataList);
    std::vector<std::string> out;
    onEngineThread([&] {
        if (hook)
            out = hook();
    });
    return out;
}

void loadHook()
{
    auto hook = copyHook(se::s_loadExternalData);
    onEngineThread([&] {
        if (hook)
            hook();
    });
}

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QByteArray descriptorText(const char* name, const char* more)
{
    // The text in more has to bring its own leading comma: name "A" with more ", \"x\" : 1" gives
    // { "name" : "A", "period" : 60, "x" : 1 }.
    return QByteArray("{ \"name\" : \"") + name + "\", \"period\" : 60" + more + " }";
}

} // namespace userdatatest
