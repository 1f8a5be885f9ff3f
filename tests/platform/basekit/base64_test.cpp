/*
 * Tests the base64 functions with the URL-safe table: round trips, known vectors, and refusal of
 * malformed text and bad tables. A state is filled once by base64_init() and is then just read.
 * The encode() and decode() helpers size their buffers with the library's own size functions, so
 * the tests also check that those sizes are large enough.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basekit/base64.h"

namespace {

base64_state urlState()
{
    base64_state s;
    EXPECT_EQ(base64_init(&s, url_base64), 0);
    return s;
}

// The size function gives an upper bound, so the string is cut to the returned count: for "f" that
// is 4 characters with padding and 2 without. A negative result becomes an empty string, since
// converting it to size_t would ask for a huge one.
std::string encode(const base64_state& s, const std::string& bytes, int options)
{
    std::string out(base64_encoded_size(bytes.size()), '\0');
    const int n = base64_encode(&s, &out[0], bytes.data(), bytes.size(), options);
    EXPECT_GE(n, 0);
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

// Decodes into an area of exactly base64_decoded_size bytes plus a guard.
int decode(const base64_state& s, const std::string& text, std::string& bytes)
{
    const size_t room = base64_decoded_size(text.size());
    std::vector<unsigned char> area(room + 1, 0xAA);
    // With this option padding may be absent but is still accepted: "Zg==" and "Zg" both decode to
    // one byte. On failure `bytes` is emptied and the negative result is passed on.
    const int n = base64_decode(&s, area.data(), text.data(), text.size(), BASE64_NO_PADDING);
    EXPECT_EQ(area[room], 0xAA) << "wrote past the documented size";
    bytes.assign(reinterpret_cast<const char*>(area.data()), n < 0 ? 0 : static_cast<size_t>(n));
    return n;
}

TEST(Base64, AllByteValuesRoundTripWithTheUrlSafeAlphabet)
{
    const base64_state s = urlState();
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // Every prefix length, so each tail length (0, 1, 2 left over) is covered.
    for (size_t len = 0; len <= all.size(); ++len) {
        const std::string bytes = all.substr(0, len);
        for (int options : {BASE64_NO_PADDING, BASE64_PADDING}) {
            SCOPED_TRACE(testing::Message() << "length " << len << " options " << options);
            const std::string text = encode(s, bytes, options);
            // Padded text has to pass this check as well, so '=' must itself be part of
            // url_base64.
            EXPECT_EQ(text.find_first_not_of(url_base64), std::string::npos);
            EXPECT_EQ(text.find_first_of("+/"), std::string::npos);
            if (options == BASE64_NO_PADDING)
                EXPECT_EQ(text.find('='), std::string::npos);
            else
                EXPECT_EQ(text.size() % 4, 0u);
            std::string back;
            EXPECT_EQ(decode(s, text, back), static_cast<int>(len));
            EXPECT_EQ(back, bytes);
        }
    }
}

TEST(Base64, KnownVectors)
{
    // RFC 4648 section 10, plus bytes that differ between the two alphabets.
    struct Case { std::string bytes; const char* padded; const char* bare; };
    // The bytes fb ff show the alphabet: their bits split into 111110, 111111 and 1111 filled up
    // to 111100, that is 62, 63 and 60, written "-_8". The standard alphabet would give "+/8".
    const Case cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {"fooba", "Zm9vYmE=", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {"\xfb\xff", "-_8=", "-_8"},
        {std::string("\0\0\0", 3), "AAAA", "AAAA"},
    };
    const base64_state s = urlState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.padded);
        EXPECT_EQ(encode(s, c.bytes, BASE64_PADDING), c.padded);
        EXPECT_EQ(encode(s, c.bytes, BASE64_NO_PADDING), c.bare);
        std::string back;
        EXPECT_EQ(decode(s, c.padded, back), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(back, c.bytes);
        EXPECT_EQ(decode(s, c.bare, back), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(back, c.bytes);
    }
}

// One fault refuses the whole text: "Zm9v+A" begins with a good group for "foo", yet the result is
// -1 and not 3.
TEST(Base64, MalformedTextIsRefused)
{
    const char* cases[] = {
        "Zm9v+A",   // character of the standard alphabet
        "Zm9v/A",
        "Zm 9v",    // blank
        "Zm9v\n",   // line break
        "Z",        // one character cannot hold a byte
        "Zm9vY",
        "Zg=",      // padding that does not complete a group
        "Zg===",
        "Z===",
        "Zm9v====",
        "Z=g=",     // padding inside
        "=",
        "====",
    };
    const base64_state s = urlState();
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        std::string back;
        EXPECT_EQ(decode(s, c, back), -1);
    }
}

TEST(Base64, TableWithRepeatedCharacterIsRefused)
{
    std::string table = url_base64;
    // Values 0 and 1 now share a character, so decoding it would be ambiguous.
    table[1] = table[0];
    base64_state s;
    EXPECT_EQ(base64_init(&s, table.c_str()), -1);
    EXPECT_EQ(base64_init(&s, nullptr), -1);
    EXPECT_EQ(base64_init(nullptr, url_base64), -1);
}

} // namespace
