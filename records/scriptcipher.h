#pragma once

#include <cstddef>
#include <string>

namespace KQ {

/**
 * The cipher of saved Python formula scripts: the text is enciphered with
 * the AES cipher of basekit (`utils::AESCipher`, a length-preserving mode)
 * under an 8-byte key and written as URL-safe base64 without padding. There
 * is no prefix, no padding and no check value, so every script saved so far
 * reads back unchanged.
 *
 * This is obfuscation, not protection: the key is built from key material
 * that ships with every installation and from a key text that is often
 * empty, the same key always gives the same output for the same text, and
 * nothing tells a tampered text from a good one. It keeps scripts from being
 * read at a glance; it must not be relied on to keep them secret.
 *
 * Key material. The key is built afresh on every call: byte i is the base
 * byte i plus byte i of the key text (mod 256) for the first min(8, length)
 * bytes; later key-text bytes are ignored, and positions past the key
 * text's end keep the base byte. An empty key text stands for the default
 * key text. Both pieces come from the application configuration
 * (`KQ::getConfig()`):
 *   "scriptCipher/baseKey"   the 8 base bytes as 16 hexadecimal digits
 *   "scriptCipher/keyText"   the default key text
 * Unset, empty or (for the base) malformed values give the built-in
 * defaults, which every saved script was written with; a malformed value is
 * reported in the log by its setting name only. Neither the key material
 * nor the key is ever logged.
 *
 * Both functions keep no state and may run on any thread at the same time.
 */

/** Texts of this many bytes or more are refused by both functions (counts are 32-bit). */
constexpr size_t kMaxScriptCipherText = size_t(1) << 30;

/**
 * The default key text (setting "scriptCipher/keyText", 10 characters by
 * default): what callers pass when a script has no key text of its own. An
 * empty key text has the same effect.
 */
std::string scriptKeyText();

/**
 * Enciphers `plainText` (any bytes, NUL included) under the key built from
 * `keyText` and returns it as URL-safe base64 ("A-Z a-z 0-9 - _", no "="):
 * 4 characters for every 3 bytes, rounded up. An empty text gives an empty
 * text.
 *
 * When enciphering fails, and for a text of 1 GiB or more (logged), the
 * plain text itself is returned: a caller can tell only by comparing the
 * result with its input.
 */
std::string encryptScriptText(const std::string& keyText, const std::string& plainText);

/**
 * The inverse of `encryptScriptText` under the same key text: gives back
 * exactly the bytes that were enciphered. Any text of the base64 alphabet
 * deciphers to some bytes (there is nothing to tell a wrong key from the
 * right one).
 *
 * A text that is not URL-safe base64, a failure of the cipher, and a text of
 * 1 GiB or more (logged) give the enciphered text itself back.
 */
std::string decryptScriptText(const std::string& keyText, const std::string& cipherText);

} // namespace KQ
