// The function help catalog.
#include "catalog_fixture.h"

#include <QDir>
#include <QFile>
#include <QTextCodec>

#include "catalog/functionmanager.h"

namespace catalogtest {
namespace {

// Writes indexConfig/fun.xml below root() and lets the singleton CFunctionManager read it with
// init(). The results are checked through getFunData(), which finds a function by name, and in the
// two maps the manager keeps, one by function and one by group. As init() adds to those maps, a
// test that wants a fresh count has to release the singleton first and write its file before the
// next init().
class FunctionHelp : public CatalogFixture
{
protected:
    // The singleton keeps its maps until it is released; otherwise the next test would start with
    // the functions of this one.
    void TearDown() override
    {
        utils::CSingletonT<KQ::CFunctionManager>::release();
        CatalogFixture::TearDown();
    }

    // Fetches the instance on each call, since a pointer kept across a release() would no longer
    // be valid.
    static KQ::CFunctionManager* help() { return utils::CSingletonT<KQ::CFunctionManager>::instance(); }

    // Takes raw bytes, so the caller decides the encoding.
    void putHelp(const QByteArray& bytes) const
    {
        QDir().mkpath(root() + "/indexConfig");
        QFile f(root() + "/indexConfig/fun.xml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

// Five items end up under MATH, since the tags "math" and "MATH" are upper-cased to one key. MA
// occurs twice, so all groups together give five different functions.
const char kHelp[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<root><Func tag='math'>"
    "<item name='MA' desc='均线'>  MA (X, N)  </item><!-- a comment among the items -->"
    "<note name='SKIPPED'/>"
    "<item name='CROSS' desc='交叉'>CROSS  ( A , B )</item>"
    "<item name='lower' desc=''>LOWER(X)</item>"
    "<item name='NOPAREN' desc='d'>NOPAREN</item>"
    "</Func>"
    "<!-- between groups -->"
    "<Group tag='MATH'><item name='MA' desc='second'>MA(X)</item></Group>"
    "<Func tag='trade'><item name='BUY'>BUY(1)</item></Func>"
    "</root>";

TEST_F(FunctionHelp, ReadsGroupsAndItems)
{
    putHelp(kHelp);
    help()->init();
    KQ::FunDescData d;
    for (const char* name : {"cross", "CROSS", "Cross"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(help()->getFunData(name, d));
        EXPECT_EQ(d.name, "CROSS");
        EXPECT_EQ(d.desc, "交叉");
        EXPECT_EQ(d.text, "CROSS(A,B)"); // blanks removed
        EXPECT_TRUE(d.withParen);
    }
    ASSERT_TRUE(help()->getFunData("lower", d));
    // withParen needs the text to begin with the name as written, followed by a parenthesis:
    // "lower" does not match LOWER(X).
    EXPECT_FALSE(d.withParen); // the name written in another case
    ASSERT_TRUE(help()->getFunData("noparen", d));
    EXPECT_FALSE(d.withParen);
    EXPECT_FALSE(help()->getFunData("SKIPPED", d));
    ASSERT_TRUE(help()->getFunData("ma", d));
    EXPECT_EQ(d.desc, "second"); // the later item of the name
    EXPECT_EQ(help()->m_mapGroup.keys(), (QList<QString>{"MATH", "TRADE"}));
    EXPECT_EQ(help()->m_mapGroup["MATH"].size(), 5); // both groups tagged math share one list
    // The group list keeps both MA items in file order, while the lookup by name above gives the
    // second.
    EXPECT_EQ(help()->m_mapGroup["MATH"][0].text, "MA(X,N)");

    help()->init(); // adds again
    // The group lists are appended to, 5 + 5 = 10, while the map by name replaces its entries and
    // stays at 5.
    EXPECT_EQ(help()->m_mapGroup["MATH"].size(), 10);
    EXPECT_EQ(help()->m_mapFun.size(), 5);

    KQ::FunDescData untouched;
    untouched.name = "x";
    EXPECT_FALSE(help()->getFunData("none", untouched));
    EXPECT_EQ(untouched.name, "x");
}

TEST_F(FunctionHelp, WhereTheGroupsAreFound)
{
    const struct
    {
        const char* name;
        QByteArray file;
        int functions;
    } cases[] = {
        {"no declaration before the root", "<root><Func tag='a'><item name='F'>F()</item></Func></root>", 0},
        {"groups one level deeper through first children",
         "<?xml version='1.0'?><root><wrap><Func tag='a'><item name='F'>F()</item></Func></wrap></root>", 1},
        {"not through a second child",
         "<?xml version='1.0'?><root><first/><Func tag='a'><item name='F'>F()</item></Func></root>", 0},
        {"malformed", "<?xml version='1.0'?><root><Func>", 0},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the release, the functions of earlier cases would be counted again.
        utils::CSingletonT<KQ::CFunctionManager>::release();
        putHelp(c.file);
        help()->init();
        EXPECT_EQ(help()->m_mapFun.size(), c.functions);
    }
    utils::CSingletonT<KQ::CFunctionManager>::release();
    QFile::remove(root() + "/indexConfig/fun.xml");
    m_log.clear();
    help()->init(); // missing: nothing, silently
    EXPECT_TRUE(help()->m_mapFun.isEmpty());
    EXPECT_TRUE(m_log.lines().empty());
}

TEST_F(FunctionHelp, AGbkDeclaredFileReadsCorrectly)
{
    const QString text = QString::fromUtf8("<?xml version=\"1.0\" encoding=\"GBK\"?>\n"
                                           "<root><Func tag='统计'><item name='求和' desc='累加'>求和 (X)</item></Func></root>");
    // The bytes really are GBK, as the declaration says, so reading them as UTF-8 would spoil the
    // names looked up below.
    const QByteArray gbk = QTextCodec::codecForName("GBK")->fromUnicode(text);
    putHelp(gbk);
    help()->init();
    KQ::FunDescData d;
    ASSERT_TRUE(help()->getFunData(QString::fromUtf8("求和"), d));
    EXPECT_EQ(d.desc, QString::fromUtf8("累加"));
    EXPECT_TRUE(d.withParen);
    EXPECT_TRUE(help()->m_mapGroup.contains(QString::fromUtf8("统计")));
}

TEST_F(FunctionHelp, OversizeFilesAreRefused)
{
    QDir().mkpath(root() + "/indexConfig");
    QFile f(root() + "/indexConfig/fun.xml");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 16777217 bytes, one more than the limit named in the log message. That message shows that
    // the size, not a failed parse, left the map empty.
    ASSERT_TRUE(f.resize(16 * 1024 * 1024 + 1));
    f.close();
    help()->init();
    EXPECT_TRUE(help()->m_mapFun.isEmpty());
    EXPECT_TRUE(m_log.containsPart("refused, over 16777216 bytes"));
}

} // namespace
} // namespace catalogtest
