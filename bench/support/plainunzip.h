#pragma once

#include <QString>

#include <vector>

#include <zip.h>

namespace qvbench {

/**
 * The baseline of the archive benchmarks: copies entry `index` of an open
 * archive to the file `target` with plain libzip and stdio, through
 * `buffer` (not empty). The target's folder must exist. False when the entry
 * cannot be read or the file cannot be written.
 */
bool copyZipEntry(zip_t* archive, zip_uint64_t index, const QString& target, std::vector<char>& buffer);

} // namespace qvbench
