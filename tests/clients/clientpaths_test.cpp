// Where each family looks for its sibling programs and the files of the
// protocol, for every type and side.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "clients_fixture.h"
#include "runsite/appfolders.h"
#include "support/logcapture.h"

namespace clientstest {
namespace {

using namespace KQ;

// Plain numbers, cast to EClinetType in the tests, so that values without a branch of their own
// are covered as well.
const int kSides[] = {0, 1, 2, 3, 4, 5, 9, -1};
// For the trading family, types 2, 3, 6 and -7 expect the same program and link as type 0, but no
// marker.
const int kTypes[] = {0, 1, 2, 3, 4, 5, 6, -7};

template <typename Manager>
void makeSide(Manager* m, int side)
{
    // ECT_TRADE is left unset on purpose: the expectations for that side then also prove that it
    // is the one a new manager starts with.
    if (side != ECT_TRADE)
        m->setClientType(static_cast<EClinetType>(side));
}

class ClientPaths : public SiblingFixture
{
};

TEST_F(ClientPaths, TradingFamilyForEveryTypeAndSide)
{
    for (int side : kSides) {
        SCOPED_TRACE("side " + std::to_string(side));
        // Needed on every pass: the side set in the previous pass would otherwise stay, and
        // makeSide does not set ECT_TRADE back.
        releaseManagers();
        CMultiClientManager* m = trading();
        makeSide(m, side);
        // Side 0 is ECT_PDR, whose counterpart is the mini client; every other side starts
        // ECT_PDR.
        EXPECT_EQ(m->getStartOtherType(), side == 0 ? ECT_MINI_PDR : ECT_PDR);
        EXPECT_EQ(m->getClientDir(), "QvRoClient");
        // The trading client's siblings live beside its installation; every
        // other client finds them in its own folder.
        const QString folder = side == ECT_TRADE ? roDir() : appDir();
        for (int type : kTypes) {
            SCOPED_TRACE("type " + std::to_string(type));
            const auto t = static_cast<EClinetType>(type);
            // Program and link do not go in step: type 4 has its own program but uses linkPdr,
            // while type 5 runs QvRoClient with a link of its own, linkHN.
            const char* program = type == 1 ? "QvMiniPdr" : type == 4 ? "QvWexaClient" : "QvRoClient";
            const char* link = type == 1 ? "linkMini" : type == 5 ? "linkHN" : "linkPdr";
            // Only types 0 and 1 have a completion marker; for the others the path must be empty,
            // not a folder with nothing after it.
            const std::string marker = type == 0 ? "completePdr" : type == 1 ? "completeMini" : "";
            EXPECT_EQ(m->getProcessStartParam(t), link);
            EXPECT_EQ(m->getProcessFilePath(t), (folder + "/" + program).toStdString());
            EXPECT_EQ(m->getProcessConfigPath(t, ECCT_LINK), privateFolder(folder) + "/" + link);
            EXPECT_EQ(m->getProcessConfigPath(t, ECCT_COMPLETE), marker.empty() ? "" : privateFolder(folder) + "/" + marker);
            // The setting file depends neither on side nor on type and lies in the configuration
            // folder, outside the private one.
            EXPECT_EQ(m->getProcessConfigPath(t, ECCT_SETTING), (configDir() + "/multiclientsetting").toStdString());
        }
    }
}

TEST_F(ClientPaths, ManagementClientForEveryTypeAndSide)
{
    for (int side : kSides) {
        SCOPED_TRACE("side " + std::to_string(side));
        releaseManagers();
        CMultiWexaClientManager* m = wexa();
        makeSide(m, side);
        // Unlike the trading family, the counterpart is the same for every side.
        EXPECT_EQ(m->getStartOtherType(), ECT_WEXA);
        EXPECT_EQ(m->getClientDir(), "QvWexaClient");
        const QString folder = side == ECT_TRADE ? wexaDir() : appDir();
        for (int type : kTypes) {
            SCOPED_TRACE("type " + std::to_string(type));
            const auto t = static_cast<EClinetType>(type);
            // Program and link ignore the type here; only the completion marker looks at it.
            EXPECT_EQ(m->getProcessStartParam(t), "linkWexa");
            EXPECT_EQ(m->getProcessFilePath(t), (folder + "/QvWexaClient").toStdString());
            EXPECT_EQ(m->getProcessConfigPath(t, ECCT_LINK), privateFolder(folder) + "/linkWexa");
            EXPECT_EQ(m->getProcessConfigPath(t, ECCT_COMPLETE),
                      type == ECT_WEXA ? privateFolder(folder) + "/completeWexa" : "");
            EXPECT_EQ(m->getProcessConfigPath(t, ECCT_SETTING), (configDir() + "/multiwexaclientsetting").toStdString());
        }
    }
}

TEST_F(ClientPaths, ConfiguredProgramKeysThePrivateFolderOfTheTradingClient)
{
    // A configured program reached through a link: the folder it runs from
    // is the link target's, as the started program sees itself.
    const QString real = root() + "/elsewhere/bin.x64";
    const QString links = root() + "/links";
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QDir().mkpath(links));
    installSibling(real, "QvRoClient");
    // The first argument is the target and the second the new link, so links/QvRoClient points
    // into the real folder.
    ASSERT_TRUE(QFile::link(real + "/QvRoClient", links + "/QvRoClient"));
    const QString wexaReal = root() + "/wexa2/bin.x64";
    // Only the folder is made and no program is put into it; the private folder is still expected
    // to follow from the configured path.
    ASSERT_TRUE(QDir().mkpath(wexaReal));

