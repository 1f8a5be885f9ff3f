// Formula file import and the export-password test.
#include "catalog_fixture.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

#include "basekit/gbk.h"
#include "codehelp/formulacipher.h"
#include "runsite/config.h"
#include "support/pipeguard.h"

namespace catalogtest {
namespace {

// Writes small formula files, enciphered with KQ::encrypt, below root() and hands them to the
// manager's tryImportFormula, which fills a detail, a script and a basket. The texts put into the
// files come from the manager itself: detailJson() registers a formula and reads it back as JSON,
// and the basket test does the same with a group. Failing imports are judged by two things, the
// caller's records staying as they were and the log, which the tests clear before a new check. The
// last test leaves files aside and walks a loaded catalog tree for formulas whose export needs a
// password.
class FormulaImport : public CatalogFixture
{
protected:
    // One test sets formulaFile/key, which decides the key an import deciphers with. Removing it
    // keeps that key from reaching a later test, whose files writeFile() enciphers under its own
    // default.
    void TearDown() override
    {
        KQ::getConfig()->remove("formulaFile/key");
        CatalogFixture::TearDown();
    }

    /** The JSON text of a complete formula document (Python, so realName shows the rule). */
    std::string detailJson()
    {
        // The document is made by the manager's own export, so it has the fields an import asks
        // for. As a side effect the formula SOURCE stays registered in the manager, and a second
        // call registers it again.
        KQ::CFormulaDetail d;
        d.showName = "SOURCE";
        d.luaScript = "print(1)";
        d.scriptType = 1;
        d.argDefault = {3};
        // A recognisable value: the tests search the log for it, or for its first part, to see
        // that no file text was logged.
        d.pwd = "secretpwd";
        manager()->formulaDataCallback({d});
        bson::BSONObj doc;
        EXPECT_TRUE(manager()->toBson("SOURCE", doc));
        return doc.jsonString(bson::Strict, false);
    }

    // The default key is the one an import uses while formulaFile/key is not set. The local QFile
    // closes when the function returns, so the bytes are on file before the caller imports the
    // path. Writing the same name again replaces the old contents.
    QString writeFile(const QString& fileName, const std::string& plain, const std::string& key = "QMVT5274")
    {
        std::string cipher;
        EXPECT_TRUE(KQ::encrypt(plain.data(), plain.size(), key, cipher));
        const QString path = root() + "/" + fileName;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cipher.data(), static_cast<qint64>(cipher.size()));
        return path;
    }

    /** Records the caller holds before an import. */
    struct Records
    {
        KQ::CFormulaDetail detail;
        QString script = "old script";
        KQ::StockWeightDetail basket;
        // Values no test file carries, so an import that writes to a record shows. The backtest
        // parameters must be allocated here because expectUntouched() reads through the pointer.
        Records()
        {
            detail.showName = "OLD";
            detail.luaScript = "old";
            detail.m_backtestparam.reset(new se::BackTestParam);
            basket.groupname = "oldgroup";
        }
    };

