/*
 * Streams one archive entry to a file in buffer-sized pieces.
 */
#include "support/plainunzip.h"

#include <cstdio>

namespace qvbench {

bool copyZipEntry(zip_t* archive, zip_uint64_t index, const QString& target, std::vector<char>& buffer)
{
    zip_file_t* f = zip_fopen_index(archive, index, 0);
    FILE* out = f ? std::fopen(target.toUtf8().constData(), "wb") : nullptr;
    bool ok = f && out;
    while (ok) {
        const zip_int64_t n = zip_fread(f, buffer.data(), buffer.size());
        if (n <= 0) {
            // Zero marks the end of the entry, a negative count a read error.
            ok = n == 0;
            break;
        }
        ok = std::fwrite(buffer.data(), 1, size_t(n), out) == size_t(n);
    }
    // Closing flushes stdio's buffer, so a failed write may show only here.
    if (out)
        ok = std::fclose(out) == 0 && ok;
    if (f)
        zip_fclose(f);
    return ok;
}

} // namespace qvbench
