#include "app/KfObjectTreeQuery.h"

#include <gtest/gtest.h>

#include "project/KfModelIncludes.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;

template <class T>
T* Add(Selka2Object* parent, const char* name)
{
    auto* object = new T();
    object->SetName(name);
    if (parent)
        Qivx::Selka::AppendChild(parent, object);
    return object;
}

// unit
//   References
//     Sub (a sub folder below a plain folder: a grandchild)
//   CueSheetFolder
//     Inner (sub folder)
class ObjectTreeQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        unit = Add<KfOoWorkUnit>(nullptr, "unit");
        references = Add<KfOoReferenceFolder>(unit, "References");
        grandchild = Add<KfOoCueSheetSubFolder>(references, "Sub");
        folder = Add<KfOoCueSheetFolder>(unit, "CueSheetFolder");
        inner = Add<KfOoCueSheetSubFolder>(folder, "Inner");
    }
    void TearDown() override { Qivx::Selka::DeleteTree(unit); }

    KfOoWorkUnit* unit = nullptr;
    KfOoReferenceFolder* references = nullptr;
    KfOoCueSheetSubFolder* grandchild = nullptr;
    KfOoCueSheetFolder* folder = nullptr;
    KfOoCueSheetSubFolder* inner = nullptr;
};

TEST_F(ObjectTreeQueryTest, FindChildHonoursDepthAndMode)
{
    // Exact mode skips the derived sub folder; derived mode takes it, and a
    // deep search reaches the grandchild before the later sibling.
    EXPECT_EQ(FindChildOfType<KfOoCueSheetFolder>(unit, false, false), folder);
    EXPECT_EQ(FindChildOfType<KfOoCueSheetFolder>(unit, false, true), folder);
    EXPECT_EQ(FindChildOfType<KfOoCueSheetFolder>(unit, true, true), grandchild);
    EXPECT_EQ(FindChildOfType<KfOoCueSheetSubFolder>(unit, false, false), nullptr);
    EXPECT_EQ(FindChildOfType<KfOoCueSheetSubFolder>(unit, true, false), grandchild);
    EXPECT_EQ(FindChildOfType<KfOoCueSheetFolder>(inner, true, true), nullptr);
    EXPECT_EQ(FindChildOfType<KfOoCueSheetFolder>(nullptr, true, true), nullptr);
}

TEST_F(ObjectTreeQueryTest, CollectWalksInPreOrder)
{
    using Folders = std::vector<KfOoCueSheetFolder*>;
    EXPECT_EQ(CollectChildrenOfType<KfOoCueSheetFolder>(unit, true, true), (Folders{grandchild, folder, inner}));
    EXPECT_EQ(CollectChildrenOfType<KfOoCueSheetFolder>(unit, true, false), Folders{folder});
    EXPECT_EQ(CollectChildrenOfType<KfOoCueSheetFolder>(unit, false, true), Folders{folder});
    EXPECT_TRUE(CollectChildrenOfType<KfOoCueSheetFolder>(inner, true, true).empty());
    EXPECT_TRUE(CollectChildrenOfType<KfOoCueSheetFolder>(nullptr, true, true).empty());
}

TEST_F(ObjectTreeQueryTest, FindAncestorIncludesSelfOnlyWhenAsked)
{
    EXPECT_EQ(FindAncestorOfType<KfOoWorkUnit>(inner, false, false), unit);
    EXPECT_EQ(FindAncestorOfType<KfOoWorkUnit>(unit, false, false), nullptr);
    EXPECT_EQ(FindAncestorOfType<KfOoWorkUnit>(unit, false, true), unit);
    EXPECT_EQ(FindAncestorOfType<KfOoCueSheetFolder>(inner, true, true), inner);
    EXPECT_EQ(FindAncestorOfType<KfOoCueSheetFolder>(inner, false, true), folder);
    EXPECT_EQ(FindAncestorOfType<KfOoWorkUnit>(nullptr, true, true), nullptr);
}

} // namespace
