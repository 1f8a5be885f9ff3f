// A strategy's parameter panel: defaults, the layout file, the text form
// and the argument map.
#include "catalog_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sys/time.h>

#include <ctime>

#include "catalog/catalogfiles_p.h"
#include "catalog/fromulaexpanddata.h"
#include "support/qvtest.h"

namespace catalogtest {
namespace {

using KQ::CFromulaExpandData;
using KQ::ExpandVariableData;

// Puts layout files into python/formulaLayout below root() and constructs CFromulaExpandData
// objects, whose constructor looks up and reads the file for the given name. The members are then
// checked directly, or sent on through saveFile() and a second object, through getParam() and
// setParam(), or into the argument map of getArgvsParam(). What links the objects of one test is
// the folder on disk and a count of folder listings, so a file must be in place before the object
// that is to read it is made. Wrong names, broken files and broken texts are covered along with
// the regular ones.
class ExpandData : public CatalogFixture
{
protected:
    QString layoutDir() const { return root() + "/python/formulaLayout"; }

    // Creates the folder on first use; a test that never calls this starts without one. A failed
    // ASSERT_TRUE leaves only this helper, and the calling test goes on.
    void putFile(const QString& fileName, const QByteArray& bytes) const
    {
        QDir().mkpath(layoutDir());
        QFile f(layoutDir() + "/" + fileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A file that is missing and one that is empty both give an empty array, so callers check for
    // that before looking at the contents.
    QByteArray fileBytes(const QString& fileName) const
    {
        QFile f(layoutDir() + "/" + fileName);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static QByteArray fixture()
    {
        QFile f(qvtest::dataPath("catalog/panel_full.xml"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Sets only what the tests vary. The fields use, check, note and the two positions keep the
    // defaults of ExpandVariableData, and tests change them afterwards where they matter.
    static ExpandVariableData variable(const QString& name, const QString& bind, const QString& value, int showType,
                                       int comboType = 0, const QStringList& list = QStringList())
    {
        ExpandVariableData v;
        v.name = name;
        v.bind = bind;
        v.value = value;
        v.showType = showType;
        v.comboType = comboType;
        v.valueList = list;
        return v;
    }
};

TEST_F(ExpandData, GridDefaultsAndTheOptionGrid)
{
    // No layout file exists for this name, so what follows are the values the constructor sets by
    // itself.
    CFromulaExpandData d("策略A");
    EXPECT_EQ(d.m_qsFormula, "策略A");
    EXPECT_EQ(d.m_qsAccount, "");
    EXPECT_EQ(d.min_buy_price, 0);
    EXPECT_EQ(d.min_buy_volume, 100);
    EXPECT_EQ(d.min_buy_singlevolume, 1);
    EXPECT_EQ(d.max_sell_price, 0);
    EXPECT_EQ(d.max_sell_volume, 100);
    EXPECT_EQ(d.max_sell_singlevolume, 1);
    EXPECT_EQ(d.reference_price, 0);
    EXPECT_EQ(d.grid_interval, 0);
    EXPECT_EQ(d.end_restore, "是");
    EXPECT_EQ(d.back_price_type, 5);
    EXPECT_EQ(d.position_back_time, "14:50:00");
    EXPECT_EQ(d.max_warp, 0);
    EXPECT_EQ(d.base_buy_price, 0);
    EXPECT_EQ(d.base_sell_price, 0);
    EXPECT_EQ(d.close_position_first, "是");
    EXPECT_EQ(d.base_pricetype, 0);
    EXPECT_EQ(d.pool_type, 0);
    EXPECT_EQ(d.bankuai, "");
    EXPECT_EQ(d.spare_bankuai, "");
    EXPECT_EQ(d.use_back_order, 0);
    EXPECT_EQ(d.back_ratio, 0.03);
    EXPECT_EQ(d.buy_ranks, 3);
    EXPECT_EQ(d.sell_ranks, 3);
    EXPECT_EQ(d.init_buy_ratio, 0.03);
    EXPECT_EQ(d.init_sell_ratio, 0.03);
    EXPECT_EQ(d.init_buy_amount, 10000);
    EXPECT_EQ(d.init_sell_amount, 10000);
    EXPECT_EQ(d.buy_increase_ratio, 0.01);
    EXPECT_EQ(d.sell_increase_ratio, 0.01);
    EXPECT_EQ(d.buy_amount_rate, 1.0);
    EXPECT_EQ(d.sell_amount_rate, 1.0);
    EXPECT_EQ(d.max_sell_rate, 0.1);
    EXPECT_EQ(d.max_buy_rate, 0.1);
    EXPECT_EQ(d.min_trade_volume, 100);
    EXPECT_EQ(d.back_recover, 0);
    EXPECT_EQ(d.recover_type, 14);
    EXPECT_EQ(d.back_time, "14:50:00");
    EXPECT_EQ(d.use_mean, 0);
    EXPECT_EQ(d.mean_retio, 0.03);
    EXPECT_EQ(d.mean_period, 60);

    const struct
    {
        const char* name;
        // One volume is expected in both min_buy_volume and max_sell_volume. The special values 1
        // and 14 belong to one exact name: a trailing blank, or the shorter name contained in it,
        // gives the ordinary 100 and 5. In the price type table below, 14 is 对手价 and 5 is 最新价.
        int volume, price;
    } cases[] = {{"期权网格", 1, 14}, {"期权网格 ", 100, 5}, {"网格", 100, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFromulaExpandData grid(QString::fromUtf8(c.name));
        EXPECT_EQ(grid.min_buy_volume, c.volume);
        EXPECT_EQ(grid.max_sell_volume, c.volume);
        EXPECT_EQ(grid.back_price_type, c.price);
    }
}

TEST_F(ExpandData, ReadsAllThreeSectionsByTheirRules)
{
    // The file name is in upper case while the object is made with "full": the name is upper-cased
    // for the lookup.
    putFile("FULL.xml", fixture());
    CFromulaExpandData d("full");
    // The sizes are asserted before elements are indexed, because reading past the end of a QList
    // is undefined.
    ASSERT_EQ(d.m_lstInput.size(), 2);
    EXPECT_EQ(d.m_lstInput[0].name, "周期");
    EXPECT_EQ(d.m_lstInput[0].value, 5);
    EXPECT_EQ(d.m_lstInput[0].note, "均线周期");
    EXPECT_EQ(d.m_lstInput[0].min, 1);
    EXPECT_EQ(d.m_lstInput[0].max, 250);
    EXPECT_EQ(d.m_lstInput[0].step, 1);
    EXPECT_EQ(d.m_lstInput[1].value, 0); // not a number
    EXPECT_EQ(d.m_lstInput[1].min, -3);

    ASSERT_EQ(d.m_lstVariable.size(), 7);
    const QList<ExpandVariableData>& v = d.m_lstVariable;
    // The numbers stand for the type attribute: checkBox is 1, combo is 2 and anything else is 0.
    // The writing test below shows the same pairs in the other direction.
    EXPECT_EQ(v[0].showType, 1);
    EXPECT_TRUE(v[0].check); // "tRuE"
    EXPECT_EQ(v[0].posCol, 3);
    EXPECT_EQ(v[0].posRow, 7);
    EXPECT_EQ(v[0].note, "n1");
    EXPECT_EQ(v[1].showType, 1);
    EXPECT_FALSE(v[1].check);
    EXPECT_EQ(v[2].showType, 2);
    // comboType 0 marks a list of price names and 1 a list of other choices. The difference
    // matters in getArgvsParam(), which translates only the first kind into numbers.
    EXPECT_EQ(v[2].comboType, 0);
    EXPECT_EQ(v[2].valueList, (QStringList{"对手价", "", "最新价"}));
    // A position holds the column first and the row last, so numbers between the two are passed
    // over.
    EXPECT_EQ(v[2].posCol, 1);
    EXPECT_EQ(v[2].posRow, 9); // first and last of three
    EXPECT_EQ(v[3].comboType, 1);
    EXPECT_EQ(v[3].valueList, QStringList{""}); // no list: one empty choice
    EXPECT_EQ(v[3].posCol, 0);                  // one number changes neither
    EXPECT_EQ(v[3].posRow, 0);
    EXPECT_EQ(v[4].name, "缺省");               // any tag; no comboType: other choices
    EXPECT_EQ(v[4].comboType, 1);
    EXPECT_EQ(v[5].showType, 0);
    EXPECT_EQ(v[5].value, "100");
    EXPECT_TRUE(v[5].use);
    EXPECT_EQ(v[6].showType, 0); // "CheckBox": type names compare exactly

    // QMap keeps its keys sorted, so this list does not depend on the order in the file. Of two
    // entries with key 0 the later one stays.
    EXPECT_EQ(d.m_mapBase.keys(), (QList<int>{0, 1, 3}));
    EXPECT_EQ(d.m_mapBase[0].value, "later");
    EXPECT_EQ(d.m_mapBase[0].note, "wins key 0");
    EXPECT_EQ(d.m_mapBase[1].value, "86400");
    EXPECT_EQ(d.m_mapBase[3].value, "A1,A2");
    EXPECT_TRUE(d.m_mapBase[3].bind.isEmpty());
}

TEST_F(ExpandData, MalformedFileLogsThePartsLineAndKeepsDefaults)
{
    // The item comes before the wrong closing tag, yet it is not kept: a document that fails to
    // parse as a whole gives no variables.
    putFile("BAD.xml", "<KQStageLayout><variable><item name='x'/></variabl>");
    CFromulaExpandData d("Bad");
    EXPECT_TRUE(d.m_lstVariable.isEmpty());
    EXPECT_EQ(d.min_buy_volume, 100);
    // The message begins with the address of the object that loads, so the expected text has to be
    // built from this same d. The name appears as the caller wrote it, "Bad", not upper-cased like
    // the file.
    const std::string expected = QString::asprintf("[%p] [KQ::CFromulaExpandData::loadFile] load file [Bad] parse error",
                                                   static_cast<void*>(&d))
                                     .toStdString();
    EXPECT_TRUE(m_log.contains(expected, 40000)) << expected;

    m_log.clear();
    // A missing file gives the same message as a malformed one.
    CFromulaExpandData missing("NoFile");
    EXPECT_TRUE(m_log.containsPart("load file [NoFile] parse error", 40000));

    m_log.clear();
    // A well-formed document without any of the sections is not an error: the lists stay empty and
    // nothing is logged.
    putFile("EMPTY.xml", "<?xml version='1.0'?><KQStageLayout><control/></KQStageLayout>");
    CFromulaExpandData empty("empty");
    EXPECT_TRUE(empty.m_lstInput.isEmpty());
    EXPECT_TRUE(empty.m_lstVariable.isEmpty());
    EXPECT_TRUE(empty.m_mapBase.isEmpty());
    EXPECT_TRUE(m_log.lines().empty());
}

TEST_F(ExpandData, TheNameInAnyCaseReachesOneFile)
{
    // The name of the root element does not matter, and variable is found directly below it as
    // well as inside the control element that saveFile() writes.
    putFile("MIXED.xml", "<r><variable><item name='upper'/></variable></r>");
    // value(0) returns a default entry if the list is empty, so a file that was not found fails
    // the comparison instead of indexing past the end.
    EXPECT_EQ(CFromulaExpandData("mixed").m_lstVariable.value(0).name, "upper");

    // A file from a case-insensitive system: found ignoring case, in name order.
    putFile("Other.xml", "<r><variable><item name='first'/></variable></r>");
    // Needs a file system that tells the two names apart. There is no OTHER.xml yet, so the search
    // ignoring case decides, and the capital O sorts before the small o.
    putFile("other.xml", "<r><variable><item name='second'/></variable></r>");
    CFromulaExpandData other("OTHER");
    EXPECT_EQ(other.m_lstVariable.value(0).name, "first");
    other.saveFile(); // always to the upper-cased name
    EXPECT_TRUE(QFile::exists(layoutDir() + "/OTHER.xml"));
    // The folder now also holds OTHER.xml, written from the variables of Other.xml, so a further
    // spelling still leads to the same contents.
    EXPECT_EQ(CFromulaExpandData("oTHer").m_lstVariable.value(0).name, "first");
}

TEST_F(ExpandData, OneListingOfTheFolderUntilItChanges)
{
    putFile("Other.xml", "<r/>");
    // The folder last changed an hour ago: its listing can be kept.
    const QByteArray folder = QFile::encodeName(layoutDir());
    // Sets access and modification time an hour back. This must come after putFile(), because
    // adding a file moves the folder's time to the present.
    const struct timeval past[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimes(folder.constData(), past), 0);
    // The counter runs on over the life of the process, so the test takes the difference.
    const size_t before = KQ::detail::folderListings();
    // None of these has a file, so each lookup has to fall back on the folder's listing. One
    // listing must serve all three.
    for (const char* name : {"a1", "a2", "a3"})
        EXPECT_TRUE(CFromulaExpandData(name).m_lstVariable.isEmpty()) << name;
    EXPECT_EQ(KQ::detail::folderListings() - before, 1u);

    // A file added between two loads (the folder's time moves on) is found.
    EXPECT_TRUE(CFromulaExpandData("late").m_lstVariable.isEmpty());
    // The lookup before this one worked from a listing without Late.xml. As no LATE.xml exists,
    // the next load can succeed only if the folder is listed again.
    putFile("Late.xml", "<r><variable><item name='added'/></variable></r>");
    EXPECT_EQ(CFromulaExpandData("LATE").m_lstVariable.value(0).name, "added");
}

TEST_F(ExpandData, WritesTheVariablesAndReadsThemBack)
{
    CFromulaExpandData d("期权网格"); // no folder yet
    // One variable for each form of output: a check box, a combo of prices, a combo of other
    // choices without a list, and a plain input.
    d.m_lstVariable = {variable("开仓", "open", "", 1), variable("价格", "price", "对手价", 2, 0, {"对手价", "最新价"}),
                       variable("方式", "mode", "A", 2, 1, {}), variable("数量", "volume", "100", 0)};
    // The variable's value is empty; what a check box writes is taken from check, here as "False".
    d.m_lstVariable[0].check = false;
    // The position here and use below are changed only to show that they get lost: the file has no
    // place for them.
    d.m_lstVariable[0].posRow = 4;
    d.m_lstVariable[3].note = "手数";
    d.m_lstVariable[3].use = false;
    d.saveFile();

    const QByteArray bytes = fileBytes("期权网格.xml");
    ASSERT_FALSE(bytes.isEmpty());
    // Fixes the head of the file byte for byte, including the indentation by four blanks per
    // level.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KQStageLayout>\n    <control"));
    EXPECT_TRUE(bytes.contains("\n        <variable"));
    EXPECT_TRUE(bytes.contains("\n            <item "));
    EXPECT_TRUE(bytes.contains(QString("手数").toUtf8()));
    EXPECT_FALSE(bytes.contains("pos="));
    // Looks for an element of that name. The same word does occur in the file, as the value of the
    // type attribute.
    EXPECT_FALSE(bytes.contains("<intput"));
    EXPECT_FALSE(bytes.contains("<base"));

    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(bytes));
    const QDomElement control = doc.documentElement().firstChildElement("control");
    EXPECT_EQ(control.attribute("note"), "控件");
    const QDomElement variables = control.firstChildElement("variable");
    EXPECT_EQ(variables.attribute("note"), "控件");
    QStringList items;
    // The attributes are collected in the fixed order of the list of names, since QDom does not
    // promise the order in which it writes them. hasAttribute() keeps an absent attribute apart
    // from an empty one: comboType and list appear on combos only, and the third item has an empty
    // list.
    for (QDomElement e = variables.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        QStringList attributes;
        for (const char* a : {"name", "bind", "note", "type", "value", "comboType", "list"})
            if (e.hasAttribute(a))
                attributes << QString("%1=%2").arg(a, e.attribute(a));
        items << e.tagName() + ":" + attributes.join(";");
    }
    EXPECT_EQ(items, (QStringList{"item:name=开仓;bind=open;note=;type=checkBox;value=False",
                                  "item:name=价格;bind=price;note=;type=combo;value=对手价;comboType=price;list=对手价,最新价",
                                  "item:name=方式;bind=mode;note=;type=combo;value=A;comboType=divid;list=",
                                  "item:name=数量;bind=volume;note=手数;type=intput;value=100"}));

    CFromulaExpandData back("期权网格");
    ASSERT_EQ(back.m_lstVariable.size(), 4);
    // The text written for the check box is read back both as value and as check.
    EXPECT_EQ(back.m_lstVariable[0].value, "False");
    EXPECT_FALSE(back.m_lstVariable[0].check);
    EXPECT_EQ(back.m_lstVariable[0].posRow, 0); // positions are not written
    EXPECT_EQ(back.m_lstVariable[1].valueList, (QStringList{"对手价", "最新价"}));
    EXPECT_EQ(back.m_lstVariable[1].comboType, 0);
    EXPECT_EQ(back.m_lstVariable[2].comboType, 1);
    EXPECT_EQ(back.m_lstVariable[2].valueList, QStringList{""});
    EXPECT_EQ(back.m_lstVariable[3].note, "手数");
    EXPECT_TRUE(back.m_lstVariable[3].use); // `use` is not written
}

TEST_F(ExpandData, HostileNamesAreNeitherReadNorWritten)
{
    // The one file expected below root() at the end, so the final listing also shows that it was
    // not removed.
    putFile("SAFE.xml", "<r><variable><item name='v'/></variable></r>");
    // Separators of both kinds, the two dot names, an empty name, a null character, and 300
    // letters, more than the 255 bytes common file systems allow for a name.
    const QString names[] = {"../SAFE", "../../x", "a/b", "a\\b", "..", ".", "", QString("x") + QChar(0),
                             QString(300, 'n')};
    for (const QString& name : names) {
        SCOPED_TRACE(name.left(20).toStdString());
        CFromulaExpandData d(name);
        EXPECT_TRUE(d.m_lstVariable.isEmpty());
        // Gives saveFile() something to write, so a missing file is not just the result of an
        // empty list.
        d.m_lstVariable.append(variable("v", "b", "1", 0));
        d.saveFile();
    }
    QStringList files;
    // Lists the whole tree below root(), not only the layout folder: "../../x" would end up in
    // root() itself. The prefix is cut off so that the result does not depend on where root()
    // lies.
    for (QDirIterator it(root(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next().mid(root().size());
    EXPECT_EQ(files, QStringList{"/python/formulaLayout/SAFE.xml"});

    // A name taken from outside text: nothing written outside the folder.
    CFromulaExpandData d("ok");
    // setParam() can replace the name after construction, so saveFile() has to judge the name it
    // finds when it is called.
    std::string text = "{\"m_qsFormula\":\"../../evil\",\"m_qsAccount\":\"\",\"variableSize\":\"0\"}";
    d.setParam(text);
    // The name is kept as it came; it is the writing that does not happen.
    EXPECT_EQ(d.m_qsFormula, "../../evil");
    d.saveFile();
    // From python/formulaLayout two steps up lead to root(), where the upper-cased name would be
    // EVIL.xml.
    EXPECT_FALSE(QFile::exists(root() + "/EVIL.xml"));
    EXPECT_FALSE(QFile::exists(root() + "/python/EVIL.xml"));
}

TEST_F(ExpandData, TextFormRoundTripsInOrder)
{
    CFromulaExpandData d("策略");
    // The quote checks the escaping in the text form.
    d.m_qsAccount = "acc\"1";
    // The empty entry in the middle must survive the joining and splitting of the list. The second
    // variable has no list at all.
    d.m_lstVariable = {variable("价格", "price", "对手价", 2, 0, {"对手价", "", "最新价"}), variable("空", "e", "", 0)};
    d.m_lstVariable[0].use = false;
    d.m_lstVariable[0].check = false;
    d.m_lstVariable[0].posRow = 3;
    d.m_lstVariable[0].posCol = -2;
    d.m_lstVariable[1].note = "备注";
    std::string text = d.getParam();
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // The count is written as a JSON string, not as a number, and setParam() depends on that, as
    // the next test shows.
    EXPECT_NE(text.find("\"variableSize\" : \"2\""), std::string::npos) << text;

    // Made without a name, so the formula name checked below can only come from the text.
    CFromulaExpandData back;
    back.setParam(text);
    EXPECT_EQ(back.m_qsFormula, "策略");
    EXPECT_EQ(back.m_qsAccount, "acc\"1");
    ASSERT_EQ(back.m_lstVariable.size(), 2);
    const ExpandVariableData& a = back.m_lstVariable[0];
    EXPECT_EQ(a.name, "价格");
    EXPECT_EQ(a.bind, "price");
    EXPECT_EQ(a.value, "对手价");
    EXPECT_EQ(a.valueList, (QStringList{"对手价", "", "最新价"}));
    EXPECT_FALSE(a.use);
    EXPECT_FALSE(a.check);
    EXPECT_EQ(a.showType, 2);
    EXPECT_EQ(a.comboType, 0);
    EXPECT_EQ(a.posRow, 3);
    EXPECT_EQ(a.posCol, -2);
    EXPECT_EQ(back.m_lstVariable[1].note, "备注");
    EXPECT_EQ(back.m_lstVariable[1].valueList, QStringList{""}); // empty list: one empty item

    CFromulaExpandData none("N");
    none.m_qsAccount = "A";
    std::string empty = none.getParam();
    EXPECT_EQ(empty, "{ \"m_qsFormula\" : \"N\", \"m_qsAccount\" : \"A\", \"variableSize\" : \"0\" }");
    // back still holds two variables from the first text. Reading a text that announces none must
    // empty the list.
    back.setParam(empty);
    EXPECT_TRUE(back.m_lstVariable.isEmpty());
    EXPECT_EQ(back.m_qsAccount, "A");
}

TEST_F(ExpandData, TextFormReadingStopsWhereTheTextGoesWrong)
{
    // A variable is a JSON text inside a string of the outer JSON, hence the double escaping: \\\"
    // in the source is \" in the text and a plain quote once the outer level is read. Its numbers
    // and flags are strings too.
    const std::string inner =
        "{\\\"name\\\":\\\"v\\\",\\\"value\\\":\\\"1\\\",\\\"bind\\\":\\\"b\\\",\\\"note\\\":\\\"\\\","
        "\\\"valueList\\\":\\\"\\\",\\\"use\\\":\\\"1\\\",\\\"check\\\":\\\"0\\\",\\\"showType\\\":\\\"1\\\","
        "\\\"comboType\\\":\\\"0\\\",\\\"posRow\\\":\\\"0\\\",\\\"posCol\\\":\\\"0\\\"}";
    const struct
    {
        const char* name;
        std::string text;
        // The variables left after the call, which starts with one. The text is read in the order
        // formula, account, size, entries, and what was read before the stop stays. With the
        // account missing, the formula is already F, the account remains "old" and the list is
        // nevertheless emptied. An entry whose inner text is bad still counts, while an entry that
        // is absent ends the reading: three announced and two present give 2.
        int variables;
        const char* account;
    } cases[] = {
        {"size as a number", "{\"m_qsFormula\":\"F\",\"m_qsAccount\":\"A\",\"variableSize\":2,\"0\":\"" + inner + "\"}",
         0, "A"},
        {"three announced, two present",
         "{\"m_qsFormula\":\"F\",\"m_qsAccount\":\"A\",\"variableSize\":\"3\",\"0\":\"" + inner + "\",\"1\":\"" + inner +
             "\"}",
         2, "A"},
        {"a bad inner text", "{\"m_qsFormula\":\"F\",\"m_qsAccount\":\"A\",\"variableSize\":\"1\",\"0\":\"not json\"}", 1,
         "A"},
        {"account missing", "{\"m_qsFormula\":\"F\",\"variableSize\":\"1\"}", 0, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFromulaExpandData d;
        d.m_qsAccount = "old";
        d.m_lstVariable.append(variable("x", "x", "x", 0));
        std::string text = c.text;
        d.setParam(text);
        EXPECT_EQ(d.m_qsFormula, "F");
        EXPECT_EQ(d.m_qsAccount, c.account);
        EXPECT_EQ(d.m_lstVariable.size(), c.variables);
    }
    CFromulaExpandData bad;
    std::string text = "{\"m_qsFormula\":\"F\",\"m_qsAccount\":\"A\",\"variableSize\":\"1\",\"0\":\"{}\"}";
    bad.setParam(text);
    ASSERT_EQ(bad.m_lstVariable.size(), 1);
    EXPECT_TRUE(bad.m_lstVariable[0].use); // defaults only
    EXPECT_EQ(bad.m_lstVariable[0].name, "");

    // Not JSON, and too deep: nothing changes.
    for (std::string t : {std::string("not json"), std::string(10000, '[') + std::string(10000, ']')}) {
        // Unlike the cases above, a text that cannot be parsed as a whole changes nothing, not
        // even the formula name or the list.
        CFromulaExpandData d("keep");
        d.m_qsAccount = "acc";
        d.m_lstVariable.append(variable("x", "x", "x", 0));
        d.setParam(t);
        EXPECT_EQ(d.m_qsFormula, "keep");
        EXPECT_EQ(d.m_lstVariable.size(), 1);
    }
}

TEST_F(ExpandData, ArgumentMapOfARun)
{
    CFromulaExpandData d;
    d.m_qsAccount = "ACC";
    QMap<QString, QString> args{{"stale", "1"}};
    d.getArgvsParam(args); // no variables: the map stays
    EXPECT_EQ(args, (QMap<QString, QString>{{"stale", "1"}}));

    // The key in the map is bind, not name. Combos with comboType 0 have their price name turned
    // into a number: 对手价 gives 14, an unknown name gives 5. With comboType 1 the same 对手价 stays
    // text. Two variables share "n" and the later value 2 wins. For the key "account" the object's
    // m_qsAccount takes the place of the variable's own value.
    d.m_lstVariable = {variable("p", "price", "对手价", 2, 0), variable("q", "other", "不认识", 2, 0),
                       variable("r", "divid", "对手价", 2, 1), variable("s", "n", "1", 0),
                       variable("t", "n", "2", 0), variable("u", "account", "mine", 0)};
    d.getArgvsParam(args);
    // "stale" is gone: once there are variables, the map is cleared before it is filled.
    EXPECT_EQ(args, (QMap<QString, QString>{{"price", "14"}, {"other", "5"}, {"divid", "对手价"}, {"n", "2"},
                                            {"account", "ACC"}}));
}

TEST_F(ExpandData, PriceTypesByName)
{
    const char* names[] = {"卖五价", "卖四价", "卖三价", "卖二价", "卖一价", "最新价", "买一价", "买二价", "买三价",
                           "买四价", "买五价", "涨跌停价", "挂单价", "对手价", "市价即成剩撤", "市价即全成否则撤",
                           "市价剩转限价", "最优五档即时成交剩余撤销申报", "最优五档即时成交剩转限价申报",
                           "对手方最优价格委托", "本方最优价格委托", "即时成交剩余撤销委托",
                           "最优五档即时成交剩余撤销委托", "全额成交或撤销委托", "科创板盘后定价"};
    // Runs parallel to names, entry by entry, and sets the length of the loop, so a new name needs
    // its number at the same place. The position is not the number: 挂单价 is 12, but the next name,
    // 对手价, is 14.
    const int numbers[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 27, 28, 29, 42, 43, 44, 45, 46, 47, 48, 49};
    for (size_t i = 0; i < sizeof(numbers) / sizeof(numbers[0]); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(CFromulaExpandData::qstringToEpriceType(QString::fromUtf8(names[i])), numbers[i]);
    }
    // Names compare exactly, so a trailing blank or null character makes them unknown. The
    // fallback 5 is also the number of 最新价, so a caller cannot tell the two apart.
    EXPECT_EQ(CFromulaExpandData::qstringToEpriceType("对手价 "), 5);
    EXPECT_EQ(CFromulaExpandData::qstringToEpriceType(""), 5);
    EXPECT_EQ(CFromulaExpandData::qstringToEpriceType(QString("对手价") + QChar(0)), 5);
}

} // namespace
} // namespace catalogtest
