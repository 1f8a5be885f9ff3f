// The chart indicator templates.
#include "catalog_fixture.h"

#include "catalog/indextemplatemanager.h"
#include "common/xmlread.h"

namespace catalogtest {
namespace {

// Covers two lists of shown indicators and two sets of templates, one each for the K-line and the
// real-time chart. A bool picks the chart, true being K-line; it comes first in the queries and
// last in the calls that change something.
class IndexTemplates : public CatalogFixture
{
protected:
    void TearDown() override
    {
        // The template manager is a singleton, so it has to go after each test, or its lists would
        // leak into the next one. It is released before the base fixture takes down the rest.
        utils::CSingletonT<KQ::CIndexTemplateManager>::release();
        CatalogFixture::TearDown();
    }

    static KQ::CIndexTemplateManager* templates() { return utils::CSingletonT<KQ::CIndexTemplateManager>::instance(); }

    static void load(KQ::CIndexTemplateManager* m, const QString& xml)
    {
        QDomDocument doc;
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on with
        // nothing loaded.
        ASSERT_TRUE(KQ::readXmlDocument(xml.toUtf8(), doc));
        QDomElement root = doc.documentElement();
        m->loadSettings(root);
    }
};

TEST_F(IndexTemplates, SavedPartsLoadIntoAFreshManager)
{
    KQ::CIndexTemplateManager* m = templates();
    // The repeated VOL is intended: duplicates and their order must survive saving and loading.
    m->updateDisplayIndexTemplate({"VOL", "MACD", "VOL"}, {}, true);
    m->updateDisplayIndexTemplate({"均价"}, {}, false);
    m->addTemplate("T1", {"MA", "KDJ"}, true);
    m->addTemplate("T2", {"BOLL"}, true);
    m->addTemplate("R1", {"量比"}, false);
    // Replaces the set of shown templates: T2, shown since it was added, is now hidden but remains
    // among the K-line templates. That gives the round trip both a shown and a hidden template.
    m->updateDisplayIndexTemplate({"VOL", "MACD", "VOL"}, {"T1", "NOPE"}, true); // T2 not shown; NOPE skipped
    EXPECT_EQ(m->getDisplayKlineTemplate().keys(), QList<QString>{"T1"});

    QDomDocument doc;
    QDomElement settings = doc.createElement("settings");
    doc.appendChild(settings);
    QDomElement index = doc.createElement("IndexCatalog");
    QDomElement tmpl = doc.createElement("TemplateCatalog");
    settings.appendChild(index);
    settings.appendChild(tmpl);
    m->saveIndexSettings(index, doc);
    m->saveTemplateSettings(tmpl, doc);

    // A separate object and not the singleton, so that the original stays available for
    // comparison.
    KQ::CIndexTemplateManager fresh;
    // Must be connected before loading, as the signal is sent during loadSettings. One signal is
    // expected for both parts together.
    QSignalSpy spy(&fresh, &KQ::CIndexTemplateManager::sigIndexTemplateInited);
    fresh.loadSettings(settings);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(fresh.getDisPlayKlineIndexNames(), m->getDisPlayKlineIndexNames());
    EXPECT_EQ(fresh.getDisPlayRealTimeIndexNames(), QVector<QString>{"均价"});
    // The full sets come first, then the shown ones: T2 has to be in the former and missing from
    // the latter.
    EXPECT_EQ(fresh.getKlinetimeTemplate(), m->getKlinetimeTemplate());
    EXPECT_EQ(fresh.getRealtimeTemplate(), m->getRealtimeTemplate());
    EXPECT_EQ(fresh.getDisplayKlineTemplate(), m->getDisplayKlineTemplate());
    EXPECT_EQ(fresh.getDisplayRealtimeTemplate(), m->getDisplayRealtimeTemplate());
    EXPECT_TRUE(m_log.contains("[CIndexTempleteManager] loadSettings ...", 20000));
}

TEST_F(IndexTemplates, ReadingRules)
{
    KQ::CIndexTemplateManager* m = templates();
    // Below IndexCatalog, type 0 or no type is a group, 1 a real-time indicator and 2 a K-line
    // indicator; X with type 7 lands in neither list. Below TemplateCatalog, type 1 opens a
    // template and type 2 adds an indicator to it, shown if "display" is 1.
    load(m, QString::fromUtf8(
                "<s><IndexCatalog><catalog name='分时图'><catalog name='A' type='1'/>"
                "<catalog name='X' type='7'/></catalog>"
                "<catalog name='K' type='0'><catalog name='B' type='2'/></catalog></IndexCatalog>"
                "<TemplateCatalog><Klinecatalog name='K线图' type='0'>"
                "<catalog name='EARLY' type='2' display='1'/>"
                "<catalog name='P' type='1'><catalog name='I1' type='2' display='1'/>"
                "<catalog name='I2' type='2' display='0'/></catalog>"
                "</Klinecatalog></TemplateCatalog></s>"));
    EXPECT_EQ(m->getDisPlayRealTimeIndexNames(), QVector<QString>{"A"}); // no "type": a group
    EXPECT_EQ(m->getDisPlayKlineIndexNames(), QVector<QString>{"B"});
    // EARLY comes before the first template, so it is kept under the empty name.
    EXPECT_EQ(m->getKlinetimeTemplate().value(""), QList<QString>{"EARLY"}); // before any template
    EXPECT_EQ(m->getKlinetimeTemplate().value("P"), (QList<QString>{"I1", "I2"}));
    EXPECT_EQ(m->getDisplayKlineTemplate().value("P"), QList<QString>{"I1"}); // partly shown

    // Saved, a shown template carries every indicator as shown.
    QDomDocument doc;
    QDomElement tmpl = doc.createElement("TemplateCatalog");
    doc.appendChild(tmpl);
    // Saving does not preserve a partly shown template: I2 was read with display 0 and is written
    // as shown, so the next load would show it.
    m->saveTemplateSettings(tmpl, doc);
    // An indent of -1 writes no white space between the elements.
    const QString text = doc.toString(-1);
    EXPECT_TRUE(text.contains("name=\"I2\"")) << text.toStdString();
    EXPECT_FALSE(text.contains("display=\"0\"")) << text.toStdString(); // both templates are shown

    // The element itself given: only what is below it is searched.
    KQ::CIndexTemplateManager self;
    QDomDocument d2;
    ASSERT_TRUE(KQ::readXmlDocument("<IndexCatalog><catalog name='A' type='1'/></IndexCatalog>", d2));
    QDomElement indexItself = d2.documentElement();
    QSignalSpy spy(&self, &KQ::CIndexTemplateManager::sigIndexTemplateInited);
    self.loadSettings(indexItself);
    EXPECT_TRUE(self.getDisPlayRealTimeIndexNames().isEmpty());
    EXPECT_EQ(spy.count(), 1); // also when nothing is found
}

TEST_F(IndexTemplates, ChangesAndQueries)
{
    KQ::CIndexTemplateManager* m = templates();
    m->addTemplate("T", {"MA", "VOL"}, true);
    m->addTemplate("U", {"VOL"}, true);
    m->addTemplate("T", {"KDJ"}, true); // replaces in both
    // Holds an entry of the caller to show that a successful query replaces the list and does not
    // append to it.
    QList<QString> list{"caller"};
    m->getIndexsByTemplate(true, "T", list);
    EXPECT_EQ(list, QList<QString>{"KDJ"});
    // The empty first list also clears the shown K-line indicators, which the exact counts after
    // loading below rely on.
    m->updateDisplayIndexTemplate({}, {"U"}, true);
    QList<QString> kept{"caller"};
    m->getIndexsByTemplate(true, "T", kept); // exists, not shown
    EXPECT_EQ(kept, QList<QString>{"caller"});
    // T once held VOL too, but its replacement has only KDJ, so U alone is found.
    EXPECT_EQ(m->getDisplayTemplateByIndexName(true, "VOL"), QList<QString>{"U"});
    EXPECT_TRUE(m->getDisplayTemplateByIndexName(false, "VOL").isEmpty());
    // Goes from both sets. T is still stored but hidden, so no shown template is left.
    m->deleteTemplate("U", true);
    EXPECT_FALSE(m->getKlinetimeTemplate().contains("U"));
    EXPECT_TRUE(m->getDisplayKlineTemplate().isEmpty());

    const QString settings = "<s><IndexCatalog><catalog name='K' type='0'><catalog name='VOL' type='2'/>"
                             "<catalog name='MA' type='2'/></catalog></IndexCatalog></s>";
    load(m, settings);
    // Loading appends to the indicator lists and does not reset them: two loads of VOL, MA give
    // four entries.
    load(m, settings); // adds again
    EXPECT_EQ(m->getDisPlayKlineIndexNames(), (QVector<QString>{"VOL", "MA", "VOL", "MA"}));
    EXPECT_TRUE(m->isDisplayIndex(true, "MA"));
    EXPECT_FALSE(m->isDisplayIndex(false, "MA"));
    // An unknown name is ignored and leaves the list as it is.
    m->deleteIndex("NONE", true);
    m->deleteIndex("VOL", true); // both copies
    EXPECT_EQ(m->getDisPlayKlineIndexNames(), (QVector<QString>{"MA", "MA"}));
}

TEST_F(IndexTemplates, DeepNestingStopsAtTheLimit)
{
    QDomDocument doc;
    QDomElement top = doc.createElement("s");
    doc.appendChild(top);
    QDomElement index = doc.createElement("IndexCatalog");
    top.appendChild(index);
    QDomElement at = index;
    // Each level holds one indicator followed by the group for the next level: I0 sits directly in
    // IndexCatalog, I1 one group deeper, and so on. The number of indicators read thus equals the
    // number of levels visited.
    for (int i = 0; i < 300; ++i) {
        QDomElement group = doc.createElement("catalog");
        group.setAttribute("type", "0");
        QDomElement leaf = doc.createElement("catalog");
        leaf.setAttribute("type", "1");
        leaf.setAttribute("name", QString("I%1").arg(i));
        at.appendChild(leaf);
        at.appendChild(group);
        // QDomElement is a handle to a shared node, so this moves down the tree without copying
        // it.
        at = group;
    }
    templates()->loadSettings(top);
    // I0 to I63 are read; I64 lies on level 65 and is left out along with everything below it.
    // What was read before the limit is kept.
    EXPECT_EQ(templates()->getDisPlayRealTimeIndexNames().size(), 64);
    EXPECT_TRUE(m_log.containsPart("IndexCatalog nested over 64 levels"));
}

} // namespace
} // namespace catalogtest
