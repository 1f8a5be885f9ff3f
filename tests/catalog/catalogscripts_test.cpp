// Python script files: path, cipher, keys, safe writes and hostile names.
#include "catalog_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <csignal>
#include <sys/resource.h>

#include "common/textutil.h"
#include "records/scriptcipher.h"

namespace catalogtest {
namespace {

// Checks how Python scripts are stored: under an upper-cased file name in the python folder, as
// one line of cipher text ending in a newline. Tests save and read through the manager, and look
// at the raw bytes through fileBytes() to see which key was used. addRecord() supplies the
// formula's own key, so whether it runs before or after the save decides which key writes the
// file. The remaining tests cover plain text, size limits, interrupted writes and names that are
// not file names.
class CatalogScripts : public CatalogFixture
{
protected:
    QString pythonDir() const { return root() + "/python"; }

    // A file that can't be opened gives an empty array, the same as an empty file, so callers
    // compare with the expected contents.
    QByteArray fileBytes(const QString& name) const
    {
        QFile f(pythonDir() + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The pwd becomes the key for the formula's script. The record enters through the data
    // callback, with no engine formula behind it.
    void addRecord(const QString& name, const QString& pwd)
    {
        KQ::CFormulaDetail d;
        d.showName = name;
        d.realName = name + ".py";
        d.scriptType = 1;
        d.pwd = pwd;
        manager()->formulaDataCallback({d});
    }
};

TEST_F(CatalogScripts, SavedScriptReadsBackByTheNameInAnotherCase)
{
    const QString script = QString::fromUtf8("# 策略\nprint('均线')\n");
    ASSERT_TRUE(manager()->savePythonScript("MyStrat", script)); // creates the folder
    QString path;
    ASSERT_TRUE(manager()->getPythonScriptPath("mystrat", path));
    EXPECT_EQ(path, pythonDir() + "/MYSTRAT.py");

    const QByteArray bytes = fileBytes("MYSTRAT.py");
    // Must hold before the last byte is cut off below; with an empty array the length would become
    // -1.
    ASSERT_TRUE(bytes.endsWith('\n'));
    EXPECT_EQ(bytes.count('\n'), 1); // one line
    const std::string cipher(bytes.constData(), bytes.size() - 1);
    // Comparing with a second encryption works because the same key and text give the same cipher
    // text.
    EXPECT_EQ(cipher, KQ::encryptScriptText(KQ::scriptKeyText(), KQ::toUtf8(script)));

    QString back;
    ASSERT_TRUE(manager()->readPythonScript("mySTRAT", back));
    EXPECT_EQ(back, script);
    EXPECT_FALSE(m_log.containsPart("策略")); // no script text in the log
}

TEST_F(CatalogScripts, TheFormulasKeyWinsAndTheDefaultKeyIsTheFallback)
{
    // Saved before the record existed: the default key.
    ASSERT_TRUE(manager()->savePythonScript("Early", "print(1)"));
    addRecord("Early", "secret1");
    QString back;
    // The record now carries secret1, but the file was written with the default key, so this read
    // succeeds only through the fallback.
    ASSERT_TRUE(manager()->readPythonScript("Early", back));
    EXPECT_EQ(back, "print(1)");

    // A record with a key: its key writes and reads.
    addRecord("Keyed", "secret2");
    ASSERT_TRUE(manager()->savePythonScript("Keyed", QString::fromUtf8("print('钥匙')")));
    const QByteArray bytes = fileBytes("KEYED.py");
    const std::string cipher(bytes.constData(), bytes.size() - 1);
    EXPECT_EQ(cipher, KQ::encryptScriptText("secret2", KQ::toUtf8(QString::fromUtf8("print('钥匙')"))));
    // Without this check the one above could also pass if the key had no effect on the cipher
    // text.
    EXPECT_NE(cipher, KQ::encryptScriptText(KQ::scriptKeyText(), KQ::toUtf8(QString::fromUtf8("print('钥匙')"))));
    ASSERT_TRUE(manager()->readPythonScript("keyed", back));
    EXPECT_EQ(back, QString::fromUtf8("print('钥匙')"));
    EXPECT_FALSE(m_log.containsPart("secret"));

    // An empty pwd is the default key.
    addRecord("Blank", "");
    ASSERT_TRUE(manager()->savePythonScript("Blank", "x=1"));
    EXPECT_EQ(fileBytes("BLANK.py"), QByteArray(KQ::encryptScriptText(KQ::scriptKeyText(), "x=1").c_str()) + "\n");
}

TEST_F(CatalogScripts, PlainTextAndLineEndsReadAsTheyAre)
{
    QDir().mkpath(pythonDir());
    QFile f(pythonDir() + "/PLAIN.py");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written directly to bypass encryption. Quotes, brackets and spaces are not in the base64
    // alphabet, so the text is taken as plain, and the read drops the line end \r\n.
    f.write("print('not base64!')\r\n");
    f.close();
    QString back;
    ASSERT_TRUE(manager()->readPythonScript("plain", back));
    EXPECT_EQ(back, "print('not base64!')");
    EXPECT_FALSE(manager()->readPythonScript("missing", back));
    // A failed read leaves the caller's string as it was.
    EXPECT_EQ(back, "print('not base64!')");
}

TEST_F(CatalogScripts, OversizeFilesAreRefused)
{
    QDir().mkpath(pythonDir());
    QFile f(pythonDir() + "/BIG.py");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The size is 16777216 + 1 bytes, one over the limit. Resizing creates it without writing 16
    // MiB from memory.
    ASSERT_TRUE(f.resize(16 * 1024 * 1024 + 1));
    f.close();
    QString back = "unchanged";
    EXPECT_FALSE(manager()->readPythonScript("big", back));
    EXPECT_EQ(back, "unchanged");
    EXPECT_TRUE(m_log.containsPart("refused, over 16777216 bytes"));
}

TEST_F(CatalogScripts, AFailedWriteKeepsTheOldFile)
{
    ASSERT_TRUE(manager()->savePythonScript("Keep", "old"));
    const QByteArray before = fileBytes("KEEP.py");

    // Files may grow to 64 bytes only: the write of a longer script fails
    // (running as root, folder permissions would not stop it).
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // This must come before the limit is lowered: by default SIGXFSZ ends the process, but when it
    // is ignored the write fails with an error that the save can handle.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without privileges.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = manager()->savePythonScript("Keep", QString(500, 'x'));
    // The limit applies to the whole process, so it is lifted before any check that might write
    // output.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(saved);
    EXPECT_EQ(fileBytes("KEEP.py"), before);
    QString back;
    ASSERT_TRUE(manager()->readPythonScript("Keep", back));
    EXPECT_EQ(back, "old");
    EXPECT_EQ(QDir(pythonDir()).entryList(QDir::Files), QStringList{"KEEP.py"}); // no temporary left
}

TEST_F(CatalogScripts, HostileNamesNeverReachOutsideTheFolder)
{
    // Covers a parent path, an absolute path, a backslash, the two dot names, an embedded null
    // character, 300 characters, which exceeds the usual 255-byte limit for a file name, and the
    // empty name.
    const QString names[] = {"../x", "/abs", "a\\b", "..", ".", QString("a") + QChar(0) + "b", QString(300, 'n'), ""};
    for (const QString& name : names) {
        SCOPED_TRACE(name.left(20).toStdString());
        // Starts with a value so the check below shows that a refusal clears the path and leaves
        // no stale one to be used.
        QString path = "set";
        EXPECT_FALSE(manager()->getPythonScriptPath(name, path));
        EXPECT_TRUE(path.isEmpty());
        EXPECT_FALSE(manager()->savePythonScript(name, "evil"));
        QString back;
        EXPECT_FALSE(manager()->readPythonScript(name, back));
    }
    int files = 0;
    // Hidden files are counted too, so a temporary file left by a refused save would be noticed.
    for (QDirIterator it(root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++files;
    EXPECT_EQ(files, 0);
    // These are the places that "../x" and "/abs" would reach once upper-cased. The second lies
    // outside the root, where the count above does not look.
    EXPECT_FALSE(QFile::exists(root() + "/X.py"));
    EXPECT_FALSE(QFile::exists("/ABS.py"));
}

} // namespace
} // namespace catalogtest
