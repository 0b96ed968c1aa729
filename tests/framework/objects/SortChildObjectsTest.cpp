#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/SortChildObjects.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "tests/support/FixtureClasses.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Selka;
using QivTest::AddNode;
using QivTest::FixtureObject;

namespace {

using Names = std::vector<std::string>;

// Orders by the Int field; the name only tells the objects apart.
int ByInt(Selka2Object* a, Selka2Object* b)
{
    return static_cast<FixtureObject*>(a)->GetInt() - static_cast<FixtureObject*>(b)->GetInt();
}

class SortChildObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::RegisterFixtureClasses();
        root = AddNode<FixtureObject>(nullptr, "Root");
        manager.SetRoot(root);
    }

    // Children named after their keys, with a suffix for equal keys.
    static void AddKeyed(Selka2Object* parent, const std::vector<std::pair<int, std::string>>& children)
    {
        for (const auto& [key, name] : children)
            AddNode<FixtureObject>(parent, name)->SetInt(key);
    }

    static Names NamesOf(const std::vector<Selka2Object*>& objects)
    {
        Names names;
        for (Selka2Object* object : objects)
            names.push_back(object->GetName());
        return names;
    }

    static Names ChildNames(Selka2Object* parent)
    {
        Names names;
        for (Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
            names.push_back(child->GetName());
        return names;
    }

    size_t Recorded() const { return manager.GetUndoManager()->GetHistory().size(); }

    Selka2Manager manager;
    FixtureObject* root = nullptr;
};

TEST_F(SortChildObjectsTest, ReversedChildrenTakeOneMoveFewerThanTheirCount)
{
    AddKeyed(root, {{5, "5"}, {4, "4"}, {3, "3"}, {2, "2"}, {1, "1"}});
    std::vector<Selka2Object*> moved = SortChildObjects(&manager, root, ByInt, false);
    EXPECT_EQ(ChildNames(root), (Names{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(NamesOf(moved), (Names{"4", "3", "2", "1"}));
    EXPECT_EQ(Recorded(), 4u);
    EXPECT_EQ(manager.GetUndoManager()->GetCurrentCommand()->GetName(), "Move Object");
}

TEST_F(SortChildObjectsTest, SortedChildrenRecordNothing)
{
    AddKeyed(root, {{1, "1"}, {2, "2"}, {2, "2b"}, {3, "3"}});
    EXPECT_TRUE(SortChildObjects(&manager, root, ByInt, false).empty());
    EXPECT_EQ(Recorded(), 0u);
}

TEST_F(SortChildObjectsTest, EqualKeysKeepTheirOrder)
{
    AddKeyed(root, {{1, "1a"}, {0, "0a"}, {1, "1b"}, {0, "0b"}, {2, "2a"}, {0, "0c"}});
    SortChildObjects(&manager, root, ByInt, false);
    EXPECT_EQ(ChildNames(root), (Names{"0a", "0b", "0c", "1a", "1b", "2a"}));
}

TEST_F(SortChildObjectsTest, RecursiveOrdersLowerLevelsFirst)
{
    Selka2Object* only = AddNode<FixtureObject>(root, "Only");
    Selka2Object* left = AddNode<FixtureObject>(only, "Left");
    Selka2Object* right = AddNode<FixtureObject>(only, "Right");
    static_cast<FixtureObject*>(left)->SetInt(2);
    static_cast<FixtureObject*>(right)->SetInt(1);
    AddKeyed(left, {{9, "9"}, {8, "8"}});

    std::vector<Selka2Object*> moved = SortChildObjects(&manager, root, ByInt, true);
    EXPECT_EQ(NamesOf(moved), (Names{"8", "Right"}));
    EXPECT_EQ(ChildNames(only), (Names{"Right", "Left"}));
    EXPECT_EQ(ChildNames(left), (Names{"8", "9"}));

    // Without the flag only the one level is ordered.
    AddKeyed(left, {{7, "7"}});
    EXPECT_TRUE(SortChildObjects(&manager, root, ByInt, false).empty());
    EXPECT_EQ(ChildNames(left), (Names{"8", "9", "7"}));
}

TEST_F(SortChildObjectsTest, MissingPartsGiveAnEmptyResult)
{
    EXPECT_TRUE(SortChildObjects(&manager, root, ByInt, false).empty());
    AddKeyed(root, {{2, "2"}, {1, "1"}});
    EXPECT_TRUE(SortChildObjects(nullptr, root, ByInt, false).empty());
    EXPECT_TRUE(SortChildObjects(&manager, nullptr, ByInt, false).empty());
    EXPECT_TRUE(SortChildObjects(&manager, root, ChildComparator(), false).empty());
    EXPECT_EQ(ChildNames(root), (Names{"2", "1"}));
}

TEST_F(SortChildObjectsTest, SuspendedRecordingStillOrders)
{
    AddKeyed(root, {{3, "3"}, {1, "1"}, {2, "2"}});
    manager.SuspendUndo();
    EXPECT_EQ(NamesOf(SortChildObjects(&manager, root, ByInt, false)), (Names{"1", "2"}));
    manager.ResumeUndo();
    EXPECT_EQ(ChildNames(root), (Names{"1", "2", "3"}));
    EXPECT_EQ(Recorded(), 0u);
}

} // namespace
