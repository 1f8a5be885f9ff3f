/*
 * Holds an INI text as an ordered list of sections, each an ordered list of lines, so that
 * comments and unknown lines survive a load and save. load fills the list through parse, the read
 * and write methods look names up with findSection and findKey, and toText turns the list back
 * into text. Edits stay in memory until save, which writes the whole text either through
 * FileHelper or through saveOwnerOnly. The section without a header, if present, has to be first
 * in m_sections, because its lines have no header to mark where they belong.
 */
#include "basekit/configuration.h"

#include "basekit/filehelper.h"
#include "common/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace utils {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Works on the half-open range from `begin` to `end`; an all-blank range gives an empty text
// because the two ends meet.
std::string trimmed(const std::string& s, size_t begin, size_t end)
{
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

// Folds only A to Z by hand, so the result does not depend on the locale and the bytes of UTF-8
// letters compare exactly.
bool equalsNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool hasLineBreakOrNul(const std::string& s)
{
    // The explicit length 3 is needed: built from the literal alone, the set would stop before the
    // NUL.
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

bool hasOuterBlanks(const std::string& s)
{
    return !s.empty() && (isBlank(s.front()) || isBlank(s.back()));
}

} // namespace

Configuration::Configuration(const std::string& path, bool createFolders)
    : m_strPath(path), m_bCreateFolders(createFolders)
{
}

bool Configuration::load(const std::string& content)
{
    // Cleared before anything can fail, so that each false return leaves an empty document.
    m_sections.clear();
    if (!content.empty()) {
        parse(content);
        return true;
    }
    QFile file(QString::fromUtf8(m_strPath.data(), static_cast<int>(m_strPath.size())));
    // C file calls end a path at its first NUL, so a path containing one could name a different
    // file.
    if (m_strPath.empty() || m_strPath.find('\0') != std::string::npos || QFileInfo(file.fileName()).isDir() || !file.open(QIODevice::ReadOnly)) {
        QV_DEBUG(g_MWStdLogger, utils::bfmt("[utils::Configuration::load] cannot read %1%", m_strPath));
        return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll has no failure result of its own; without this test a partly read file would pass
    // for a complete one, and a later save would drop the rest.
    if (file.error() != QFileDevice::NoError) {
        QV_WARN(g_MWStdLogger, utils::bfmt("[utils::Configuration::load] read error in %1%", m_strPath));
        return false;
    }
    parse(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
    return true;
}

// Adds to m_sections without clearing it; load has done that.
void Configuration::parse(const std::string& text)
{
    size_t pos = 0;
    if (text.compare(0, 3, "\xef\xbb\xbf") == 0)
        pos = 3;
    // Index into m_sections rather than a pointer: inserting the default
    // section in front moves the others.
    auto sectionIndex = [this](const std::string& name) -> size_t {
        if (name.empty()) {
            // A header "[]" also leads here. After "[a]", a line "[]" puts the default section at
            // index 0 and moves "a" to index 1.
            if (m_sections.empty() || m_sections.front().hasHeader) {
                Section s;
                s.hasHeader = false;
                m_sections.insert(m_sections.begin(), std::move(s));
            }
            return 0;
        }
        for (size_t i = 0; i < m_sections.size(); ++i) {
            if (m_sections[i].hasHeader && equalsNoCase(m_sections[i].name, name))
                return i;
        }
        Section s;
        s.name = name;
        m_sections.push_back(std::move(s));
        return m_sections.size() - 1;
    };
    std::string currentName;
    bool haveCurrent = false;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without a line break is still taken. `pos` then becomes size + 1 and ends
        // the loop, while a text that ends in a line break gains no extra empty line.
        if (end == std::string::npos)
            end = text.size();
        size_t lineEnd = end;
        if (lineEnd > pos && text[lineEnd - 1] == '\r')
            --lineEnd;
        const std::string raw = text.substr(pos, lineEnd - pos);
        pos = end + 1;

        const std::string t = trimmed(raw, 0, raw.size());
        // Only blanks or a comment may follow the "]". "[a] ; note" opens "a", and the note is not
        // kept; "[a]b=1" falls through and becomes the key "[a]b".
        if (!t.empty() && t[0] == '[') {
            const size_t close = t.find(']');
            if (close != std::string::npos) {
                const std::string rest = trimmed(t, close + 1, t.size());
                if (rest.empty() || rest[0] == ';' || rest[0] == '#') {
                    currentName = trimmed(t, 1, close);
                    haveCurrent = true;
                    // Called for its side effect: a section with no lines is recorded too, and so
                    // is still there after a save.
                    sectionIndex(currentName);
                    continue;
                }
            }
        }
        // This reference stays valid for the rest of the pass, as sections are only inserted by
        // sectionIndex.
        Section& target = m_sections[sectionIndex(haveCurrent ? currentName : std::string())];
        const size_t eq = raw.find('=');
        std::string key = eq == std::string::npos ? std::string() : trimmed(raw, 0, eq);
        // For a blank line t[0] is the string's terminating NUL, which is legal to read, and the
        // empty key sends it here. A line such as "=x" is kept too. `raw` is stored, not `t`, to
        // preserve the indentation.
        if (t[0] == ';' || t[0] == '#' || key.empty()) {
            target.lines.push_back(Line{std::string(), raw});
            continue;
        }
        if (findKey(target, key))
            continue; // a repeated key: the first one counts
        // Only the first "=" splits: "url = a=b" gives the key "url" and the value "a=b".
        target.lines.push_back(Line{std::move(key), trimmed(raw, eq + 1, raw.size())});
    }
}

const Configuration::Section* Configuration::findSection(const std::string& name) const
{
    for (const Section& s : m_sections) {
        // An empty name matches only the section without a header, and a real name never matches
        // that one.
        if (name.empty() ? !s.hasHeader : (s.hasHeader && equalsNoCase(s.name, name)))
            return &s;
    }
    return nullptr;
}

Configuration::Section* Configuration::findSection(const std::string& name)
{
    // Casting const away is allowed here because this overload runs on a non-const object.
    return const_cast<Section*>(static_cast<const Configuration*>(this)->findSection(name));
}

const Configuration::Line* Configuration::findKey(const Section& section, const std::string& key)
{
    for (const Line& l : section.lines) {
        // Kept lines have an empty key; without the first test, asking for the key "" would return
        // a comment.
        if (!l.key.empty() && equalsNoCase(l.key, key))
            return &l;
    }
    return nullptr;
}

std::string Configuration::read(const std::string& section, const std::string& key) const
{
    const Section* s = findSection(section);
    const Line* l = s ? findKey(*s, key) : nullptr;
    return l ? l->value : std::string();
}

// Tells a missing key from one with an empty value, which read reports alike.
bool Configuration::contains(const std::string& section, const std::string& key) const
{
    const Section* s = findSection(section);
    return s && findKey(*s, key);
}

int Configuration::readInt(const std::string& section, const std::string& key, int defaultValue) const
{
    const Section* s = findSection(section);
    const Line* l = s ? findKey(*s, key) : nullptr;
    if (!l)
        return defaultValue;
    const std::string v = trimmed(l->value, 0, l->value.size());
    if (v.empty())
        return defaultValue;
    // strtoll sets errno on overflow but does not reset it on success, so an old error would look
    // like a new one.
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(v.c_str(), &end, 10);
    // Rules out what strtoll would skip, such as a leading vertical tab. "+-5" passes this test
    // but parses nothing, so `end` stays at the start and the default is returned. "2147483648"
    // parses, then fails the INT_MAX test where int has 32 bits.
    const bool digitsOnly = v.find_first_not_of("+-0123456789") == std::string::npos;
    if (!digitsOnly || errno != 0 || end != v.c_str() + v.size() || n < INT_MIN || n > INT_MAX)
        return defaultValue;
    return static_cast<int>(n);
}

bool Configuration::write(const std::string& section, const std::string& key, const std::string& value)
{
    // All three texts are checked before the document is touched, so a refusal changes nothing.
    // What passes reads back from the saved text as the same key and value.
    const bool badSection = hasLineBreakOrNul(section) || section.find(']') != std::string::npos
                            || hasOuterBlanks(section);
    const bool badKey = key.empty() || hasLineBreakOrNul(key) || key.find('=') != std::string::npos
                        || key[0] == '[' || key[0] == ';' || key[0] == '#' || hasOuterBlanks(key);
    const bool badValue = hasLineBreakOrNul(value) || hasOuterBlanks(value);
    if (badSection || badKey || badValue) {
        QV_WARN(g_MWStdLogger, utils::bfmt("[utils::Configuration::write] refused [%1%] %2% in %3%",
                                           section, key, m_strPath));
        return false;
    }
    Section* s = findSection(section);
    if (!s) {
        Section fresh;
        fresh.name = section;
        fresh.hasHeader = !section.empty();
        if (fresh.hasHeader) {
            m_sections.push_back(std::move(fresh));
            s = &m_sections.back();
        } else {
            // Placed in front: anywhere else, the next load would assign its keys to the section
            // whose header stands above them.
            m_sections.insert(m_sections.begin(), std::move(fresh));
            s = &m_sections.front();
        }
    }
    for (Line& l : s->lines) {
        if (!l.key.empty() && equalsNoCase(l.key, key)) {
            // Only the value changes; the key keeps its first spelling and its place.
            l.value = value;
            return true;
        }
    }
    s->lines.push_back(Line{key, value});
    return true;
}

bool Configuration::write(const std::string& section, const std::string& key, int value)
{
    return write(section, key, std::to_string(value));
}

std::string Configuration::toText() const
{
    std::string out;
    for (const Section& s : m_sections) {
        if (s.hasHeader) {
            out += '[';
            out += s.name;
            out += "]\n";
        }
        for (const Line& l : s.lines) {
            // An empty key marks a kept line, whose whole text is in `value`; adding "=" would
            // turn it into something else.
            if (l.key.empty()) {
                out += l.value;
            } else {
                out += l.key;
                out += '=';
                out += l.value;
            }
            out += '\n';
        }
    }
    return out;
}

bool Configuration::save(SaveMode mode) const
{
    if (m_strPath.empty() || m_strPath.find('\0') != std::string::npos) {
        QV_ERROR(g_MWStdLogger, "[utils::Configuration::save] no usable path");
        return false;
    }
    const QString path = QString::fromUtf8(m_strPath.data(), static_cast<int>(m_strPath.size()));
    if (m_bCreateFolders) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder)) {
            QV_ERROR(g_MWStdLogger, utils::bfmt("[utils::Configuration::save] cannot create folder of %1%", m_strPath));
            return false;
        }
    }
    // The text is complete in memory before any file is opened.
    const std::string text = toText();
    if (mode == SaveMode::OwnerOnly)
        return saveOwnerOnly(text);
    QString reason;
    if (!FileHelper::writeWhole(path, QByteArray(text.data(), static_cast<int>(text.size())), &reason)) {
        QV_ERROR(g_MWStdLogger, utils::bfmt("[utils::Configuration::save] cannot write %1%: %2%", m_strPath,
                                            reason.toStdString()));
        return false;
    }
    return true;
}

