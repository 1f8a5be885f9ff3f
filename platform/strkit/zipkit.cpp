/*
 * Writes and reads zip archives with libzip behind one handle type whose writer flag decides which
 * calls accept it. Writing goes CreateZip, ZipAdd, CloseZipZ, and the archive reaches the disk
 * only in that last call. Reading goes OpenZip, optionally GetZipItem, then SetUnzipBaseDir before
 * UnzipItem, and ends with CloseZipU. Both close calls free a non-null handle whatever they
 * return, so it must not be used afterwards. Names of added entries and target paths for unpacking
 * pass the same IsSafeZipPath check.
 */
#include "strkit/zipkit.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <zip.h>

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "basekit/filehelper.h"
#include "common/log.h"
#include "strkit/strconv.h"

// Owned by the caller from CreateZip or OpenZip until one of the close calls. An archive opened
// from bytes reads out of memory, so it has to be discarded before the handle is deleted.
struct ZipHandle
{
    bool writer = false;
    zip_t* archive = nullptr;
    QByteArray memory;  // the bytes of an archive opened from memory
    QString baseDir;
};

namespace {

const qint64 kChunk = 256 * 1024;

bool isAscii(const std::string& text)
{
    for (const char c : text) {
        // char may be signed, so without the cast a byte such as 0xE4 would be negative and pass
        // as ASCII.
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

void logZip(const std::string& what)
{
    QV_WARN(g_MWStdLogger, "[zipkit] " + what);
}

bool isReader(HZIP zip)
{
    return zip && !zip->writer && zip->archive;
}

bool isWriter(HZIP zip)
{
    return zip && zip->writer && zip->archive;
}

} // namespace

// Accepts a relative path and rewrites it with forward slashes, keeping one trailing slash as the
// mark of a folder: "docs\a.txt" becomes "docs/a.txt". *normalized is written only on success.
bool IsSafeZipPath(const QString& path, QString* normalized)
{
    if (path.isEmpty())
        return false;
    for (const QChar ch : path) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7f)
            return false;
    }
    QString p = path;
    // Done before the tests below, so that "..\x" is split and refused like "../x".
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.startsWith(QLatin1Char('/')))
        return false;
    if (p.size() >= 2 && p.at(1) == QLatin1Char(':') && p.at(0).unicode() < 0x80 && p.at(0).isLetter())
        return false;
    const bool folder = p.endsWith(QLatin1Char('/'));
    // The folder slash comes off before the split, where it would yield an empty last part; "a//"
    // still leaves one and is refused.
    if (folder)
        p.chop(1);
    if (p.isEmpty())
        return false;
    const QStringList parts = p.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    if (normalized)
        *normalized = parts.join(QLatin1Char('/')) + (folder ? QStringLiteral("/") : QString());
    return true;
}

const char* ZipResultText(ZRESULT result)
{
    switch (result) {
    case ZR_OK: return "ok";
    case ZR_ARGS: return "bad arguments";
    case ZR_NOFILE: return "file cannot be opened";
    case ZR_CORRUPT: return "corrupt archive or entry";
    case ZR_WRITE: return "write failed";
    case ZR_REFUSED: return "refused entry or path";
    case ZR_TOOBIG: return "entry larger than allowed";
    case ZR_NOBASE: return "no unpacking folder set";
    case ZR_PASSWORD: return "encrypted entry";
    default: return "unknown result";
    }
}

// --- Writer -------------------------------------------------------------------

HZIP CreateZip(const QString& path)
{
    // libzip opens the file only when the archive is written; a folder that
    // is not there is found out now.
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir()) {
        logZip("no folder for archive: " + path.toStdString());
        return nullptr;
    }
    int error = 0;
    zip_t* archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        logZip("cannot create archive: " + path.toStdString());
        return nullptr;
    }
    HZIP zip = new ZipHandle;
    zip->writer = true;
    zip->archive = archive;
    return zip;
}

