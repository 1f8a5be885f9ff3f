// fuzz-libs: qv_sector
//
// Member-file bytes through `SecotrCache::load`: never a crash, and the
// codes read join back (with ",") into exactly the bytes of the file; an
// empty file gives no code. The application root is a private temporary
// folder, so nothing outside it is read or written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "runsite/appfolders.h"
#include "sector/secotrcache.h"
#include "sector/sectortypes.h"

namespace {

QTemporaryDir& root()
{
    static QTemporaryDir s_root;
    return s_root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_ready = [] {
        KQ::setRootDir(root().path());
        return QDir().mkpath(QFileInfo(KQ::getSectorCacheFile(QStringLiteral("FUZZ"), 3)).path());
    }();
    if (!s_ready)
        abort();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const QString path = KQ::getSectorCacheFile(QStringLiteral("FUZZ"), 3);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            abort();
    }
    KQ::SecotrCache cache("FUZZ", 3);
    cache.load();
    std::vector<std::string> codes;
    cache.getCodes(codes);
    std::string joined;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (i)
            joined += ',';
        joined += codes[i];
    }
    if (joined != bytes || (bytes.empty() && !codes.empty()))
        abort();
    // Nothing changed: the file is not written back.
    return 0;
}
