/*
 * Tests the index manager from its look-ups to its settings element, the parameters it hands to
 * the engine, and the export and import of index files. Each test works on the manager singleton
 * inside the sector fixture, with a recording engine and scripted dialogs in place of real ones.
 * Dialog answers are queued before the call that asks for them, and the recorded dialogs and
 * engine calls are then compared. Change signals are sent only once settings have been loaded, so
 * tests that count them call loadSettings first. The last test reads index file text directly,
 * without a manager.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSignalSpy>

#include "market/sectorservices.h"
#include "msgbox/dialogseam.h"
#include "runsite/appfolders.h"
#include "sector/indexfile.h"
#include "sector/indexmanager.h"
#include "sector/indexsettings.h"
#include "sector_fixture.h"
#include "support/logcapture.h"
#include "support/pipeguard.h"

#include <unistd.h>

namespace {

using namespace sectortest;
using KQ::CIndexDetail;
using KQ::CIndexManager;
using ZB::CDialogSeam;
using ZB::DialogAnswer;

// Reaches indexDetailToParam through a derived class. The member pointer is named via IndexAccess,
// which satisfies protected access, but its type belongs to CIndexManager, so it can be applied to
// the plain singleton without a cast.
struct IndexAccess : public CIndexManager
{
    static void toParam(CIndexManager* m, CIndexDetail* r, se::RPCIndexParam& p)
    {
        (m->*(&IndexAccess::indexDetailToParam))(r, p);
    }
};

// Gives each test scripted dialogs and a market of two known instruments, SH600000 and SZ000001.
// Any other member code counts as unknown when a record is turned into engine parameters.
class IndexManagerTest : public SectorFixture
{
protected:
    void SetUp() override
    {
        SectorFixture::SetUp();
        CDialogSeam::setScripted(true);
        // Answers and recorded calls are static, so they would otherwise carry over from one test
        // to the next.
        CDialogSeam::clear();
        install({inst("SH", "600000"), inst("SZ", "000001")});
    }
    void TearDown() override
    {
        CDialogSeam::clear();
        CDialogSeam::setScripted(false);
        SectorFixture::TearDown();
    }
    static CIndexManager* indices() { return CIndexManager::instance(); }

    /** A document whose root holds the given text inside it. */
    static QDomDocument document(const QString& inner)
    {
        // An empty inner text gives a bare Settings root, which is how tests load settings that
        // hold no indices.
        QDomDocument doc;
        EXPECT_TRUE(doc.setContent(QStringLiteral("<Settings>%1</Settings>").arg(inner)));
        return doc;
    }
    void loadSettings(const QString& inner)
    {
        QDomDocument doc = document(inner);
        QDomElement root = doc.documentElement();
        indices()->loadSettings(root);
    }
    // Adds an index with every list and number set to a value of its own, so that two fields
    // swapped on the way to a file or the engine show up. The code must not be in use yet:
    // addIndex returns null for a duplicate. The manager keeps the record.
    CIndexDetail* fullIndex(const char* code)
    {
        CIndexDetail* r = indices()->addIndex(QString::fromUtf8(code), QStringLiteral("指数%1").arg(code));
        r->marketstock = QStringList{"SH600000", "SZ000001"};
        // Quarters are exact in binary, so these weights can be compared for equality after a trip
        // through text.
        r->stockweight = {0.25f, 0.75f};
        r->stockAmount = {100, 200};
        r->time = 1700000000000LL;
        r->point = 1000.5;
        r->weighttype = 2;
        r->refresh = 3;
        r->calcPriceType = 4;
        r->timeUnit = 5;
        r->dividType = 6;
        r->fullipo = true;
        return r;
    }
    QString exportFolder()
    {
        const QString folder = root() + QStringLiteral("/export");
        // mkpath also succeeds when the folder is already there, so a test may call this
        // repeatedly.
        QDir().mkpath(folder);
        return folder;
    }
};

// --- the manager -------------------------------------------------------------------

