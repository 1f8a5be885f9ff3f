/*
 * Checks how clipboard text becomes a list of instrument entries. A clipboard change starts a
 * parse on a separate thread, and its matches come back to the GUI thread as signals that a
 * Recorder collects. The manager remembers what it has reported and leaves it out of later lists
 * until it is removed or cleared. It is created on first use and must exist before the clipboard
 * changes, with the instruments installed and the user's switch already on.
 */
#include "marketviews_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "hubdata/datahelper.h"
#include "market/clipboardmanager.h"
#include "market/parsestockcodethread.h"
#include "mktinfo/exchangeclient.h"
#include "seatcfg/userconfig.h"
#include "support/logcapture.h"
#include "support/qvtest.h"

namespace KQ {

class CClipboardManagerTestAccess
{
public:
    /** Waits until a started parse has ended and delivers what it queued. */
    static void waitParse(CClipboardManager* m)
    {
        // disconnectAll() leaves no parse thread behind, and a test still copies text after it, so
        // the pointer can be null here.
        if (m->m_pParseThread)
            m->m_pParseThread->wait();
        // What the parse thread queued waits in the GUI thread's event loop, so waiting for the
        // thread alone would deliver nothing.
        qvtest::spin(10);
    }
    static CParseStockCodeThread* parser(CClipboardManager* m) { return m->m_pParseThread; }
};

} // namespace KQ

namespace {

using KQ::CClipboardManager;
using KQ::CClipboardManagerTestAccess;
using markettest::inst;
typedef QVector<QString> Entries;

/** What the manager emitted, received on the GUI thread. */
class Recorder : public QObject
{
public:
    explicit Recorder(CClipboardManager* m)
    {
        // The recorder is the context object of both connections, so the slots run in its thread
        // and the connections end when it is destroyed.
        connect(m, &CClipboardManager::sigAddStock, this, [this](QVector<QString> e) { added.append(e); });
        connect(m, &CClipboardManager::sigShowDialog, this, [this] { ++dialogs; });
    }
    QList<Entries> added;
    int dialogs = 0;
};

// Builds the exact text the manager reports: code, three blanks, name. The same text is what
// remove() expects.
QString entry(const char* code, const char* name)
{
    return QString::fromUtf8(code) + QStringLiteral("   ") + QString::fromUtf8(name);
}

class ClipboardManagerTest : public markettest::MarketViewsFixture
{
protected:
    // The instruments and the switch are set before any test touches the manager, because one
    // created while the switch is off does not watch the clipboard.
    void SetUp() override
    {
        MarketViewsFixture::SetUp();
        // Code 000001 is an index in SH and a stock in SZ, which serves the tests on double codes
        // and on the stock filter. One name has a blank and a full-width letter, and the option
        // and the spreads are there to be ignored.
        std::vector<mwservice::CInstrumentDetailPtr> records = {
            inst("SH", "600000", "浦发银行"),   inst("SH", "000001", "上证指数"),
            inst("SZ", "000001", "平安银行"),   inst("SF", "cu2409", "沪铜2409"),
            inst("DF", "m2409-C-3000", "豆粕购"), inst("DF", "SP a2409&a2501", "豆一价差"),
            inst("SZ", "000002", "万 科Ａ"),
        };
        mwservice::DataHelper::markArbitrage("IF2409/IF2412");
        records.push_back(inst("IF", "IF2409/IF2412", "股指跨期"));
        installInstruments(records);
        utils::CManualSingletonT<KQ::CExchangeClient>::instance()->setInstruments(records);
        KQ::getUserConfig()->setClipboardEnabled(true);
    }
    // The manager goes first, so that clearing the clipboard cannot start another parse.
    void TearDown() override
    {
        utils::CSingletonT<CClipboardManager>::release();
        QGuiApplication::clipboard()->clear();
        MarketViewsFixture::TearDown();
    }

