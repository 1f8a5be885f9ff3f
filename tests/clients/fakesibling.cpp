// A stand-in for a sibling client program (QvRoClient, QvMiniPdr,
// QvWexaClient): the started side of the sibling protocol, driven by the
// manager of this library exactly as a sibling's host code drives it.
//
// It reads "sibling.control" beside itself (INI, section "fake"):
//   root        installation root for KQ::setRootDir (keeps the real user's
//               settings out of reach)
//   family      "wexa" for the management client's manager, else the trading family's
//   clienttype  the type given to setClientType (default 0)
//   readlink    1 (default): call setClientType, which reads the link file
//   markerms    delay before noticeWindowComplete in ms; -1 (default): never
//   runms       time to keep running after that in ms; -1: until
//               "sibling.stop" appears beside it (at most 60 s)
// and writes "sibling.report" beside itself (INI, section "fake", replaced
// atomically once the link file has been handled): argc, arg1, the link
// file's mode as found ("linkmode", octal, or "none"), what the manager read
// (user, pwd, actpwd, address, clienttype, starttype) and "linkleft" (1 when
// the link file still exists afterwards). The link file's bytes as found go
// to "sibling.link".
#include <QCoreApplication>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "basekit/configuration.h"
#include "basekit/filehelper.h"
#include "basekit/logcenter.h"
#include "basekit/process.h"
#include "basekit/sha1.h"
#include "clients/multiclientmanager.h"
#include "clients/multiwexaclientmanager.h"
#include "runsite/appfolders.h"

namespace {

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Where the starting side leaves the link file for a program in `dir`:
// worked out here on its own, so that the test sees the layout itself.
std::string linkFilePath(const std::string& dir, const std::string& name)
{
    unsigned char digest[SHA1_DIGEST_LENGTH] = {0};
    sha1_checksum(digest, dir.data(), dir.size());
    return KQ::getRuntimeDir().toStdString() + "/siblings/" + hexlify(digest, sizeof digest) + "/" + name;
}

} // namespace

int main(int argc, char** argv)
{
    utils::CLogCenter::setLogEnabled(false);
    QCoreApplication app(argc, argv);
    const std::string dir = utils::getAppDir();
    utils::Configuration control(dir + "/sibling.control");
    control.load();
    KQ::setRootDir(QString::fromStdString(control.read("fake", "root")));
    const bool wexa = control.read("fake", "family") == "wexa";
    const auto type = static_cast<KQ::EClinetType>(control.readInt("fake", "clienttype", 0));
    const bool readLink = control.readInt("fake", "readlink", 1) == 1;
    const int markerMs = control.readInt("fake", "markerms", -1);
    const int runMs = control.readInt("fake", "runms", -1);

    KQ::IMultiClientManager* manager = nullptr;
    if (wexa)
        manager = utils::CSingletonT<KQ::CMultiWexaClientManager>::instance();
    else
        manager = utils::CSingletonT<KQ::CMultiClientManager>::instance();

    utils::Configuration report(dir + "/sibling.report");
    report.write("fake", "argc", argc);
    report.write("fake", "arg1", argc > 1 ? std::string(argv[1]) : std::string());
    const std::string link = linkFilePath(dir, manager->getProcessStartParam(type));
    struct stat st {};
    if (lstat(link.c_str(), &st) == 0) {
        char mode[16];
        std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(st.st_mode & 07777));
        report.write("fake", "linkmode", mode);
        std::string bytes;
        utils::FileHelper::open(link, bytes);
        utils::FileHelper::write(dir + "/sibling.link", bytes);
    } else {
        report.write("fake", "linkmode", "none");
    }
    if (readLink) {
        manager->setClientType(type);
        const KQ::COtherClientLoginInfo info = manager->getOtherLoginInfo();
        report.write("fake", "user", info.user);
        report.write("fake", "pwd", info.pwd);
        report.write("fake", "actpwd", info.actPwd);
        report.write("fake", "address", info.address);
        report.write("fake", "clienttype", static_cast<int>(info.clientType));
        report.write("fake", "starttype", static_cast<int>(info.startType));
    }
    report.write("fake", "linkleft", access(link.c_str(), F_OK) == 0 ? 1 : 0);
    report.save();

    if (markerMs >= 0) {
        sleepMs(markerMs);
        manager->noticeWindowComplete();
    }
    const std::string stop = dir + "/sibling.stop";
    if (runMs >= 0) {
        sleepMs(runMs);
    } else {
        for (int i = 0; i < 6000 && access(stop.c_str(), F_OK) != 0; ++i)
            sleepMs(10);
    }
    if (wexa)
        utils::CSingletonT<KQ::CMultiWexaClientManager>::release();
    else
        utils::CSingletonT<KQ::CMultiClientManager>::release();
    return 0;
}
