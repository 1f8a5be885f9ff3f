/*
 * Checks how outside sector tables and block files turn into the node tree of CSectorInfo. Most
 * tests build bytes in memory with gbk() or blk(), or put files on disk with writeFile(), feed
 * them to a reader, and compare treeOf() with the expected lines. That text form shows nesting,
 * order, the member flag and the members at once, so one comparison covers the whole result.
 * LogCapture objects are created just before the calls whose log lines are counted.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTextCodec>

#include "sector/outertext.h"
#include "sector/sectorinfo.h"
#include "sector_fixture.h"
#include "support/logcapture.h"

namespace {

using namespace sectortest;
using KQ::CSectorInfo;
using KQ::SectorInfoNode;
using NodePtr = SectorInfoNode::Ptr;

/** The tree as text: "name*" for a node with members, then its members in brackets. */
void dump(const NodePtr& node, int depth, QStringList& out)
{
    // The star and the brackets are independent: a node flagged as holding stocks but with an
    // empty list prints as "缺文件*". At depth 1 a filled node prints as "  银行* [600036.SH]".
    out << QString(depth * 2, QLatin1Char(' ')) + node->name + (node->hasStock ? QStringLiteral("*") : QString())
               + (node->stocks.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(node->stocks.join(QLatin1Char(' '))));
    for (const NodePtr& child : node->children)
        dump(child, depth + 1, out);
}

// Roots start at depth 0 and children keep their stored order, so a comparison with this list also
// fails when nodes come in another order.
QStringList treeOf(const CSectorInfo& info)
{
    QStringList out;
    for (const NodePtr& node : info.m_listNodes)
        dump(node, 0, out);
    return out;
}

QByteArray gbk(const QString& text)
{
    return QTextCodec::codecForName("GBK")->fromUnicode(text);
}

// Builds a four-byte header followed by 12-byte records: eight key bytes padded with zeros, one
// zero byte and three tail bytes. Two keys therefore give 4 + 2 * 12 = 28 bytes. The tail argument
// must point to at least three readable bytes.
QByteArray blk(const std::vector<std::string>& keys, const char tail[3] = "\0\0\0")
{
    QByteArray bytes("\x01\x02\x03\x04", 4);
    for (const std::string& key : keys) {
        // Keys longer than eight bytes are cut here, which keeps the padding length below from
        // going negative.
        QByteArray record(key.c_str(), int(std::min<size_t>(key.size(), 8)));
        record.append(QByteArray(8 - record.size(), '\0'));
        record.append('\0');
        // The explicit length matters because a tail may hold zero bytes, at which a plain string
        // append would stop.
        record.append(tail, 3);
        bytes.append(record);
    }
    return bytes;
}

class SectorInfoTest : public SectorFixture
{
};

