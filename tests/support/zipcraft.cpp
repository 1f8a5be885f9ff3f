/*
 * Builds a zip archive with libzip from a list of entries, in their order, and returns the
 * finished file's bytes. The file is written by zip_close, so it is read back only after that
 * call.
 */
#include "support/zipcraft.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace qvtest {

QByteArray craft(const QString& path, const std::vector<RawEntry>& entries)
{
    int error = 0;
    zip_t* za = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // EXPECT and not ASSERT: a fatal assertion needs a void function, and this one returns bytes.
    EXPECT_NE(nullptr, za) << path.toStdString();
    if (!za)
        return QByteArray();
    for (const RawEntry& e : entries) {
        zip_int64_t idx = -1;
        if (e.folder) {
            idx = zip_dir_add(za, e.name.c_str(), e.encoding);
        } else {
            // The last argument 1 hands the copy to libzip, which releases it with free(), hence
            // malloc. Empty data goes in as a null buffer of length 0 with nothing to free.
            void* copy = e.data.isEmpty() ? nullptr : std::malloc(size_t(e.data.size()));
            if (copy)
                std::memcpy(copy, e.data.constData(), size_t(e.data.size()));
            zip_source_t* src = zip_source_buffer(za, copy, zip_uint64_t(e.data.size()), copy ? 1 : 0);
            idx = zip_file_add(za, e.name.c_str(), src, e.encoding);
        }
        EXPECT_GE(idx, 0) << e.name << ": " << zip_strerror(za);
        // Unix modes sit in the upper 16 bits of the attributes: S_IFLNK | 0777 is 0xA1FF and
        // becomes 0xA1FF0000.
        if (idx >= 0 && e.unixMode)
            zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, e.unixMode << 16);
    }
    EXPECT_EQ(0, zip_close(za));
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace qvtest
