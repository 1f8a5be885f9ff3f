// Grid parameters as display texts, the UI data of a strategy, the panel's
// arguments in an engine request, and the "strategyTrade" settings element.
#include <QDomDocument>
#include <QSignalSpy>

#include <algorithm>

#include "catalog/fromulaexpanddata.h"
#include "common/xmlread.h"
#include "common/xmlwrite.h"
#include "support/logcapture.h"
#include "strategy_fixture.h"

using namespace strategytest;

namespace {

typedef QMap<QString, QString> Texts;

class StrategyPanelTest : public StrategyFixture
{
protected:
    void SetUp() override
    {
        // The base setup has to come first, because it clears the trader centre and would wipe
        // instruments installed earlier.
        StrategyFixture::SetUp();
        // The ticks decide the digits of price texts: 0.001 gives three. Codes missing here, such
        // as XX1 and ZZ1, fall back to two.
        installInstruments({inst("SH", "600000", 0.001), inst("SHO", "ABC", 0.0001), inst("SF", "cu2409", 10)});
    }

    /** A panel with distinct values in every grid field. */
    static boost::shared_ptr<KQ::CFromulaExpandData> panel(const QString& name = QStringLiteral("网格策略"))
    {
        boost::shared_ptr<KQ::CFromulaExpandData> p(new KQ::CFromulaExpandData);
        p->m_qsFormula = name;
        p->m_qsAccount = QStringLiteral("panel-account");
        // Prices and ratios carry more digits than their texts show, so a test can tell the text
        // from the number: 10.1234 becomes "10.123" and init_buy_ratio 0.03123456 becomes
        // "0.031235".
        p->min_buy_price = 10.1234;
        p->base_buy_price = 10.5;
        p->min_buy_volume = 300;
        p->max_sell_price = 12.0;
        p->back_ratio = 0.0312345;
        p->init_buy_ratio = 0.03123456;
        p->buy_amount_rate = 1.25;
        p->mean_retio = 0.5;
        // This is the input prompt, not a real value. The display map keeps it, while the UI data
        // turns it into an empty text.
        p->bankuai = QStringLiteral("请输入");
        p->spare_bankuai = QStringLiteral("银行");
        // A null text must still appear in the map, as an empty entry.
        p->end_restore = QString();
        p->back_time = QStringLiteral("14:55:00");
        p->mean_period = -7;
        return p;
    }

    static KQ::ExpandVariableData variable(const QString& bind, const QString& value)
    {
        KQ::ExpandVariableData v;
        v.bind = bind;
        v.value = value;
        return v;
    }

    /** Saves the registry into a fresh document and returns its "strategyTrade" element. */
    QDomElement save(QDomDocument& doc)
    {
        // saveSettings fills the element it is given, whereas loadSettings looks for
        // "strategyTrade" below its argument. The extra "settings" level makes the saved document
        // fit for loading again.
        QDomElement settings = doc.createElement(QStringLiteral("settings"));
        doc.appendChild(settings);
        QDomElement element = doc.createElement(QStringLiteral("strategyTrade"));
        settings.appendChild(element);
        manager()->saveSettings(element, doc);
        return element;
    }