    // Compares with the values set by the Records constructor; the two must be changed together.
    // The fee rate is expected at 0.0, the value a new BackTestParam is taken to have.
    static void expectUntouched(const Records& r)
    {
        EXPECT_EQ(r.detail.showName, "OLD");
        EXPECT_EQ(r.detail.luaScript, "old");
        EXPECT_EQ(r.detail.m_backtestparam->m_dFeeRate, 0.0);
        EXPECT_EQ(r.script, "old script");
        EXPECT_EQ(r.basket.groupname, "oldgroup");
    }
};

TEST_F(FormulaImport, ImportsUnderTheBaseNameWithObjectOrTextDetail)
{
    const std::string detail = detailJson();
    // The script's bytes are GBK inside a document that is otherwise plain JSON. The import has to
    // turn them into Unicode, which the comparison of a.script checks.
    const std::string content = utils::safeUtf82Gbk("print('中文')");
    // The formula is named after the file, not after the SOURCE inside it: the part before the
    // first dot, upper-cased. Both ma.old.fml and ma.fml therefore give MA, which lets the second
    // import be compared with the first.
    const QString asObject = writeFile("ma.old.fml", "{\"isgroup\": false, \"content\": \"" + content + "\", \"detail\": " + detail + "}");
    Records a;
    ASSERT_TRUE(manager()->tryImportFormula(asObject, a.detail, a.script, a.basket));
    EXPECT_EQ(a.detail.showName, "MA");
    EXPECT_EQ(a.detail.realName, "MA.py");
    EXPECT_EQ(a.detail.argDefault, QVector<double>{3});
    EXPECT_EQ(a.script, "print('中文')"); // GBK content
    EXPECT_EQ(a.basket.groupname, "oldgroup");

    std::string quoted;
    // Escapes quotes and backslashes so that the whole detail can stand as one JSON string:
    // {"a":1} becomes {\"a\":1}.
    for (char c : detail) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    // The file has no group. Were isgroup 1 read as true, the import would fail for want of it, as
    // the "group missing" case below does.
    const QString asText = writeFile("ma.fml", "{\"detail\": \"" + quoted + "\", \"isgroup\": 1}");
    Records b;
    ASSERT_TRUE(manager()->tryImportFormula(asText, b.detail, b.script, b.basket));
    EXPECT_EQ(b.detail.showName, a.detail.showName);
    EXPECT_EQ(b.detail.argDefault, a.detail.argDefault);
    EXPECT_EQ(b.detail.pwd, a.detail.pwd);
    EXPECT_EQ(b.script, ""); // no "content"
    EXPECT_EQ(b.basket.groupname, "oldgroup"); // "isgroup" 1 is no bool
    EXPECT_FALSE(m_log.containsPart("secretpwd"));
}

TEST_F(FormulaImport, BasketFilesFillTheBasket)
{
    // The group is registered first because toGroupBson() looks it up by name.
    KQ::StockWeightDetail group;
    group.groupname = "G";
    group.stocks = {"SH600000"};
    group.weight = {1};
    group.formula = "f";
    manager()->addGroupModel("G", group);
    QString groupText;
    ASSERT_TRUE(manager()->toGroupBson("G", groupText));
    std::string quoted;
    // The group is stored as text in a JSON string, so it needs the same escaping as a detail
    // given as text.
    for (char c : groupText.toStdString()) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    // A basket file carries a formula detail as well; the import fills both records from it.
    const QString path = writeFile("basket.fml", "{\"isgroup\": true, \"group\": \"" + quoted + "\", \"detail\": " + detailJson() + "}");
    Records r;
    ASSERT_TRUE(manager()->tryImportFormula(path, r.detail, r.script, r.basket));
    EXPECT_EQ(r.basket.groupname, "G");
    EXPECT_EQ(r.basket.stocks, QVector<QString>{"SH600000"});
}

TEST_F(FormulaImport, BadFilesLeaveTheRecordsAndLogNoFileText)
{
    const std::string detail = detailJson();
    // No isgroup at all, which counts as a plain formula: the same text is imported with success
    // further down, once the key fits.
    const std::string complete = "{\"content\": \"secret-script\", \"detail\": " + detail + "}";
    const struct
    {
        const char* name;
        std::string plain;
        const char* logPart;
    } cases[] = {
        {"empty", "", "CFormulaTree::importFormula "},
        {"garbage", "\x01\x02secret-script\xff", "bson parse error"},
        {"not JSON", "secret-script and more", "CFormulaTree::importFormula bson parse error, errorMsg: "},
        {"truncated", complete.substr(0, complete.size() / 2), "bson parse error"},
        {"deeply nested", std::string(5000, '[') + std::string(5000, ']'), "bson parse error"},
        {"incomplete detail", "{\"content\": \"secret-script\", \"detail\": {\"luaScript\": \"secret-script\"}}",
         "CFormulaTree::importFormula import error, errorMsg: "},
        {"detail text that is no JSON", "{\"detail\": \"{secret-script\"}", "importFormula detail parse error"},
        {"detail neither object nor text", "{\"detail\": 5}", "import error"},
        {"group missing", "{\"isgroup\": true, \"detail\": " + detail + "}", "import error"},
        {"group bad", "{\"isgroup\": true, \"group\": \"{secret-script\", \"detail\": " + detail + "}", "import error"},
    };
    // Each case has new records and a cleared log, so neither a change nor a message can come from
    // the case before. The file name stays the same and is overwritten.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        const QString path = writeFile("bad.fml", c.plain);
        Records r;
        EXPECT_FALSE(manager()->tryImportFormula(path, r.detail, r.script, r.basket));
        expectUntouched(r);
        EXPECT_TRUE(m_log.containsPart(c.logPart, 40000));
        // The short word covers both the script text and the password inside the detail.
        EXPECT_FALSE(m_log.containsPart("secret"));
    }

    Records r;
    m_log.clear();
    EXPECT_FALSE(manager()->tryImportFormula(root() + "/missing.fml", r.detail, r.script, r.basket));
    expectUntouched(r);

    // A file enciphered under another key is garbage to this one.
    const QString other = writeFile("other.fml", complete, "OTHERKEY");
    EXPECT_FALSE(manager()->tryImportFormula(other, r.detail, r.script, r.basket));
    expectUntouched(r);
    // ... unless the setting names that key.
    KQ::getConfig()->setValue("formulaFile/key", "OTHERKEY");
    EXPECT_TRUE(manager()->tryImportFormula(other, r.detail, r.script, r.basket));
    EXPECT_FALSE(m_log.containsPart("OTHERKEY"));

