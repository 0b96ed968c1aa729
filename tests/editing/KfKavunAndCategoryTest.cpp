#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editing/KfCategorySlotChanges.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfKavunRules.h"
#include "project/KfModelIncludes.h"
#include "tests/project/ProjectTreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Core::UpdateObjectData;
using Qivx::Selka::Selka2Variant;
using Categories = std::vector<KfOoCategory*>;

constexpr const char* kSameCategory = "Cannot set the same category for \"Trigger Category\" and \"Changing Category\"";
constexpr const char* kDuplicate = "KAVUN of the same category combination already exists.";
constexpr const char* kCycle = "Can not set category. KAVUN circulates.";

// Categories A to D and a KAVUN folder in the globals.
class KavunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* folder = tree.GlobalFolder<KfOoCategoryFolder>();
        for (const char* name : {"A", "B", "C", "D"})
            categories.push_back(tree.Add<KfOoCategory>(folder, name));
        kavuns = tree.GlobalFolder<KfOoKavunFolder>();
    }

    KfOoKavun* AddKavun(const std::string& name, KfOoCategory* source, KfOoCategory* dest)
    {
        auto* kavun = tree.Add<KfOoKavun>(kavuns, name);
        kavun->SetSourceCategory(source);
        kavun->SetDestCategory(dest);
        return kavun;
    }
    // The value as an edit sends it: a path behind one leading character.
    static QVariant PathOf(KfOoCategory* category) { return "@" + QString::fromStdString(category->GetPath()); }
    KfOoCategory* Cat(char name) { return categories[name - 'A']; }
    bool Check(KfOoKavun* kavun, const char* key, KfOoCategory* category)
    {
        tree.Context().ClearLines();
        return Utils::CheckKavunCategories(kavun, key, PathOf(category), &tree.Core());
    }

    QivTest::ProjectTreeBuilder tree;
    std::vector<KfOoCategory*> categories;
    KfOoKavunFolder* kavuns = nullptr;
};

TEST_F(KavunTest, RefusesCyclesDuplicatesAndSameCategories)
{
    AddKavun("AB", Cat('A'), Cat('B'));
    AddKavun("BC", Cat('B'), Cat('C'));
    KfOoKavun* edited = AddKavun("New", Cat('C'), nullptr);

    EXPECT_FALSE(Check(edited, "DestCategory", Cat('A')));
    EXPECT_TRUE(tree.Context().HasLine(4, kCycle));
    EXPECT_TRUE(Check(edited, "DestCategory", Cat('D')));
    EXPECT_TRUE(tree.Context().Lines().empty());
    EXPECT_FALSE(Check(edited, "DestCategory", Cat('C')));
    EXPECT_TRUE(tree.Context().HasLine(4, kSameCategory));

    edited->SetSourceCategory(Cat('B'));
    EXPECT_FALSE(Check(edited, "DestCategory", Cat('A')));
    EXPECT_TRUE(tree.Context().HasLine(4, kCycle));
    edited->SetSourceCategory(Cat('A'));
    EXPECT_FALSE(Check(edited, "DestCategory", Cat('B')));
    EXPECT_TRUE(tree.Context().HasLine(4, kDuplicate));
    // The edited key decides which member changes.
    edited->SetDestCategory(Cat('D'));
    EXPECT_TRUE(Check(edited, "SourceCategory", Cat('C')));
}

TEST_F(KavunTest, EmptyMembersAndOtherKeysPass)
{
    AddKavun("AB", Cat('A'), Cat('B'));
    AddKavun("Half", Cat('B'), nullptr);
    KfOoKavun* edited = AddKavun("New", nullptr, nullptr);
    EXPECT_TRUE(Check(edited, "SourceCategory", Cat('B')));
    EXPECT_TRUE(Utils::CheckKavunCategories(edited, "DecrementTime", QVariant(5), &tree.Core()));
    edited->SetSourceCategory(Cat('B'));
    // "Half" has no destination, so it joins no chain back to B.
    EXPECT_TRUE(Check(edited, "DestCategory", Cat('C')));
    EXPECT_TRUE(Utils::CheckKavunCategories(edited, "DestCategory", QString("@/No/Such/Path"), &tree.Core()));
    // Without a core manager the refusal is silent.
    EXPECT_FALSE(Utils::CheckKavunCategories(edited, "DestCategory", PathOf(Cat('B')), nullptr));
}

TEST_F(KavunTest, ACycleAlreadyStoredStillEnds)
{
    // A project edited outside the program: B -> C -> D -> B.
    AddKavun("BC", Cat('B'), Cat('C'));
    AddKavun("CD", Cat('C'), Cat('D'));
    AddKavun("DB", Cat('D'), Cat('B'));
    KfOoKavun* edited = AddKavun("New", Cat('B'), nullptr);
    EXPECT_TRUE(Check(edited, "DestCategory", Cat('A')));
    std::vector<KfOoKavun*> stored = FindChildObjects<KfOoKavun>(kavuns, true);
    EXPECT_FALSE(Utils::KavunReaches(stored, Cat('A'), Cat('B')));
    EXPECT_TRUE(Utils::KavunReaches(stored, Cat('D'), Cat('B')));
}

