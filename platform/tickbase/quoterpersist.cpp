/*
 * Keeps a series in one binary file: a header of magic, version and record count, then for each
 * record its kind number and the fields its own write puts out. Public calls turn the series
 * description into a path, refusing unusable names, then do the file work under one process-wide
 * lock. Loading makes an empty record through QuoterBase::create and lets it read itself.
 */
#include "tickbase/quoterpersist.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <mutex>

#include "basekit/filehelper.h"
#include "common/log.h"

namespace quoter {

namespace {

constexpr quint32 kMagic = 0x51565144; // "QVQD"
constexpr quint16 kVersion = 1;
constexpr quint32 kMaxRecords = 1u << 26;

std::mutex& storeMutex()
{
    static std::mutex m;
    return m;
}

// Market and code become path components, so separators, dot names and control characters are
// refused; spaces and non-ASCII bytes pass.
bool isSafeName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // Unsigned matters: as a negative char, a byte such as 0xE4 would test below 0x20 and be
    // refused.
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

} // namespace

QuoterPersist::QuoterPersist(const std::string& folder) : m_strFolder(folder) {}

QString QuoterPersist::filePath(const TSMetaInfo& meta) const
{
    if (!isSafeName(meta.m_strMarket) || !isSafeName(meta.m_strCode))
        return QString();
    // Market SH, code 600000, id 1 and period 5 give SH/600000_1_5.qvq below the folder; arg fills
    // only the suffix, so a percent sign in a code stays literal.
    return QString::fromStdString(m_strFolder) + "/" + QString::fromStdString(meta.m_strMarket) + "/"
        + QString::fromStdString(meta.m_strCode) + QString("_%1_%2.qvq").arg(meta.m_nMetaId).arg(meta.m_nPeriod);
}

// Records gather in a local vector and reach out only after the last check, so a failure leaves
// the caller's vector unchanged.
bool QuoterPersist::parseStore(const QByteArray& bytes, std::vector<QuoterBasePtr>& out, std::string* error)
{
    auto fail = [error](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_15);
    quint32 magic = 0, count = 0;
    quint16 version = 0;
    in >> magic >> version >> count;
    if (in.status() != QDataStream::Ok || magic != kMagic || version != kVersion || count > kMaxRecords)
        return fail("not a quote store file");
    std::vector<QuoterBasePtr> records;
    for (quint32 i = 0; i < count; ++i) {
        qint32 kind = 0;
        in >> kind;
        QuoterBasePtr record = QuoterBase::create(kind);
        // Tested before the null check: a short read leaves kind at 0, for which create returns
        // null, and truncation would be reported as a bad record.
        if (in.status() != QDataStream::Ok)
            return fail("truncated file");
        if (!record)
            return fail("bad record");
        record->read(in);
        if (in.status() != QDataStream::Ok)
            return fail("truncated file");
        records.push_back(record);
    }
    if (!in.atEnd())
        return fail("trailing bytes");
    out.insert(out.end(), records.begin(), records.end());
    return true;
}

bool QuoterPersist::readFile(const QString& path, std::vector<QuoterBasePtr>& out) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    std::string error;
    if (!parseStore(bytes, out, &error)) {
        QV_ERROR(g_MWStdLogger, "[QuoterPersist::readData] " + error + ": " + path.toStdString());
        return false;
    }
    return true;
}

bool QuoterPersist::writeData(const TSMetaInfo& meta, const std::vector<QuoterBasePtr>& records,
                              const std::string& mode)
{
    const QString path = filePath(meta);
    if (path.isEmpty()) {
        QV_ERROR(g_MWStdLogger, "[QuoterPersist::writeData] refused series name: " + meta.m_strMarket + "/" + meta.m_strCode);
        return false;
    }
    if (mode != "wb" && mode != "ab") {
        QV_ERROR(g_MWStdLogger, "[QuoterPersist::writeData] unknown mode " + mode);
        return false;
    }
    // Held from the read to the commit, so two appends cannot both start from the same old
    // contents and lose records.
    std::lock_guard<std::mutex> lock(storeMutex());
    std::vector<QuoterBasePtr> all;
    // Appending rewrites the whole file: 3 stored and 2 new records become 5 under a new header.
    // If the existing file cannot be parsed the call ends here, leaving it in place.
    if (mode == "ab" && QFileInfo::exists(path) && !readFile(path, all))
        return false;
    for (const QuoterBasePtr& r : records) {
        // Nulls are dropped before the count is written, so the header matches the records that
        // follow.
        if (r)
            all.push_back(r);
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        QV_ERROR(g_MWStdLogger, "[QuoterPersist::writeData] cannot create folder for " + path.toStdString());
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        QV_ERROR(g_MWStdLogger, "[QuoterPersist::writeData] cannot write " + path.toStdString());
        return false;
    }
    QDataStream s(&file);
    s.setVersion(QDataStream::Qt_5_15);
    s << kMagic << kVersion << static_cast<quint32>(all.size());
    for (const QuoterBasePtr& r : all) {
        s << static_cast<qint32>(r->kind());
        r->write(s);
    }
    if (s.status() != QDataStream::Ok)
        file.cancelWriting();  // the commit step then discards the temporary
    if (!utils::FileHelper::commit(file)) {
        QV_ERROR(g_MWStdLogger, "[QuoterPersist::writeData] write failed: " + path.toStdString());
        return false;
    }
    return true;
}

bool QuoterPersist::readData(const TSMetaInfo& meta, std::vector<QuoterBasePtr>& out) const
{
    const QString path = filePath(meta);
    if (path.isEmpty()) {
        QV_ERROR(g_MWStdLogger, "[QuoterPersist::readData] refused series name: " + meta.m_strMarket + "/" + meta.m_strCode);
        return false;
    }
    std::lock_guard<std::mutex> lock(storeMutex());
    return readFile(path, out);
}

bool QuoterPersist::removeData(const TSMetaInfo& meta)
{
    const QString path = filePath(meta);
    if (path.isEmpty())
        return false;
    std::lock_guard<std::mutex> lock(storeMutex());
    // Also false when there is no file to remove.
    return QFile::remove(path);
}

} // namespace quoter
