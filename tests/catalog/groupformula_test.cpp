// The basket-formula rewrite.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStringList>

#include <random>

#include "catalog/groupformula.h"
#include "catalog/groupformula_p.h"

namespace {

// The weights are resized to match the codes and stay at 0. The expected scripts hold stock codes
// but no weights, so only the codes and their order matter here.
KQ::StockWeightDetail basketOf(const QStringList& codes)
{
    KQ::StockWeightDetail b;
    for (const QString& c : codes)
        b.stocks.append(c);
    b.weight.resize(codes.size());
    return b;
}

// Shared by several tests, so its order is part of their expected texts: SH600000 becomes inner1
// and SZ000001 becomes inner2.
const KQ::StockWeightDetail kTwo = basketOf({"SH600000", "SZ000001"});

TEST(GroupFormula, ThePartsExampleByteForByte)
{
    // A marker value: a rewrite that succeeds must leave the caller's error text alone.
    QString error = "untouched";
    // The STKINDI line turns into a block with one call per stock, and its name X is dropped. The
    // WEIGHTSUM line turns into such a block plus a last line: its fourth argument, 1, goes into
    // the stkindi calls and its third, 5, into weightsum. Arguments keep the blank before them,
    // hence the double spaces in the expected text.
    const QString out = KQ::getGroupVbScriptContent("B1", "A:=1;\nX := STKINDI($B1, CLOSE, 1, 2)\nY := WEIGHTSUM($B1, CLOSE, 5, 1)\n",
                                                    kTwo, error);
    EXPECT_EQ(out, "A:=1;\n"
                   "_begin_groupformula_; _stk.inner1 := STKINDI('SH600000', CLOSE, 1, 2); "
                   "_stk.inner2 := STKINDI('SZ000001', CLOSE, 1, 2); _testformula := c; _end_groupformula_\n"
                   "_begin_groupformula_; _stk.inner1 := stkindi('SH600000',  CLOSE, 0,  1); "
                   "_stk.inner2 := stkindi('SZ000001',  CLOSE, 0,  1); _testformula := c; _end_groupformula_;\n"
                   "Y:=weightsum( CLOSE,  5)\n\n");
    EXPECT_EQ(error, "untouched");
}

TEST(GroupFormula, CasesOfTheRewrite)
{
    // An assignment is rewritten only after a line break, so the text without a leading "\n"
    // merely has its $B replaced by __stockList. Names compare without regard to letter case, and
    // a $ name of another basket gives an empty result plus an error. An empty basket still yields
    // the block, with no inner calls in it. Numbering restarts at inner1 for each assignment.
    const struct
    {
        const char* name;
        QString basketName;
        QString formula;
        KQ::StockWeightDetail basket;
        QString expected;
        // "kept" is what the loop stores beforehand, so here it means that the error was not
        // written.
        QString error;
    } cases[] = {
        {"wrong reference", "B1", "\nX:=STKINDI($B2,C,1,2)", kTwo, "", "股票篮子引用名错误"},
        {"no $ at all", "B1", "\nX:=MA(C,5);", kTwo, "\nX:=MA(C,5);", "kept"},
        {"bare reference, other case", "b1", "\nX:=SUM($B1)+$B1;", kTwo, "\nX:=SUM(__stockList)+__stockList;", "kept"},
        {"bare reference naming another basket", "b1", "\nX:=SUM($B9);", kTwo, "", "股票篮子引用名错误"},
        {"empty basket", "B", "\nX:STKINDI($B,C,1,2)", basketOf({}), "\n_begin_groupformula_; _testformula := c; _end_groupformula_", "kept"},
        {"first line is not rewritten", "B", "X:=STKINDI($B,C,1,2)", kTwo, "X:=STKINDI(__stockList,C,1,2)", "kept"},
        {"call letter case kept", "B", "\nx:=stKindi($b,C,1,2)", basketOf({"S1"}),
         "\n_begin_groupformula_; _stk.inner1 := stKindi('S1',C,1,2); _testformula := c; _end_groupformula_", "kept"},
        {"two identical assignments", "B", "\nX:=STKINDI($B,C,1,2)\nX:=STKINDI($B,C,1,2)", basketOf({"S1"}),
         "\n_begin_groupformula_; _stk.inner1 := STKINDI('S1',C,1,2); _testformula := c; _end_groupformula_"
         "\n_begin_groupformula_; _stk.inner1 := STKINDI('S1',C,1,2); _testformula := c; _end_groupformula_",
         "kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error = "kept";
        EXPECT_EQ(KQ::getGroupVbScriptContent(c.basketName, c.formula, c.basket, error), c.expected);
        EXPECT_EQ(error, c.error);
        // The plain search gets its own error text, so a message left by the first call cannot
        // hide a missing one.
        QString plainError = "kept";
        EXPECT_EQ(KQ::detail::rewriteGroupScript(c.basketName, c.formula, c.basket, plainError,
                                                 KQ::detail::GroupSearch::Plain),
                  c.expected);
        EXPECT_EQ(plainError, c.error);
    }
}

TEST(GroupFormula, HelpersOfTheRewrite)
{
    // Each occurrence of the reference within a call gets the same stock, so F($B,$B) gives
    // F('A','A') and then F('B','B'). The "v" does not show up in the result.
    EXPECT_EQ(KQ::generateGroupFormula("F($B,$B)", "$B", "v", ":=", basketOf({"A", "B"})),
              "_stk.inner1 := F('A','A'); _stk.inner2 := F('B','B'); _testformula := c; ");
    QString error;
    // Accepted: without its $ signs "$A$bc" is "Abc", which differs from "abc" only in letter
    // case.
    EXPECT_TRUE(KQ::checkGroupBasketCompile("abc", "$A$bc", "x", error));
    // The reference fits the basket here; the empty third argument alone makes the check fail.
    EXPECT_FALSE(KQ::checkGroupBasketCompile("abc", "$abc", "", error));
    EXPECT_EQ(error, "股票篮子为空或者未知错误");
}

// Random texts from the pieces the patterns care about: the anchored search
// must give what searching the patterns from every position gives.
TEST(GroupFormula, AnchoredSearchEqualsThePlainSearch)
{
    // Line break, comma and closing bracket are listed twice, which doubles their chance of being
    // drawn. The last piece starts with the long s, which Unicode case folding maps to a plain s,
    // so ignoring case is tried beyond ASCII too.
    const QStringList pieces = {"\n", "\n", " ", "\t", "X", "y1", ":=", ":", "=", "STKINDI(", "stkindi(", "WeightSum(",
                                "WEIGHTSUM (", "$B", "$b", "$C", "$", ",", ",", ")", ")", "(", "CLOSE", "1", ";",
                                "_", "é", "ſTKINDI("};
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(20240601);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        // Counts pieces, not characters: 1 to 40 of them.
        const int length = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < length; ++i)
            text += pieces.at(static_cast<int>(rng() % pieces.size()));
        // An odd draw gives two stocks, an even one an empty basket.
        const KQ::StockWeightDetail basket = basketOf(rng() % 2 ? QStringList{"S1", "S2"} : QStringList{});
        QString e1 = "e", e2 = "e";
        const QString anchored = KQ::detail::rewriteGroupScript("B", text, basket, e1, KQ::detail::GroupSearch::Anchored);
        const QString plain = KQ::detail::rewriteGroupScript("B", text, basket, e2, KQ::detail::GroupSearch::Plain);
        ASSERT_EQ(anchored, plain) << text.toStdString();
        ASSERT_EQ(e1, e2) << text.toStdString();
    }
}