    /** Loads a settings document into the manager. */
    void loadText(const QString& xml)
    {
        QDomDocument doc;
        ASSERT_TRUE(KQ::readXmlDocument(xml.toUtf8(), doc)) << xml.toStdString();
        QDomElement root = doc.documentElement();
        // The root element is passed in, so the text given must hold "strategyTrade" somewhere
        // below its root.
        manager()->loadSettings(root);
    }
};

// --- Display texts ----------------------------------------------------------------------

TEST_F(StrategyPanelTest, DisplayMapByKindWithThePricePrecision)
{
    StrategyPtr record = plainRecord();
    // One key is foreign to the grid and one clashes with it. The foreign entry survives, and the
    // grid text replaces "old".
    const Texts other{{QStringLiteral("own"), QStringLiteral("kept")}, {QStringLiteral("min_buy_price"), "old"}};
    const Texts known = record->expandDataTomapData(panel(), other, QStringLiteral("SH600000"));
    // 40 grid texts and the foreign "own"; "min_buy_price" is a grid key already and adds nothing.
    EXPECT_EQ(known.size(), 41);
    EXPECT_EQ(known.value("own"), QStringLiteral("kept"));
    EXPECT_EQ(known.value("min_buy_price"), QStringLiteral("10.123")) << "precision 3 from the tick 0.001";
    EXPECT_EQ(known.value("base_buy_price"), QStringLiteral("10.500"));
    EXPECT_EQ(known.value("back_ratio"), QStringLiteral("0.031")) << "a rate with the price precision";
    EXPECT_EQ(known.value("buy_amount_rate"), QStringLiteral("1.250"));
    EXPECT_EQ(known.value("init_buy_ratio"), QStringLiteral("0.031235")) << "one of the four ratios: 6";
    // Not set by panel(), so this is the default 0.01 written with the six digits of the ratios.
    EXPECT_EQ(known.value("sell_increase_ratio"), QStringLiteral("0.010000"));
    EXPECT_EQ(known.value("min_buy_volume"), QStringLiteral("300"));
    EXPECT_EQ(known.value("init_buy_amount"), QStringLiteral("10000")) << "no digit groups";
    EXPECT_EQ(known.value("mean_period"), QStringLiteral("-7"));
    EXPECT_EQ(known.value("bankuai"), QStringLiteral("请输入")) << "the display map keeps the placeholder";
    EXPECT_EQ(known.value("end_restore"), QString());
    EXPECT_TRUE(known.contains("end_restore"));
    EXPECT_EQ(known.value("back_time"), QStringLiteral("14:55:00"));

    // Only fields with the price precision drop to two digits; the ratios keep six whatever the
    // instrument.
    const Texts unknown = record->expandDataTomapData(panel(), Texts(), QStringLiteral("XX1"));
    EXPECT_EQ(unknown.value("min_buy_price"), QStringLiteral("10.12")) << "precision 2 for an unknown instrument";
    EXPECT_EQ(unknown.value("init_buy_ratio"), QStringLiteral("0.031235"));

    boost::shared_ptr<KQ::CFromulaExpandData> odd = panel();
    // A price that is not a number gets a fixed text saying so instead of digits.
    odd->min_buy_price = std::nan("");
    EXPECT_EQ(record->expandDataTomapData(odd, Texts(), "SH600000").value("min_buy_price"), QStringLiteral("非法值"));
    // Without a panel the result is empty: even the entries of `other` are dropped.
    EXPECT_TRUE(record->expandDataTomapData(boost::shared_ptr<KQ::CFromulaExpandData>(), other, "").isEmpty());
}

// The strategy name decides the kind. Grid kinds get a code and, with a panel, the grid texts;
// others get the panel's arguments. Account and account type are written for both.
TEST_F(StrategyPanelTest, UiDataOfGridAndOtherStrategies)
{
    struct Case
    {
        int type;
        const char* text;
    };
    // Types without a text of their own, here 5, -1 and 0, give an empty string.
    const Case types[] = {{1, "FUTURE"}, {2, "STOCK"}, {3, "CREDIT"}, {6, "STOCK_OPTION"}, {7, "HUGANGTONG"},
                          {11, "SHENGANGTONG"}, {5, ""}, {-1, ""}, {0, ""}};
    for (const Case& c : types) {
        StrategyPtr record = plainRecord(QStringLiteral("趋势"), QStringLiteral("SH600000"));
        record->m_nAccountType = c.type;
        Texts out;
        manager()->genStrategyUiData(out, record);
        EXPECT_EQ(out.value("accountType"), QString::fromUtf8(c.text)) << c.type;
    }

    // A non-grid strategy with a panel: its arguments, the account, no code.
    StrategyPtr trend = plainRecord(QStringLiteral("趋势"), QStringLiteral("SH600000"));
    // Differs from the panel's own account, so the result shows that the record's account is the
    // one used.
    trend->m_qsAccount = QStringLiteral("acc");
    trend->m_nAccountType = 2;
    trend->m_pExpandData = panel(QStringLiteral("趋势"));
    trend->m_pExpandData->m_lstVariable = {variable("len", "20")};
    // A leftover entry shows that the map is replaced and not merely added to.
    Texts out{{QStringLiteral("stale"), QStringLiteral("x")}};
    manager()->genStrategyUiData(out, trend);
    EXPECT_EQ(out, (Texts{{"len", "20"}, {"account", "acc"}, {"accountType", "STOCK"}}))
        << "the panel's arguments replace the map";

    // Grid kinds: the code and the grid texts, the placeholder blanked.
    StrategyPtr grid = plainRecord(QStringLiteral("网格策略"), QStringLiteral("SH600000"));
    grid->m_pExpandData = panel();
    out.clear();
    manager()->genStrategyUiData(out, grid);
    EXPECT_EQ(out.value("code"), QStringLiteral("SH600000"));
    EXPECT_EQ(out.value("min_buy_price"), QStringLiteral("10.123"));
    EXPECT_EQ(out.value("init_buy_ratio"), QStringLiteral("0.031235"));
    EXPECT_EQ(out.value("bankuai"), QString()) << "\"请输入\" comes out empty";
    EXPECT_EQ(out.value("spare_bankuai"), QStringLiteral("银行"));
    // 40 grid texts with account, accountType and code. This panel holds no variables that could
    // add more.
    EXPECT_EQ(out.size(), 43);

    // Has a grid name but no panel: the code is still written, while the grid texts are missing.
    StrategyPtr option = plainRecord(QStringLiteral("期权网格"), QStringLiteral("SHOABC"));
    out.clear();
    manager()->genStrategyUiData(out, option);
    EXPECT_EQ(out.value("code"), QStringLiteral("SHOABC")) << "exchange code and instrument code";
    EXPECT_EQ(out.size(), 3) << "no panel: account, accountType, code";
    option->m_qsStock = QStringLiteral("SHOZZZ");
    // The map is not cleared here, so the new code has to overwrite the one from the call before.
    manager()->genStrategyUiData(out, option);
    EXPECT_EQ(out.value("code"), QStringLiteral("SHOZZZ")) << "unknown: the record's key";

    // The third grid kind, on an instrument that is not installed: its prices show two digits.
    StrategyPtr ratio = plainRecord(QStringLiteral("比例网格"), QStringLiteral("ZZ1"));
    ratio->m_pExpandData = panel();
    out.clear();
    manager()->genStrategyUiData(out, ratio);
    EXPECT_EQ(out.value("min_buy_price"), QStringLiteral("10.12"));
}

// The arguments sent to the engine are merged from the formula's defaults and the panel. Which
// source wins for a shared name depends on the script type, so the same setup runs for types 0 and
// 1.
TEST_F(StrategyPanelTest, PanelArgumentsInTheRequestByScriptType)
{
    for (int scriptType : {0, 1}) {
        SCOPED_TRACE(scriptType);
        KQ::CFormulaDetail f = formula(QStringLiteral("P%1").arg(scriptType), scriptType);
        f.arguName = {"a", "b", "c"};
        // Two defaults for three names: "c" has none and is sent as "0".
        f.argDefault = {0.1, 2};
        addFormula(f);
        StrategyPtr record = formulaRecord(f.showName, QStringLiteral("SH600000"));
        record->m_qsAccount = QStringLiteral("acc");
        record->m_pExpandData = panel(f.showName);
        // The panel sets "b" only, the one name on which both sources disagree.
        record->m_pExpandData->m_lstVariable = {variable("b", "panel")};
        manager()->addStrategy(record);
        // Forgets earlier engine calls, so that engineRequests() returns just what this run sends.
        engine()->clearCalls();
        ASSERT_TRUE(record->run());
        const std::vector<se::RPCFormulaParam> sent = engineRequests();
        ASSERT_EQ(sent.size(), 1u);
        const std::map<std::string, std::string>& args = sent[0].m_mapParams;
        // Written with 17 significant digits, enough to get exactly the same double back from the
        // text.
        EXPECT_EQ(args.at("a"), "0.10000000000000001");
        EXPECT_EQ(args.at("c"), "0");
        // Python writes the defaults first and the panel over them; the formula language the other way.
        EXPECT_EQ(args.at("b"), scriptType == 1 ? "panel" : "2");
        EXPECT_EQ(args.at("account"), "acc") << "the record's account over the panel's";
        EXPECT_EQ(args.count("accountType"), 1u);
    }
}

// --- Settings ---------------------------------------------------------------------------------

TEST_F(StrategyPanelTest, GridStrategyRoundTripOverEveryAttribute)
{
    // Saves a grid strategy, drops everything in memory, loads the document and compares. The
    // values are chosen to differ from what a missing attribute would give, so an attribute lost
    // on the way shows up.
    StrategyPtr record = plainRecord(QStringLiteral("网格策略"), QStringLiteral("SH600000"));
    record->m_nScriptType = 1;
    record->m_nPeriod = 86400;
    record->m_nRunMode = 1;
    record->m_qsAccount = QStringLiteral("acc");
    record->m_nAccountType = 2;
    record->m_bAutoBalance = true;
    record->m_nBalanceTime = 1455;
    record->m_pExpandData = panel();
    record->m_pExpandData->m_lstVariable = {variable("len", "20")};
    record->m_pExpandData->bankuai = QStringLiteral("白酒");
    manager()->addStrategy(record);

    QDomDocument doc;
    const QDomElement element = save(doc);
    const QDomElement item = element.firstChildElement();
    ASSERT_FALSE(item.isNull());
    EXPECT_EQ(item.tagName(), QStringLiteral("item"));
    EXPECT_EQ(item.attribute("m_bAutoBalance"), QStringLiteral("1"));
    EXPECT_EQ(item.attribute("m_nBalanceTime"), QStringLiteral("1455"));
    // The key is spelled "peroid" both here and in the loading tests; a different spelling would
    // leave the periods in saved settings unread.
    EXPECT_EQ(item.attribute("peroid"), QStringLiteral("86400"));
    EXPECT_EQ(item.attribute("min_buy_price"), QStringLiteral("10.123"));
    // Saving has a side effect: the grid texts are also stored in the record's m_mapUiParams.
    EXPECT_EQ(record->m_mapUiParams.value("min_buy_price"), QStringLiteral("10.123")) << "kept on the record";

    // With the manager released and the test's pointer dropped, whatever is found after loading
    // can come only from the document.
    utils::CSingletonT<KQ::CStrategyTradeManager>::release();
    record.reset();
    QDomElement settings = doc.documentElement();
    manager()->loadSettings(settings);
    StrategyPtr back;
    ASSERT_TRUE(manager()->getStrategy(1, back));
    EXPECT_EQ(back->m_nScriptType, 1);
    EXPECT_EQ(back->m_qsName, QStringLiteral("网格策略"));
    EXPECT_EQ(back->m_qsStock, QStringLiteral("SH600000"));
    EXPECT_EQ(back->m_nPeriod, 86400);
    EXPECT_EQ(back->m_nRunMode, 1);
    EXPECT_EQ(back->m_qsAccount, QStringLiteral("acc"));
    EXPECT_EQ(back->m_nAccountType, 2) << "not the panel's text \"STOCK\"";
    EXPECT_TRUE(back->m_bAutoBalance);
    EXPECT_EQ(back->m_nBalanceTime, 1455);
    ASSERT_TRUE(back->m_pExpandData);
    const KQ::CFromulaExpandData& p = *back->m_pExpandData;
    // The panel's account is saved inside FromulaExpandData, apart from the record's "account"
    // attribute, so the two can differ after loading.
    EXPECT_EQ(p.m_qsAccount, QStringLiteral("panel-account"));
    ASSERT_EQ(p.m_lstVariable.size(), 1);
    EXPECT_EQ(p.m_lstVariable[0].bind, QStringLiteral("len"));
    // Every grid field, as its text said.
    QMap<QString, QString> again = back->expandDataTomapData(back->m_pExpandData, Texts(), back->m_qsStock);
    // Texts are compared instead of numbers, because saving shortens the values: 10.1234 comes
    // back as 10.123, and both print as "10.123". The changed bankuai is applied to the expected
    // map as well.
    QMap<QString, QString> before = plainRecord()->expandDataTomapData(panel(), Texts(), "SH600000");
    before["bankuai"] = QStringLiteral("白酒");
    EXPECT_EQ(again, before);
    EXPECT_DOUBLE_EQ(p.min_buy_price, 10.123) << "what the text held";
    EXPECT_EQ(manager()->getStrategySize(), 1);
}

TEST_F(StrategyPanelTest, AbsentAttributesGiveTheDefaults)
{
    // The items sit two levels below the root, and the second is not called "item": the children
    // are read whatever their tag. 4294967296 is 2^32, just past what 32 bits hold.
    loadText("<s><x><strategyTrade><item id='3' name='N' peroid='86400' startupAutorun='0'/>"
             "<other id='4' peroid='4294967296' nScriptType='2' startupAutorun='2'/>"
             "<item id='5' peroid='abc' runMode='x'/></strategyTrade></x></s>");
    StrategyPtr a, b, c;
    ASSERT_TRUE(manager()->getStrategy(3, a));
    ASSERT_TRUE(manager()->getStrategy(4, b));
    ASSERT_TRUE(manager()->getStrategy(5, c));
    // These are the values for attributes the item lacks. The account type and the balance time
    // fall back to -1, not 0.
    EXPECT_EQ(a->m_eStrategyType, 1);
    EXPECT_EQ(a->m_nAccountType, -1);
    EXPECT_EQ(a->m_nBalanceTime, -1);
    EXPECT_EQ(a->m_nRunMode, 0);
    EXPECT_FALSE(a->m_bAutoBalance);
    // The item has neither a grid name nor a FromulaExpandData attribute, and the record comes
    // back without a panel.
    EXPECT_FALSE(a->m_pExpandData);
    EXPECT_EQ(a->m_nPeriod, 86400);
    EXPECT_EQ(a->m_nRunStatus, 0);
    EXPECT_EQ(b->m_nPeriod, 0) << "beyond 32 bits";
    EXPECT_TRUE(b->m_bStartupAutorun) << "\"2\" is not 0";
    EXPECT_EQ(b->m_nRunStatus, 1) << "run after loading";
    EXPECT_EQ(c->m_nPeriod, 0);
    EXPECT_EQ(c->m_nRunMode, 0) << "present but not a number";
}

TEST_F(StrategyPanelTest, GridAttributesReadAsNumbers)
{
    // The unreadable FromulaExpandData does not keep the panel from being built: the grid
    // attributes beside it are still read, each by itself, and one that cannot be read does not
    // disturb the others.
    loadText("<s><strategyTrade><item id='1' name='网格策略' FromulaExpandData='not json' min_buy_volume='100.9' "
             "max_sell_volume='1,000' min_buy_price='1e3' buy_ranks='7' mean_retio='x' back_time='09:31:00' "
             "max_warp='99999999999'/></strategyTrade></s>");
    StrategyPtr r;
    ASSERT_TRUE(manager()->getStrategy(1, r));
    ASSERT_TRUE(r->m_pExpandData);
    const KQ::CFromulaExpandData& p = *r->m_pExpandData;
    EXPECT_EQ(p.min_buy_volume, 100) << "a double truncated";
    // The comma makes the whole text unreadable, so the result is 0 and not 1.
    EXPECT_EQ(p.max_sell_volume, 0) << "digit groups read as 0";
    EXPECT_DOUBLE_EQ(p.min_buy_price, 1000);
    EXPECT_EQ(p.buy_ranks, 7);
    EXPECT_DOUBLE_EQ(p.mean_retio, 0);
    EXPECT_EQ(p.back_time, QStringLiteral("09:31:00"));
    // 99999999999 does not fit the field; it reads as 0 and is not cut to the largest value.
    EXPECT_EQ(p.max_warp, 0);
    EXPECT_EQ(p.end_restore, QString()) << "an absent text reads as empty";
    // A new panel starts with sell_ranks 3, but loading does not fall back on that: a grid
    // attribute missing from the item overwrites it with 0.
    EXPECT_EQ(p.sell_ranks, 0) << "an absent number reads as 0";
}

TEST_F(StrategyPanelTest, OnlyTheAccountMayBeWrittenOverTheRecordsAttributes)
{
    StrategyPtr record = plainRecord(QStringLiteral("网格策略"), QStringLiteral("SH600000"));
    record->m_nAccountType = 3;
    record->m_pExpandData = panel();
    // The UI parameters are written as attributes of the same element, so their keys can clash
    // with the record's own. If "id" got through, the strategy would be loaded under 77 instead of
    // 1.
    record->m_mapUiParams = {{"id", "77"},       {"accountType", "STOCK"}, {"name", "evil"},
                             {"account", "ui"},   {"nScriptType", "9"},     {"FromulaExpandData", "x"},
                             {"extra", "kept"}};
    manager()->addStrategy(record);
    QDomDocument doc;
    const QDomElement item = save(doc).firstChildElement();
    EXPECT_EQ(item.attribute("id"), QStringLiteral("1"));
    EXPECT_EQ(item.attribute("accountType"), QStringLiteral("3"));
    EXPECT_EQ(item.attribute("name"), QStringLiteral("网格策略"));
    EXPECT_EQ(item.attribute("nScriptType"), QStringLiteral("2"));
    EXPECT_EQ(item.attribute("account"), QStringLiteral("ui")) << "the one entry allowed over the record's";
    EXPECT_NE(item.attribute("FromulaExpandData"), QStringLiteral("x"));
    EXPECT_EQ(item.attribute("extra"), QStringLiteral("kept"));

    // A record without a panel writes its twelve attributes only.
    StrategyPtr bare = plainRecord();
    // Without a panel the UI parameters are not written at all, so "extra" must be missing from
    // the count.
    bare->m_mapUiParams = {{"extra", "no"}};
    manager()->addStrategy(bare);
    QDomDocument doc2;
    // Both records are saved again, and the bare one, added second, comes last.
    const QDomElement second = save(doc2).lastChildElement();
    EXPECT_EQ(second.attributes().count(), 12);
}

// Keys and values in the UI parameters can hold characters that XML forbids. Keys are escaped in a
// way that can be undone, while forbidden characters in values are replaced and logged, so the
// saved settings can be parsed again.
TEST_F(StrategyPanelTest, OutsideKeysAndValuesStillGiveADocumentThatParses)
{
    struct Case
    {
        const char* key;
        const char* written;
    };
    // An offending character becomes _xHHHH_ with its hex code: a space gives _x0020_. A digit is
    // escaped only at the start of a name, and "xmlns" because XML reserves it. A key that already
    // looks like an escape has its first underscore escaped, since "_x0041_" would otherwise
    // decode to "A". Without the closing underscore it is no escape and stays.
    const Case keys[] = {
        {"fast ma", "fast_x0020_ma"},        {"5日均线", "_x0035_日均线"},       {"a<b", "a_x003C_b"},
        {"x\"y", "x_x0022_y"},                {"_x0041_", "_x005F_x0041_"},       {"p:q", "p_x003A_q"},
        {"xmlns", "_x0078_mlns"},             {"均线_len", "均线_len"},           {"_x0041", "_x0041"},
    };
    // U+0001 is not allowed in XML, not even in escaped form, so it comes back as U+FFFD.
    StrategyPtr record = plainRecord(QStringLiteral("网格策略") + QChar(0x1), QStringLiteral("SH600000"));
    record->m_pExpandData = panel();
    // Each value repeats its key, so a value stored under the wrong name is noticed.
    for (const Case& c : keys)
        record->m_mapUiParams.insert(QString::fromUtf8(c.key), QStringLiteral("v:") + QString::fromUtf8(c.key));
    // Stands beside the key "_x0041_", which would read back as this same "A" if it were written
    // unescaped.
    record->m_mapUiParams.insert(QStringLiteral("A"), QStringLiteral("plain A"));
    record->m_mapUiParams.insert(QStringLiteral("bad1"), QStringLiteral("a") + QChar(0xFFFE) + QStringLiteral("b"));
    // Mixes a control character and half a surrogate pair, both to be replaced, with a tab and a
    // newline, which are legal and must survive the round trip.
    record->m_mapUiParams.insert(QStringLiteral("bad2"), QChar(0x1) + QStringLiteral("\t\n") + QChar(0xD83D));
    // An attribute cannot have an empty name, so this entry is left out and a log line says so.
    record->m_mapUiParams.insert(QString(), QStringLiteral("no name"));
    manager()->addStrategy(record);

    qvtest::LogCapture log;
    QDomDocument doc;
    save(doc);
    // The document goes through its bytes and the parser, because the DOM in memory can hold names
    // and characters that a parser rejects.
    const QByteArray bytes = doc.toByteArray(1);
    QDomDocument again;
    QString error;
    ASSERT_TRUE(KQ::readXmlDocument(bytes, again, &error)) << error.toStdString();
    const QDomElement item = again.documentElement().firstChildElement().firstChildElement();
    ASSERT_EQ(item.tagName(), QStringLiteral("item"));
    for (const Case& c : keys) {
        SCOPED_TRACE(c.key);
        const QString written = QString::fromUtf8(c.written);
        // The fallback text separates a missing attribute from an empty one.
        EXPECT_EQ(item.attribute(written, "<absent>"), QStringLiteral("v:") + QString::fromUtf8(c.key));
        EXPECT_EQ(KQ::xmlAttributeKey(written), QString::fromUtf8(c.key)) << "the decoder gives the key back";
    }
    EXPECT_EQ(item.attribute("A"), QStringLiteral("plain A")) << "not the key \"_x0041_\"";
    EXPECT_EQ(item.attribute("bad1"), QStringLiteral("a") + QChar(0xFFFD) + QStringLiteral("b"));
    EXPECT_EQ(item.attribute("bad2"), QChar(0xFFFD) + QStringLiteral("\t\n") + QChar(0xFFFD));
    EXPECT_EQ(item.attribute("name"), QStringLiteral("网格策略") + QChar(0xFFFD));
    EXPECT_EQ(item.attribute("min_buy_price"), QStringLiteral("10.123")) << "grid entries as before";
    // Each attribute whose value was altered must be named in a log line of its own.
    for (const char* attribute : {"bad1", "bad2", "name"}) {
        EXPECT_TRUE(log.containsPart(std::string("attribute \"") + attribute + "\"", 30000)) << attribute;
    }
    EXPECT_FALSE(log.containsPart("attribute \"A\"")) << "clean values log nothing";
    EXPECT_TRUE(log.containsPart("empty key", 30000));
}

TEST_F(StrategyPanelTest, SavedGridAttributesKeepTheirBytes)
{
    // What a grid strategy has always been written as, attribute by attribute
    // (Qt's DOM orders attributes by hash, so the pieces are compared one by one).
    const char* const before[] = {
        R"(FromulaExpandData="{ &quot;m_qsFormula&quot; : &quot;网格策略&quot;, &quot;m_qsAccount&quot; : &quot;panel-account&quot;, &quot;variableSize&quot; : &quot;1&quot;)"
        R"(, &quot;0&quot; : &quot;{ \&quot;name\&quot; : \&quot;\&quot;, \&quot;value\&quot; : \&quot;20\&quot;, \&quot;bind\&quot; : \&quot;len\&quot;, \&quot;note\&quot; : \&quot;\&quot;, \&quot;valueList\&quot; : \&quot;\&quot;, \&quot;use\&quot; : \&quot;1\&quot;, \&quot;check\&quot; : \&quot;1\&quot;, \&quot;showType\&quot; : \&quot;0\&quot;, \&quot;comboType\&quot; : \&quot;0\&quot;, \&quot;posRow\&quot; : \&quot;0\&quot;, \&quot;posCol\&quot; : \&quot;0\&quot; }&quot; }")",
        R"(account="acc")",
        R"(accountType="2")",
        R"(back_price_type="5")",
        R"(back_ratio="0.031")",
        R"(back_recover="0")",
        R"(back_time="14:55:00")",
        R"(bankuai="请输入")",
        R"(base_buy_price="10.500")",
        R"(base_pricetype="0")",
        R"(base_sell_price="0.000")",
        R"(buy_amount_rate="1.250")",
        R"(buy_increase_ratio="0.010000")",
        R"(buy_ranks="3")",
        R"(close_position_first="是")",
        R"(eStrategyType="1")",
        R"(end_restore="")",
        R"(grid_interval="0.000")",
        R"(id="1")",
        R"(init_buy_amount="10000")",
        R"(init_buy_ratio="0.031235")",
        R"(init_sell_amount="10000")",
        R"(init_sell_ratio="0.030000")",
        R"(m_bAutoBalance="0")",
        R"(m_nBalanceTime="-1")",
        R"(max_buy_rate="0.100")",
        R"(max_sell_price="12.000")",
        R"(max_sell_rate="0.100")",
        R"(max_sell_singlevolume="1")",
        R"(max_sell_volume="100")",
        R"(max_warp="0")",
        R"(mean_period="-7")",
        R"(mean_retio="0.500")",
        R"(min_buy_price="10.123")",
        R"(min_buy_singlevolume="1")",
        R"(min_buy_volume="300")",
        R"(min_trade_volume="100")",
        R"(nScriptType="2")",
        R"(name="网格策略")",
        R"(peroid="0")",
        R"(pool_type="0")",
        R"(position_back_time="14:50:00")",
        R"(recover_type="14")",
        R"(reference_price="0.000")",
        R"(runMode="0")",
        R"(sell_amount_rate="1.000")",
        R"(sell_increase_ratio="0.010000")",
        R"(sell_ranks="3")",
        R"(spare_bankuai="银行")",
        R"(startupAutorun="0")",
        R"(stock="SH600000")",
        R"(use_back_order="0")",
        R"(use_mean="0")",
        R"(快线="5")",
    };
    StrategyPtr record = plainRecord(QStringLiteral("网格策略"), QStringLiteral("SH600000"));
    record->m_qsAccount = QStringLiteral("acc");
    record->m_nAccountType = 2;
    record->m_pExpandData = panel();
    record->m_pExpandData->m_lstVariable = {variable("len", "20")};
    // A UI parameter from outside the grid, with a name that is not ASCII: it is written without
    // escaping.
    record->m_mapUiParams.insert(QStringLiteral("快线"), QStringLiteral("5"));
    manager()->addStrategy(record);
    QDomDocument doc;
    save(doc);
    const QDomElement item = doc.documentElement().firstChildElement().firstChildElement();
    // An indent of -1 gives no added whitespace, so the bytes are the plain element text.
    const QByteArray bytes = doc.toByteArray(-1);
    std::vector<std::string> pieces;
    for (int i = 0; i < item.attributes().count(); ++i) {
        const QString name = item.attributes().item(i).nodeName();
        // The leading space and the trailing =" match the whole name, so a short name is not found
        // at the end of a longer one.
        const int at = bytes.indexOf(" " + name.toUtf8() + "=\"");
        ASSERT_GE(at, 0) << name.toStdString();
        // Cuts from the name to the closing quote. For ` id="1"` at position 0 the quotes are at 4
        // and 6, so six characters from position 1 give `id="1"`. Quotes within a value are
        // written as &quot; and cannot end the piece early.
        pieces.push_back(bytes.mid(at + 1, bytes.indexOf('"', bytes.indexOf('"', at) + 1) - at).toStdString());
    }
    // The expected list is already in byte order, with capitals first and the non-ASCII name last.
    // A new attribute has to be inserted at its sorted place there.
    std::sort(pieces.begin(), pieces.end());
    EXPECT_EQ(pieces, std::vector<std::string>(std::begin(before), std::end(before)));
}

