#pragma once

#include <string>
#include <vector>

namespace utils {

/**
 * An INI document bound to a file.
 *
 * Format: "[section]" lines open a section; "key=value" lines belong to the
 * section above them (lines before the first section to the section ""). Blanks
 * around section names, keys and values are dropped; the value is the rest of
 * the line after the first "=", taken as it is (no quotes, no escapes). Lines
 * beginning with ";" or "#", blank lines and lines without "=" are kept as
 * they are and written back in place. Both line ends ("\n", "\r\n") and a
 * leading UTF-8 byte-order mark are accepted; `save` writes "\n".
 *
 * Section and key names compare without regard to the case of ASCII letters,
 * as Windows INI files do; the spelling first read or written is kept. When a
 * file repeats a section its keys are merged into the first; when it repeats a
 * key in a section the first value counts and later ones are dropped on save.
 * Keys keep the order of the file; new keys go to the end of their section,
 * new sections to the end of the document.
 *
 * Texts are bytes: values are stored as given (the callers use UTF-8).
 *
 * One object belongs to one thread at a time. Two objects bound to one file
 * do not see each other's changes until they `load` again.
 */
class Configuration
{
public:
    /**
     * Binds an empty document to `path` (UTF-8). With `createFolders` set,
     * `save` creates missing parent folders of the file.
     */
    explicit Configuration(const std::string& path, bool createFolders = true);

    /**
     * Replaces the document. With an empty `content` the bound file is read;
     * otherwise `content` is parsed as if it were the file's text and the file
     * is not touched. Returns false, leaving an empty document, when the file
     * cannot be read (missing, a folder, no permission); a document read from
     * text always loads (lines that are not INI are kept as they are).
     */
    bool load(const std::string& content = std::string());

    /** The key's value, or an empty text when the section or key is missing. */
    std::string read(const std::string& section, const std::string& key) const;

    /**
     * The key's value as an int: an optional sign and decimal digits, blanks
     * around them allowed. `defaultValue` when the key is missing, empty, not
     * such a number or out of the range of int.
     */
    int readInt(const std::string& section, const std::string& key, int defaultValue = 0) const;

    /** Whether the section holds the key. */
    bool contains(const std::string& section, const std::string& key) const;

    /**
     * Sets the key, creating the section and the key when missing. Refused
     * (false, document unchanged, a warning logged) when the text would change
     * the file's structure: a line break or NUL in any of the three; a "]" in
     * the section name; a key that is empty, contains "=", begins with "[",
     * ";" or "#", or has blanks at either end; a value with blanks at either
     * end (they would be lost on reading).
     */
    bool write(const std::string& section, const std::string& key, const std::string& value);
    bool write(const std::string& section, const std::string& key, int value);

    /** Who may read a file that `save` writes. */
    enum class SaveMode
    {
        /** Permissions of an existing file are kept; a new file gets the umask's. */
        Default,
        /**
         * Owner read and write only (0600), for files that hold secrets: the
         * temporary file is 0600 from its creation, before a byte is written,
         * and an older file's permissions are not carried over. A symbolic
         * link at the path is replaced, not followed.
         */
        OwnerOnly,
    };

    /**
     * Writes the document to the bound file, creating it, through a temporary
     * file beside it that replaces the old one only when everything was
     * written: on failure (false, an error logged) the old file is kept
     * unchanged.
     */
    bool save(SaveMode mode = SaveMode::Default) const;

    /** The document as `save` writes it. */
    std::string toText() const;

    const std::string& path() const { return m_strPath; }

private:
    struct Line
    {
        std::string key;   // empty for a kept comment or other line
        std::string value; // the value, or the whole kept line
    };
    struct Section
    {
        std::string name;
        bool hasHeader = true; // false for the keys before the first section
        std::vector<Line> lines;
    };

    void parse(const std::string& text);
    const Section* findSection(const std::string& name) const;
    Section* findSection(const std::string& name);
    static const Line* findKey(const Section& section, const std::string& key);
    bool saveOwnerOnly(const std::string& text) const;

    std::string m_strPath;
    bool m_bCreateFolders = true;
    std::vector<Section> m_sections;
};

} // namespace utils