TEST_F(IndexManagerTest, LookUpsAndTheirCaseRules)
{
    CIndexDetail* abc = indices()->addIndex(QStringLiteral("abc"), QStringLiteral("Foo"));
    ASSERT_NE(abc, nullptr);
    EXPECT_TRUE(abc->market.isEmpty());
    EXPECT_EQ(abc->key(), QStringLiteral("abc"));
    // getIndex ignores case: both spellings find the record that was added as "abc", while key()
    // keeps the spelling given.
    EXPECT_EQ(indices()->getIndex(QStringLiteral("ABC")), abc);
    EXPECT_EQ(indices()->getIndex(QStringLiteral("abc")), abc);
    // This look-up takes its argument as it stands and matches the upper-case form only, so even
    // the spelling used in addIndex is not found.
    EXPECT_TRUE(indices()->isExistByCode(QStringLiteral("ABC")));
    EXPECT_FALSE(indices()->isExistByCode(QStringLiteral("abc"))) << "no case conversion";
    // isExist looks at the name, not the code, and ignores case: "foo" matches "Foo".
    EXPECT_TRUE(indices()->isExist(QStringLiteral("foo")));
    EXPECT_FALSE(indices()->isExist(QStringLiteral("bar")));

    // Duplicates are judged without case, so "ABC" clashes with "abc" and nothing is added.
    EXPECT_EQ(indices()->addIndex(QStringLiteral("ABC"), QStringLiteral("other")), nullptr);
    CIndexDetail* mine = new CIndexDetail(QString(), QStringLiteral("Abc"), QStringLiteral("x"));
    EXPECT_FALSE(indices()->addIndex(mine)) << "the caller keeps its record";
    delete mine;
    EXPECT_FALSE(indices()->addIndex(nullptr));
    EXPECT_EQ(abc->name, QStringLiteral("Foo"));

    CIndexDetail* taken = new CIndexDetail(QString(), QStringLiteral("b"), QStringLiteral("b"));
    // True means the manager has taken the record, so unlike the refused one it is not deleted
    // here.
    EXPECT_TRUE(indices()->addIndex(taken));
    EXPECT_EQ(indices()->getIndexList(), (QList<CIndexDetail*>{abc, taken}));

    // The market views reach the same records through the registry.
    KQ::IUserIndexLookup* lookup = KQ::CSectorServices::userIndexLookup();
    ASSERT_EQ(lookup, static_cast<KQ::IUserIndexLookup*>(indices()));
    EXPECT_EQ(lookup->getIndex(QStringLiteral("b")), taken);
}

// Covers the switch that loading makes: changes before it are silent, changes after it are
// signalled. It also shows that a pointer handed out earlier can still be read after its index has
// been removed.
TEST_F(IndexManagerTest, SignalsOnlyAfterLoadingAndRemovedRecordsStayReadable)
{
    QSignalSpy changed(indices(), &CIndexManager::sigIndexChanged);
    QSignalSpy inited(indices(), &CIndexManager::sigIndexInited);
    CIndexDetail* early = indices()->addIndex(QStringLiteral("E1"), QStringLiteral("early"));
    // Removal ignores case as well: "e1" removes "E1".
    EXPECT_TRUE(indices()->removeIndex(QStringLiteral("e1")));
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(early->name, QStringLiteral("early")) << "a removed record is not freed";

    loadSettings(QString());
    EXPECT_EQ(inited.count(), 1) << "also without a CustomIndex element";
    indices()->addIndex(QStringLiteral("x1"), QStringLiteral("x"));
    EXPECT_TRUE(indices()->removeIndex(QStringLiteral("X1")));
    EXPECT_FALSE(indices()->removeIndex(QStringLiteral("X1")));
    // One signal for the add and one for the removal that worked; the second removal finds nothing
    // and stays silent.
    ASSERT_EQ(changed.count(), 2);
    // The first argument is 0 for an added index and 1 for a removed one. The second is the code
    // as the record spells it: "x1", although the removal asked for "X1".
    EXPECT_EQ(changed.at(0), (QList<QVariant>{0, QStringLiteral("x1")}));
    EXPECT_EQ(changed.at(1), (QList<QVariant>{1, QStringLiteral("x1")}));
}

TEST_F(IndexManagerTest, RecordsOutliveTheManager)
{
    CIndexDetail* kept = indices()->addIndex(QStringLiteral("K"), QStringLiteral("kept"));
    // Releasing the manager must leave its records readable and also withdraw it from the
    // registry, so that the market views get null rather than a dangling pointer.
    CIndexManager::release();
    EXPECT_EQ(kept->name, QStringLiteral("kept"));
    EXPECT_EQ(KQ::CSectorServices::userIndexLookup(), nullptr);
}

// --- the settings element ------------------------------------------------------------------

