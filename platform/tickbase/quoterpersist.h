#pragma once

#include "tickbase/quoterbase.h"
#include "tickbase/tsmetainfo.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace quoter {

/**
 * Local quote store: one file per series below a folder,
 * "<folder>/<market>/<code>_<metaId>_<period>.qvq", where market and code are
 * those of the metadata in the caller's notation. A relative folder (the
 * library uses "../datadir") is taken relative to the working folder at the
 * time of each call. Folders are created on the first write.
 *
 * Files are written whole through a temporary file and a rename, so a failed
 * or interrupted write leaves the previous file as it was. A market or code
 * that is empty, ".", "..", or holds a path separator, NUL or a control
 * character never becomes a path: the call fails with a log line.
 *
 * Several stores may be open on one folder; every call is serialised
 * process-wide, so concurrent writers of one series never interleave (the
 * last write wins). All members are thread-safe.
 */
class QuoterPersist
{
public:
    explicit QuoterPersist(const std::string& folder);

    const std::string& folder() const { return m_strFolder; }

    /**
     * Stores the records of a series. Mode "wb" replaces the series, "ab"
     * appends to what is stored (an unreadable stored file is then kept and
     * the call fails). Null records are skipped. False, with a log line, when
     * the names are refused, the mode is unknown or the file cannot be
     * written.
     */
    bool writeData(const TSMetaInfo& meta, const std::vector<QuoterBasePtr>& records, const std::string& mode);

    /**
     * Appends the stored records of a series to `out`, oldest first. False
     * when nothing is stored or the file is not a valid store file (then a
     * log line is written and `out` is left as it was).
     */
    bool readData(const TSMetaInfo& meta, std::vector<QuoterBasePtr>& out) const;

    /** Removes a stored series; true when it existed and is gone. */
    bool removeData(const TSMetaInfo& meta);

    /**
     * Reads the records of a store file's bytes, oldest first, into `out`
     * (appended). False when the bytes are not a complete, valid store file;
     * `out` is then unchanged. Never throws; bounded by the input's size.
     */
    static bool parseStore(const QByteArray& bytes, std::vector<QuoterBasePtr>& out, std::string* error = nullptr);

    /** The file of a series, or an empty text when its names are refused. */
    QString filePath(const TSMetaInfo& meta) const;

private:
    bool readFile(const QString& path, std::vector<QuoterBasePtr>& out) const;

    std::string m_strFolder;
};

typedef boost::shared_ptr<QuoterPersist> QuoterPersistPtr;

} // namespace quoter
