#pragma once

#include <cstddef>

/**
 * Base64 coder with a chosen alphabet, in the C style the code base calls it:
 * prepare a state once with `base64_init`, then encode or decode buffers with
 * it. The state is read-only after `base64_init`, so one state may be used by
 * any number of threads at once.
 *
 * Lengths are reported as int: a call whose result would not fit (more than
 * INT_MAX characters or bytes) writes nothing and returns -1.
 */

/**
 * The URL-safe alphabet of RFC 4648 section 5 ("A-Z a-z 0-9 - _"), followed by
 * the padding character '='. A table is always 64 alphabet characters and one
 * padding character.
 */
extern const char url_base64[];

/** Prepared coder state. Fill it with `base64_init` before use. */
struct base64_state
{
    char encode[64];
    signed char decode[256]; // -1 for characters outside the alphabet
    char pad;
};

/** Option bits of `base64_encode` and `base64_decode`. */
enum Base64Option
{
    BASE64_NO_PADDING = 0, // the encoder writes no padding characters
    BASE64_PADDING = 1,    // the encoder pads the last group to four characters
};

/**
 * Prepares `state` for the alphabet `table` (65 characters: the 64 of the
 * alphabet, then the padding character). Returns 0, or -1 when the table is
 * null or repeats a character (the state is then unusable).
 */
int base64_init(base64_state* state, const char* table);

/** Characters that encoding `length` bytes writes at most (with padding). */
size_t base64_encoded_size(size_t length);

/** Bytes that decoding `length` characters writes at most; never more than `length`. */
size_t base64_decoded_size(size_t length);

/**
 * Encodes `length` bytes of `in` into `out`, which must hold
 * `base64_encoded_size(length)` characters. No terminating zero is written.
 * With BASE64_PADDING in `options` the last group is padded to four
 * characters. Returns the number of characters written, or -1 (nothing
 * written) for a null state or buffer with a non-zero length, or a result
 * above INT_MAX.
 */
int base64_encode(const base64_state* state, char* out, const void* in, size_t length, int options);

/**
 * Decodes `length` characters of `in` into `out`, which must hold
 * `base64_decoded_size(length)` bytes (`length` bytes always suffice).
 * Padding is optional whatever `options` says: a text with or without the
 * padding characters of its last group decodes alike, so everything the
 * encoder writes decodes. Unused low bits of the last character are ignored.
 *
 * Returns the number of bytes written, or -1 for text that is not base64 of
 * this alphabet: a character outside it (blanks and line breaks included), a
 * padding character before the end or in the wrong number, or a last group of
 * one character. On -1 the contents of `out` are unspecified.
 */
int base64_decode(const base64_state* state, void* out, const char* in, size_t length, int options);