    QFile big(root() + "/big.fml");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over 16 MiB: 16 * 1024 * 1024 + 1 = 16777217. resize() sets the length without the
    // test having to write the data.
    ASSERT_TRUE(big.resize(16 * 1024 * 1024 + 1));
    big.close();
    Records b;
    EXPECT_FALSE(manager()->tryImportFormula(root() + "/big.fml", b.detail, b.script, b.basket));
    expectUntouched(b);
    // Ties the failure to the size; a file of zero bytes would hardly decipher to a formula
    // either.
    EXPECT_TRUE(m_log.containsPart("refused, over"));
}

TEST_F(FormulaImport, OnlyARegularFileIsReadWithoutWaitingOnIt)
{
    // The path comes from a file dialog: a pipe must not hold the GUI
    // thread, nor a device fill the memory.
    qvtest::PipeWithoutWriter pipe(root() + "/pipe.fml");
    ASSERT_TRUE(pipe.isMade());
    const QString toPipe = root() + "/topipe.fml";
    const QString toZero = root() + "/zero.fml";
    // The links check that the kind of file is judged at the target, since a link to a pipe or
    // device would otherwise be read like the thing it points to.
    ASSERT_EQ(0, ::symlink(QFile::encodeName(pipe.path()).constData(), QFile::encodeName(toPipe).constData()));
    ASSERT_EQ(0, ::symlink("/dev/zero", QFile::encodeName(toZero).constData()));
    ASSERT_TRUE(QDir().mkpath(root() + "/folder.fml"));
    for (const QString& path : {pipe.path(), toPipe, QString("/dev/zero"), toZero, root() + "/folder.fml"}) {
        SCOPED_TRACE(path.toStdString());
        m_log.clear();
        Records r;
        // Starts as true, so the later check for false also shows that the guarded call ran to its
        // end and stored a result.
        bool imported = true;
        const auto import = [&] { imported = manager()->tryImportFormula(path, r.detail, r.script, r.basket); };
        // Opening a pipe for reading normally blocks until a writer appears. The guard lets the
        // test report such a wait as a failure instead of hanging.
        EXPECT_TRUE(pipe.runGuarded(import)) << "the import waited on the file";
        EXPECT_FALSE(imported);
        expectUntouched(r);
        EXPECT_TRUE(m_log.containsPart("not a regular file"));
    }

    // A link to a formula file is followed.
    const QString good = writeFile("good.fml", "{\"detail\": " + detailJson() + "}");
    const QString toGood = root() + "/linked.fml";
    ASSERT_EQ(0, ::symlink(QFile::encodeName(good).constData(), QFile::encodeName(toGood).constData()));
    Records r;
    ASSERT_TRUE(manager()->tryImportFormula(toGood, r.detail, r.script, r.basket));
    // The name comes from the link, linked.fml, not from its target good.fml.
    EXPECT_EQ(r.detail.showName, "LINKED");
}

TEST_F(FormulaImport, ExportPasswordIsFoundBelowTheNode)
{
    KQ::CFormulaDetail open, locked, deeper;
    open.showName = "OPEN";
    locked.showName = "LOCKED";
    locked.exportUsePwd = true;
    deeper.showName = "DEEP";
    deeper.exportUsePwd = true;
    // Only registered details carry exportUsePwd. The tree loaded next refers to them by name, and
    // its OPEN2 has no detail here.
    manager()->formulaDataCallback({open, locked, deeper});
    loadSettingsText("<FormulaCatalog><catalog name='技术指标' type='0'>"
                     "<catalog name='LOCKED' type='2'/><catalog name='OPEN' type='2'/>"
                     "<catalog name='F' type='0'><catalog name='DEEP' type='2'/></catalog>"
                     "</catalog><catalog name='P' type='0'><catalog name='OPEN2' type='2'/></catalog></FormulaCatalog>");
    bool found = false;
    // A marker value: a search without a match must leave the caller's name alone.
    QString name = "caller";
    manager()->hasExportUserPwd(manager()->getCatalog("P"), found, name);
    EXPECT_FALSE(found);
    EXPECT_EQ(name, "caller");
    manager()->hasExportUserPwd(nullptr, found, name);
    EXPECT_FALSE(found);

    manager()->hasExportUserPwd(manager()->getRootCatalog(), found, name);
    EXPECT_TRUE(found);
    // Children from the last: DEEP (inside F) first; that match ends only F's visit, and
    // LOCKED, met next, overwrites the name.
    EXPECT_EQ(name, "LOCKED");
}

} // namespace
} // namespace catalogtest