TEST_F(IndexManagerTest, SettingsElementExactAttributes)
{
    CIndexDetail* r = fullIndex("IDX1");
    // Infinity has no number form in the settings, so it is there to bring out the marker text
    // that is written instead.
    r->stockweight = {0.25f, std::numeric_limits<float>::infinity()};
    // This index has no members, which shows that empty lists are written as empty attributes.
    indices()->addIndex(QStringLiteral("EMPTY"), QStringLiteral("空"));
    QDomDocument doc;
    QDomElement parent = doc.createElement(QStringLiteral("CustomIndex"));
    doc.appendChild(parent);
    // The manager appends one child per index to the element it is given; creating and attaching
    // that element is left to the caller.
    indices()->saveSettings(parent, doc);
    ASSERT_EQ(parent.childNodes().size(), 2);
    const QDomElement e = parent.firstChildElement();
    EXPECT_EQ(e.tagName(), QStringLiteral("Index")) << "EMPTY sorts before IDX1";
    EXPECT_EQ(e.attribute(QStringLiteral("code")), QStringLiteral("EMPTY"));
    EXPECT_EQ(e.attribute(QStringLiteral("stockweight")), QString());
    EXPECT_EQ(e.attribute(QStringLiteral("marketstock")), QString());
    const QDomElement f = e.nextSiblingElement();
    const QDomNamedNodeMap attrs = f.attributes();
    // QDomNamedNodeMap promises no order, so the names are collected and sorted before they are
    // compared.
    QStringList names;
    for (int i = 0; i < attrs.size(); ++i)
        names << attrs.item(i).nodeName();
    names.sort();
    // fullipo is true on this record but is not among the names: the settings element does not
    // carry it, whereas an index file does.
    EXPECT_EQ(names, (QStringList{"calcPriceType", "code", "dividType", "market", "marketstock", "name", "point",
                                  "refresh", "stockAmount", "stockweight", "time", "timeUnit", "weighttype"}));
    // A record made by addIndex has an empty market; the saved attribute still reads "CD".
    EXPECT_EQ(f.attribute(QStringLiteral("market")), QStringLiteral("CD"));
    EXPECT_EQ(f.attribute(QStringLiteral("name")), QStringLiteral("指数IDX1"));
    EXPECT_EQ(f.attribute(QStringLiteral("marketstock")), QStringLiteral("SH600000|SZ000001"));
    // Weights are written with three decimals, so 0.25 becomes "0.250"; an exported index file
    // writes the same weight as "0.25".
    EXPECT_EQ(f.attribute(QStringLiteral("stockweight")), QStringLiteral("0.250|非法值"));
    EXPECT_EQ(f.attribute(QStringLiteral("stockAmount")), QStringLiteral("100|200"));
    EXPECT_EQ(f.attribute(QStringLiteral("time")), QStringLiteral("1700000000000"));
    EXPECT_EQ(f.attribute(QStringLiteral("point")), QStringLiteral("1000.5"));
    EXPECT_EQ(f.attribute(QStringLiteral("weighttype")), QStringLiteral("2"));
    EXPECT_EQ(f.attribute(QStringLiteral("refresh")), QStringLiteral("3"));
    EXPECT_EQ(f.attribute(QStringLiteral("calcPriceType")), QStringLiteral("4"));
    EXPECT_EQ(f.attribute(QStringLiteral("timeUnit")), QStringLiteral("5"));
    EXPECT_EQ(f.attribute(QStringLiteral("dividType")), QStringLiteral("6"));
}

