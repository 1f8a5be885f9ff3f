// The link file as the starting side writes it, seen by a started sibling
// (the fake program) before and after it reads it.
#include <QCryptographicHash>
#include <QFile>

#include "clients_fixture.h"
#include "runsite/config.h"
#include "support/qvtest.h"

namespace clientstest {
namespace {

using namespace KQ;

// Uses Qt's SHA-1 rather than basekit's, so the expected hash does not depend on the code under
// test. The result is 40 lowercase hex digits.
std::string sha1Hex(const std::string& text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha1).toHex().toStdString();
}

class LinkFile : public SiblingFixture
{
};

// Each case makes a full trip: configure, start the fake, then compare both the raw bytes of the
// link file and the values that the fake's own manager read from it.
TEST_F(LinkFile, CarriesTheLoginToTheSibling)
{
    // 40 characters is the length of a SHA-1 in hex. A password of that length is passed on
    // unchanged, while 39 and 41 characters, one step to either side, are hashed.
    const std::string forty = "0123456789abcdef0123456789abcdef01234567";
    const std::string thirtyNine = forty.substr(0, 39);
    const std::string fortyOne = forty + "8";
    struct Case
    {
        const char* name;
        bool management;
        std::string user, pwd, actPwd;
        std::map<QString, QVariant> config;
        int startType;
        // expected values
        std::string eUser, ePwd, eActPwd, eAddress;
    };
    // The alternative address is set but "altServerEnabled" is not, so the main address is
    // expected.
    const std::map<QString, QVariant> mainOnly{{"serverAddress", "10.0.0.1:56000"},
                                               {"altServerAddress", "10.9.9.9:7000"}};
    // Only pwd is ever hashed; actpwd travels as given. With the deployment settings, "deploypass"
    // fills both: hashed in pwd, plain in actpwd. The management client ignores those settings and
    // the alternative address, and turns port 56000 into 63500 for each address in the list, while
    // 5600 stays as it is.
    const Case cases[] = {
        {"40 characters stay, second password too", false, "alice", forty, forty, mainOnly, 0, "alice", forty, forty,
         "10.0.0.1:56000"},
        {"39 characters are hashed", false, "bob", thirtyNine, "x", mainOnly, 3, "bob", sha1Hex(thirtyNine), "x",
         "10.0.0.1:56000"},
        {"41 characters are hashed", false, "\xe5\xbc\xa0\xe4\xb8\x89", fortyOne, "", mainOnly, 0,
         "\xe5\xbc\xa0\xe4\xb8\x89", sha1Hex(fortyOne), "", "10.0.0.1:56000"},
        {"empty password", false, "", "", "", {}, 0, "", sha1Hex(""), "", ""},
        {"alternative address switched on", false, "u", "p", "a",
         {{"serverAddress", "10.0.0.1:56000"}, {"altServerAddress", "10.9.9.9:7000"}, {"altServerEnabled", true}}, 0,
         "u", sha1Hex("p"), "a", "10.9.9.9:7000"},
        {"alternative address switched on but empty", false, "u", "p", "a",
         {{"serverAddress", "10.0.0.1:56000"}, {"altServerEnabled", true}}, 0, "u", sha1Hex("p"), "a",
         "10.0.0.1:56000"},
        {"deployment settings", false, "u", "p", "a",
         {{"serverAddress", "10.0.0.1:56000"},
          {"multiClient/linkUser", "deploy"},
          {"multiClient/linkPassword", "deploypass"},
          {"multiClient/linkServerAddress", "192.168.1.2:9000"}},
         0, "deploy", sha1Hex("deploypass"), "deploypass", "192.168.1.2:9000"},
        {"management client: port and the caller's login", true, "u", "p", "a",
         {{"serverAddress", "10.0.0.1:56000;10.0.0.2:56000"},
          {"altServerAddress", "10.9.9.9:7000"},
          {"altServerEnabled", true},
          {"multiClient/linkUser", "deploy"},
          {"multiClient/linkPassword", "deploypass"},
          {"multiClient/linkServerAddress", "192.168.1.2:9000"}},
         2, "u", sha1Hex("p"), "a", "10.0.0.1:63500;10.0.0.2:63500"},
        {"management client: other ports unchanged", true, "u", forty, "a", {{"serverAddress", "10.0.0.1:5600"}}, 0,
         "u", forty, "a", "10.0.0.1:5600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The managers go before the configuration changes, so each case starts with a new manager
        // that sees only its own settings.
        releaseManagers();
        KQ::getConfig()->clear();
        for (const auto& kv : c.config)
            KQ::getConfig()->setValue(kv.first, kv.second);
        const QString folder = c.management ? wexaDir() : roDir();
        // "clienttype" must match the type being started, because the fake derives the name of the
        // link file from it. A "runms" of 0 lets the fake end right after its report.
        const QString program = installSibling(folder, c.management ? "QvWexaClient" : "QvRoClient",
                                               {{"family", c.management ? "wexa" : "trading"},
                                                {"clienttype", c.management ? "4" : "0"},
                                                {"runms", "0"}});
        // The cast gives both branches a common type; the two manager pointers do not convert to
        // each other.
        IMultiClientManager* m = c.management ? static_cast<IMultiClientManager*>(wexa()) : trading();
        m->setOtherExecStartType(static_cast<EClientStartType>(c.startType));
        m->setLoginUserPwd(QString::fromStdString(c.user), QString::fromStdString(c.pwd),
                           QString::fromStdString(c.actPwd));
        m->startClientProcess();

        // Not const, because operator[] inserts an empty string for a missing key: an absent value
        // then fails its comparison instead of throwing.
        std::map<std::string, std::string> report = waitForReport(folder);
        EXPECT_EQ(report["argc"], "2");
        EXPECT_EQ(report["arg1"], c.management ? "linkWexa" : "linkPdr");
        EXPECT_EQ(report["linkmode"], "600");
        // Compares the whole file, so the order of the keys counts too. The clienttype written is
        // 3 for both managers, unlike the 0 or 4 in the control file, which only tells the fake
        // which side it is.
        EXPECT_EQ(fileText(folder + "/sibling.link"),
                  "[local]\nuser=" + c.eUser + "\npwd=" + c.ePwd + "\nactpwd=" + c.eActPwd + "\naddress=" + c.eAddress
                      + "\nclienttype=3\nstarttype=" + std::to_string(c.startType) + "\nclient=pb\n");
        EXPECT_EQ(report["user"], c.eUser);
        EXPECT_EQ(report["pwd"], c.ePwd);
        EXPECT_EQ(report["actpwd"], c.eActPwd);
        EXPECT_EQ(report["address"], c.eAddress);
        EXPECT_EQ(report["clienttype"], "3");
        EXPECT_EQ(report["starttype"], std::to_string(c.startType));
        EXPECT_EQ(report["linkleft"], "0"); // read and removed
        // Cases of one family share a folder and a program path, so this process must be gone
        // before the next case installs and starts its own.
        EXPECT_TRUE(qvtest::waitFor([&] { return !isRunning(program); }, 20000));
        releaseManagers();
    }
}

} // namespace
} // namespace clientstest
