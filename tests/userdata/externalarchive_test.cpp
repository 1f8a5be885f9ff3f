// Export and import of one external-data item as an ".etl" archive, with
// hostile and failing archives.
#include <QDir>
#include <QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

#include "msgbox/dialogseam.h"
#include "runsite/appfolders.h"
#include "strkit/zipkit.h"
#include "userdata_fixture.h"

using KQ::CExternalDataInfo;
using KQ::CExternalDataManager;
using ZB::CDialogSeam;
using ZB::DialogAnswer;
using namespace userdatatest;

namespace {

// Lists the entry names in archive order. Asked for item -1, GetZipItem puts the number of entries
// into e.index. A file that does not open gives a marker text, so a comparison fails with a
// readable message and not with an empty list.
QStringList entryNames(const QString& archive)
{
    QStringList out;
    HZIP zip = OpenZip(archive);
    if (!zip)
        return {"<not a zip>"};
    ZIPENTRY e;
    GetZipItem(zip, -1, &e);
    const int n = e.index;
    for (int i = 0; i < n; ++i) {
        GetZipItem(zip, i, &e);
        out << e.name;
    }
    CloseZipU(zip);
    return out;
}

// Turns the recorded signals into a plain list that EXPECT_EQ can compare as a whole.
QList<QVariantList> toList(const QSignalSpy& spy)
{
    QList<QVariantList> out;
    for (const QVariantList& args : spy)
        out << args;
    return out;
}

// Taken before and after an import to show that nothing was unpacked into the current folder;
// hidden and system entries count too.
QStringList cwdEntries()
{
    return QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

// Runs export and import with scripted dialogs: a test queues the answers beforehand, and the
// calls made are recorded for checking. Each test starts with the group "外部数据" and one folder
// "Mine" in it.
class ExternalArchive : public UserDataFixture
{
protected:
    void SetUp() override
    {
        UserDataFixture::SetUp();
        CDialogSeam::setScripted(true);
        CDialogSeam::clear();
        loadSettingsXml(u("<externalDataCatalog><catalog name=\"外部数据\" type=\"0\">"
                          "<catalog name=\"Mine\" type=\"1\"/></catalog></externalDataCatalog>"));
    }
    void TearDown() override
    {
        CDialogSeam::clear();
        // The scripted mode is global, so it is switched off again for the tests that follow in
        // this process.
        CDialogSeam::setScripted(false);
        UserDataFixture::TearDown();
    }
    QString out(const QString& name) const { return m_root.path() + "/" + name; }

    /** Imports `archives` (chosen in the dialog) with the answers queued after the dialog. */
    static bool import(const QStringList& archives, const QString& catalog = QString(),
                       const std::vector<DialogAnswer>& answers = {})
    {
        // An answer a failed import left unused must not answer the next dialog.
        CDialogSeam::clear();
        // Answers are used in the order they are queued: the file dialog comes first, then a
        // question about an item that already exists.
        CDialogSeam::queueAnswer(DialogAnswer::withPaths(archives));
        for (const DialogAnswer& a : answers)
            CDialogSeam::queueAnswer(a);
        return manager()->importData(catalog);
    }
    // Queues the chosen target, then exports. The text is the optional parameter text that goes
    // into the archive.
    static bool exportTo(const QString& name, const QString& target, const QString& text = QString())
    {
        CDialogSeam::queueAnswer(DialogAnswer::withPath(target));
        return manager()->exportData(name, text);
    }
};

TEST_F(ExternalArchive, ExportOfADescriptorOnlyItemIsOneEntry)
{
    // The argument is name and period joined by "_": item "abc" with period 60, whose descriptor
    // abc.info lies in the folder for 60.
    ASSERT_TRUE(manager()->addData("abc_60", ""));
    ASSERT_TRUE(exportTo("abc", out("abc.etl")));
    EXPECT_EQ(QStringList({"abc.info"}), entryNames(out("abc.etl")));
    const std::vector<ZB::DialogCall> calls = CDialogSeam::calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(QString("getSaveFileName"), calls[0].kind);
    EXPECT_EQ(u("导出外部数据"), calls[0].title);
    EXPECT_EQ(QString("files(*.etl)"), calls[0].filter);
    // The dialog proposes the item's name with ".etl" in the root folder.
    EXPECT_EQ(KQ::getRootDir() + "/abc.etl", calls[0].dir);
    EXPECT_FALSE(calls[0].hasParent);
}

// The series and the xml file are taken from the item's folder. The txt entry exists only because
// a parameter text is passed to the export. The descriptor comes last, whatever else is there.
TEST_F(ExternalArchive, ExportWithEveryFileInOrderAndCancel)
{
    ASSERT_TRUE(manager()->addData("abc_60", ""));
    writeFile(edFolder("60") + "/abc.DAT2", "series");
    writeFile(edFolder("60") + "/abc.xml", "<x/>");
    ASSERT_TRUE(exportTo("abc", out("all.etl"), u("参数")));
    EXPECT_EQ(QStringList({"abc.DAT2", "abc.xml", "abc.txt", "abc.info"}), entryNames(out("all.etl")));

    // A cancelled dialog writes nothing.
    EXPECT_FALSE(manager()->exportData("abc", "text"));
    EXPECT_FALSE(fileExists(out("abc.etl")));
}

// A failed export must not cost the user the archive that is already there, so the target is
// replaced only once the new archive is complete.
TEST_F(ExternalArchive, AnExistingTargetIsReplacedOnlyOnSuccess)
{
    ASSERT_TRUE(manager()->addData("abc_60", ""));
    writeFile(out("target.etl"), "old archive");
    // Without its descriptor the item cannot be exported, although it is still in memory.
    QFile::remove(edFolder("60") + "/abc.info");
    EXPECT_FALSE(exportTo("abc", out("target.etl")));
    EXPECT_EQ(QByteArray("old archive"), readFile(out("target.etl")));
    // A target in a folder that does not exist: false.
    CExternalDataInfo abc = manager()->getDataInfo("abc");
    // Writes the descriptor back from memory, so that the next failure can come only from the
    // missing target folder.
    manager()->saveDataInfo(abc);
    EXPECT_FALSE(exportTo("abc", out("missing/target.etl")));
    ASSERT_TRUE(exportTo("abc", out("target.etl")));
    EXPECT_EQ(QStringList({"abc.info"}), entryNames(out("target.etl")));
}

// The entries are named abc.* but the archive is xyz.etl: the item and its files take the
// archive's name, while period and folder come from the descriptor inside. The original item stays
// beside the new one.
TEST_F(ExternalArchive, ImportUnderTheArchivesNameWithItsFiles)
{
    ASSERT_TRUE(manager()->addData("abc_60", "Mine"));
    writeFile(edFolder("60") + "/abc.DAT2", "series");
    writeFile(edFolder("60") + "/abc.xml", "<x/>");
    ASSERT_TRUE(exportTo("abc", out("xyz.etl")));
    const QStringList cwd = cwdEntries();
    QSignalSpy finished(manager(), &CExternalDataManager::sigAddExternalDataFinish);
    QSignalSpy changed(manager(), &CExternalDataManager::sigDataChanged);

    ASSERT_TRUE(import({out("xyz.etl")}));
    const CExternalDataInfo xyz = manager()->getDataInfo("xyz");
    EXPECT_EQ(60, xyz.period);
    EXPECT_EQ(QString("Mine"), xyz.parent->name);
    EXPECT_EQ(QByteArray("series"), readFile(edFolder("60") + "/xyz.DAT2"));
    EXPECT_EQ(QByteArray("<x/>"), readFile(edFolder("60") + "/xyz.xml"));
    // The name inside the descriptor has to be changed too, not just the file name.
    EXPECT_TRUE(readFile(edFolder("60") + "/xyz.info").startsWith("{ \"name\" : \"xyz\""));
    EXPECT_TRUE(manager()->isExist("abc"));
    // The finish signal comes twice for one import, the change signal once, with 0 for an
    // addition.
    EXPECT_EQ(QList<QVariantList>({{"xyz", 60, 0, "Mine"}, {"xyz", 60, 0, "Mine"}}), toList(finished));
    EXPECT_EQ(QList<QVariantList>({{0, "xyz"}}), toList(changed));
    // Nothing is left of the staging, and the current folder is untouched.
    EXPECT_EQ(cwd, cwdEntries());
    EXPECT_EQ(QStringList({"ED"}), QDir(KQ::getExternalDataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                                              QDir::Hidden));
    const std::vector<ZB::DialogCall> calls = CDialogSeam::calls();
    EXPECT_EQ(u("导入外部数据"), calls.back().title);
    EXPECT_EQ(QString("Index Files (*.etl)"), calls.back().filter);
    EXPECT_EQ(KQ::getRootDir(), calls.back().dir);
}

// Shows which folder wins: the catalog argument before the descriptor's "parentname", and the
// default folder when the one asked for does not exist.
TEST_F(ExternalArchive, OneEntryAndTheCatalogArgument)
{
    craft(out("one.etl"), {{"src.info", descriptorText("src", ", \"parentname\" : \"Mine\", \"productid\" : 77")}});
    ASSERT_TRUE(import({out("one.etl")}));
    EXPECT_EQ(QString("Mine"), manager()->getDataInfo("one").parent->name);
    EXPECT_EQ(77, manager()->getProductId(QString("one")));

    craft(out("two.etl"), {{"src.info", descriptorText("src", ", \"parentname\" : \"Mine\"")}});
    // The descriptor still says "Mine", but the argument decides.
    ASSERT_TRUE(import({out("two.etl")}, u("投前产品分析")));
    EXPECT_EQ(u("投前产品分析"), manager()->getDataInfo("two").parent->name);

    // A folder that does not exist: the default one.
    setNow(1800000000);
    craft(out("three.etl"), {{"src.info", descriptorText("src")}});
    ASSERT_TRUE(import({out("three.etl")}, "Nowhere"));
    EXPECT_EQ(u("外部数据"), manager()->getDataInfo("three").parent->name);
    // No "productid": a new one.
    EXPECT_EQ(1800000000, manager()->getProductId(QString("three")));
}

// Imports the same archive twice over an existing item, first with Cancel and then with Ok as the
// answer to the overwrite question.
TEST_F(ExternalArchive, ExistingItemCancelKeepsItOkReplacesIt)
{
    ASSERT_TRUE(manager()->addData("xyz_60", ""));
    writeFile(edFolder("60") + "/xyz.DAT2", "old series");
    craft(out("xyz.etl"), {{"abc.DAT2", "new series"}, {"abc.info", descriptorText("abc", ", \"formula\" : \"new\"")}});
    QSignalSpy info(manager(), &CExternalDataManager::sigInformation);
    QSignalSpy finished(manager(), &CExternalDataManager::sigAddExternalDataFinish);
    QSignalSpy changed(manager(), &CExternalDataManager::sigDataChanged);

    // Cancel is the user's choice and not a failure, so the import still returns true, yet no file
    // changes and neither data signal is sent.
    EXPECT_TRUE(import({out("xyz.etl")}, "", {DialogAnswer::withButton(QMessageBox::Cancel)}));
    EXPECT_EQ(QList<QVariantList>({{u("提示"), u("外部数据 xyz 已经存在!")}}), toList(info));
    EXPECT_EQ(0, finished.count());
    EXPECT_EQ(0, changed.count());
    EXPECT_EQ(QByteArray("old series"), readFile(edFolder("60") + "/xyz.DAT2"));
    const ZB::DialogCall question = CDialogSeam::calls().back();
    EXPECT_EQ(QString("question"), question.kind);
    EXPECT_EQ(u("提示"), question.title);
    EXPECT_EQ(u("外部数据 xyz 已经存在!是否覆盖？"), question.text);
    EXPECT_EQ(int(QMessageBox::Ok | QMessageBox::Cancel), question.buttons);
    EXPECT_EQ(int(QMessageBox::NoButton), question.defaultButton);

    EXPECT_TRUE(import({out("xyz.etl")}, "", {DialogAnswer::withButton(QMessageBox::Ok)}));
    EXPECT_EQ(QString("new"), manager()->getDataInfo("xyz").formula);
    EXPECT_EQ(QByteArray("new series"), readFile(edFolder("60") + "/xyz.DAT2"));
    // Replacing is announced as a removal (1) followed by an addition (0).
    EXPECT_EQ(QList<QVariantList>({{1, "xyz"}, {0, "xyz"}}), toList(changed));
}

TEST_F(ExternalArchive, ParameterTextOldSeriesFormAndGbkNames)
{
    QSignalSpy param(manager(), &CExternalDataManager::sigSaveParamToConfig);
    // The parameter text is not stored as a file. It is sent out with the product id, here 5, and
    // its lines are joined without the line breaks.
    craft(out("p.etl"), {{"abc.txt", u("第一行\n第二行\n").toUtf8()},
                         {"abc.DAT", "older series"},
                         {"abc.info", descriptorText("abc", ", \"productid\" : 5")}});
    ASSERT_TRUE(import({out("p.etl")}));
    EXPECT_EQ(QList<QVariantList>({{5, u("第一行第二行")}}), toList(param));
    // A series in the older form keeps its extension; it is not renamed to .DAT2.
    EXPECT_EQ(QByteArray("older series"), readFile(edFolder("60") + "/p.DAT"));
    QStringList texts;
    for (const QString& f : allFiles())
        if (f.endsWith(".txt"))
            texts << f;
    EXPECT_TRUE(texts.isEmpty()) << texts.join(",").toStdString();

    // Entry names in GBK without the UTF-8 flag, as Windows tools write them.
    const std::string gbk = "\xbe\xbb\xd6\xb5"; // 净值
    // With ZIP_FL_ENC_CP437 libzip writes the four name bytes as they are and does not set the
    // UTF-8 flag, so the reader has to work out the encoding itself.
    craft(out(u("净值") + ".etl"), {{gbk + ".DAT2", "gbk series", ZIP_FL_ENC_CP437},
                                   {gbk + ".info", descriptorText("x"), ZIP_FL_ENC_CP437}});
    ASSERT_TRUE(import({out(u("净值") + ".etl")}));
    EXPECT_EQ(QByteArray("gbk series"), readFile(edFolder("60") + "/" + u("净值") + ".DAT2"));
}

// Each archive is named keep.etl and is imported over an existing item "keep", so a refusal that
// comes too late would show as a lost or changed item.
TEST_F(ExternalArchive, HostileArchivesTouchNothingAndKeepTheItem)
{
    ASSERT_TRUE(manager()->addData("keep_60", ""));
    writeFile(edFolder("60") + "/keep.DAT2", "kept");
    struct Case
    {
        const char* file;
        std::vector<RawEntry> entries;
    };
    // The names try to leave the folder with "..", with an absolute path and with a backslash. The
    // others are a link in place of the descriptor, a descriptor with a name of 2 << 20 = 2097152
    // characters, and a folder entry where a series file belongs.
    const std::vector<Case> cases = {
        {"keep.etl", {{"../evil.info", descriptorText("e")}}},
        {"keep.etl", {{"/abs.info", descriptorText("e")}}},
        {"keep.etl", {{"..\\win.info", descriptorText("e")}}},
        {"keep.etl", {{"keep.info", "/etc/passwd", ZIP_FL_ENC_UTF_8, S_IFLNK | 0777}}},
        {"keep.etl", {{"a.info", QByteArray("{ \"name\" : \"") + QByteArray(2 << 20, 'n') + "\" }"}}},
        // A part's name carried by a folder entry.
        {"keep.etl", {{"keep.DAT2", "", ZIP_FL_ENC_UTF_8, S_IFDIR | 0755}, {"keep.info", descriptorText("k")}}},
    };
    const QStringList cwd = cwdEntries();
    for (const Case& c : cases) {
        craft(out(c.file), c.entries);
        // Ok is queued so that the import cannot end early at the overwrite question; the refusal
        // has to come from the archive's content.
        EXPECT_FALSE(import({out(c.file)}, "", {DialogAnswer::withButton(QMessageBox::Ok)})) << c.entries[0].name;
        // The archive really holds the hostile name.
        EXPECT_EQ(QStringList({QString::fromStdString(c.entries[0].name)}), entryNames(out(c.file)).mid(0, 1));
    }
    // A name twice: made from two names of one length, then patched.
    craft(out("keep.etl"), {{"a.inf1", descriptorText("a")}, {"a.inf2", descriptorText("a")}});
    QByteArray twice = readFile(out("keep.etl"));
    twice.replace("a.inf1", "a.info").replace("a.inf2", "a.info");
    writeFile(out("keep.etl"), twice);
    EXPECT_FALSE(import({out("keep.etl")}, "", {DialogAnswer::withButton(QMessageBox::Ok)}));
    // Not a zip, and a truncated one.
    writeFile(out("keep.etl"), "not a zip");
    EXPECT_FALSE(import({out("keep.etl")}));
    craft(out("keep.etl"), {{"a.info", descriptorText("a")}});
    // 30 bytes are just the fixed part of the first local header, so the central directory, which
    // a reader needs to find the entries, is gone.
    writeFile(out("keep.etl"), readFile(out("keep.etl")).left(30));
    EXPECT_FALSE(import({out("keep.etl")}));

    EXPECT_TRUE(manager()->isExist("keep"));
    EXPECT_EQ(QByteArray("kept"), readFile(edFolder("60") + "/keep.DAT2"));
    // Where "../evil.info" would land if unpacked one level above its folder.
    EXPECT_FALSE(fileExists(KQ::getExternalDataDir() + "/evil.info"));
    EXPECT_FALSE(fileExists("/abs.info"));
    EXPECT_EQ(cwd, cwdEntries());
    EXPECT_EQ(QStringList({"ED"}), QDir(KQ::getExternalDataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                                              QDir::Hidden));
}

// The user has agreed to the overwrite, but the new item cannot be put in place. The old one has
// period 0 and the new one 60, so they live in different folders and the old files must still be
// there afterwards.
TEST_F(ExternalArchive, AStepFailingAfterOkKeepsTheOldItem)
{
    ASSERT_TRUE(manager()->addData("xyz_0", ""));
    writeFile(edFolder("0") + "/xyz.DAT2", "old");
    craft(out("xyz.etl"), {{"a.DAT2", "new"}, {"a.info", descriptorText("a")}});
    // The new item's period folder cannot be made.
    QDir(edFolder("60")).removeRecursively();
    // A plain file with the folder's name makes creating the folder fail even for root, which
    // changed permissions would not.
    writeFile(edFolder("60"), "a file where the folder belongs");
    QSignalSpy finished(manager(), &CExternalDataManager::sigAddExternalDataFinish);
    QSignalSpy changed(manager(), &CExternalDataManager::sigDataChanged);
    QSignalSpy param(manager(), &CExternalDataManager::sigSaveParamToConfig);

    EXPECT_FALSE(import({out("xyz.etl")}, "", {DialogAnswer::withButton(QMessageBox::Ok)}));
    EXPECT_TRUE(manager()->isExist("xyz"));
    EXPECT_EQ(0, manager()->getDataInfo("xyz").period);
    EXPECT_EQ(QByteArray("old"), readFile(edFolder("0") + "/xyz.DAT2"));
    EXPECT_TRUE(fileExists(edFolder("0") + "/xyz.info"));
    // No signal may go out for an import that was undone, or listeners would show an item that
    // does not exist and save its parameters.
    EXPECT_EQ(0, finished.count());
    EXPECT_EQ(0, changed.count());
    EXPECT_EQ(0, param.count());
}

// Here the period folder exists, but a folder already has the name of the new series file, so the
// failure comes one step later, when the files are moved in.
TEST_F(ExternalArchive, AFolderWhereTheNewFileBelongsKeepsTheOldItem)
{
    ASSERT_TRUE(manager()->addData("xyz_0", ""));
    writeFile(edFolder("0") + "/xyz.DAT2", "old");
    craft(out("xyz.etl"), {{"a.DAT2", "new"}, {"a.info", descriptorText("a")}});
    ASSERT_TRUE(QDir().mkpath(edFolder("60") + "/xyz.DAT2"));

    EXPECT_FALSE(import({out("xyz.etl")}, "", {DialogAnswer::withButton(QMessageBox::Ok)}));
    EXPECT_TRUE(manager()->isExist("xyz"));
    EXPECT_EQ(0, manager()->getDataInfo("xyz").period);
    EXPECT_EQ(QByteArray("old"), readFile(edFolder("0") + "/xyz.DAT2"));
    EXPECT_TRUE(fileExists(edFolder("0") + "/xyz.info"));
    // Nothing of the new item is left beside the folder.
    EXPECT_EQ(QStringList({"xyz.DAT2"}),
              QDir(edFolder("60")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}
