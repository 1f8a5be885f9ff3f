#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/scriptcipher.h"
#include "runsite/config.h"
#include "support/logcapture.h"

namespace {

using KQ::decryptScriptText;
using KQ::encryptScriptText;

bool isUrlSafeBase64(const std::string& text)
{
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
                        || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// Every byte value, NUL first, so that one text covers them all.
std::string allBytes()
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s.push_back(static_cast<char>(i));
    return s;
}

class ScriptCipherTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        KQ::getConfig()->remove("scriptCipher/baseKey");
        KQ::getConfig()->remove("scriptCipher/keyText");
    }
};

TEST_F(ScriptCipherTest, RoundTripsAnyBytesAtTheSameLength)
{
    const std::vector<std::string> keys = {"", "k", "abc", "formula8", "a much longer key text", std::string("\0\xff", 2)};
    const std::vector<std::string> texts = {
        "",
        "x",
        "print('hello')\n",
        std::string("a\0b\0\0c", 6),
        allBytes(),
        std::string(100000, '\0'),
        "\xe4\xb9\xb0\xe5\x85\xa5 = CLOSE > MA(CLOSE, 5)", // GBK-free UTF-8 text
    };
    for (const std::string& key : keys) {
        for (const std::string& text : texts) {
            SCOPED_TRACE("key length " + std::to_string(key.size()) + ", text length " + std::to_string(text.size()));
            const std::string enciphered = encryptScriptText(key, text);
            // Length-preserving: 4 characters per 3 bytes, no padding.
            EXPECT_EQ(enciphered.size(), (text.size() * 4 + 2) / 3);
            EXPECT_TRUE(isUrlSafeBase64(enciphered));
            if (!text.empty()) {
                EXPECT_NE(enciphered, text);
            }
            EXPECT_EQ(decryptScriptText(key, enciphered), text);
        }
    }
}

TEST_F(ScriptCipherTest, KeyIsBuiltFromTheFirstEightBytesOfTheKeyText)
{
    const std::string text = "import numpy as np\nprint(np.arange(10))\n";
    // An empty key text stands for the default one.
    EXPECT_EQ(encryptScriptText("", text), encryptScriptText(KQ::scriptKeyText(), text));
    EXPECT_EQ(KQ::scriptKeyText().size(), 10u);
    // Bytes past the eighth are ignored.
    EXPECT_EQ(encryptScriptText("12345678", text), encryptScriptText("12345678-and-more", text));
    // Positions past a short key text keep the base byte: adding NUL bytes changes nothing.
    EXPECT_EQ(encryptScriptText("abc", text), encryptScriptText(std::string("abc\0\0\0\0\0", 8), text));
    // Any difference within the first eight bytes gives another key.
    EXPECT_NE(encryptScriptText("12345678", text), encryptScriptText("12345679", text));
    EXPECT_NE(encryptScriptText("abc", text), encryptScriptText("abd", text));
    // A wrong key deciphers to other bytes of the same length.
    const std::string wrong = decryptScriptText("other", encryptScriptText("right", text));
    EXPECT_EQ(wrong.size(), text.size());
    EXPECT_NE(wrong, text);
}

// Scripts saved by earlier versions must keep deciphering: the built-in key
// material and the file form are pinned by this text, enciphered once with
// the defaults.
TEST_F(ScriptCipherTest, SavedScriptStillDeciphers)
{
    const std::string saved = "L-4tDPbIS2Lv4vVYeU7Vt-nYn5wb1A";
    EXPECT_EQ(decryptScriptText("", saved), "print('saved script')\n");
    EXPECT_EQ(encryptScriptText("", "print('saved script')\n"), saved);
}

TEST_F(ScriptCipherTest, KeyMaterialComesFromTheSettings)
{
    const std::string text = "x = 1\n";
    const std::string withDefaults = encryptScriptText("", text);
    const std::string withDefaultsAndKey = encryptScriptText("key", text);

    KQ::getConfig()->setValue("scriptCipher/keyText", "OtherText!");
    EXPECT_EQ(KQ::scriptKeyText(), "OtherText!");
    EXPECT_EQ(encryptScriptText("", text), encryptScriptText("OtherText!", text));
    EXPECT_NE(encryptScriptText("", text), withDefaults);

    KQ::getConfig()->setValue("scriptCipher/baseKey", "0011223344556677");
    const std::string withOtherBase = encryptScriptText("key", text);
    EXPECT_NE(withOtherBase, withDefaultsAndKey);
    EXPECT_EQ(decryptScriptText("key", withOtherBase), text);

    // A malformed base is reported by name only and the built-in one is used.
    qvtest::LogCapture log;
    for (const char* bad : {"00112233445566", "00112233445566778", "0011223344556g77"}) {
        SCOPED_TRACE(bad);
        KQ::getConfig()->setValue("scriptCipher/baseKey", bad);
        EXPECT_EQ(encryptScriptText("key", text), withDefaultsAndKey);
    }
    EXPECT_TRUE(log.contains("[KQ::scriptCipher] setting scriptCipher/baseKey is not 16 hexadecimal digits; "
                             "the built-in value is used",
                             30000));
    for (const qvtest::LogLine& line : log.lines())
        EXPECT_EQ(line.message.find("0011223344556"), std::string::npos) << line.message;
}

TEST_F(ScriptCipherTest, TextThatIsNotBase64ComesBackUnchanged)
{
    for (const std::string& text : {std::string("abc=="), std::string("a+b/"), std::string("has blank"),
                                    std::string("A"), std::string("\xff\xfe", 2)}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decryptScriptText("", text), text);
    }
}

} // namespace