TEST_F(IndexManagerTest, SettingsElementReading)
{
    // The reader takes the children of a CustomIndex whatever their tag, and finds a CustomIndex
    // at any of the depths used here. It reports the records in document order and does not merge
    // "a" with "A", hence four of them.
    const QList<CIndexDetail> read = KQ::CIndexSettings::read(document(QStringLiteral(
        "<CustomIndex>"
        "<Index code='a' name='first' time='12.9' stockweight='1||2' marketstock='SH600000||X' stockAmount='5|x'/>"
        "<Other code='B' time='-12.9' point='bad' refresh='7' weighttype='x'/>"
        "<Index code='C' stockweight='' time='1e30'/>"
        "</CustomIndex><deeper><CustomIndex><Index code='A' name='later'/></CustomIndex></deeper>")).documentElement());
    ASSERT_EQ(read.size(), 4);
    EXPECT_EQ(read[0].time, 12);
    // An empty piece counts as zero instead of being skipped, so '1||2' keeps three entries and
    // the later weights stay lined up with their members.
    EXPECT_EQ(read[0].stockweight, (QVector<float>{1.0f, 0.0f, 2.0f}));
    EXPECT_EQ(read[0].marketstock, (QStringList{"SH600000", "", "X"}));
    // A piece that is no number becomes 0, again to hold its place in the list.
    EXPECT_EQ(read[0].stockAmount, (QList<int>{5, 0}));
    EXPECT_EQ(read[1].time, -12) << "toward zero";
    EXPECT_EQ(read[1].point, 0.0);
    EXPECT_EQ(read[1].refresh, 7);
    EXPECT_EQ(read[1].weighttype, 0);
    EXPECT_TRUE(read[2].stockweight.isEmpty()) << "an empty stockweight keeps an empty list";
    // 1e30 does not fit into 64 bits and is held at the largest value instead of overflowing.
    EXPECT_EQ(read[2].time, std::numeric_limits<int64_t>::max());

    // Loaded: the later element wins, and every record goes to the engine
    // once, under its code, with one day and false.
    indices()->addIndex(QStringLiteral("pre"), QStringLiteral("before loading"));
    // Clears the log so that only the calls made by loading are counted below.
    engine()->clearCalls();
    loadSettings(QStringLiteral("<CustomIndex><Index code='a' name='first'/><Index code='z' name='z'/></CustomIndex>"
                                "<CustomIndex><Index code='A' name='later'/></CustomIndex>"));
    // "a" and "A" are one index to the manager, so the record from the second CustomIndex replaces
    // the first.
    EXPECT_EQ(indices()->getIndex(QStringLiteral("a"))->name, QStringLiteral("later"));
    const auto calls = engine()->calls("IndexInsert");
    // Three calls for four records: "a" and "A" have become one, and "pre", added before loading,
    // is sent along with the loaded ones. They arrive sorted by code without regard to case: A,
    // pre, z.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].args[0], "A");
    EXPECT_EQ(calls[1].args[0], "pre");
    EXPECT_EQ(calls[2].args[0], "z");
    // 86400000 is one day in milliseconds.
    EXPECT_EQ(calls[0].args[2], "86400000");
    EXPECT_EQ(calls[0].args[3], "false");
    EXPECT_EQ(calls[0].value<se::RPCIndexParam>(1).m_strCode, "A");
    EXPECT_EQ(calls[0].value<se::RPCIndexParam>(1).m_strName, "later");
}

// --- the engine records ---------------------------------------------------------------------

TEST_F(IndexManagerTest, EngineRecordsUnderTheCode)
{
    CIndexDetail* r = fullIndex("IDX2");
    // Four members against three weights and one amount: the lists differ in length, the second
    // member is unknown, and the last one is a duplicate.
    r->marketstock = QStringList{"SH600000", "SH999999", "SZ000001", "SZ000001"};
    r->stockweight = {0.1f, 0.2f, 0.3f};
    r->stockAmount = {1};
    se::RPCIndexParam param;
    IndexAccess::toParam(indices(), r, param);
    EXPECT_EQ(param.m_strName, "指数IDX2");
    EXPECT_EQ(param.m_strCode, "IDX2");
    using Pair = std::pair<std::string, std::string>;
    EXPECT_EQ(param.m_vecStockPair, (std::vector<Pair>{{"SH", "600000"}, {"SZ", "000001"}, {"SZ", "000001"}}))
        << "an unknown member is left out with its weight and amount";
    ASSERT_EQ(param.m_vecWeights.size(), 3u);
    // Weight and amount follow the member's original position. SH999999 at position 1 is dropped
    // with its 0.2, so SZ000001 from position 2 moves up and brings 0.3 with it.
    EXPECT_FLOAT_EQ(float(param.m_vecWeights[1]), 0.3f);
    EXPECT_EQ(param.m_vecWeights[2], 0.0) << "beyond the shorter weight list";
    // Only position 0 has an amount; the two members that remain after it get 0.
    EXPECT_EQ(param.m_vecAmounts, (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(param.m_nTime, 1700000000000LL);
    EXPECT_EQ(param.m_dPoint, 1000.5);
    EXPECT_EQ(param.m_nWeightType, 2);
    EXPECT_EQ(param.m_nRefresh, 3);
    EXPECT_EQ(param.m_nCalcPriceType, 4);
    EXPECT_EQ(param.m_nDividType, 6);
    EXPECT_TRUE(param.m_bFullIpo);
    // Leaving out unknown members affects only the parameters, so saving the record later loses
    // nothing.
    EXPECT_EQ(r->marketstock.size(), 4) << "the record keeps every member";

    engine()->clearCalls();
    indices()->addIndexwithstocks(r, {});
    const auto added = engine()->calls("Indexadd");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].args[0], "IDX2");
    EXPECT_EQ(added[0].args[2], "86400000");
    EXPECT_EQ(added[0].args[3], "false");
    // A null record is ignored, so the count stays at one.
    indices()->addIndexwithstocks(nullptr, {});
    EXPECT_EQ(engine()->callCount("Indexadd"), 1u);
}

// --- index files ------------------------------------------------------------------------------

