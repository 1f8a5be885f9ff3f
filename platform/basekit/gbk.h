#pragma once

#include <QString>

#include <string>

namespace utils {

/**
 * UTF-8 to GBK. Input that is not valid UTF-8 comes back unchanged (it may
 * already be GBK); characters GBK cannot hold become '?'. Thread-safe.
 */
std::string safeUtf82Gbk(const std::string& utf8);

/**
 * GBK to UTF-8. Input that does not decode as GBK (an invalid or lone lead
 * byte, say) comes back unchanged. Pure ASCII is returned as it is.
 * Thread-safe.
 */
std::string safeGbk2Utf8(const std::string& gbk);

/**
 * Decodes bytes that must be UTF-8: false when they are not (an invalid or
 * unfinished sequence); `out` is then unspecified. Thread-safe.
 */
bool decodeUtf8Strict(const std::string& in, QString& out);

} // namespace utils
