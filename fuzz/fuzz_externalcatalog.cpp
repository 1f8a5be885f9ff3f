// fuzz-libs: qv_userdata qv_formula qv_market
//
// Any bytes as a settings document for the external-data catalog's
// `loadSettings`, and as the payload of message type 24: never a crash, a
// tree whose every node is in the name map, and nothing written outside
// the period folders.
#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "basekit/logcenter.h"
#include "common/xmlread.h"
#include "formula/icmetatypes.h"
#include "runsite/appfolders.h"
#include "userdata/externaldatamanager.h"

namespace {

// The directory is made on the first call, which comes after the application object in
// LLVMFuzzerInitialize, so at exit it is destroyed before that object.
QTemporaryDir* folder()
{
    static QTemporaryDir dir;
    return &dir;
}

// Walks depth-first from the root, which itself is not counted. Two nodes sharing a name abort,
// since the lookup gives back one pointer for both; a listed key without a node makes the totals
// differ.
void checkTree(KQ::CExternalDataManager* manager)
{
    int count = 0;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(const KQ::CExternalDataInfo*)> walk = [&](const KQ::CExternalDataInfo* node) {
        for (const KQ::CExternalDataInfo* child : node->children) {
            if (child->parent != node || manager->getCatalog(child->name) != child)
                std::abort();
            ++count;
            walk(child);
        }
    };
    walk(manager->getRootCatalog());
    if (count != manager->getDataKeyList().size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    utils::CLogCenter::setLogEnabled(false);
    KQ::registerIcMetaTypes();
    KQ::setRootDir(folder()->path());
    utils::CSingletonT<KQ::CExternalDataManager>::instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The manager outlives each input, but files must not: leftovers would be blamed on the wrong
    // input below.
    QDir(KQ::getExternalDataDir()).removeRecursively();
    KQ::CExternalDataManager* manager = utils::CSingletonT<KQ::CExternalDataManager>::instance();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));

    QDomDocument doc;
    if (KQ::readXmlDocument(bytes, doc)) {
        QDomElement root = doc.documentElement();
        manager->loadSettings(root);
    } else {
        // Unreadable XML still loads, as a null element, so the same bytes also get tried as a
        // message.
        QDomElement none;
        manager->loadSettings(none);
    }
    checkTree(manager);
    // The explicit size keeps zero bytes inside the payload.
    manager->onReceiveMsg(24, std::string(bytes.constData(), size));
    checkTree(manager);
    QDomDocument out;
    QDomElement element = out.createElement("externalDataCatalog");
    manager->saveSettings(element, out);

    // Only the period folders below "ED" may hold files.
    const QStringList top =
        QDir(KQ::getExternalDataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Equality also demands that "ED" exists, even when the input stored nothing.
    if (top != QStringList{"ED"})
        std::abort();
    const QStringList ed = QDir(KQ::getExternalDataDir() + "/ED").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Any of the four folders may be absent; only other entries, hidden ones included, abort.
    for (const QString& entry : ed) {
        if (entry != "0" && entry != "60" && entry != "300" && entry != "86400")
            std::abort();
    }
    // No event loop runs here, so posted events would otherwise pile up from input to input.
    QCoreApplication::sendPostedEvents();
    return 0;
}
