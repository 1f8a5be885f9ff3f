/*
 * Checks small helpers that build instrument keys, normalise text, read and write files, and
 * encrypt formula text. Each test stands alone: it makes its own records or its own temporary
 * folder and compares plain results. Many checks fill an output with a marker such as "keep" or
 * "old" before the call, because the helpers differ in whether a refusal leaves the output alone
 * or empties it, and callers depend on which. The file tests build on real files, links, a pipe
 * and devices, so they need a Unix-like system.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "codehelp/formulacipher.h"
#include "codehelp/stockweightdetail.h"

#include <unistd.h>

#include <algorithm>

#include "codehelp/filehelpers.h"
#include "codehelp/instrumentkeys.h"
#include "codehelp/keywordtext.h"
#include "support/logcapture.h"
#include "support/pipeguard.h"

namespace {

using mwservice::CInstrumentDetail;
using mwservice::CInstrumentDetailPtr;

TEST(CodeHelp, KeysConversionAndOrder)
{
    CInstrumentDetailPtr d(new CInstrumentDetail("SH", "600000", "浦发银行"));
    d->PreClosePrice = 7.5;
    EXPECT_EQ(KQ::getDetailQsKey(d), "SH600000");
    EXPECT_EQ(KQ::getDetailKey(d), "SH600000");
    EXPECT_TRUE(KQ::getDetailQsKey(CInstrumentDetailPtr()).isEmpty());

    // The name set beforehand shows that a null record is refused before anything is written to
    // the output.
    KQ::CStockDetail s;
    s.m_strName = "keep";
    EXPECT_FALSE(KQ::convertStockDetail(CInstrumentDetailPtr(), s));
    EXPECT_EQ(s.m_strName, "keep");
    ASSERT_TRUE(KQ::convertStockDetail(d, s));
    EXPECT_EQ(s.key(), "SH600000");
    EXPECT_EQ(s.m_strName, QString::fromUtf8("浦发银行"));
    EXPECT_EQ(s.m_dRefPrice, 7.5);
    EXPECT_EQ(s.m_dUpperLimitPrice, 0.0); // missing limit

    std::vector<CInstrumentDetailPtr> v{CInstrumentDetailPtr(new CInstrumentDetail("SZ", "000001")), d,
                                        CInstrumentDetailPtr(), CInstrumentDetailPtr(new CInstrumentDetail("SH", "000001"))};
    // std::sort needs a strict weak ordering over every element, null pointers included. Null
    // sorts first, then the order runs SH000001, SH600000, SZ000001.
    std::sort(v.begin(), v.end(), KQ::instrumentPtrLessThan);
    EXPECT_FALSE(v[0]);
    EXPECT_EQ(KQ::getDetailKey(v[1]), "SH000001");
    EXPECT_EQ(KQ::getDetailKey(v[3]), "SZ000001");
}

TEST(CodeHelp, ToDbsTurnsFullWidthToHalfWidth)
{
    struct Case { const char* in; const char* out; };
    // The inputs are raw UTF-8 bytes. The three bytes ef bc a1 are U+FF21, and taking away 0xFEE0
    // leaves 0x41, the letter A; the ideographic space lies outside that block and needs its own
    // rule.
    const Case cases[] = {
        {"\xef\xbc\xa1\xef\xbd\x9a\xef\xbc\x90", "Az0"},   // Ａｚ０
        {"\xe3\x80\x80x", " x"},                            // ideographic space
        {"\xe4\xb8\xad\xe6\x96\x87", "\xe4\xb8\xad\xe6\x96\x87"}, // 中文 kept
        {"\xef\xbd\x9f", "\xef\xbd\x9f"},                   // U+FF5F is outside the range
        {"ab\xef", "ab\xef"},                               // a cut sequence stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(KQ::ToDBS(c.in), c.out);
    }
}

TEST(CodeHelp, FilesReadWriteAppendAndFail)
{
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/a.txt").toStdString();
    std::string content = "unchanged";
    // A failed read returns false and must not touch the content, so a caller keeps what it had.
    EXPECT_FALSE(KQ::stdReadFile(path, content));
    EXPECT_EQ(content, "unchanged");
    // Binary modes keep "\r\n" as it is, and lengths come from the string, not from a terminator:
    // 9 bytes written plus 2 appended, the last one NUL, read back as 11.
    ASSERT_TRUE(KQ::stdWriteFile(path, "one\r\ntwo\n", "wb"));
    ASSERT_TRUE(KQ::stdWriteFile(path, std::string("3\0", 2), "ab"));
    ASSERT_TRUE(KQ::stdReadFile(path, content));
    EXPECT_EQ(content, std::string("one\r\ntwo\n3\0", 11));
    // The file exists at this point, so the refusal comes from the mode "r+" itself. The next call
    // fails for another reason, a folder that is not there.
    EXPECT_FALSE(KQ::stdWriteFile(path, "x", "r+"));
    EXPECT_FALSE(KQ::stdWriteFile((dir.path() + "/missing/b.txt").toStdString(), "x", "wb"));

    // This write replaces the earlier content, as the first two raw bytes checked below show.
    // Reading back drops the "old" entry, takes both "\r\n" and "\n" as line ends and adds no
    // empty line after the last one.
    ASSERT_TRUE(KQ::QWriteFile(QString::fromStdString(path), QString::fromUtf8("甲|1\r\n乙\n"), true));
    QStringList lines{"old"};
    ASSERT_TRUE(KQ::QReadFile(QString::fromStdString(path), lines, true));
    EXPECT_EQ(lines, (QStringList{QString::fromUtf8("甲|1"), QString::fromUtf8("乙")}));
    QFile raw(QString::fromStdString(path));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.readAll().left(2), QByteArray("\xbc\xd7")); // 甲 in GBK
    EXPECT_FALSE(KQ::QReadFile(dir.path() + "/none.txt", lines, false));
    EXPECT_EQ(lines.size(), 2);
}

TEST(CodeHelp, RegularFileReadsOnlyRegularFilesUpToTheCap)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    // The QFile closes when the lambda returns, so the bytes are on disk before any case reads
    // them.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(d + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    // symlink() does not need its target to exist, which is how the dangling case is made.
    const auto link = [&](const QString& target, const char* name) {
        EXPECT_EQ(0, ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(d + "/" + name).constData()));
        return d + "/" + name;
    };
    // Opening a pipe for reading normally waits until a writer appears, so a helper that opened
    // before checking the file type could hang here. For that reason each read below goes through
    // runGuarded().
    qvtest::PipeWithoutWriter pipe(d + "/pipe");
    ASSERT_TRUE(pipe.isMade());
    ASSERT_TRUE(QDir().mkpath(d + "/folder"));
    const QString five = write("five", "12345");
    using R = KQ::EFileRefusal;
    // The cap is inclusive: 5 bytes pass with a cap of 5 and are refused with 4. Links are judged
    // by what they lead to, so a link to a file is read while one to a pipe or device is not. A
    // null logTail marks the cases that must log nothing.
    const struct
    {
        const char* name;
        QString path;
        qint64 cap;
        R refusal;
        QByteArray bytes;
        const char* logTail;
    } cases[] = {
        {"at the cap", five, 5, R::None, "12345", nullptr},
        {"empty", write("empty", ""), 5, R::None, "", nullptr},
        {"one byte over", five, 4, R::TooBig, "", "refused, over 4 bytes"},
        {"a link to a file", link(five, "tofive"), 5, R::None, "12345", nullptr},
        {"a pipe without writer", pipe.path(), 5, R::NotRegular, "", "refused, not a regular file"},
        {"a link to the pipe", link(pipe.path(), "topipe"), 5, R::NotRegular, "", "refused, not a regular file"},
        {"a device", "/dev/zero", 5, R::NotRegular, "", "refused, not a regular file"},
        {"a link to a device", link("/dev/zero", "tozero"), 5, R::NotRegular, "", "refused, not a regular file"},
        {"a folder", d + "/folder", 5, R::NotRegular, "", "refused, not a regular file"},
        {"missing", d + "/missing", 5, R::Missing, "", "not found"},
        {"a link to nothing", link(d + "/missing", "dangling"), 5, R::Missing, "", "not found"},
        {"no path", QString(), 5, R::Missing, "", "not found"},
        // A regular file whose size says 0 but which holds more.
        {"a size that says less", "/proc/self/maps", 16, R::TooBig, "", "refused, over 16 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::LogCapture log;
        // No row of the table expects "old" or Unreadable, so a helper that left either output
        // unset would be caught. Refused reads must hand back empty bytes.
        QByteArray bytes = "old";
        R refusal = R::Unreadable;
        bool ok = false;
        const auto read = [&] { ok = KQ::QReadRegularFile(c.path, c.cap, "[test] sample", bytes, &refusal); };
        EXPECT_TRUE(pipe.runGuarded(read)) << "waited on the file";
        EXPECT_EQ(ok, c.refusal == R::None);
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(bytes, c.bytes);
        if (c.logTail) {
            // The line joins label, path and reason with single blanks. For the case without a
            // path this leaves two blanks before "not found".
            EXPECT_TRUE(log.contains(("[test] sample " + c.path + " " + c.logTail).toStdString(), 30000));
        } else {
            EXPECT_TRUE(log.lines().empty());
        }
    }

    if (geteuid() != 0) { // root reads whatever the mode says
        const QString locked = write("locked", "x");
        // An empty permission set takes away even the owner's right to read: the file exists and
        // is regular, yet it cannot be opened.
        ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
        QByteArray bytes;
        KQ::EFileRefusal refusal = KQ::EFileRefusal::None;
        EXPECT_FALSE(KQ::QReadRegularFile(locked, 5, "[test] sample", bytes, &refusal));
        EXPECT_EQ(refusal, KQ::EFileRefusal::Unreadable);
    }
}

TEST(CodeHelp, DisplayCodeAndName)
{
    // With no ExchangeInstrumentID the code falls back to InstrumentID, SR409; once the field is
    // set it takes precedence and gives SR2409.
    CInstrumentDetailPtr d(new CInstrumentDetail("ZF", "SR409", "白糖"));
    EXPECT_EQ(KQ::getDetailQsCode(d), "SR409");
    d->ExchangeInstrumentID = "SR2409";
    EXPECT_EQ(KQ::getDetailQsCode(d), "SR2409");
    EXPECT_EQ(KQ::getDetailQsName(d), QString::fromUtf8("白糖"));
    EXPECT_TRUE(KQ::getDetailQsCode(CInstrumentDetailPtr()).isEmpty());
    EXPECT_TRUE(KQ::getDetailQsName(CInstrumentDetailPtr()).isEmpty());
}

TEST(CodeHelp, KeywordTextCleansCodesNamesAndTextsAlike)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // Plain blanks go even from inside a text, whereas a tab is dropped at the ends but kept
    // between letters. Full-width letters are narrowed as well as upper-cased, so "ｓｈ６０" ends as
    // SH60.
    const Case cases[] = {
        {" sh 600000 ", "SH600000"},
        {"\xef\xbd\x93\xef\xbd\x88\xef\xbc\x96\xef\xbc\x90", "SH60"}, // full-width lower case
        {"\t平安 银行\n", "平安银行"},
        {"a\tb", "A\tB"},                                  // other whitespace inside stays
        {"\xe5\xb9\xb3\xe3\x80\x80\xe5\xae\x89", "\xe5\xb9\xb3 \xe5\xae\x89"}, // U+3000 becomes a blank last
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // The std::string and QString overloads get the same UTF-8 text and must agree, or a key
        // made through one would not match a key made through the other.
        EXPECT_EQ(KQ::toKeywordText(std::string(c.in)), std::string(c.out));
        EXPECT_EQ(KQ::toKeywordText(QString::fromUtf8(c.in)), std::string(c.out));
    }
}

} // namespace

namespace {

TEST(CodeHelp, FormulaCipherRoundTripsAndRefusesBadArguments)
{
    // The explicit length of 18 takes in the NUL after the 13 bytes of JSON and the 4 bytes behind
    // it, so a cipher that stopped at a terminator would fail the round trip.
    const std::string plain("{\"detail\":{}}\0tail", 18);
    std::string cipher, back;
    ASSERT_TRUE(KQ::encrypt(plain.data(), plain.size(), "QMVT5274", cipher));
    EXPECT_EQ(cipher.size(), plain.size()); // no header, no padding
    EXPECT_NE(cipher, plain);
    ASSERT_TRUE(KQ::decrypt(cipher.data(), cipher.size(), "QMVT5274", back));
    EXPECT_EQ(back, plain);
    // Decrypting with another key still returns true and yields different bytes. The result only
    // says that the arguments were accepted, so a caller has to judge the text itself.
    ASSERT_TRUE(KQ::decrypt(cipher.data(), cipher.size(), "OTHERKEY", back));
    EXPECT_NE(back, plain);

    // The marker shows that a refused call empties its output. A null pointer is refused with
    // length 3 but accepted with length 0, which yields an empty text.
    std::string out = "x";
    EXPECT_FALSE(KQ::decrypt(cipher.data(), cipher.size(), "", out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(KQ::encrypt(nullptr, 3, "k", out));
    EXPECT_TRUE(KQ::decrypt(nullptr, 0, "k", out));
    EXPECT_TRUE(out.empty());

    KQ::StockWeightDetail basket;
    basket.stocks = {"SH600000"};
    KQ::StockWeightDetail copy(basket);
    EXPECT_EQ(copy.stocks, basket.stocks);
    EXPECT_TRUE(KQ::StockWeightDetail().groupname.isEmpty());
}

} // namespace