TEST(GroupFormula, LongBlankAndUnclosedTextsStayFast)
{
    // Long runs of blanks are costly for a search that starts anew at every position, as each
    // start may scan the rest of the run.
    const QString blank = QString("\nX:=STKINDI($B,C,1,2)") + QString(40000, '\n') + "Y:=1;";
    const QString unclosed = QString("\nX:=STKINDI($B,C,1") + QString(20000, '\n') + QString("\nZ:=WEIGHTSUM($B,1,")
        + QString(20000, ' ') + "\n)";
    for (const QString& text : {blank, unclosed}) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        const QString out = KQ::getGroupVbScriptContent("B", text, kTwo, error);
        EXPECT_LT(timer.elapsed(), 2000); // the plain search takes minutes
        EXPECT_FALSE(out.isEmpty());
    }
    // A short unclosed text, compared with the plain search.
    const QString small = QString("\nX:=STKINDI($B,C,1") + QString(300, '\n') + "\nW:=WEIGHTSUM($B,1,2,";
    // Only 300 line breaks, so that the plain search, too, ends quickly enough to serve as the
    // reference.
    QString e1, e2;
    EXPECT_EQ(KQ::getGroupVbScriptContent("B", small, kTwo, e1),
              KQ::detail::rewriteGroupScript("B", small, kTwo, e2, KQ::detail::GroupSearch::Plain));
}

} // namespace
