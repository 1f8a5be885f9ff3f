// The Wind data catalog: loading and saving "WindDataCatalog", the name
// index, and a second load.
#include <QDomDocument>

#include "userdata/winddatamanager.h"
#include "userdata_fixture.h"

using KQ::CWindDataInfo;
using KQ::CWindDataManager;
using namespace userdatatest;

// Adds the Wind catalog manager to the shared fixture. The base class does not release that
// singleton, so TearDown does it here; otherwise one test's catalog would still be loaded in the
// next.
class WindData : public UserDataFixture
{
protected:
    void TearDown() override
    {
        utils::CSingletonT<CWindDataManager>::release();
        UserDataFixture::TearDown();
    }
    static CWindDataManager* wind() { return utils::CSingletonT<CWindDataManager>::instance(); }
    static void load(const QString& inner)
    {
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent("<settings>" + inner + "</settings>"));
        QDomElement root = doc.documentElement();
        // The manager receives the "settings" element, so it has to find "WindDataCatalog" below
        // it.
        wind()->loadSettings(root);
    }
};

TEST_F(WindData, LoadsAndSavesTheTree)
{
    load("<WindDataCatalog><catalog name=\"A\" type=\"1\" pythonFlieName=\"folder.py\">"
         "<catalog name=\"B\" type=\"2\" realname=\"RB\" pythonFlieName=\"b.py\"><catalog name=\"hidden\"/></catalog>"
         "</catalog></WindDataCatalog>");
    CWindDataInfo* a = wind()->getCatalog("A");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(KQ::eWindCatalog, a->m_eType);
    // Top-level entries hang below the manager's own root node, not below null.
    EXPECT_EQ(wind()->getRootCatalog(), a->m_pParent);
    EXPECT_EQ(QString("folder.py"), a->m_qsPythonFileName);
    CWindDataInfo* b = wind()->getCatalog("B");
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(a, b->m_pParent);
    EXPECT_EQ(QString("RB"), b->m_qsRealName);
    EXPECT_EQ(QString("b.py"), b->m_qsPythonFileName);
    // The XML gives B no dates, so these two are the defaults.
    EXPECT_EQ(QString("2007-11-15"), b->m_qsStartDate);
    EXPECT_EQ(QString("2018-11-15"), b->m_qsEndDate);
    EXPECT_TRUE(b->m_vecChildren.isEmpty());  // a data item's children are not loaded
    EXPECT_EQ(nullptr, wind()->getCatalog("hidden"));
    EXPECT_EQ(nullptr, wind()->getCatalogByFormula("B"));

    // Saving writes straight into the element handed over, so its first child is A itself, without
    // another "WindDataCatalog" level between.
    QDomDocument doc;
    QDomElement element = doc.createElement("WindDataCatalog");
    wind()->saveSettings(element, doc);
    const QDomElement savedA = element.firstChildElement();
    EXPECT_EQ(QString("A"), savedA.attribute("name"));
    EXPECT_EQ(QString("1"), savedA.attribute("type"));
    EXPECT_FALSE(savedA.hasAttribute("pythonFlieName"));  // folders lose it
    const QDomElement savedB = savedA.firstChildElement();
    EXPECT_EQ(QString("B"), savedB.attribute("name"));
    EXPECT_EQ(QString("RB"), savedB.attribute("realname"));
    EXPECT_EQ(QString("b.py"), savedB.attribute("pythonFlieName"));
    EXPECT_FALSE(savedB.hasChildNodes());
}

TEST_F(WindData, EveryElementLoadsAndASecondLoadLeavesNoStaleName)
{
    load("<WindDataCatalog><catalog name=\"X\" type=\"x\"/><catalog name=\"D\" type=\"2\"/></WindDataCatalog>"
         "<more><WindDataCatalog><catalog name=\"D\" type=\"1\"/></WindDataCatalog></more>");
    // Both "WindDataCatalog" elements are read, whatever their depth: X and D from the first and
    // another D from the second make 3 nodes, although the name index has one entry for D.
    ASSERT_EQ(3, wind()->getRootCatalog()->m_vecChildren.size());
    EXPECT_EQ(KQ::eWindRoot, wind()->getCatalog("X")->m_eType);  // no number: 0, a folder
    EXPECT_EQ(KQ::eWindCatalog, wind()->getCatalog("D")->m_eType);  // the last one of a name

    // A host node linked below a loaded one survives the reload unlinked.
    CWindDataInfo hostNode("host", KQ::eWindData, nullptr);
    // The node lives on the stack, so a reload that deleted X's children along with X would
    // corrupt memory. It also dies before TearDown releases the manager, which must have let go of
    // it by then.
    wind()->getCatalog("X")->addChild(&hostNode);
    load("<WindDataCatalog><catalog name=\"Y\" type=\"1\"/></WindDataCatalog>");
    EXPECT_EQ(nullptr, wind()->getCatalog("X"));
    EXPECT_EQ(nullptr, wind()->getCatalog("D"));
    EXPECT_NE(nullptr, wind()->getCatalog("Y"));
    EXPECT_EQ(1, wind()->getRootCatalog()->m_vecChildren.size());
    // X is gone, so a parent pointer left as it was would dangle.
    EXPECT_EQ(nullptr, hostNode.m_pParent);

    // Settings without any "WindDataCatalog" still empty the tree; Y does not survive.
    load("<nothing/>");
    EXPECT_TRUE(wind()->getRootCatalog()->m_vecChildren.isEmpty());
}

TEST_F(WindData, NodeLinks)
{
    CWindDataInfo root("r", KQ::eWindCatalog, nullptr);
    // Passing a parent to the constructor already adds the node to the parent's children, so the
    // explicit addChild below makes a second entry for the same node.
    CWindDataInfo child("c", KQ::eWindData, &root);
    EXPECT_EQ(&root, child.m_pParent);
    root.addChild(&child);  // no duplicate test
    EXPECT_EQ(2, root.m_vecChildren.size());
    child.release();        // every occurrence goes; the parent pointer stays
    EXPECT_TRUE(root.m_vecChildren.isEmpty());
    EXPECT_EQ(&root, child.m_pParent);
    // A null child is ignored, not stored.
    root.addChild(nullptr);
    EXPECT_TRUE(root.m_vecChildren.isEmpty());
    CWindDataInfo copy(child);
    EXPECT_EQ(child.m_qsName, copy.m_qsName);
}