namespace {

// Takes over source in each case: libzip owns it once zip_file_add succeeds, and both failure
// paths free it here. Folder names are refused, and a name already in the archive makes
// zip_file_add fail, giving ZR_ARGS.
ZRESULT addSource(HZIP zip, const QString& entryName, zip_source_t* source)
{
    QString name;
    if (!IsSafeZipPath(entryName, &name) || name.endsWith(QLatin1Char('/'))) {
        zip_source_free(source);
        logZip("refused entry name: " + entryName.toStdString());
        return ZR_REFUSED;
    }
    if (zip_file_add(zip->archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        logZip(std::string("entry not added: ") + zip_strerror(zip->archive));
        return ZR_ARGS;
    }
    return ZR_OK;
}

} // namespace

ZRESULT ZipAdd(HZIP zip, const QString& entryName, const QString& sourcePath)
{
    if (!isWriter(zip))
        return ZR_ARGS;
    if (!QFileInfo(sourcePath).isFile())
        return ZR_NOFILE;
    zip_error_t error;
    zip_error_init(&error);
    // libzip reads the file when CloseZipZ writes the archive, so it has to stay in place until
    // then.
    zip_source_t* source = zip_source_file_create(sourcePath.toUtf8().constData(), 0, -1, &error);
    zip_error_fini(&error);
    if (!source)
        return ZR_NOFILE;
    return addSource(zip, entryName, source);
}

ZRESULT ZipAdd(HZIP zip, const QString& entryName, const QByteArray& data)
{
    if (!isWriter(zip))
        return ZR_ARGS;
    // libzip keeps (and later frees) a buffer only when it holds bytes.
    void* copy = nullptr;
    if (!data.isEmpty()) {
        // The copy stays valid until the archive is written, whatever becomes of the caller's
        // data. It comes from malloc because libzip releases it with free().
        copy = std::malloc(static_cast<size_t>(data.size()));
        if (!copy)
            return ZR_WRITE;
        std::memcpy(copy, data.constData(), static_cast<size_t>(data.size()));
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(copy, static_cast<zip_uint64_t>(data.size()), copy ? 1 : 0, &error);
    zip_error_fini(&error);
    if (!source) {
        std::free(copy);
        return ZR_WRITE;
    }
    return addSource(zip, entryName, source);
}

ZRESULT CloseZipZ(HZIP zip)
{
    if (!zip)
        return ZR_ARGS;
    ZRESULT result = ZR_OK;
    if (!zip->writer) {
        result = ZR_ARGS;
    } else if (zip->archive && zip_close(zip->archive) < 0) {
        // A failed zip_close leaves the archive open: its error text is read first, then
        // zip_discard releases it.
        logZip(std::string("archive not written: ") + zip_strerror(zip->archive));
        zip_discard(zip->archive);
        result = ZR_WRITE;
    }
    if (!zip->writer && zip->archive)
        zip_discard(zip->archive);
    delete zip;
    return result;
}

// --- Reader -------------------------------------------------------------------

HZIP OpenZip(const QString& path)
{
    // libzip takes an empty file for an empty archive; it is no archive.
    if (QFileInfo(path).size() == 0) {
        logZip("no archive (empty or missing): " + path.toStdString());
        return nullptr;
    }
    int error = 0;
    zip_t* archive = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!archive) {
        zip_error_t text;
        zip_error_init_with_code(&text, error);
        logZip("cannot open archive " + path.toStdString() + ": " + zip_error_strerror(&text));
        zip_error_fini(&text);
        return nullptr;
    }
    HZIP zip = new ZipHandle;
    zip->archive = archive;
    return zip;
}

HZIP OpenZip(const QByteArray& data)
{
    if (data.isEmpty())
        return nullptr;
    HZIP zip = new ZipHandle;
    zip->memory = data;
    // Gives the handle bytes of its own, so that the pointer passed to libzip does not depend on
    // the caller's buffer, even for an array made with QByteArray::fromRawData.
    zip->memory.detach();
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(zip->memory.constData(),
                                                    static_cast<zip_uint64_t>(zip->memory.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        logZip(std::string("cannot open archive in memory: ") + zip_error_strerror(&error));
        // On failure the source stays with the caller; after a successful open the archive owns
        // it.
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        delete zip;
        return nullptr;
    }
    zip_error_fini(&error);
    zip->archive = archive;
    return zip;
}

// Describes the entry at index, or with index -1 puts the number of entries into entry->index. The
// description is built in a local and copied at the end, so a failing call leaves *entry
// unchanged.
ZRESULT GetZipItem(HZIP zip, int index, ZIPENTRY* entry)
{
    if (!isReader(zip) || !entry)
        return ZR_ARGS;
    const zip_int64_t count = zip_get_num_entries(zip->archive, 0);
    if (index == -1) {
        *entry = ZIPENTRY();
        entry->index = count > INT_MAX ? INT_MAX : static_cast<int>(count);
        return ZR_OK;
    }
    if (index < 0 || index >= count)
        return ZR_ARGS;
    const zip_uint64_t i = static_cast<zip_uint64_t>(index);
    const char* raw = zip_get_name(zip->archive, i, ZIP_FL_ENC_RAW);
    if (!raw)
        return ZR_CORRUPT;
    ZIPENTRY out;
    out.index = index;
    out.rawName = raw;
    // libzip tells no flag bits; its strict reading keeps a flagged name's
    // bytes and converts an unflagged one from CP437, which changes every
    // name with a byte above 0x7f.
    const char* strict = zip_get_name(zip->archive, i, ZIP_FL_ENC_STRICT);
    // ASCII names read the same in UTF-8 and GBK, so utf8 is set only where the encoding matters;
    // the remaining non-ASCII names go through the GBK conversion.
    const bool ascii = isAscii(out.rawName);
    out.utf8 = !ascii && strict && out.rawName == strict;
    out.name = (ascii || out.utf8) ? QString::fromUtf8(out.rawName.data(), int(out.rawName.size()))
                                   : ZB::sToQsGBK(out.rawName);

    out.isFolder = !out.rawName.empty() && out.rawName.back() == '/';
    bool special = false;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip->archive, i, 0, &system, &attributes) == 0) {
        if (system == ZIP_OPSYS_UNIX) {
            // The high 16 bits hold the Unix mode: 0x81A40000 gives 0x81A4, octal 100644, whose
            // type bits say regular file. A type of 0 means none was recorded, so the trailing
            // slash alone decides.
            const unsigned mode = (attributes >> 16) & 0xffffu;
            const unsigned type = mode & S_IFMT;
            if (type == S_IFLNK)
                out.isLink = true;
            else if (type == S_IFDIR)
                out.isFolder = true;
            else if (type != 0 && type != S_IFREG)
                special = true;
        } else if (attributes & 0x10) {
            out.isFolder = true;  // the DOS directory attribute
        }
    }
    // A link, device or pipe is no file, so UnzipItem does not write its bytes out as one.
    out.isFile = !out.isFolder && !out.isLink && !special;

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip->archive, i, 0, &stat) == 0) {
        if (stat.valid & ZIP_STAT_SIZE)
            out.size = static_cast<long long>(stat.size);
        if (stat.valid & ZIP_STAT_COMP_SIZE)
            out.compressedSize = static_cast<long long>(stat.comp_size);
    }
    *entry = out;
    return ZR_OK;
}