class CategorySlotTest : public KavunTest {
protected:
    void SetUp() override
    {
        KavunTest::SetUp();
        KfOoWorkUnit* unit = tree.AddWorkUnit("Unit");
        cue = tree.Add<KfOoCueSynthCue>(QivTest::ProjectTreeBuilder::CueSheetFolderOf(unit), "Cue");
    }
    static std::vector<std::string> Keys(const std::vector<UpdateObjectData>& changes)
    {
        std::vector<std::string> keys;
        for (const UpdateObjectData& change : changes)
            keys.push_back(change.GetFieldName());
        return keys;
    }

    KfOoCueSynthCue* cue = nullptr;
};

TEST_F(CategorySlotTest, ListsBecomeSlotBySlotChanges)
{
    cue->SetCategoryAt(0, Cat('A'));
    cue->SetCategoryAt(3, Cat('B'));
    std::vector<UpdateObjectData> cleared = Utils::MakeCategorySlotChanges(cue, Categories{}, false);
    EXPECT_EQ(Keys(cleared), (std::vector<std::string>{"Category0", "Category3"}));
    EXPECT_EQ(cleared[1].GetNewValue(), Selka2Variant(static_cast<Qivx::Selka::Selka2Object*>(nullptr)));
    EXPECT_EQ(cleared[1].GetOldValue(), Selka2Variant(Cat('B')));
    // The record carries the slot's own type, not the variant's.
    EXPECT_EQ(cleared[0].GetValueType(), Qivx::TypeInfoOf<KfOoCategory*>());

    cue->SetCategoryAt(3, nullptr);
    cue->SetCategoryAt(0, Cat('B'));
    cue->SetCategoryAt(1, Cat('A'));
    std::vector<UpdateObjectData> swapped = Utils::MakeCategorySlotChanges(cue, Categories{Cat('A'), Cat('B')}, false);
    EXPECT_EQ(Keys(swapped), (std::vector<std::string>{"Category0", "Category1"}));
    EXPECT_EQ(swapped[0].GetNewValue(), Selka2Variant(Cat('A')));
    EXPECT_TRUE(Utils::MakeCategorySlotChanges(cue, Categories{Cat('B'), Cat('A')}, false).empty());
}

TEST_F(CategorySlotTest, NullEntriesClearTheirSlots)
{
    cue->SetCategoryAt(0, Cat('A'));
    cue->SetCategoryAt(2, Cat('C'));
    std::vector<UpdateObjectData> changes =
        Utils::MakeCategorySlotChanges(cue, Categories{nullptr, Cat('B'), nullptr}, false);
    EXPECT_EQ(Keys(changes), (std::vector<std::string>{"Category0", "Category1", "Category2"}));
    EXPECT_EQ(changes[2].GetNewValue(), Selka2Variant(static_cast<Qivx::Selka::Selka2Object*>(nullptr)));
}

TEST_F(CategorySlotTest, SixteenEntriesAreComparedSlotBySlot)
{
    cue->SetCategoryAt(0, Cat('A'));
    cue->SetCategoryAt(1, Cat('B'));
    Categories sixteen(16, Cat('A'));
    std::vector<UpdateObjectData> changes = Utils::MakeCategorySlotChanges(cue, sixteen, false);
    ASSERT_EQ(changes.size(), 15u);
    EXPECT_EQ(changes[0].GetFieldName(), "Category1");
    EXPECT_EQ(changes[0].GetNewValue(), Selka2Variant(Cat('A')));

    // A prepared flag change is kept in front of the slot changes.
    cue->SetEnableDependedParent(true);
    cue->SetDependingParent(true);
    for (int i = 0; i < 16; ++i)
        cue->SetCategoryAt(i, Cat('A'));
    std::vector<UpdateObjectData> flagOnly = Utils::MakeCategorySlotChanges(cue, sixteen, false);
    ASSERT_EQ(Keys(flagOnly), std::vector<std::string>{"DependingParent"});
    EXPECT_EQ(flagOnly[0].GetNewValue(), Selka2Variant(false));
    EXPECT_EQ(flagOnly[0].GetValueType(), Qivx::TypeInfoOf<bool>());
}

TEST_F(CategorySlotTest, DependingOnTheParentGivesOnlyTheFlag)
{
    cue->SetCategoryAt(0, Cat('A'));
    cue->SetEnableDependedParent(true);
    std::vector<UpdateObjectData> changes = Utils::MakeCategorySlotChanges(cue, Categories{}, true);
    ASSERT_EQ(Keys(changes), std::vector<std::string>{"DependingParent"});
    EXPECT_EQ(changes[0].GetNewValue(), Selka2Variant(true));
    // Without the choice the flag is not looked at.
    cue->SetEnableDependedParent(false);
    EXPECT_EQ(Keys(Utils::MakeCategorySlotChanges(cue, Categories{}, true)), std::vector<std::string>{"Category0"});
    EXPECT_TRUE(Utils::MakeCategorySlotChanges(Cat('A'), Categories{Cat('B')}, false).empty());
    // The Qt-list form gives the same records in the same order.
    QList<UpdateObjectData> listed =
        Utils::MakeCategorySlotChanges(cue, QList<KfOoCategory*>{Cat('B'), Cat('C')}, false);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].GetFieldName(), "Category0");
    EXPECT_EQ(listed[1].GetNewValue(), Selka2Variant(Cat('C')));
}

} // namespace
