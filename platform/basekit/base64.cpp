/*
 * Converts between bytes and base64 text using tables prepared once by base64_init. The encoder
 * maps 6-bit values through `encode`, the decoder maps characters back through `decode`, and both
 * work on 24-bit groups before handling a shorter last group. The size functions tell the caller
 * how large the output buffer has to be, since the coders are given no capacity. The decoder
 * settles the padding first, so its loops see alphabet characters only or fail.
 */
#include "basekit/base64.h"

#include <climits>
#include <cstring>

const char url_base64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_=";

int base64_init(base64_state* state, const char* table)
{
    if (!state || !table)
        return -1;
    // Filling each byte with 0xff makes each signed entry -1, the mark for "not in the alphabet".
    std::memset(state->decode, -1, sizeof state->decode);
    for (int i = 0; i < 65; ++i) {
        const unsigned char c = static_cast<unsigned char>(table[i]);
        // A zero ends the loop at once, so a table that is too short is not read past its
        // terminator. The padding character passes the same test and therefore cannot also be an
        // alphabet character.
        if (c == 0 || state->decode[c] != -1)
            return -1;
        if (i < 64) {
            state->encode[i] = static_cast<char>(c);
            state->decode[c] = static_cast<signed char>(i);
        } else {
            // The pad gets no `decode` entry, which is why one in the middle of a text is rejected
            // like any foreign character.
            state->pad = static_cast<char>(c);
        }
    }
    return 0;
}

size_t base64_encoded_size(size_t length)
{
    // Dividing before rounding up avoids the wrap that `length + 2` could cause. 4 bytes give (1 +
    // 1) * 4 = 8 characters.
    return (length / 3 + (length % 3 ? 1 : 0)) * 4;
}

size_t base64_decoded_size(size_t length)
{
    // Four characters give three bytes; a trailing group of two or three gives
    // one or two.
    const size_t tail = length % 4;
    // 7 characters give 3 + 2 = 5 bytes; a single leftover character adds none.
    return (length / 4) * 3 + (tail >= 2 ? tail - 1 : 0);
}

int base64_encode(const base64_state* state, char* out, const void* in, size_t length, int options)
{
    if (!state)
        return -1;
    if (length == 0)
        return 0;
    // The 4 set aside covers the last partial group: with a 32-bit int, 536870910 full groups make
    // 2147483640 characters, and 4 more still fit.
    if (!out || !in || length / 3 > (static_cast<size_t>(INT_MAX) - 4) / 4)
        return -1;
    const bool pad = (options & BASE64_PADDING) != 0;
    const unsigned char* p = static_cast<const unsigned char*>(in);
    const char* enc = state->encode;
    char* o = out;
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8) | p[i + 2];
        *o++ = enc[(v >> 18) & 63];
        *o++ = enc[(v >> 12) & 63];
        *o++ = enc[(v >> 6) & 63];
        *o++ = enc[v & 63];
    }
    const size_t rest = length - i;
    if (rest == 1) {
        // The missing bytes count as zero bits: "M" (0x4D) gives the values 19 and 16, "TQ", and
        // with padding "TQ==".
        const unsigned v = unsigned(p[i]) << 16;
        *o++ = enc[(v >> 18) & 63];
        *o++ = enc[(v >> 12) & 63];
        if (pad) {
            *o++ = state->pad;
            *o++ = state->pad;
        }
    } else if (rest == 2) {
        const unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8);
        *o++ = enc[(v >> 18) & 63];
        *o++ = enc[(v >> 12) & 63];
        *o++ = enc[(v >> 6) & 63];
        if (pad)
            *o++ = state->pad;
    }
    return static_cast<int>(o - out);
}

int base64_decode(const base64_state* state, void* out, const char* in, size_t length, int /*options*/)
{
    if (!state)
        return -1;
    if (length == 0)
        return 0;
    if (!out || !in || length > static_cast<size_t>(INT_MAX))
        return -1;

    // Padding: at most two characters, only at the very end, and only where
    // they complete a group of four.
    size_t n = length;
    size_t padCount = 0;
    while (n > 0 && in[n - 1] == state->pad && padCount < 2) {
        --n;
        ++padCount;
    }
    // Padding has to complete a group, so "TQ==" and the bare "TQ" pass while "TQ=" fails.
    if (padCount > 0 && (length % 4 != 0 || n % 4 == 0))
        return -1;
    // One leftover character carries 6 bits, too few for a byte.
    if (n % 4 == 1)
        return -1;
    if (padCount > 0 && padCount != 4 - n % 4)
        return -1;

    const signed char* dec = state->decode;
    unsigned char* o = static_cast<unsigned char*>(out);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const int a = dec[p[i]], b = dec[p[i + 1]], c = dec[p[i + 2]], d = dec[p[i + 3]];
        // A -1 in any of the four makes the OR negative, so one test covers the group.
        if ((a | b | c | d) < 0)
            return -1;
        const unsigned v = (unsigned(a) << 18) | (unsigned(b) << 12) | (unsigned(c) << 6) | unsigned(d);
        *o++ = static_cast<unsigned char>(v >> 16);
        *o++ = static_cast<unsigned char>(v >> 8);
        *o++ = static_cast<unsigned char>(v);
    }
    const size_t rest = n - i;
    if (rest >= 2) {
        const int a = dec[p[i]], b = dec[p[i + 1]];
        // With two characters, `c` is 0, which affects neither the sign test nor the byte written.
        const int c = rest == 3 ? dec[p[i + 2]] : 0;
        if ((a | b | c) < 0)
            return -1;
        const unsigned v = (unsigned(a) << 18) | (unsigned(b) << 12) | (unsigned(c) << 6);
        *o++ = static_cast<unsigned char>(v >> 16);
        if (rest == 3)
            *o++ = static_cast<unsigned char>(v >> 8);
    }
    return static_cast<int>(o - static_cast<unsigned char*>(out));
}
