#pragma once

#include <QByteArray>
#include <QString>

#include <string>

/**
 * The kit's zip writer and reader, on libzip, without passwords.
 *
 * A handle (`HZIP`) is either a writer (`CreateZip`, `ZipAdd`, `CloseZipZ`)
 * or a reader (`OpenZip`, `GetZipItem`, `SetUnzipBaseDir`, `UnzipItem`,
 * `CloseZipU`). A handle is used by one thread at a time; different handles
 * are independent. Every function returns a result code (`ZR_OK` on
 * success) and never throws.
 *
 * ## Entry names
 * Names are kept as the raw bytes of the archive. They are shown as UTF-8
 * when the entry carries the UTF-8 flag and as GBK otherwise (Windows tools
 * write GBK names without the flag). New entries are written as UTF-8 with
 * the flag.
 *
 * ## Unpacking
 * `UnzipItem` writes below the base folder of `SetUnzipBaseDir` only (there
 * is no default: the process's current folder is never used), at a relative
 * path that `IsSafeZipPath` accepts, and only regular files and folders: a
 * link, a device or any other kind of entry is refused. A file is written
 * through a temporary file beside its target and replaces the target only
 * when it is complete; the bytes are counted while inflating and the call
 * fails past its cap, so a declared size is never trusted. The entry's CRC is
 * checked.
 */

struct ZipHandle;
typedef ZipHandle* HZIP;
typedef unsigned long ZRESULT;

const ZRESULT ZR_OK = 0;
const ZRESULT ZR_ARGS = 1;       ///< a null handle, a handle of the other kind, an index out of range
const ZRESULT ZR_NOFILE = 2;     ///< the archive or a source file cannot be opened or created
const ZRESULT ZR_CORRUPT = 3;    ///< not a zip archive, truncated, or an entry that does not inflate (CRC)
const ZRESULT ZR_WRITE = 4;      ///< writing the archive or an unpacked file failed
const ZRESULT ZR_REFUSED = 5;    ///< a path `IsSafeZipPath` refuses, or an entry that is neither file nor folder
const ZRESULT ZR_TOOBIG = 6;     ///< the entry inflates to more than the call's byte cap
const ZRESULT ZR_NOBASE = 7;     ///< `UnzipItem` before `SetUnzipBaseDir`
const ZRESULT ZR_PASSWORD = 8;   ///< an encrypted entry (no passwords here)

/** One entry of an archive being read. */
struct ZIPENTRY
{
    /** The entry's index; for `GetZipItem(zip, -1, ...)` the number of entries. */
    int index = -1;
    /** The name as stored in the archive. */
    std::string rawName;
    /** The name for display and for paths: UTF-8 when flagged, else GBK. */
    QString name;
    /** Whether the name is flagged as UTF-8 (approximated: see the source). */
    bool utf8 = false;
    /** A folder entry (its name ends in "/", or its attributes say so). */
    bool isFolder = false;
    /** A regular file: neither a folder, a link nor another special kind. */
    bool isFile = false;
    /** A symbolic link (Unix attributes). */
    bool isLink = false;
    /** Declared sizes; the uncompressed one is not trusted by `UnzipItem`. */
    long long size = 0;
    long long compressedSize = 0;
};

/**
 * The one rule for a relative path below an unpacking folder. "\" counts as
 * a separator; one trailing "/" (or "\") marks a folder. Refused: an empty
 * path, a leading separator, a drive letter ("X:"), an empty, "." or ".."
 * component, and a NUL or other control character. On success `normalized`
 * (when given) gets the components joined by "/", with a trailing "/" for a
 * folder. Pure; any thread.
 */
bool IsSafeZipPath(const QString& path, QString* normalized = nullptr);

/** A short English text for a result code, for log lines. */
const char* ZipResultText(ZRESULT result);

// --- Writer ---------------------------------------------------------------

/**
 * Starts a new archive at `path` (UTF-8 path). The file is written when the
 * archive is closed: libzip writes a temporary file beside it and renames it
 * over the path, so an existing file is replaced only by a complete archive.
 * Null when the folder cannot be written.
 */
HZIP CreateZip(const QString& path);
/** Adds the file at `sourcePath` as entry `entryName`; the file is read when the archive is closed. */
ZRESULT ZipAdd(HZIP zip, const QString& entryName, const QString& sourcePath);
/** Adds `data` as entry `entryName`. */
ZRESULT ZipAdd(HZIP zip, const QString& entryName, const QByteArray& data);
/** Writes and closes the archive; the handle is freed in every case. */
ZRESULT CloseZipZ(HZIP zip);

// --- Reader ---------------------------------------------------------------

/** Opens an archive file for reading; null (logged) when it is missing, unreadable or no zip. */
HZIP OpenZip(const QString& path);
/** Opens an archive held in memory (the handle keeps its own copy); null when it is no zip. */
HZIP OpenZip(const QByteArray& data);
/** Describes entry `index`; with -1, `entry->index` is the number of entries. */
ZRESULT GetZipItem(HZIP zip, int index, ZIPENTRY* entry);
/** The folder `UnzipItem` writes below (made when missing). */
ZRESULT SetUnzipBaseDir(HZIP zip, const QString& folder);
/**
 * Unpacks entry `index` to the relative path `name` below the base folder:
 * a folder entry makes the folder, a file entry writes the file (missing
 * folders made). Fails with `ZR_TOOBIG` once more than `maxBytes` bytes
 * have been inflated (a negative cap means no cap), leaving no file behind.
 * With `durable` false nothing is flushed to disk: a new file is written in
 * place (and removed when the entry fails), an existing one is still
 * replaced in one rename by the complete file. For callers that unpack many
 * files into a folder of their own and flush it once when done.
 */
ZRESULT UnzipItem(HZIP zip, int index, const QString& name, long long maxBytes, bool durable = true);
/** Closes a reader; the handle is freed. */
ZRESULT CloseZipU(HZIP zip);