TEST_F(IndexManagerTest, ExportAndImportRoundTrip)
{
    // Milliseconds, seconds (which the driver reads back as a double) and a
    // time small enough to read back as a 32-bit integer.
    for (int64_t start : {int64_t(1700000000000LL), int64_t(1700000000LL), int64_t(5)}) {
        SCOPED_TRACE(start);
        CIndexDetail* r = fullIndex("RT");
        r->time = start;
        // A copy by value, so the comparison after the import does not depend on what becomes of
        // the exported record.
        const CIndexDetail before = *r;
        const QString folder = exportFolder();
        // The answer has to be queued first, because the export asks for its folder as soon as it
        // is called.
        CDialogSeam::queueAnswer(DialogAnswer::withPath(folder));
        indices()->exportCustomIndex({QStringLiteral("RT")});
        const QString file = folder + QStringLiteral("/RT.txt");
        const QByteArray text = readFile(file);
        EXPECT_FALSE(text.contains('\n'));
        // The key order is part of the format. Members, weights and amounts are each one
        // comma-separated string, not a JSON array.
        EXPECT_TRUE(text.startsWith("{ \"name\" : \"指数RT\", \"code\" : \"RT\", \"stockList\" : \"SH600000,SZ000001\", "
                                    "\"weights\" : \"0.25,0.75\", \"amount\" : \"100,200\""))
            << text.toStdString();

        // Into an installation without it.
        ASSERT_TRUE(indices()->removeIndex(QStringLiteral("RT")));
        // The expected list of engine calls below must hold the import's own calls and nothing
        // from the export or the removal.
        engine()->clearCalls();
        CDialogSeam::queueAnswer(DialogAnswer::withPaths({file}));
        indices()->importCustomIndex();
        const CIndexDetail* again = indices()->getIndex(QStringLiteral("RT"));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->name, before.name);
        EXPECT_EQ(again->marketstock, before.marketstock);
        EXPECT_EQ(again->stockweight, before.stockweight);
        EXPECT_EQ(again->stockAmount, before.stockAmount);
        EXPECT_EQ(again->time, before.time);
        EXPECT_EQ(again->point, before.point);
        EXPECT_EQ(again->weighttype, before.weighttype);
        EXPECT_EQ(again->refresh, before.refresh);
        EXPECT_EQ(again->timeUnit, before.timeUnit);
        EXPECT_EQ(again->dividType, before.dividType);
        EXPECT_EQ(again->fullipo, before.fullipo);
        EXPECT_EQ(again->calcPriceType, 0) << "not in the file: the initial value";
        // The order counts as well: updateCustomIndex comes first, then Indexadd, once each for an
        // imported file.
        EXPECT_EQ(engine()->callNames(), (std::vector<std::string>{"updateCustomIndex", "Indexadd"}));
        EXPECT_EQ(engine()->lastCall("updateCustomIndex").args[0], "RT");
        const auto box = CDialogSeam::calls().back();
        EXPECT_EQ(box.kind, QStringLiteral("information"));
        EXPECT_EQ(box.text, QStringLiteral("导入成功： 1, 失败：0    "));
        // The next round calls fullIndex with the same code, which needs the code to be free
        // again.
        ASSERT_TRUE(indices()->removeIndex(QStringLiteral("RT")));
        CDialogSeam::clear();
    }
}

TEST_F(IndexManagerTest, DialogsAreAskedAsDescribed)
{
    // An empty path stands for a cancelled folder dialog; the empty path list below does the same
    // for the file dialog.
    CDialogSeam::queueAnswer(DialogAnswer::withPath(QString()));
    indices()->exportCustomIndex({QStringLiteral("X")});
    CDialogSeam::queueAnswer(DialogAnswer::withPaths({}));
    indices()->importCustomIndex();
    const auto calls = CDialogSeam::calls();
    ASSERT_EQ(calls.size(), 2u) << "cancelled dialogs do nothing more: no summary box either";
    EXPECT_EQ(calls[0].kind, QStringLiteral("getExistingDirectory"));
    EXPECT_FALSE(calls[0].hasParent);
    EXPECT_EQ(calls[0].title, QStringLiteral("Open Directory"));
    // Both dialogs open in the application's root folder.
    EXPECT_EQ(calls[0].dir, KQ::getRootDir());
    EXPECT_EQ(calls[0].options, int(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks));
    EXPECT_EQ(calls[1].kind, QStringLiteral("getOpenFileNames"));
    EXPECT_EQ(calls[1].title, QStringLiteral("导入板块指数"));
    EXPECT_EQ(calls[1].filter, QStringLiteral("Index Files (*.txt)"));
    EXPECT_EQ(calls[1].dir, KQ::getRootDir());

    // The summary box of a run that had files.
    CDialogSeam::clear();
    // A file that cannot be read is counted as failed, but the run still ends with its summary
    // box.
    CDialogSeam::queueAnswer(DialogAnswer::withPaths({QStringLiteral("/nonexistent/x.txt")}));
    indices()->importCustomIndex();
    ASSERT_EQ(CDialogSeam::calls().size(), 2u);
    const auto box = CDialogSeam::calls()[1];
    EXPECT_EQ(box.kind, QStringLiteral("information"));
    EXPECT_FALSE(box.hasParent);
    EXPECT_EQ(box.title, QStringLiteral("结果"));
    EXPECT_EQ(box.icon, int(QMessageBox::NoIcon));
    // The trailing blanks belong to the text and must match.
    EXPECT_EQ(box.text, QStringLiteral("导入成功： 0, 失败：1    "));
}

