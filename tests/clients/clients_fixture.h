#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "clients/multiclientmanager.h"
#include "clients/multiwexaclientmanager.h"

namespace clientstest {

/**
 * A temporary installation of the terminal family, and no manager:
 *
 *   <root>/bin.x64                 application folder of this process (`utils::setAppDir`)
 *   <root>/QvRoClient/bin.x64      the trading family's sibling folder
 *   <root>/QvWexaClient/bin.x64    the management client's folder
 *   <root>/runtime                 XDG_RUNTIME_DIR (0700), inherited by started siblings
 *   <root>/config                  configuration folder (`KQ::setRootDir(<root>)`)
 *
 * The application configuration is cleared. TearDown releases both managers
 * and restores everything.
 */
class SiblingFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static KQ::CMultiClientManager* trading() { return utils::CSingletonT<KQ::CMultiClientManager>::instance(); }
    static KQ::CMultiWexaClientManager* wexa() { return utils::CSingletonT<KQ::CMultiWexaClientManager>::instance(); }
    static void releaseManagers();

    QString root() const { return m_root.path(); }
    QString appDir() const { return root() + "/bin.x64"; }
    QString roDir() const { return root() + "/QvRoClient/bin.x64"; }
    QString wexaDir() const { return root() + "/QvWexaClient/bin.x64"; }
    QString runtimeDir() const { return root() + "/runtime"; }
    QString configDir() const { return root() + "/config"; }

    /** <runtime>/siblings/<hex SHA-1 of folder>, worked out independently of the library. */
    std::string privateFolder(const QString& folder) const;

    /**
     * Copies the fake sibling to `folder`/`name` (creating the folder) with a
     * control file of `control` (section "fake"; "root" is added). Returns
     * the program's path.
     */
    QString installSibling(const QString& folder, const QString& name,
                           const std::map<std::string, std::string>& control = {});
    /** Waits for the sibling in `folder` to write its report; its section "fake" as a map. */
    std::map<std::string, std::string> waitForReport(const QString& folder, int timeoutMs = 20000);
    /** Tells the sibling in `folder` to end and waits until its program no longer runs. */
    bool stopSibling(const QString& folder, const QString& program, int timeoutMs = 20000);
    static bool isRunning(const QString& program);

private:
    QTemporaryDir m_root;
    QStringList m_siblingFolders; // where installSibling put a fake; told to stop at TearDown
    QByteArray m_oldRuntime;
    bool m_bHadRuntime = false;
};

/**
 * Counts `sigOtherClientComplete` of a manager on the GUI thread (a queued
 * connection: the signal comes from an RPC engine thread).
 */
class CompletionCounter
{
public:
    template <typename Manager>
    explicit CompletionCounter(Manager* manager)
        : m_count(std::make_shared<std::atomic<int>>(0))
    {
        auto count = m_count;
        QObject::connect(manager, &Manager::sigOtherClientComplete, &m_context, [count] { ++*count; },
                         Qt::QueuedConnection);
    }
    int count() const { return m_count->load(); }

private:
    QObject m_context;
    std::shared_ptr<std::atomic<int>> m_count;
};

/** The file's bytes, or "<missing>". */
std::string fileText(const QString& path);
/** The permission bits of the file itself (a link is not followed); -1 when missing. */
int fileMode(const QString& path);

} // namespace clientstest
