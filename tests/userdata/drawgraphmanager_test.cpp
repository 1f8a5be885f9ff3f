// The chart drawings: round trip of the "drawGraph" items, keys, later wins,
// and bad content skipped.
#include <QDomDocument>

#include "support/logcapture.h"
#include "userdata/drawgraphmanager.h"
#include "userdata_fixture.h"

using KQ::CDrawGraphManager;
using KQ::DrawGraphData;
using namespace userdatatest;

// The manager is a singleton shared by the whole process, so it is released after each test;
// otherwise the drawings of one test would still be found by the next. The next draw() call gets a
// new instance.
class DrawGraph : public UserDataFixture
{
protected:
    void TearDown() override
    {
        utils::CSingletonT<CDrawGraphManager>::release();
        UserDataFixture::TearDown();
    }
    static CDrawGraphManager* draw() { return utils::CSingletonT<CDrawGraphManager>::instance(); }
    // Returns void because ASSERT_TRUE needs it. The text is wrapped in one root element, so a
    // test may pass several siblings.
    static void load(const QString& inner)
    {
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent("<settings>" + inner + "</settings>"));
        QDomElement root = doc.documentElement();
        draw()->loadSettings(root);
    }
};

// Stores one drawing, saves it to a DOM, drops the manager and loads the same DOM into a new one.
TEST_F(DrawGraph, RoundTripUnderStockSplitterAndPeriod)
{
    DrawGraphData data;
    data.stock = "SH600000";
    data.period = 86400;
    data.optType = 3;
    // The fields cover a fraction, a number too large for 32 bits and non-ASCII text, the values
    // most easily damaged on the way through XML and JSON.
    data.content = BSON("line" << 1.5 << "big" << 1700000000000LL << "name" << "趋势线");
    draw()->setGraphData(CDrawGraphManager::makeKey(data.stock, data.period), data);
    EXPECT_EQ(QString("SH600000|86400"), CDrawGraphManager::makeKey("SH600000", 86400));

    QDomDocument doc;
    QDomElement settings = doc.createElement("settings");
    QDomElement graphs = doc.createElement("drawGraph");
    settings.appendChild(graphs);
    draw()->saveSettings(graphs, doc);
    const QDomElement item = graphs.firstChildElement();
    EXPECT_EQ(QString("item"), item.tagName());
    // The saved attribute is spelled "peroid". Files written earlier can be read only while the
    // spelling stays, so both the presence of this one and the absence of the other are checked.
    EXPECT_EQ(QString("86400"), item.attribute("peroid"));
    EXPECT_FALSE(item.hasAttribute("period"));

    // Without the release the lookup below would find the drawing still in memory and prove
    // nothing about loading.
    utils::CSingletonT<CDrawGraphManager>::release();
    draw()->loadSettings(settings);
    DrawGraphData back;
    ASSERT_TRUE(draw()->getGraphData("SH600000|86400", back));
    EXPECT_EQ(QString("SH600000"), back.stock);
    EXPECT_EQ(86400, back.period);
    EXPECT_EQ(3, back.optType);
    EXPECT_EQ(data.content.jsonString(bson::Strict, false), back.content.jsonString(bson::Strict, false));
    // Same stock, other period: the period is part of the key, so nothing is found.
    EXPECT_FALSE(draw()->getGraphData("SH600000|60", back));
}

TEST_F(DrawGraph, LaterWinsOptTypeSharesTheKeyAndBadContentIsSkipped)
{
    qvtest::LogCapture log;
    // Both A items have the key "A|60", since optType is no part of it, and the second replaces
    // the first. B's content does not parse. The third child shows that the tag name is not
    // checked, and its period "x" becomes 0, giving "C|0". The second drawGraph element is not
    // read.
    load("<drawGraph>"
         "<item stock=\"A\" peroid=\"60\" optType=\"1\" content=\"{&quot;v&quot;: 1}\"/>"
         "<item stock=\"A\" peroid=\"60\" optType=\"2\" content=\"{&quot;v&quot;: 2}\"/>"
         "<item stock=\"B\" peroid=\"60\" content=\"not json\"/>"
         "<other stock=\"C\" peroid=\"x\"/>"
         "</drawGraph><drawGraph><item stock=\"ignored\"/></drawGraph>");
    DrawGraphData a;
    ASSERT_TRUE(draw()->getGraphData("A|60", a));
    EXPECT_EQ(2, a.optType);
    EXPECT_EQ(2, a.content["v"].numberInt());
    DrawGraphData b;
    EXPECT_FALSE(draw()->getGraphData("B|60", b));
    EXPECT_TRUE(log.containsPart("drawing skipped"));
    // Missing attributes: period 0 and the empty object.
    DrawGraphData c;
    ASSERT_TRUE(draw()->getGraphData("C|0", c));
    EXPECT_TRUE(c.content.isEmpty());
    EXPECT_FALSE(draw()->getGraphData("ignored|0", c));

    // Well-formed JSON, but with a value of 5 << 20 = 5242880 characters: the size alone must keep
    // it out. The item has no period, so its key would be "D|0".
    std::string big = "{\"x\": \"" + std::string(5 << 20, 'x') + "\"}";
    QDomDocument doc;
    QDomElement root = doc.createElement("s");
    QDomElement graphs = doc.createElement("drawGraph");
    QDomElement item = doc.createElement("item");
    item.setAttribute("stock", "D");
    item.setAttribute("content", QString::fromStdString(big));
    graphs.appendChild(item);
    root.appendChild(graphs);
    draw()->loadSettings(root);
    EXPECT_FALSE(draw()->getGraphData("D|0", c));
}

TEST_F(DrawGraph, AnEmptyMapWritesNothing)
{
    QDomDocument doc;
    QDomElement graphs = doc.createElement("drawGraph");
    // The caller makes the drawGraph element itself, so saving without drawings must leave it
    // there without children.
    draw()->saveSettings(graphs, doc);
    EXPECT_FALSE(graphs.hasChildNodes());
}