// A code becomes a file name, so this test looks at codes that would leave the chosen folder or
// make no proper name. Such codes are refused one by one, and the remaining ones are still
// exported.
TEST_F(IndexManagerTest, ExportOfCodesWithoutIndexAndHostileCodes)
{
    const QString folder = exportFolder();
    // An earlier file is put in place so that overwriting can be told from leaving it alone.
    writeFile(QStringLiteral("export/NONE.txt"), "old content");
    qvtest::LogCapture log;
    CDialogSeam::queueAnswer(DialogAnswer::withPath(folder));
    // Of the six codes, "../up", "a\b" and the one with a NUL inside are refused. The explicit
    // length of 3 keeps that NUL in the string. The empty code and ".." are merely odd, giving
    // ".txt" and "...txt".
    indices()->exportCustomIndex({QStringLiteral("NONE"), QString(), QStringLiteral(".."), QStringLiteral("../up"),
                                  QStringLiteral("a\\b"), QString::fromUtf8("a\0b", 3)});
    EXPECT_EQ(readFile(folder + QStringLiteral("/NONE.txt")), QByteArray()) << "an empty file over the old one";
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/.txt")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/...txt")));
    // Two of the three names begin with a dot, so they are listed only with QDir::Hidden.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
    // This is where "../up" would have landed, one level above the export folder.
    EXPECT_FALSE(QFile::exists(root() + QStringLiteral("/up.txt")));
    EXPECT_EQ(QDir(root()).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_GE(log.lines().size(), 5u) << "three refusals and the two odd names";
}