TEST(OuterText, DecodesAndSplitsEveryLineEnd)
{
    const QString text = QStringLiteral("代码,名称\n600000.SH,浦发");
    EXPECT_EQ(KQ::decodeOuterText(text.toUtf8()), text);
    // The byte order mark must not survive as a first character, or the first header cell would
    // differ.
    EXPECT_EQ(KQ::decodeOuterText("\xEF\xBB\xBF" + text.toUtf8()), text);
    EXPECT_EQ(KQ::decodeOuterText(gbk(text)), text);
    EXPECT_EQ(KQ::decodeOuterText(QByteArray()), QString());
    // A line end closing the text adds no empty last line, and "\r\n" counts as one end. An empty
    // line in the middle is kept, as the next check shows.
    EXPECT_EQ(KQ::splitOuterLines(QStringLiteral("a\r\nb\nc\rd\r\n")), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(KQ::splitOuterLines(QStringLiteral("a\n\nb")), (QStringList{"a", "", "b"}));
    EXPECT_EQ(KQ::splitOuterLines(QString()), QStringList());
}

TEST(SectorInfoTables, IndustryTableCases)
{
    // The rows cover separate rules. ";" separates paths and "-" separates levels, so 600000.SH
    // lands in both 国有银行 and 金融, and its repeated row adds nothing. A path that already starts
    // with T行业 does not nest that root again. Brackets 【】 and empty parts are dropped, and the row
    // with two columns is skipped. A stock joins the last level of its path, not the folders above
    // it.
    CSectorInfo info;
    const QString table = QStringLiteral(
        "代码,名称,行业\n"
        "600000.SH,浦发银行,银行-国有银行;金融\n"
        "600036.SH,招商银行,T行业-银行\n"
        "600000.SH,浦发银行,银行-国有银行\n"
        "000001.SZ,平安银行,【银行】-股份行-;--;;\n"
        "short,line\n"
        "601398.SH,,银行-四大,shifted\n");
    ASSERT_TRUE(info.readSectorBytes(table.toUtf8(), false));
    // The last line's empty column shifts the others left: its category
    // is read from "shifted".
    EXPECT_EQ(treeOf(info), (QStringList{"T行业", "  银行* [600036.SH]", "    国有银行* [600000.SH]",
                                         "    股份行* [000001.SZ]", "  金融* [600000.SH]", "  shifted* [601398.SH]"}))
        << treeOf(info).join(QLatin1Char('\n')).toStdString();
}

TEST(SectorInfoTables, ConceptTableWithTabsAndFolderThatIsAlsoALeaf)
{
    // With true as second argument the fourth column is read, so 电池 and 汽车 stay out of the tree.
    // The first row creates 新能源 as a mere folder and the second adds a stock to that same node
    // instead of making a twin.
    CSectorInfo info;
    const QString table = QStringLiteral(
        "代码\t名称\t行业\t概念\n"
        "300750.SZ\t宁德\t电池\t新能源-锂电池\n"
        "002594.SZ\t比亚迪\t汽车\t新能源\n");
    ASSERT_TRUE(info.readSectorBytes(table.toUtf8(), true));
    EXPECT_EQ(treeOf(info), (QStringList{"T概念", "  新能源* [002594.SZ]", "    锂电池* [300750.SZ]"}));
}

TEST(SectorInfoTables, EncodingsAndLineEndsGiveOneTree)
{
    const QString table = QStringLiteral("代码,名称,行业\n600000.SH,浦发银行,银行-国有银行\n000001.SZ,平安,银行\n");
    QStringList expected;
    {
        CSectorInfo info;
        info.readSectorBytes(table.toUtf8(), false);
        expected = treeOf(info);
    }
    // Guards the comparisons below: if the reference parse gave an empty tree, variants that also
    // parsed to nothing would match it. The three lines are the root, 银行 and 国有银行.
    ASSERT_EQ(expected.size(), 3);
    QString crlf = table;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QString cr = table;
    cr.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    const QByteArray variants[] = {gbk(table), "\xEF\xBB\xBF" + table.toUtf8(), crlf.toUtf8(), cr.toUtf8(), gbk(crlf),
                                   gbk(cr)};
    for (const QByteArray& bytes : variants) {
        // A fresh object for each variant keeps nodes of an earlier parse from hiding a failed
        // one.
        CSectorInfo info;
        ASSERT_TRUE(info.readSectorBytes(bytes, false));
        EXPECT_EQ(treeOf(info), expected);
    }
}

TEST_F(SectorInfoTest, TableFilesByPathAndSpreadsheetsKept)
{
    const QString industry = writeFile(QStringLiteral("t/同花顺行业.csv"), "h,h,h\n600000.SH,a,银行\n");
    const QString conceptOnly = writeFile(QStringLiteral("t/同花顺概念.csv"), "h,h,h,h\n600000.SH,a,b,新能源\n");
    const QString sheet = writeFile(QStringLiteral("t/同花顺行业.xls"),
                                    QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "rest");
    // The length 10 covers the eight header bytes, the zero byte and the "x"; without it the array
    // would end at the zero.
    const QString binary = writeFile(QStringLiteral("t/同花顺行业概念.csv"), QByteArray("h,h,h,h\n\0x", 10));
    CSectorInfo info;
    EXPECT_TRUE(info.readSectorText(industry));
    EXPECT_TRUE(info.readSectorText(conceptOnly)) << "ignored: no 行业 in the path";
    // Created after the two accepted reads, so the count below covers the two refused files, one
    // line each.
    qvtest::LogCapture log;
    EXPECT_FALSE(info.readSectorText(sheet));
    EXPECT_FALSE(info.readSectorText(binary));
    EXPECT_EQ(log.lines().size(), 2u);
    // A missing file counts as success and adds nothing, unlike a file whose content is refused.
    EXPECT_TRUE(info.readSectorText(root() + QStringLiteral("/t/missing行业.csv")));
    EXPECT_EQ(treeOf(info), (QStringList{"T行业", "  银行* [600000.SH]"}));
}

TEST(SectorInfoTables, CategoryPathsAreBounded)
{
    QStringList levels;
    for (int i = 0; i < 40; ++i)
        levels << QStringLiteral("L%1").arg(i);
    CSectorInfo info;
    qvtest::LogCapture log;
    info.readSectorBytes(QStringLiteral("h,h,h\nX.SH,n,%1\n").arg(levels.join(QLatin1Char('-'))).toUtf8(), false);
    int depth = 0;
    // One row makes a single chain, so following first children reaches the deepest node. The loop
    // counts steps below the root, hence the + 1 to include the root in the limit.
    for (NodePtr node = info.m_listNodes.first(); !node->children.isEmpty(); node = node->children.first())
        ++depth;
    EXPECT_EQ(depth + 1, CSectorInfo::kMaxCategoryLevels);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(SectorInfoBlk, RecordReader)
{
    // The "incomplete last" case keeps the header, one whole record and 11 of the second record's
    // 12 bytes, so the second key is dropped. The literal "SH\x01" is split from "00000" because a
    // hex escape would otherwise swallow the zeros. A key with a space inside is rejected too, and
    // reading goes on with the next record.
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QStringList keys;
    } cases[] = {
        {"empty", QByteArray(), {}},
        {"three bytes", QByteArray("abc"), {}},
        {"header only", QByteArray("abcd"), {}},
        {"one record", blk({"SZ000063"}), {"SZ000063"}},
        {"zero tails", blk({"SZ000063", "SH600000", "SZ000001"}), {"SZ000063", "SH600000", "SZ000001"}},
        {"non-zero tails", blk({"SZ000063", "SH600000"}, "\x01\x00\x07"), {"SZ000063", "SH600000"}},
        {"incomplete last", blk({"SZ000063", "SH600000"}).left(4 + 12 + 11), {"SZ000063"}},
        {"short key", blk({"SH6"}), {"SH6"}},
        {"empty and non-printable keys", blk({"", "SH\x01" "00000", "SZ 00001", "SH600000"}), {"SH600000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CSectorInfo::readBlkRecords(c.bytes), c.keys);
    }
}

TEST_F(SectorInfoTest, BlockDefinitions)
{
    // Text before the first group and blank lines are ignored, names are trimmed, and "[a]b" is a
    // block name because its bracket does not close the line. 其他组 is not in the requested list, so
    // 不要 stays out although its file exists. A block without a file still gets a node, and the
    // repeated SZ300750 is kept once.
    const QString dir = root() + QStringLiteral("/block");
    writeFile(QStringLiteral("block/BLOCK.DEF"),
              gbk(QStringLiteral("前面\n[大智慧概念]\r\n锂电池\n\n[a]b\n  缺文件  \n[其他组]\n不要\n[地区板块]\n北京\r\n")));
    writeFile(QStringLiteral("block/锂电池.BLK"), blk({"SZ300750", "SZ002594", "SZ300750"}));
    writeFile(QStringLiteral("block/[a]b.BLK"), blk({"SH600000"}));
    writeFile(QStringLiteral("block/北京.BLK"), blk({"SH601088"}, "\x05\x00\x00"));
    writeFile(QStringLiteral("block/不要.BLK"), blk({"SH600001"}));
    CSectorInfo info;
    info.readBlockDef(dir, {QStringLiteral("大智慧概念"), QStringLiteral("地区板块")});
    EXPECT_EQ(treeOf(info), (QStringList{"大智慧概念", "  锂电池* [SZ300750 SZ002594]", "  [a]b* [SH600000]",
                                         "  缺文件*", "地区板块", "  北京* [SH601088]"}));
}

TEST_F(SectorInfoTest, BlockNamesThatAreNoFileNamesOpenNothing)
{
    const QString dir = root() + QStringLiteral("/deep/block");
    writeFile(QStringLiteral("deep/block/BLOCK.DEF"), "[G]\n../outside\na/b\n..\n");
    // This file and a/b.BLK really exist where the names would lead, so nodes without members
    // prove that neither was read, not that nothing was there.
    writeFile(QStringLiteral("deep/outside.BLK"), blk({"SH600000"}));
    writeFile(QStringLiteral("deep/block/a/b.BLK"), blk({"SH600001"}));
    qvtest::LogCapture log;
    CSectorInfo info;
    info.readBlockDef(dir, {QStringLiteral("G")});
    EXPECT_EQ(treeOf(info), (QStringList{"G", "  ../outside*", "  a/b*", "  ..*"}));
    EXPECT_GE(log.lines().size(), 3u);
}

} // namespace
