#pragma once

// Archives written with libzip itself, entry by entry, for what the library's
// own zip writer never makes: raw name bytes, other name encodings, Unix
// modes (links, odd permissions), folder entries.

#include <QByteArray>
#include <QString>

#include <zip.h>

#include <string>
#include <vector>

namespace qvtest {

/** One entry of a hand-made archive. */
struct RawEntry
{
    std::string name;  // raw bytes, written as given
    QByteArray data;
    zip_flags_t encoding = ZIP_FL_ENC_UTF_8;
    unsigned unixMode = 0;  // 0: the attributes left alone
    bool folder = false;    // a folder entry; data is ignored
};

/**
 * Writes an archive of exactly these entries at path (replacing what is
 * there) and returns its bytes. A step libzip refuses is a test failure
 * (the entry's name and libzip's reason); an archive that could not be
 * opened gives empty bytes.
 */
QByteArray craft(const QString& path, const std::vector<RawEntry>& entries);

} // namespace qvtest