// First a run with ten paths, where bad files are counted and passed over, then two runs on a code
// that already exists: declining ends the run and accepting replaces the index.
TEST_F(IndexManagerTest, ImportFailuresQuestionsAndEnds)
{
    const QString good = writeFile(QStringLiteral("in/good.txt"),
                                   R"({"name":"好","code":"G1","stockList":"SH600000","weights":"1","amount":"2"})");
    const QString other = writeFile(QStringLiteral("in/other.txt"),
                                    R"({"name":"O","code":"O1","stockList":"","weights":"","amount":""})");
    const QString notJson = writeFile(QStringLiteral("in/bad.txt"), "not json");
    const QString empty = writeFile(QStringLiteral("in/empty.txt"), "");
    const QString mistyped[] = {
        writeFile(QStringLiteral("in/m1.txt"), R"({"name":"M","code":5,"stockList":"","weights":"","amount":""})"),
        writeFile(QStringLiteral("in/m2.txt"), R"({"name":"M","code":"G1","weighttype":1.5})"),
        writeFile(QStringLiteral("in/m3.txt"), R"({"name":"M","code":"M3","stockList":["x"],"weights":"","amount":""})"),
        writeFile(QStringLiteral("in/m4.txt"), R"({"name":"M","code":"M4","fullipo":1})"),
    };
    // The good file comes first, so that G1 already exists when the mistyped file with the same
    // code is reached.
    QStringList paths{good, notJson, empty, QString(), QStringLiteral("/nonexistent/x.txt")};
    for (const QString& m : mistyped)
        paths << m;
    paths << other;
    CDialogSeam::queueAnswer(DialogAnswer::withPaths(paths));
    indices()->importCustomIndex();
    ASSERT_NE(indices()->getIndex(QStringLiteral("G1")), nullptr);
    const CIndexDetail* o = indices()->getIndex(QStringLiteral("O1"));
    ASSERT_NE(o, nullptr);
    // Splitting an empty string gives one empty piece, so each of the three lists gets one entry:
    // an empty member, weight 0 and amount 0.
    EXPECT_EQ(o->marketstock, QStringList{QString()}) << "an empty stockList is one empty member";
    EXPECT_EQ(o->stockweight, QVector<float>{0.0f});
    EXPECT_EQ(o->stockAmount, QList<int>{0});
    for (const char* code : {"M3", "M4"})
        EXPECT_EQ(indices()->getIndex(QString::fromUtf8(code)), nullptr) << code;
    auto calls = CDialogSeam::calls();
    // One call is the file dialog and the other is the summary. A question about G1 would have
    // been a third.
    ASSERT_EQ(calls.size(), 2u) << "a mistyped file with an existing code asks nothing";
    // Two successes are good and other. The eight failures are the non-JSON file, the empty file,
    // the empty path, the path that does not exist and the four mistyped files.
    EXPECT_EQ(calls[1].text, QStringLiteral("导入成功： 2, 失败：8    "));

    // An existing code: "否" ends the run without a summary, "是" replaces.
    QSignalSpy changed(indices(), &CIndexManager::sigIndexChanged);
    // Change signals start only after loading; without this the empty spy further down would prove
    // nothing.
    loadSettings(QString());
    CDialogSeam::clear();
    CDialogSeam::queueAnswer(DialogAnswer::withPaths({good, other}));
    // The choice is the index of the button: 0 is "是" and 1 is "否".
    CDialogSeam::queueAnswer(DialogAnswer::withChoice(1));
    CIndexDetail* oldG1 = indices()->getIndex(QStringLiteral("G1"));
    indices()->importCustomIndex();
    calls = CDialogSeam::calls();
    // Only the file dialog and the first question: other also has an existing code, but the run
    // ends before it is reached.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].kind, QStringLiteral("ask"));
    EXPECT_EQ(calls[1].title, QStringLiteral("提示"));
    EXPECT_EQ(calls[1].text, QStringLiteral("板块指数代码 G1 已经存在, 是否替换?"));
    EXPECT_EQ(calls[1].icon, int(QMessageBox::Question));
    EXPECT_EQ(calls[1].buttonTexts, (QStringList{"是", "否"}));
    EXPECT_EQ(calls[1].buttonRoles, (QList<int>{QMessageBox::ActionRole, QMessageBox::ActionRole}));
    EXPECT_EQ(indices()->getIndex(QStringLiteral("G1")), oldG1);
    EXPECT_TRUE(changed.isEmpty());

    CDialogSeam::clear();
    CDialogSeam::queueAnswer(DialogAnswer::withPaths({good}));
    CDialogSeam::queueAnswer(DialogAnswer::withChoice(0));
    indices()->importCustomIndex();
    // Removed records are not freed, so the new record cannot have been given the old address and
    // a different pointer really means a replacement.
    EXPECT_NE(indices()->getIndex(QStringLiteral("G1")), oldG1);
    // Replacing is a removal followed by an add, so listeners get signal 1 and then signal 0 for
    // the same code.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0), (QList<QVariant>{1, QStringLiteral("G1")}));
    EXPECT_EQ(changed.at(1), (QList<QVariant>{0, QStringLiteral("G1")}));
    EXPECT_EQ(CDialogSeam::calls().back().text, QStringLiteral("导入成功： 1, 失败：0    "));
}

TEST_F(IndexManagerTest, ImportReadsOnlyRegularFilesUpToTheCap)
{
    // The paths come from a file dialog: a pipe must not hold the GUI
    // thread, a device must not fill the memory, and a file over 16 MiB is
    // not read whole.
    qvtest::PipeWithoutWriter pipe(root() + QStringLiteral("/pipe.txt"));
    ASSERT_TRUE(pipe.isMade());
    const QString toZero = root() + QStringLiteral("/zero.txt");
    // The link has an ordinary .txt name in an ordinary folder, so a check of the path alone would
    // not tell that it leads to a device.
    ASSERT_EQ(0, ::symlink("/dev/zero", QFile::encodeName(toZero).constData()));
    ASSERT_TRUE(QDir().mkpath(root() + QStringLiteral("/folder.txt")));
    // The padding alone is 16777217 bytes, one more than the cap of 16777216. The rest of the file
    // is valid, so its size is the only reason for it to fail.
    const QByteArray padding((16 << 20) + 1, 'x');
    const QString big = writeFile(QStringLiteral("in/big.txt"), R"({"name":")" + padding
                                      + R"(","code":"BIG","stockList":"SH600000","weights":"1","amount":"2"})");
    const QString good = writeFile(QStringLiteral("in/good.txt"),
                                   R"({"name":"G","code":"G3","stockList":"SH600000","weights":"1","amount":"2"})");
    qvtest::LogCapture log;
    // The good file is last: its import shows that the five refusals before it did not stop the
    // run.
    CDialogSeam::queueAnswer(DialogAnswer::withPaths(
        {pipe.path(), QStringLiteral("/dev/zero"), toZero, root() + QStringLiteral("/folder.txt"), big, good}));
    // Opening a pipe for reading normally blocks until a writer appears, so the import runs under
    // a guard that reports a wait instead of hanging the test.
    EXPECT_TRUE(pipe.runGuarded([] { indices()->importCustomIndex(); })) << "the import waited on a file";
    EXPECT_EQ(indices()->getIndex(QStringLiteral("BIG")), nullptr);
    EXPECT_NE(indices()->getIndex(QStringLiteral("G3")), nullptr);
    ASSERT_EQ(CDialogSeam::calls().size(), 2u);
    EXPECT_EQ(CDialogSeam::calls()[1].text, QStringLiteral("导入成功： 1, 失败：5    "));
    EXPECT_TRUE(log.containsPart("not a regular file"));
    EXPECT_TRUE(log.containsPart("refused, over 16777216 bytes"));
}

