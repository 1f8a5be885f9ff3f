#pragma once

#include <QString>

#include <string>

namespace KQ {

/**
 * The one cleaning that instrument codes and names, and the texts searched
 * for them, go through before they are compared: upper-cased, trimmed
 * (whitespace at both ends), stripped of every blank U+0020 (other
 * whitespace inside stays), turned into UTF-8 and passed through `ToDBS`
 * (full-width forms become half-width). Two texts that a user would read as
 * the same code or name ("ｓｈ６０００００", " sh 600000") clean to the same
 * bytes ("SH600000").
 *
 * Note: the ideographic space U+3000 turns into a blank only in the last
 * step, so it is kept as U+0020 inside the result.
 *
 * Any thread; never fails (an empty text gives an empty result).
 */
std::string toKeywordText(const QString& text);

/** The same for UTF-8 bytes (invalid sequences are read as U+FFFD first). */
std::string toKeywordText(const std::string& utf8);

} // namespace KQ