    static CClipboardManager* manager() { return utils::CSingletonT<CClipboardManager>::instance(); }
    // The text is set before manager() is called here, so a test must have created the manager
    // earlier, as the Recorder line does; otherwise the change would pass unseen.
    static void copy(const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
        CClipboardManagerTestAccess::waitParse(manager());
    }
};

TEST_F(ClipboardManagerTest, ACodeOfTwoMarketsThenTheSameTextAgain)
{
    Recorder rec(manager());
    // A new manager reports stocks only, which would drop the index that shares this code.
    manager()->setOnlyStock(false);
    copy("buy 000001 now");
    ASSERT_EQ(rec.added.size(), 1);
    EXPECT_EQ(rec.added[0], (Entries{entry("000001", "上证指数"), entry("000001", "平安银行")}));
    EXPECT_EQ(rec.dialogs, 1);
    copy("buy 000001 now!"); // a change with the same keyword: nothing new, dialog again
    ASSERT_EQ(rec.added.size(), 2);
    EXPECT_TRUE(rec.added[1].isEmpty());
    EXPECT_EQ(rec.dialogs, 2);
}

TEST_F(ClipboardManagerTest, EachDistinctMatchedTextIsResolvedOnce)
{
    // "000001" is listed twice among the keywords (one code in two markets).
    KQ::CExchangeClient* exchange = utils::CManualSingletonT<KQ::CExchangeClient>::instance();
    Recorder rec(manager());
    manager()->setOnlyStock(false);
    const struct
    {
        const char* text;
        size_t resolutions;
    } cases[] = {{"buy 000001 now", 1}, {"000001,600000;000001 000001", 2}};
    for (const auto& c : cases) {
        // Forgets the entries of the case before; otherwise 000001 would be missing from the
        // second list as already reported.
        manager()->clear();
        const size_t before = exchange->codeInstrumentCalls();
        copy(QString::fromUtf8(c.text));
        // The first text has one distinct keyword, though it belongs to two markets. The second
        // names 000001 three times and 600000 once, which makes two lookups.
        EXPECT_EQ(exchange->codeInstrumentCalls() - before, c.resolutions) << c.text;
    }
    ASSERT_EQ(rec.added.size(), 2);
    EXPECT_EQ(rec.added[0], (Entries{entry("000001", "上证指数"), entry("000001", "平安银行")}));
    EXPECT_EQ(rec.added[1],
              (Entries{entry("000001", "上证指数"), entry("000001", "平安银行"), entry("600000", "浦发银行")}));
}

TEST_F(ClipboardManagerTest, KeywordsTwiceFullWidthLowerCaseAndBlanks)
{
    Recorder rec(manager());
    manager()->setOnlyStock(false);
    // Twice the same code, the name of the same instrument, a spaced
    // lower-case futures code, full-width digits and a name with a blank.
    copy(QString::fromUtf8("600000,600000 浦发 银行\ncu 2409 ６０００００ 万科Ａ"));
    // Six mentions shrink to three entries, since four of them mean 600000. The entries follow the
    // order of first mention.
    ASSERT_EQ(rec.added.size(), 1);
    EXPECT_EQ(rec.added[0], (Entries{entry("600000", "浦发银行"), entry("cu2409", "沪铜2409"),
                                     entry("000002", "万 科Ａ")}));
}

TEST_F(ClipboardManagerTest, NoKeywordNoSignalAndOptionsAndSpreadsAreNoKeywords)
{
    Recorder rec(manager());
    manager()->setOnlyStock(false);
    copy("nothing to see here");
    copy(QString::fromUtf8("m2409-C-3000 豆粕购 SP a2409&a2501 豆一价差 IF2409/IF2412 股指跨期"));
    // Without a keyword no signal comes at all, unlike a known keyword, which still brings an
    // empty list and the dialog.
    EXPECT_TRUE(rec.added.isEmpty());
    EXPECT_EQ(rec.dialogs, 0);
}

TEST_F(ClipboardManagerTest, StocksOnlyBothWays)
{
    Recorder rec(manager());
    // The filter is on by default, so the index 000001 and the future are dropped and only the SZ
    // stock is left.
    copy("000001 cu2409");
    ASSERT_EQ(rec.added.size(), 1);
    EXPECT_EQ(rec.added[0], (Entries{entry("000001", "平安银行")}));
    manager()->setOnlyStock(false);
    copy("000001 cu2409 ");
    ASSERT_EQ(rec.added.size(), 2);
    // The stock 000001 was reported by the first copy, so only the two entries the filter had held
    // back are new.
    EXPECT_EQ(rec.added[1], (Entries{entry("000001", "上证指数"), entry("cu2409", "沪铜2409")}));
}

TEST_F(ClipboardManagerTest, RemoveClearAndInsertStock)
{
    Recorder rec(manager());
    copy("600000");
    ASSERT_EQ(rec.added.size(), 1);
    // The first call finds the reported entry and takes it out, so the second has nothing left to
    // remove.
    EXPECT_TRUE(manager()->remove(entry("600000", "浦发银行")));
    EXPECT_FALSE(manager()->remove(entry("600000", "浦发银行")));
    EXPECT_FALSE(manager()->remove("not listed"));
    copy("600000 ");
    ASSERT_EQ(rec.added.size(), 2);
    EXPECT_EQ(rec.added[1].size(), 1); // reported again after the remove
    manager()->clear();
    copy(" 600000");
    ASSERT_EQ(rec.added.size(), 3);
    EXPECT_EQ(rec.added[2].size(), 1);

    // insertStock: an entry once, then an empty list; no dialog; the switch turns on.
    KQ::getUserConfig()->setClipboardEnabled(false);
    const int dialogs = rec.dialogs;
    mwservice::CInstrumentDetailPtr pingan = inst("SZ", "000001", "平安银行");
    // The stock was not reported in this test so far, so the first call brings one entry and the
    // second an empty list.
    manager()->insertStock(pingan);
    manager()->insertStock(pingan);
    qvtest::spin(10);
    ASSERT_EQ(rec.added.size(), 5);
    EXPECT_EQ(rec.added[3], (Entries{entry("000001", "平安银行")}));
    EXPECT_TRUE(rec.added[4].isEmpty());
    EXPECT_EQ(rec.dialogs, dialogs);
    EXPECT_TRUE(KQ::getUserConfig()->isClipboardEnabled());

    // A non-stock with the filter on: nothing, and the switch stays as it was.
    KQ::getUserConfig()->setClipboardEnabled(false);
    mwservice::CInstrumentDetailPtr index = inst("SH", "000001", "上证指数");
    mwservice::CInstrumentDetailPtr none;
    // setOnlyStock() is not called in this test, so the filter still holds and rejects the index;
    // the null instrument is ignored too. Neither call emits a list, which keeps the count at 5.
    manager()->insertStock(index);
    manager()->insertStock(none);
    qvtest::spin(10);
    EXPECT_EQ(rec.added.size(), 5);
    EXPECT_FALSE(KQ::getUserConfig()->isClipboardEnabled());
}

TEST_F(ClipboardManagerTest, SwitchOffStopAndStartWatching)
{
    Recorder rec(manager());
    KQ::getUserConfig()->setClipboardEnabled(false);
    manager()->startParser();
    // The switch alone silences the manager, even after startParser(). Nothing is remembered from
    // this copy, so 600000 still counts as new further down.
    copy("600000");
    EXPECT_TRUE(rec.added.isEmpty());

    KQ::getUserConfig()->setClipboardEnabled(true);
    manager()->stopPaeser();
    copy("600000 ");
    EXPECT_TRUE(rec.added.isEmpty());
    manager()->startParser();
    manager()->startParser(); // one connection, not two
    copy(" 600000");
    EXPECT_EQ(rec.added.size(), 1);
    // A second connection would have raised the dialog twice for one change.
    EXPECT_EQ(rec.dialogs, 1);

    // Created while the switch is off: not watching.
    utils::CSingletonT<CClipboardManager>::release();
    KQ::getUserConfig()->setClipboardEnabled(false);
    // The first recorder was bound to the released manager, so the new one needs its own. Turning
    // the switch on afterwards does not start the watching by itself.
    Recorder off(manager());
    KQ::getUserConfig()->setClipboardEnabled(true);
    copy("600000");
    EXPECT_TRUE(off.added.isEmpty());
}

TEST_F(ClipboardManagerTest, HtmlOnlyIsSearchedInItsSource)
{
    Recorder rec(manager());
    QMimeData* html = new QMimeData;
    // The code stands only inside an attribute and the visible text is "x", so a match proves that
    // the markup itself was searched.
    html->setHtml("<td class=\"600000\">x</td>");
    // The clipboard takes ownership of the mime data, so the test does not delete it.
    QGuiApplication::clipboard()->setMimeData(html);
    CClipboardManagerTestAccess::waitParse(manager());
    ASSERT_EQ(rec.added.size(), 1);
    EXPECT_EQ(rec.added[0], (Entries{entry("600000", "浦发银行")}));
}

TEST_F(ClipboardManagerTest, OthersConnectionsSurviveAndNothingIsLogged)
{
    int others = 0;
    QObject receiver;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &receiver, [&others] { ++others; });
    // Capturing starts before the manager is created in the next line, so its whole life is
    // covered.
    qvtest::LogCapture log;
    Recorder rec(manager());
    copy("secret 600000 password");
    manager()->stopPaeser();
    manager()->startParser();
    manager()->disconnectAll();
    EXPECT_EQ(CClipboardManagerTestAccess::parser(manager()), nullptr);
    utils::CSingletonT<CClipboardManager>::release();
    QGuiApplication::clipboard()->setText("after");
    // One change comes from copy() and one from "after". The foreign slot must see both, so
    // stopping, disconnecting and releasing may cut only the manager's own connections.
    EXPECT_EQ(others, 2);
    for (const qvtest::LogLine& line : log.lines()) {
        EXPECT_EQ(line.message.find("secret"), std::string::npos) << line.message;
        EXPECT_EQ(line.message.find("600000"), std::string::npos) << line.message;
    }
}

TEST_F(ClipboardManagerTest, DisconnectAllEndsParsingAndReleaseWaitsForAParse)
{
    Recorder rec(manager());
    manager()->disconnectAll();
    manager()->startParser(); // reconnects, but there is no parser
    copy("600000");
    EXPECT_TRUE(rec.added.isEmpty());

    // Released while the first parse (which builds the automaton) runs.
    utils::CSingletonT<CClipboardManager>::release();
    // Creates the new manager now, so that it is watching when the text changes.
    manager();
    // Set directly and not through copy(), which would wait for the parse and leave nothing
    // running when release() is called.
    QGuiApplication::clipboard()->setText("600000 000001");
    utils::CSingletonT<CClipboardManager>::release();
    // Handles events that may still be queued from the released manager; the test passes if
    // nothing breaks.
    qvtest::spin(20);
}

} // namespace