// A missing code or a missing member list ends the whole run, unlike a mistyped file, which is
// only counted. No later file is read and no summary appears.
TEST_F(IndexManagerTest, ImportEndsAtAFileWithoutCodeOrMembers)
{
    const QString noCode = writeFile(QStringLiteral("in/nocode.txt"), R"({"name":"N"})");
    // Here stockList is absent altogether; an empty stockList, as in the earlier import test, is
    // accepted.
    const QString noMembers = writeFile(QStringLiteral("in/nomembers.txt"), R"({"name":"N","code":"NM","starttime":7})");
    const QString good = writeFile(QStringLiteral("in/good.txt"),
                                   R"({"name":"G","code":"G2","stockList":"SH600000","weights":"1","amount":"2"})");
    CDialogSeam::queueAnswer(DialogAnswer::withPaths({noCode, good}));
    indices()->importCustomIndex();
    EXPECT_EQ(indices()->getIndex(QStringLiteral("G2")), nullptr);
    EXPECT_EQ(CDialogSeam::calls().size(), 1u) << "no summary";

    CDialogSeam::clear();
    engine()->clearCalls();
    CDialogSeam::queueAnswer(DialogAnswer::withPaths({noMembers, good}));
    indices()->importCustomIndex();
    const CIndexDetail* kept = indices()->getIndex(QStringLiteral("NM"));
    ASSERT_NE(kept, nullptr) << "the record made before the end stays";
    // The start time was taken over before the run ended, so the record is left partly filled.
    EXPECT_EQ(kept->time, 7);
    EXPECT_TRUE(kept->marketstock.isEmpty());
    // The engine is told only about an index whose members were read, so the unfinished record
    // stays local.
    EXPECT_EQ(engine()->callCount("Indexadd"), 0u);
    EXPECT_EQ(indices()->getIndex(QStringLiteral("G2")), nullptr);
    EXPECT_EQ(CDialogSeam::calls().size(), 1u);
}

TEST(IndexFile, ReaderTakesBothNumberForms)
{
    // The same fields object is used for every read below, so values from an earlier read must not
    // show through.
    KQ::CIndexFileFields f;
    ASSERT_EQ(KQ::CIndexFile::read(R"({"name":"n","code":"c","starttime":{"$numberLong":"123456789012"},)"
                                   R"("initvalue":3,"stockList":"","weights":"","amount":""})",
                                   f),
              KQ::CIndexFile::ReadOk);
    EXPECT_EQ(f.startTime, 123456789012LL) << "the driver's own form, read back as a double";
    EXPECT_EQ(f.initValue, 3.0);
    // The text replaces the 3.0 left by the read before: the value counts as present but is set to
    // 0, and the result reports just the absent members.
    ASSERT_EQ(KQ::CIndexFile::read(R"({"name":"n","code":"c","initvalue":"text"})", f), KQ::CIndexFile::ReadNoMembers);
    EXPECT_TRUE(f.hasInitValue);
    EXPECT_EQ(f.initValue, 0.0) << "another type sets 0";
    // starttime is stricter than initvalue: a fraction makes the file mistyped, and that result
    // wins over the absent members.
    EXPECT_EQ(KQ::CIndexFile::read(R"({"name":"n","code":"c","starttime":1.5})", f), KQ::CIndexFile::ReadMistyped);
    // The brackets are balanced, yet 200 levels of nesting must come back as ReadNotJson, like
    // text that is no JSON at all.
    EXPECT_EQ(KQ::CIndexFile::read(std::string(200, '[') + std::string(200, ']'), f), KQ::CIndexFile::ReadNotJson);
}

} // namespace