TEST_F(StrategyPanelTest, LoadingRegistersUnderSavedIdsAndDuplicatesReplace)
{
    StrategyPtr existing = plainRecord(QStringLiteral("before"));
    manager()->addStrategy(existing); // id 1
    // Created after the first record was added, so that the check for add signals sees only what
    // loading sends.
    QSignalSpy spy(manager(), static_cast<void (KQ::CStrategyTradeManager::*)(int, int)>(
                                  &KQ::CStrategyTradeManager::sigStrategyChange));
    // Id 5 appears twice to show which item wins, and a second strategyTrade element shows that
    // only the first is read: id 50 must not turn up.
    loadText("<s><strategyTrade><item id='5' nScriptType='2' name='first' startupAutorun='1'/>"
             "<item id='9' nScriptType='2' name='nine'/>"
             "<item id='5' nScriptType='2' name='second' startupAutorun='1'/></strategyTrade>"
             "<strategyTrade><item id='50' nScriptType='2'/></strategyTrade></s>");
    StrategyPtr five;
    ASSERT_TRUE(manager()->getStrategy(5, five));
    EXPECT_EQ(five->m_qsName, QStringLiteral("second")) << "the later item replaces the earlier";
    EXPECT_EQ(five->m_nRunStatus, 1);
    // Ids 1, 5 and 9: the record from before the load stays, and both items with id 5 count once.
    EXPECT_EQ(manager()->getStrategySize(), 3) << "loading does not clear the registry, and reads the first element";
    for (const QList<QVariant>& args : spy)
        EXPECT_NE(args.at(0).toInt(), 0) << "no add signal";
    StrategyPtr next = plainRecord();
    manager()->addStrategy(next);
    // Numbering goes on from the highest id in the registry, 9, and not from the last item read,
    // which had 5.
    EXPECT_EQ(next->m_nID, 10);

    // No element, or one elsewhere than below: nothing.
    const int before = manager()->getStrategySize();
    // The first text has no strategyTrade at all. In the second it is the root itself, which is
    // the element handed to loadSettings, so the item with id 60 is not found.
    loadText("<settings><strategy/></settings>");
    loadText("<strategyTrade><item id='60'/></strategyTrade>");
    EXPECT_EQ(manager()->getStrategySize(), before) << "only elements below the given one count";
}

} // namespace