// QSaveFile gives its temporary file the umask's permissions (or the old
// file's) from the start, so a secret would be readable by others until the
// rename. mkstemp creates the file 0600, before a byte is written.
bool Configuration::saveOwnerOnly(const std::string& text) const
{
    // The temporary file lies in the target's folder, since a rename can replace a file in one
    // step only within one file system.
    std::string tmpl = m_strPath + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    // mkostemp overwrites the six X in place, hence the writable, NUL-terminated buffer. O_CLOEXEC
    // keeps the descriptor out of programs started meanwhile.
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        QV_ERROR(g_MWStdLogger, utils::bfmt("[utils::Configuration::save] cannot write %1%: %2%", m_strPath,
                                            std::generic_category().message(err)));
        return false;
    }
    const std::string tmpPath(name.data());
    // The umask can remove owner bits when the file is created; fchmod sets exactly 0600.
    bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        // write may take fewer bytes than offered, so `done` advances by the count returned and
        // the loop offers the rest.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    // Saved now because close may overwrite errno.
    int err = ok ? 0 : errno;
    // The data is flushed before the rename, so that a crash does not leave the final name on a
    // file whose contents never reached the disk.
    if (ok && fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    // close can report a late write error. It runs after a failure too, to release the descriptor,
    // but then the earlier error is the one kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    QString renameReason;
    // Reached only when writing, flushing and closing all succeeded; until then the old file is
    // untouched.
    if (ok && !FileHelper::rename(QString::fromStdString(tmpPath), QString::fromStdString(m_strPath), true,
                                  &renameReason)) {
        ok = false;
    }
    if (!ok) {
        ::unlink(tmpPath.c_str());
        // A failed rename leaves `err` at 0 and explains itself in renameReason; EIO stands in
        // when neither gives a cause.
        const std::string why =
            renameReason.isEmpty() ? std::generic_category().message(err ? err : EIO) : renameReason.toStdString();
        QV_ERROR(g_MWStdLogger, utils::bfmt("[utils::Configuration::save] cannot write %1%: %2%", m_strPath, why));
        return false;
    }
    return true;
}

} // namespace utils
