// fuzz-libs: qv_clients
//
// The two files a sibling-client manager reads from outside, on arbitrary
// bytes: the settings file (read at construction) and the link file (read by
// `setClientType`). Input: byte 0 picks the family (bit 0), byte 1 where the
// rest splits into the settings file's bytes and the link file's bytes.
// Reading never crashes, the values are what an INI reader sees in the
// files with the documented defaults, and the link file is removed.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "basekit/configuration.h"
#include "basekit/filehelper.h"
#include "basekit/logcenter.h"
#include "basekit/process.h"
#include "clients/multiclientmanager.h"
#include "clients/multiwexaclientmanager.h"
#include "clients/siblingfiles_p.h"
#include "runsite/appfolders.h"
#include "strkit/strconv.h"

namespace {

QTemporaryDir* folder()
{
    static QTemporaryDir dir;
    return &dir;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

template <typename Manager>
void run(const std::string& settings, const std::string& link, const char* settingsName, const char* linkName,
         KQ::EClinetType side, int defaultType)
{
    const QString root = folder()->path();
    const std::string settingsPath = (root + "/config/" + settingsName).toStdString();
    utils::FileHelper::write(settingsPath, settings);
    const std::string linkPath =
        KQ::detail::privateSiblingFolder(KQ::detail::canonicalFolder(root + "/bin.x64")) + "/" + linkName;
    check(linkPath.size() > std::string(linkName).size() + 1);
    utils::FileHelper::write(linkPath, link);
    chmod(linkPath.c_str(), 0600);

    utils::Configuration s(settingsPath);
    if (!settings.empty())
        s.load(settings);
    utils::Configuration l(linkPath);
    if (!link.empty())
        l.load(link);

    Manager* m = utils::CSingletonT<Manager>::instance();
    const QString startPath = ZB::sToQs(s.read("local", "startpath"));
    check(m->getOtherExecPath() == (startPath.isEmpty() ? QString::fromStdString(m->getProcessFilePath(KQ::ECT_TRADE))
                                                        : startPath));
    check(m->getOtherExecStartType() == s.readInt("local", "starttype", 0));
    check(m->getOtherExecVersion() == ZB::sToQs(s.read("local", "lastversion")));
    if constexpr (std::is_same<Manager, KQ::CMultiClientManager>::value)
        check(m->isStartStrategyWithTradeClient() == (s.readInt("local", "autoStartStrategy", 0) == 1));

    m->setClientType(side);
    const KQ::COtherClientLoginInfo info = m->getOtherLoginInfo();
    if (link.size() > 64 * 1024) {
        // Too large to be a link file: not read, left where it is.
        check(info.user.empty() && info.clientType == defaultType && access(linkPath.c_str(), F_OK) == 0);
        unlink(linkPath.c_str());
        utils::CSingletonT<Manager>::release();
        return;
    }
    check(info.user == l.read("local", "user"));
    check(info.pwd == l.read("local", "pwd"));
    check(info.actPwd == l.read("local", "actpwd"));
    check(info.address == l.read("local", "address"));
    check(info.clientType == l.readInt("local", "clienttype", defaultType));
    check(info.startType == l.readInt("local", "starttype", 0));
    check(access(linkPath.c_str(), F_OK) != 0);
    utils::CSingletonT<Manager>::release();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    utils::CLogCenter::setLogEnabled(false);
    const QString root = folder()->path();
    QDir().mkpath(root + "/bin.x64");
    QDir().mkpath(root + "/config");
    QDir().mkpath(root + "/runtime");
    chmod((root + "/runtime").toUtf8().constData(), 0700);
    utils::setAppDir((root + "/bin.x64").toStdString());
    KQ::setRootDir(root);
    KQ::setAppFolder(KQ::EAppFolder::Runtime, root + "/runtime");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool management = (data[0] & 1) != 0;
    const size_t rest = size - 2;
    const size_t split = rest * data[1] / 255;
    const std::string settings(reinterpret_cast<const char*>(data) + 2, split);
    const std::string link(reinterpret_cast<const char*>(data) + 2 + split, rest - split);
    if (management)
        run<KQ::CMultiWexaClientManager>(settings, link, "multiwexaclientsetting", "linkWexa", KQ::ECT_WEXA, 4);
    else
        run<KQ::CMultiClientManager>(settings, link, "multiclientsetting", "linkPdr", KQ::ECT_PDR, 3);
    return 0;
}
