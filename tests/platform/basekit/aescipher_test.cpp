/*
 * Runs AESCipher over byte strings to check that decryption restores the input, that the output is
 * as long as the input and fixed by the key, and that refused calls report no output. A cipher has
 * to be keyed with init2() before encrypt() or decrypt(). The output length argument works both
 * ways: it brings in the room in the buffer and takes back the number of bytes written.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "basekit/aescipher.h"

namespace {

const unsigned char kKey[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// Builds a new cipher for each call, so decryption has nothing but the key to go by. Use and
// destruction both go through the BaseCipher pointer.
std::string run(bool encrypting, const unsigned char* key, int keyLength, const std::string& in)
{
    std::unique_ptr<utils::BaseCipher> cipher;
    {
        auto aes = std::make_unique<utils::AESCipher>();
        EXPECT_TRUE(aes->init2(key, keyLength));
        cipher = std::move(aes);
    }
    // More room than needed, so that the returned length is a real result and not just the buffer
    // size; the extra byte keeps the buffer non-empty for empty input.
    std::vector<unsigned char> out(2 * in.size() + 1, 0);
    uint64_t inLength = in.size();
    uint64_t outLength = out.size();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in.data());
    const int rc = encrypting ? cipher->encrypt(p, inLength, out.data(), &outLength)
                              : cipher->decrypt(p, inLength, out.data(), &outLength);
    EXPECT_EQ(rc, utils::AESCipher::Ok);
    EXPECT_EQ(inLength, in.size());
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(outLength));
}

TEST(AESCipher, RoundTripKeepsLengthAndNulBytes)
{
    std::string all;
    // 7 is odd, so the products modulo 256 run through every byte value in the first 256 steps.
    for (int i = 0; i < 1000; ++i)
        all += static_cast<char>(i * 7);
    const std::string cases[] = {
        std::string("\0", 1),
        std::string("a\0b\0\0", 5),
        std::string(15, '\0'),
        std::string(16, 'x'),
        std::string(17, 'y'),
        "print('\xe4\xb8\xad\xe6\x96\x87')\n",
        all,
    };
    for (const std::string& plain : cases) {
        SCOPED_TRACE(plain.size());
        const std::string secret = run(true, kKey, 8, plain);
        EXPECT_EQ(secret.size(), plain.size());
        EXPECT_NE(secret, plain);
        EXPECT_EQ(run(false, kKey, 8, secret), plain);
    }
    // Kept out of the loop, where cipher text and plain text must differ.
    EXPECT_EQ(run(true, kKey, 8, std::string()), std::string());
}

TEST(AESCipher, OutputIsFixedByTheKey)
{
    // Pinned so that files enciphered by an earlier build stay readable:
    // AES-128-CFB with key and IV the two halves of SHA-256(key bytes).
    const std::string plain("a\0b\0\0cdefghijklmnopqrst", 23);
    const std::string expected = "\x80\x92\x4c\xcc\x24\xed\x2e\x88\x2b\x71\xf8\x21\xdb\x01\x60\x5f"
                                 "\x0b\x6d\xcd\x04\xfd\xab\x1f";
    EXPECT_EQ(run(true, kKey, 8, plain), expected);

    const unsigned char otherKey[8] = {1, 2, 3, 4, 5, 6, 7, 9};
    EXPECT_NE(run(true, otherKey, 8, plain), expected);
    // A wrong key is not reported: run() still expects Ok, and just the bytes come out different.
    EXPECT_NE(run(false, otherKey, 8, expected), plain);
}

TEST(AESCipher, WorksInPlace)
{
    std::string buffer("in place\0 text", 14);
    const std::string plain = buffer;
    utils::AESCipher aes;
    ASSERT_TRUE(aes.init2(kKey, 8));
    auto* p = reinterpret_cast<unsigned char*>(&buffer[0]);
    uint64_t n = buffer.size(), out = buffer.size();
    ASSERT_EQ(aes.encrypt(p, n, p, &out), utils::AESCipher::Ok);
    EXPECT_EQ(buffer, run(true, kKey, 8, plain));
    // The same object decrypts what it has just encrypted, so each call must start afresh from the
    // key. `out` still holds 14 from the first call and serves as the room for this one.
    ASSERT_EQ(aes.decrypt(p, n, p, &out), utils::AESCipher::Ok);
    EXPECT_EQ(buffer, plain);
}

TEST(AESCipher, FailuresProduceNothing)
{
    unsigned char in[4] = {1, 2, 3, 4};
    unsigned char out[4] = {};
    uint64_t n = 4;

    utils::AESCipher fresh;
    uint64_t outLength = 4;
    EXPECT_EQ(fresh.encrypt(in, n, out, &outLength), utils::AESCipher::NotInitialised);
    EXPECT_EQ(outLength, 0u);

    // A refused init2() leaves the cipher unkeyed, and a valid one on the same object then makes
    // it usable.
    utils::AESCipher aes;
    EXPECT_FALSE(aes.init2(kKey, 0));
    EXPECT_FALSE(aes.init2(nullptr, 8));
    outLength = 4;
    EXPECT_EQ(aes.encrypt(in, n, out, &outLength), utils::AESCipher::NotInitialised);

    ASSERT_TRUE(aes.init2(kKey, 8));
    outLength = 3; // smaller than the input
    EXPECT_EQ(aes.encrypt(in, n, out, &outLength), utils::AESCipher::BadArguments);
    EXPECT_EQ(outLength, 0u);
    EXPECT_EQ(aes.decrypt(in, n, out, nullptr), utils::AESCipher::BadArguments);
}

} // namespace