ZRESULT SetUnzipBaseDir(HZIP zip, const QString& folder)
{
    if (!isReader(zip) || folder.isEmpty())
        return ZR_ARGS;
    if (!QDir().mkpath(folder))
        return ZR_WRITE;
    // Stored absolute, so a later change of the working directory does not move the targets.
    zip->baseDir = QDir(folder).absolutePath();
    return ZR_OK;
}

namespace {

// The file an entry is unpacked to: no partial file is left behind.
// Durable files go through QSaveFile (flushed to disk, then renamed over the
// target). The others are not flushed: a new file is written in place (and
// removed again when the entry fails); an existing one is replaced by a
// temporary file beside it in one rename.
class UnpackedFile
{
public:
    UnpackedFile(const QString& target, bool durable) : m_target(target), m_durable(durable) {}
    // Covers an in-place file neither committed nor cancelled; QSaveFile and QTemporaryFile drop
    // their unfinished data themselves.
    ~UnpackedFile()
    {
        if (m_inPlace && m_inPlace->isOpen())
            cancel();
    }
    // Leaves exactly one of the three file objects set, by which write, cancel and commit then
    // choose their branch.
    bool open()
    {
        if (m_durable) {
            m_save.reset(new QSaveFile(m_target));
            return m_save->open(QIODevice::WriteOnly);
        }
        m_inPlace.reset(new QFile(m_target));
        // NewOnly fails when the target exists, so an existing file is not truncated before its
        // replacement is complete.
        if (m_inPlace->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        m_inPlace.reset();
        // Same folder as the target, so the final rename stays within one file system.
        m_temp.reset(new QTemporaryFile(QFileInfo(m_target).absolutePath() + QStringLiteral("/.unzip-XXXXXX")));
        return m_temp->open();
    }
    qint64 write(const char* data, qint64 size)
    {
        if (m_save)
            return m_save->write(data, size);
        return m_inPlace ? m_inPlace->write(data, size) : m_temp->write(data, size);
    }
    void cancel()
    {
        if (m_save) {
            m_save->cancelWriting();
        } else if (m_inPlace) {
            m_inPlace->close();
            m_inPlace->remove();
        } else {
            m_temp->close();  // removed with the object
        }
    }
    bool commit()
    {
        if (m_save)
            return utils::FileHelper::commit(*m_save);
        if (m_inPlace) {
            // flush() hands Qt's buffer to the system and shows a late write error, such as a full
            // disk, before the file counts as done.
            const bool ok = m_inPlace->flush() && m_inPlace->error() == QFileDevice::NoError;
            m_inPlace->close();
            if (!ok)
                m_inPlace->remove();
            return ok;
        }
        if (!m_temp->flush())
            return false;
        m_temp->close();
        if (!utils::FileHelper::rename(m_temp->fileName(), m_target, true))
            return false;
        // Auto-removal stays on until the rename has succeeded, so the early returns above still
        // delete the temporary file.
        m_temp->setAutoRemove(false);
        return true;
    }

private:
    QString m_target;
    bool m_durable;
    std::unique_ptr<QSaveFile> m_save;
    std::unique_ptr<QFile> m_inPlace;
    std::unique_ptr<QTemporaryFile> m_temp;
};

} // namespace

// Unpacks one entry to name, a path below the base folder that the caller chooses and that need
// not equal the entry's own. For a file, a negative maxBytes sets no limit and 0 lets only an
// empty entry through. Missing parent folders are created, and they stay even when the entry then
// fails.
ZRESULT UnzipItem(HZIP zip, int index, const QString& name, long long maxBytes, bool durable)
{
    if (!isReader(zip))
        return ZR_ARGS;
    if (zip->baseDir.isEmpty())
        return ZR_NOBASE;
    ZIPENTRY entry;
    const ZRESULT described = GetZipItem(zip, index, &entry);
    if (described != ZR_OK)
        return described;
    if (!entry.isFile && !entry.isFolder) {
        logZip("refused an entry that is neither file nor folder: " + entry.name.toStdString());
        return ZR_REFUSED;
    }
    QString relative;
    if (!IsSafeZipPath(name, &relative)) {
        logZip("refused unpacking path: " + name.toStdString());
        return ZR_REFUSED;
    }
    const bool targetIsFolder = relative.endsWith(QLatin1Char('/'));
    if (targetIsFolder)
        relative.chop(1);
    const QString target = zip->baseDir + QLatin1Char('/') + relative;
    // A folder entry needs no slash in name, but a file entry may not be given a folder path.
    if (entry.isFolder)
        return QDir().mkpath(target) ? ZR_OK : ZR_WRITE;
    if (targetIsFolder)
        return ZR_REFUSED;
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return ZR_WRITE;

    zip_file_t* file = zip_fopen_index(zip->archive, static_cast<zip_uint64_t>(index), 0);
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(zip->archive));
        zip_error_clear(zip->archive);
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
            return ZR_PASSWORD;
        return ZR_CORRUPT;
    }
    UnpackedFile out(target, durable);
    if (!out.open()) {
        zip_fclose(file);
        return ZR_WRITE;
    }
    std::vector<char> buffer(static_cast<size_t>(kChunk));
    long long total = 0;
    ZRESULT result = ZR_OK;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
        if (n < 0) {
            result = ZR_CORRUPT;
            break;
        }
        if (n == 0)
            break;
        total += n;
        // Counts the bytes really unpacked, not the size the archive states, and stops before
        // writing the chunk: with maxBytes 300000 a first chunk of 262144 is written, a second
        // full one makes 524288 and gives ZR_TOOBIG.
        if (maxBytes >= 0 && total > maxBytes) {
            result = ZR_TOOBIG;
            break;
        }
        if (out.write(buffer.data(), n) != n) {
            result = ZR_WRITE;
            break;
        }
    }
    // Closing can report an error too; an earlier failure keeps its own code.
    if (zip_fclose(file) != 0 && result == ZR_OK)
        result = ZR_CORRUPT;
    if (result != ZR_OK) {
        out.cancel();
        logZip(std::string("entry not unpacked (") + ZipResultText(result) + "): " + entry.name.toStdString());
        return result;
    }
    return out.commit() ? ZR_OK : ZR_WRITE;
}

// zip_discard closes without writing, so a writer handle passed here loses its added entries and
// gets ZR_ARGS.
ZRESULT CloseZipU(HZIP zip)
{
    if (!zip)
        return ZR_ARGS;
    const ZRESULT result = zip->writer ? ZR_ARGS : ZR_OK;
    if (zip->archive)
        zip_discard(zip->archive);
    delete zip;
    return result;
}
