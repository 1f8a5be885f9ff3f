// The catalog tree node and the root catalog names.
#include <gtest/gtest.h>

#include "catalog/formulacatalogdetail.h"

namespace {

using KQ::CFormulaCatalogDetail;

// The parent passed to the constructor is stored as a pointer only. The parent's child list does
// not change, so a node becomes reachable from above only through addCatalog.
TEST(FormulaCatalogDetail, DefaultsAndTheNamedConstructorDoNotLinkToTheParent)
{
    CFormulaCatalogDetail node;
    EXPECT_EQ(node.catalogType(), KQ::EFormulaCatalogType_Model);
    EXPECT_EQ(node.catalogName(), "");
    EXPECT_EQ(node.parent(), nullptr);
    EXPECT_EQ(node.modelType(), 1);
    EXPECT_FALSE(node.getExpandStatus());
    EXPECT_FALSE(node.getSimpleRun());
    EXPECT_EQ(node.getScriptType(), se::EFormulaLanguage_Formula);

    CFormulaCatalogDetail leaf("MA", KQ::EFormulaCatalogType_Formula, &node, se::EFormulaLanguage_Python);
    EXPECT_EQ(leaf.parent(), &node);
    EXPECT_EQ(leaf.getScriptType(), se::EFormulaLanguage_Python);
    EXPECT_EQ(leaf.modelType(), 1);
    EXPECT_FALSE(node.hasChild());
}

// The nodes live on the stack and are linked to each other, which works because a node does not
// delete its children. The tree is X with A (holding KLINE and another X) and then a second KLINE.
// A level-by-level search would find the second KLINE first; pre-order finds the one under A.
TEST(FormulaCatalogDetail, FindChildSearchesPreOrderExactlyAndNeverItself)
{
    CFormulaCatalogDetail root("X", KQ::EFormulaCatalogType_Model, nullptr, se::EFormulaLanguage_None);
    EXPECT_EQ(root.findChild("X"), nullptr); // no children: never the node itself

    CFormulaCatalogDetail first("A", KQ::EFormulaCatalogType_Model, nullptr, se::EFormulaLanguage_None);
    CFormulaCatalogDetail deep("KLINE", KQ::EFormulaCatalogType_Formula, nullptr, se::EFormulaLanguage_Formula);
    CFormulaCatalogDetail later("KLINE", KQ::EFormulaCatalogType_Formula, nullptr, se::EFormulaLanguage_Formula);
    CFormulaCatalogDetail self("X", KQ::EFormulaCatalogType_Model, nullptr, se::EFormulaLanguage_None);
    root.addCatalog(&first);
    first.addCatalog(&deep);
    root.addCatalog(&later);
    first.addCatalog(&self);

    EXPECT_EQ(root.findChild("KLINE"), &deep); // the grandchild under the earlier child wins
    EXPECT_EQ(root.findChild("kline"), nullptr);
    EXPECT_EQ(root.findChild("X"), &self);      // a descendant of the same name, not the node
    EXPECT_EQ(deep.parent(), &first);
    EXPECT_EQ(root.findChild("none"), nullptr);
}

// The list goes from a, b, a to b, a after one removal. A child may be listed twice, and removal
// changes neither its parent pointer nor the second entry.
TEST(FormulaCatalogDetail, RemoveChildTakesTheFirstEntryOnlyAndGetChildChecksTheRange)
{
    CFormulaCatalogDetail node;
    CFormulaCatalogDetail a, b, stranger;
    node.addCatalog(&a);
    node.addCatalog(&b);
    node.addCatalog(&a); // listed twice
    EXPECT_FALSE(node.removeChild(&stranger));
    EXPECT_EQ(node.size(), 3);
    EXPECT_TRUE(node.removeChild(&a));
    EXPECT_EQ(node.children(), (QVector<CFormulaCatalogDetail*>{&b, &a}));
    EXPECT_EQ(a.parent(), &node); // left as it was

    EXPECT_EQ(node.getChild(-1), nullptr);
    EXPECT_EQ(node.getChild(node.size()), nullptr);
    EXPECT_EQ(node.getChild(0), &b);

    // The copy has its own list holding the same node pointers, so clearing the original leaves
    // both entries in the copy.
    CFormulaCatalogDetail copy(node); // shares the child pointers
    EXPECT_EQ(copy.children(), node.children());
    node.clearChild();
    EXPECT_FALSE(node.hasChild());
    EXPECT_EQ(copy.size(), 2);
    copy.reset();
    EXPECT_EQ(copy.size(), 0);
}

// The new node starts with model type 1 and does not take over the parent's Select.
TEST(FormulaCatalogDetail, AddCatalogByNameAppendsANodeTheCallerOwns)
{
    CFormulaCatalogDetail node;
    node.setModelType(KQ::EFormulaModelType_Select);
    node.addCatalog("F", KQ::EFormulaCatalogType_Strategy);
    CFormulaCatalogDetail* made = node.getChild(0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->catalogName(), "F");
    EXPECT_EQ(made->catalogType(), KQ::EFormulaCatalogType_Strategy);
    EXPECT_EQ(made->parent(), &node);
    EXPECT_EQ(made->modelType(), 1);
    // The parent does not free its children, so without this the node would leak.
    delete made;
}

// Only the single values 1 to 32 have names; 0, the combination 3 and 64 give an empty string.
// User strategy names behave differently: an unknown value falls back to 常用策略.
TEST(FormulaCatalogDetail, RootNamesOfTheModelTypes)
{
    const struct
    {
        // A plain int lets the table hold values the enum does not define; the cast happens in the
        // loop.
        int type;
        const char* name;
    } cases[] = {{1, "技术指标"}, {2, "组合模型"}, {4, "条件选股"}, {8, "财务数据"}, {16, "我的策略"},
                 {32, "系统策略"}, {0, ""},         {3, ""},        {64, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(KQ::getCatalogName(static_cast<KQ::EFormulaModelType>(c.type)), QString::fromUtf8(c.name));
    }
    EXPECT_EQ(KQ::getUserStrategyName(KQ::EUserStrategyModelType_VbaGroup), QString::fromUtf8("VBA组合策略"));
    EXPECT_EQ(KQ::getUserStrategyName(static_cast<KQ::EUserStrategyModelType>(0)), QString::fromUtf8("常用策略"));
    EXPECT_EQ(KQ::getUserStrategyName(static_cast<KQ::EUserStrategyModelType>(2)), QString::fromUtf8("常用策略"));
}

} // namespace
