// fuzz-libs: qv_sector
//
// Any name bytes (as UTF-8 and as Latin-1) and any type number through
// `getSectorCacheFile`: the result is empty, or a file directly inside the
// type's folder whose name is the sector name itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QFileInfo>
#include <QString>

#include "runsite/appfolders.h"
#include "sector/sectortypes.h"

namespace {

void check(const QString& name, int type)
{
    const QString path = KQ::getSectorCacheFile(name, type);
    if (path.isEmpty())
        return;
    QString folder = KQ::getSectorTypePath(type);
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (path != folder + QLatin1Char('/') + name)
        abort();
    const QFileInfo info(path);
    if (info.fileName() != name || info.path() != folder)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_ready = [] {
        KQ::setRootDir(QStringLiteral("/nonexistent/qvfuzz-root"));
        return true;
    }();
    (void)s_ready;
    if (size == 0)
        return 0;
    const int type = int(int8_t(data[0]));
    const char* text = reinterpret_cast<const char*>(data + 1);
    const int length = int(size - 1);
    check(QString::fromUtf8(text, length), type);
    check(QString::fromLatin1(text, length), type);
    return 0;
}