    struct Case
    {
        const char* name;
        IMultiClientManager* manager;
        QString configured;
        std::string folder;
        const char* link;
        const char* marker;
    };
    // Both managers are reused from row to row, so each configured path has to replace the one
    // before it. The second row expects the folder of the link's target, not that of "links".
    const Case cases[] = {
        {"trading, program", trading(), real + "/QvRoClient", privateFolder(real), "linkPdr", "completePdr"},
        {"trading, through a link", trading(), links + "/QvRoClient", privateFolder(real), "linkPdr", "completePdr"},
        {"trading, the default", trading(), roDir() + "/QvRoClient", privateFolder(roDir()), "linkPdr", "completePdr"},
        {"management client", wexa(), wexaReal + "/QvWexaClient", privateFolder(wexaReal), "linkWexa", "completeWexa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.manager->setOtherExecPath(c.configured);
        // Asking the manager keeps the rows free of types: the trading client gets ECT_PDR, the
        // management client ECT_WEXA.
        const EClinetType other = c.manager->getStartOtherType();
        EXPECT_EQ(c.manager->getProcessConfigPath(other, ECCT_LINK), c.folder + "/" + c.link);
        EXPECT_EQ(c.manager->getProcessConfigPath(other, ECCT_COMPLETE), c.folder + "/" + c.marker);
    }

    // On any other side the configured program plays no part.
    trading()->setOtherExecPath(real + "/QvRoClient");
    // The path configured just before stays set, yet the result must come from the application's
    // own folder.
    trading()->setClientType(ECT_PDR);
    EXPECT_EQ(trading()->getProcessConfigPath(ECT_MINI_PDR, ECCT_LINK), privateFolder(appDir()) + "/linkMini");
}

TEST_F(ClientPaths, PrivateFolderIsMadeForTheUserAndRefusedOtherwise)
{
    // Asking for the path also creates the folders, which is why their modes can be checked right
    // after it.
    const std::string link = trading()->getProcessConfigPath(ECT_PDR, ECCT_LINK);
    const std::string folder = privateFolder(roDir());
    ASSERT_EQ(link, folder + "/linkPdr");
    const QString siblings = runtimeDir() + "/siblings";
    EXPECT_EQ(fileMode(siblings), 0700);
    EXPECT_EQ(fileMode(QString::fromStdString(folder)), 0700);

    struct Case
    {
        const char* name;
        // spoil breaks one condition and mend restores it, so each row starts from a good state
        // and has one reason to be refused.
        std::function<void()> spoil;
        std::function<void()> mend;
    };
    // The target for the link case. It gets mode 0700 and belongs to the user, so that only the
    // link itself can be the cause of the refusal.
    const std::string other = root().toStdString() + "/open";
    const Case cases[] = {
        {"siblings folder open to others", [&] { chmod(siblings.toUtf8().constData(), 0755); },
         [&] { chmod(siblings.toUtf8().constData(), 0700); }},
        {"installation folder group-readable", [&] { chmod(folder.c_str(), 0750); }, [&] { chmod(folder.c_str(), 0700); }},
        // Only root can give a folder away; as anyone else this case
        // spoils nothing and is left out.
        {"installation folder of another user", [&] { ASSERT_EQ(lchown(folder.c_str(), 4242, 4242), 0); },
         [&] { ASSERT_EQ(lchown(folder.c_str(), geteuid(), getegid()), 0); }},
        {"installation folder is a link",
         [&] {
             QDir().mkpath(QString::fromStdString(other));
             chmod(other.c_str(), 0700);
             // rmdir removes only an empty folder. This works as the test puts no file there; if
             // something did, symlink would fail and the ASSERT would report it.
             rmdir(folder.c_str());
             ASSERT_EQ(symlink(other.c_str(), folder.c_str()), 0);
         },
         [&] {
             unlink(folder.c_str());
             mkdir(folder.c_str(), 0700);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Skipped because lchown to another user would fail without root rights, and the folder
        // would then rightly be accepted.
        if (geteuid() != 0 && std::string(c.name) == "installation folder of another user")
            continue;
        c.spoil();
        // A new capture for each row, so that a refusal logged by an earlier one cannot satisfy
        // the check.
        qvtest::LogCapture log;
        // A refusal shows as an empty path, so callers have to test for that before using it.
        EXPECT_EQ(trading()->getProcessConfigPath(ECT_PDR, ECCT_LINK), "");
        EXPECT_EQ(trading()->getProcessConfigPath(ECT_PDR, ECCT_COMPLETE), "");
        EXPECT_TRUE(log.containsPart("[KQ::detail::privateSiblingFolder] refused", 40000));
        c.mend();
        // The same manager gives the path again once the folder is in order: a refusal is not
        // remembered.
        EXPECT_EQ(trading()->getProcessConfigPath(ECT_PDR, ECCT_LINK), link);
    }

    // A runtime folder that is no folder.
    QFile notAFolder(root() + "/plainfile");
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    // Comes last because the test does not set the runtime folder back. No folder can be created
    // below a plain file, so this reaches the failure to create and not the refusal checked above.
    KQ::setAppFolder(KQ::EAppFolder::Runtime, notAFolder.fileName());
    qvtest::LogCapture log;
    EXPECT_EQ(trading()->getProcessConfigPath(ECT_PDR, ECCT_LINK), "");
    EXPECT_TRUE(log.containsPart("[KQ::detail::privateSiblingFolder] cannot create " + notAFolder.fileName().toStdString(),
                                 40000));
}

} // namespace
} // namespace clientstest
