// Stock-basket models: the model map, the basket formula save, the basket's
// BSON form and the "GroupIndex" settings element.
#include "catalog_fixture.h"

#include "calcor/saveformula.h"
#include "catalog/stockweightconvert.h"
#include "common/xmlread.h"

namespace catalogtest {
namespace {

// Tests work on the manager() singleton and on the recorded calls of engine(). The helpers supply
// the two things that meet in addGroupModel: a basket, and a formula record that may carry the
// same name.
class GroupModel : public CatalogFixture
{
protected:
    // Weights may be fewer than stocks; some tests rely on that. The adjusted list starts as a
    // copy of the weights.
    static KQ::StockWeightDetail basket(const QString& group, const QVector<QString>& stocks,
                                        const QVector<float>& weights)
    {
        KQ::StockWeightDetail b;
        b.groupname = group;
        b.stocks = stocks;
        b.weight = weights;
        b.adsweight = weights;
        // The leading line break is needed: the rewrite turns an assignment into a basket block
        // only when a line break stands before it.
        b.formula = "\nX:=STKINDI($" + group + ",C,1,2)";
        return b;
    }

    // Puts a record into the manager the way formula data arrives, through the callback. The model
    // type decides whether isGroupModelExist counts the record by itself: 1 does, 2 does not.
    static void addRecord(const QString& name, int modelType)
    {
        KQ::CFormulaDetail d;
        d.showName = name;
        d.realName = name;
        d.m_nEngineValue = modelType;
        manager()->formulaDataCallback({d});
    }
};

TEST_F(GroupModel, MapOperationsIgnoreCase)
{
    KQ::StockWeightDetail b = basket("B1", {"SH600000"}, {1});
    manager()->addGroupModel("gm", b);
    KQ::StockWeightDetail out;
    ASSERT_TRUE(manager()->getGroupModel("GM", out));
    EXPECT_EQ(out.stocks, b.stocks);
    EXPECT_TRUE(manager()->isGroupModelExist("Gm"));
    EXPECT_TRUE(manager()->removeGroupModel("gM"));
    EXPECT_FALSE(manager()->removeGroupModel("gm"));
    // Filled beforehand to show that a failed lookup leaves the caller's object as it was.
    KQ::StockWeightDetail untouched = basket("U", {"X"}, {2});
    EXPECT_FALSE(manager()->getGroupModel("gm", untouched));
    EXPECT_EQ(untouched.groupname, "U");

    // A basket with an empty name is not stored, so the lookup finds nothing.
    manager()->addGroupModel("", b);
    EXPECT_FALSE(manager()->getGroupModel("", out));

    // Two records without a stored basket: the first must count because of its type, the second
    // only while a basket is stored under its name.
    addRecord("Indicator", 1);
    addRecord("Basket", 2);
    EXPECT_TRUE(manager()->isGroupModelExist("indicator")); // a model-1 formula counts
    manager()->addGroupModel("Basket", b);
    EXPECT_TRUE(manager()->isGroupModelExist("basket"));
    // The record of type 2 is still there after this, yet the name no longer exists as a group
    // model.
    manager()->removeGroupModel("basket");
    EXPECT_FALSE(manager()->isGroupModelExist("basket"));
}

TEST_F(GroupModel, AddingToAFormulaSavesTheRewrittenBasketFormula)
{
    addRecord("Basket", 0);
    // Drops the calls recorded so far, so that the count of saves below covers addGroupModel
    // alone.
    engine()->clearCalls();
    // The codes are deliberately not in ascending order, to tell the basket's own order from the
    // sorted order of the weight map.
    KQ::StockWeightDetail b = basket("B1", {"SZ000001", "SH600000"}, {0.25f, 0.75f});
    // The name differs from the record's in letter case and must still find it; without a matching
    // record there would be no formula to save.
    manager()->addGroupModel("basket", b);

    const std::vector<se::CallRecord> saves = engine()->calls("se::saveFormula");
    ASSERT_EQ(saves.size(), 1u);
    const se::RPCIndexTreePtr tree = saves[0].value<se::RPCIndexTreePtr>(0);
    EXPECT_EQ(tree->m_nEngineValue, 2);
    // The tree carries the script as the user wrote it, while the rewritten text travels as the
    // separate second argument.
    EXPECT_EQ(tree->m_realScript, "\nX:=STKINDI($B1,C,1,2)");
    EXPECT_EQ(tree->m_strBasketText, "B1");
    // Sorted by code, whereas the calls in the script follow the basket: SZ000001 is inner1 there.
    // 0.25 and 0.75 are exact in float, so comparing them with doubles is sound.
    EXPECT_EQ(tree->investWeights, (std::map<std::string, double>{{"SH600000", 0.75}, {"SZ000001", 0.25}}));
    EXPECT_EQ(saves[0].value<std::string>(1), "\n_begin_groupformula_; _stk.inner1 := STKINDI('SZ000001',C,1,2); "
                                              "_stk.inner2 := STKINDI('SH600000',C,1,2); _testformula := c; "
                                              "_end_groupformula_");
    EXPECT_FALSE(saves[0].value<bool>(2));
    // The record held by the manager changes along with the save: its type goes from 0 to 2 and it
    // takes over the weights.
    const auto record = manager()->getFormula("BASKET");
    EXPECT_EQ(record->m_nEngineValue, 2);
    EXPECT_EQ(record->m_mapInvestWeight.value("SH600000"), 0.75);

    // Makes the next save report status 3, which must turn up in the log line.
    se::SaveFormulaDriver::queueResult(3);
    manager()->addGroupModel("Basket", b);
    EXPECT_TRUE(m_log.containsPart("] [KQ::CFormulaOperateManager::addGroupModel] save index error, index:Basket, "
                                   "status:3, error:save failed",
                                   40000));
    KQ::StockWeightDetail kept;
    EXPECT_TRUE(manager()->getGroupModel("basket", kept)); // stays after a failed save
}

TEST_F(GroupModel, ConversionsWithTheFormulaRecord)
{
    KQ::CFormulaDetail d;
    d.m_strBasketText = "G";
    // 1e300 does not fit into a float; the conversion must give FLT_MAX and not infinity.
    d.m_mapInvestWeight = {{"SZ2", 0.5}, {"SH1", 2.0}, {"BIG", 1e300}};
    KQ::StockWeightDetail b;
    // The record's script is not carried over, so the basket's formula has to survive the call.
    b.formula = "kept";
    KQ::formulaDetailToStockWeightDetail(d, b);
    EXPECT_EQ(b.groupname, "G");
    EXPECT_EQ(b.stocks, (QVector<QString>{"BIG", "SH1", "SZ2"})); // ascending code order
    EXPECT_EQ(b.weight, (QVector<float>{FLT_MAX, 2.0f, 0.5f}));
    EXPECT_EQ(b.adsweight, b.weight);
    EXPECT_EQ(b.formula, "kept");

    // Three stocks but one weight: A gets 1, while B and C have none and become 0.
    KQ::StockWeightDetail shortList = basket("S", {"A", "B", "C"}, {1});
    KQ::CFormulaDetail target;
    // An entry for a stock outside the basket shows that the weights are merged into the map,
    // which is not cleared first.
    target.m_mapInvestWeight = {{"OTHER", 9}};
    KQ::stockWeightDetailFillFormulaDetail(target, shortList);
    EXPECT_EQ(target.m_strBasketText, "S");
    EXPECT_EQ(target.m_mapInvestWeight, (QMap<QString, double>{{"A", 1}, {"B", 0}, {"C", 0}, {"OTHER", 9}}));
    KQ::stockWeightDetailFillFormulaDetail(boost::shared_ptr<KQ::CFormulaDetail>(), shortList); // nothing
}

TEST_F(GroupModel, BasketTextRoundTripLeavesAdsweight)
{
    // These fractions are exact in binary, so the text form can be compared for equality after
    // reading it back.
    KQ::StockWeightDetail b = basket("篮子", {"SH600000", "SZ000001"}, {0.5f, 1.5f});
    b.investnames = {"i1"};
    b.amount = {100, 200};
    b.dataFactorVars = {"v"};
    b.dataFactorAbs = {2};
    b.dataFactorRels = {0.25f};
    manager()->addGroupModel("M", b);
    QString text;
    ASSERT_TRUE(manager()->toGroupBson("m", text));
    // The list is written although reading skips it; the marker 9 below shows the second half of
    // that.
    EXPECT_TRUE(text.contains("\"adsweight\""));
    KQ::StockWeightDetail back;
    // A value that differs from the stored list, so a read of "adsweight" would be noticed.
    back.adsweight = {9};
    // The name belongs to no stored basket and the read still succeeds: the result comes from the
    // text and goes into the caller's object.
    ASSERT_TRUE(manager()->fromGroupBson("ignored", text, back));
    EXPECT_EQ(back.groupname, "篮子");
    EXPECT_EQ(back.stocks, b.stocks);
    EXPECT_EQ(back.weight, b.weight);
    EXPECT_EQ(back.amount, b.amount);
    EXPECT_EQ(back.investnames, b.investnames);
    EXPECT_EQ(back.dataFactorVars, b.dataFactorVars);
    EXPECT_EQ(back.dataFactorAbs, b.dataFactorAbs);
    EXPECT_EQ(back.dataFactorRels, b.dataFactorRels);
    EXPECT_EQ(back.formula, b.formula);
    EXPECT_EQ(back.adsweight, QVector<float>{9}); // not read

    QString untouched = "u";
    EXPECT_FALSE(manager()->toGroupBson("none", untouched));
    EXPECT_EQ(untouched, "u");
    // Bad text is reported by an exception and not by a false result, so callers must be ready to
    // catch it. This text is valid JSON but lacks the other fields.
    EXPECT_THROW(manager()->fromGroupBson("x", "{\"groupname\": \"g\"}", back), bson::DBException);
    EXPECT_THROW(manager()->fromGroupBson("x", "not json", back), bson::DBException);
    // The brackets are balanced, yet 100 nested arrays must end in an exception as well.
    EXPECT_THROW(manager()->fromGroupBson("x", QString(100, '[') + QString(100, ']'), back), bson::DBException);
}

TEST_F(GroupModel, GroupIndexSettingsRoundTrip)
{
    KQ::StockWeightDetail b = basket("B", {"SH600000", "SZ000001"}, {0.5f, 2.25f});
    // One amount for two stocks, and adjusted weights that differ from the weights: neither list
    // is stored in the settings, and the checks after loading depend on that difference.
    b.amount = {7};
    b.adsweight = {1, 1};
    b.investnames = {"甲", "乙"};
    b.dataFactorVars = {"f1", "f2"};
    b.dataFactorAbs = {1.5f, 2};
    // One entry against two names: each list keeps its own length through the round trip.
    b.dataFactorRels = {0.125f};
    // Added before "First" but saved after it, since the elements come out ordered by name and not
    // by time of adding.
    manager()->addGroupModel("second", b);
    KQ::StockWeightDetail c = basket("C", {"X"}, {1});
    manager()->addGroupModel("First", c);

    QDomDocument doc;
    QDomElement settings = doc.createElement("settings");
    doc.appendChild(settings);
    QDomElement group = doc.createElement("GroupIndex");
    settings.appendChild(group);
    // Saving takes the "GroupIndex" element itself, whereas loading takes an element above it and
    // searches for it.
    manager()->saveGroupIndexSettings(group, doc);
    ASSERT_EQ(group.childNodes().count(), 2);
    const QDomElement first = group.firstChildElement();
    EXPECT_EQ(first.tagName(), "Index");
    // The name is written in upper case, so the spelling used when adding is lost; lookups ignore
    // case and still work.
    EXPECT_EQ(first.attribute("formulaname"), "FIRST");
    const QDomElement second = first.nextSiblingElement();
    EXPECT_EQ(second.attribute("stock"), "SH600000|SZ000001");
    EXPECT_EQ(second.attribute("investname"), "甲|乙");
    EXPECT_EQ(second.attribute("vbscript"), b.formula);
    EXPECT_FALSE(second.hasAttribute("amount"));

    // Without a new manager the baskets added above would still be stored, and the checks would
    // pass even if loading did nothing.
    releaseManagers();
    // The elements are handed over in memory, so this covers the attributes but not writing and
    // parsing XML text.
    manager()->loadGroupIndexSettings(settings);
    KQ::StockWeightDetail back;
    ASSERT_TRUE(manager()->getGroupModel("second", back));
    EXPECT_EQ(back.stocks, b.stocks);
    EXPECT_EQ(back.weight, b.weight);
    EXPECT_EQ(back.adsweight, b.weight); // equal to the weights
    EXPECT_TRUE(back.amount.isEmpty());
    EXPECT_EQ(back.investnames, b.investnames);
    EXPECT_EQ(back.dataFactorVars, b.dataFactorVars);
    EXPECT_EQ(back.dataFactorAbs, b.dataFactorAbs);
    EXPECT_EQ(back.dataFactorRels, b.dataFactorRels);
    EXPECT_EQ(back.groupname, "B");
    EXPECT_EQ(back.formula, b.formula);
}

TEST_F(GroupModel, GroupIndexAttributesThatAreNoNumbersOrEmpty)
{
    QDomDocument doc;
    // Rules covered: "GroupIndex" is found at any depth and the first one in document order wins;
    // the tag of an entry does not matter, so "Other" is read like "Index"; a weight that is no
    // number becomes 0.
    ASSERT_TRUE(KQ::readXmlDocument("<s><x><GroupIndex>"
                                    "<Index formulaname='A' stock='S1|S2|S3' weight='1|非法值'/>"
                                    "<Other formulaname='B' stock='' weight=''/>"
                                    "</GroupIndex></x><GroupIndex><Index formulaname='Z'/></GroupIndex></s>",
                                    doc));
    QDomElement root = doc.documentElement();
    manager()->loadGroupIndexSettings(root);
    KQ::StockWeightDetail a, b;
    ASSERT_TRUE(manager()->getGroupModel("A", a));
    EXPECT_EQ(a.weight, (QVector<float>{1, 0}));
    EXPECT_EQ(a.stocks.size(), 3); // a short weight list is kept as it is
    ASSERT_TRUE(manager()->getGroupModel("B", b));
    // Splitting an empty attribute gives one empty entry and not an empty list, hence one nameless
    // stock with weight 0.
    EXPECT_EQ(b.stocks, QVector<QString>{""});
    EXPECT_EQ(b.weight, QVector<float>{0});
    EXPECT_FALSE(manager()->getGroupModel("Z", b)); // only the first "GroupIndex"

    // A basket formula from such a basket: the missing weights are 0.
    KQ::CFormulaDetail d;
    // The record must exist before addGroupModel, which fills the weight map of an existing
    // formula. S2 is 0 because its text was no number, S3 because it had no weight at all.
    d.showName = "A";
    manager()->formulaDataCallback({d});
    manager()->addGroupModel("A", a);
    EXPECT_EQ(manager()->getFormula("A")->m_mapInvestWeight,
              (QMap<QString, double>{{"S1", 1}, {"S2", 0}, {"S3", 0}}));
}

} // namespace
} // namespace catalogtest
