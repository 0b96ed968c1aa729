#include <gtest/gtest.h>

#include <vector>

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Undo/Selka2UndoCommands.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "framework/reflection/FrameworkError.h"
#include "tests/support/FixtureClasses.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Selka;
using namespace Qivx::Selka::Undo;
using QivTest::AddNode;
using QivTest::FixtureObject;
using QivTest::OwnedTree;

namespace {

// One notification as the listener saw it, copied out of the callback.
struct Seen {
    Seen(NotifyType type, Selka2Object* object, Selka2Object* previousParent = nullptr,
         std::vector<std::string> fieldNames = {}, int snapshotInt = 0)
        : type(type), object(object), previousParent(previousParent), fieldNames(std::move(fieldNames)),
          snapshotInt(snapshotInt)
    {
    }

    NotifyType type;
    Selka2Object* object;
    Selka2Object* previousParent;
    std::vector<std::string> fieldNames;
    int snapshotInt;

    bool operator==(const Seen& other) const = default;
};

class UndoManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::RegisterFixtureClasses();
        undo.SetNotifyCallback([this](Selka2UndoRedoNotifyArgs* args) {
            Seen seen{args->GetNotifyType(), args->GetObject()};
            if (auto* move = dynamic_cast<Selka2UndoRedoMoveNotifyArgs*>(args))
                seen.previousParent = move->GetPreviousParent();
            if (auto* update = dynamic_cast<Selka2UndoRedoUpdateNotifyArgs*>(args)) {
                seen.fieldNames = update->GetFieldNames();
                seen.snapshotInt = static_cast<FixtureObject*>(update->GetSnapshot())->GetInt();
            }
            notified.push_back(seen);
        });
    }

    std::vector<NotifyType> Types() const
    {
        std::vector<NotifyType> types;
        for (const Seen& seen : notified)
            types.push_back(seen.type);
        return types;
    }

    // Records the append of a new child under the parent, as the object
    // manager does: the command first, then the link.
    Selka2Object* CreateChild(Selka2Object* parent, const std::string& name)
    {
        auto* object = new Selka2Object();
        object->SetName(name);
        undo.AddCommand(new Selka2UndoCommandCreate(object, parent));
        AppendChild(parent, object);
        return object;
    }

    static std::vector<std::string> ChildNames(Selka2Object* parent)
    {
        std::vector<std::string> names;
        for (Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
            names.push_back(child->GetName());
        return names;
    }

    Selka2UndoManager undo{nullptr};
    std::vector<Seen> notified;
};

using Names = std::vector<std::string>;

TEST_F(UndoManagerTest, NestedGroupsRecordOneGroupUnderTheOutermostName)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    undo.BeginGroup("A");
    undo.BeginGroup("B");
    EXPECT_TRUE(undo.IsGrouping());
    EXPECT_EQ(undo.GetGroupDepth(), 2);
    CreateChild(root.get(), "X");
    undo.EndGroup();
    EXPECT_TRUE(notified.empty());
    undo.EndGroup();

    ASSERT_EQ(undo.GetHistory().size(), 1u);
    ISelka2UndoCommand* group = undo.GetHistory().front();
    EXPECT_EQ(group->GetCommandType(), CommandType::Group);
    EXPECT_EQ(group->GetName(), "A");
    ASSERT_NE(group->GetFirstChild(), nullptr);
    EXPECT_EQ(group->GetFirstChild(), group->GetLastChild());
    EXPECT_EQ(undo.GetCurrentCommand(), group);
    EXPECT_EQ(Types(), (std::vector<NotifyType>{NotifyType::Group, NotifyType::ChangeHistory}));
    EXPECT_FALSE(undo.IsGrouping());
}

TEST_F(UndoManagerTest, EmptyGroupRecordsNothingAndSendsOnlyTheGroupNotification)
{
    undo.BeginGroup("Empty");
    undo.EndGroup();
    EXPECT_TRUE(undo.GetHistory().empty());
    EXPECT_EQ(undo.GetOpenGroup(), nullptr);
    EXPECT_EQ(Types(), (std::vector<NotifyType>{NotifyType::Group}));
}

TEST_F(UndoManagerTest, TopLevelRecordAnnouncesAHistoryChangeAtOnce)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    CreateChild(root.get(), "X");
    EXPECT_EQ(Types(), (std::vector<NotifyType>{NotifyType::ChangeHistory}));
    CreateChild(root.get(), "Y");
    EXPECT_EQ(undo.GetHistory().size(), 2u);
    EXPECT_EQ(undo.GetCurrentCommand(), undo.GetHistory().back());
    EXPECT_EQ(undo.GetCurrentCommand()->GetManager(), &undo);
}

TEST_F(UndoManagerTest, UnbalancedEndGroupKeepsTheDepthAtZero)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    testing::internal::CaptureStderr();
    undo.EndGroup();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no undo group is open"), std::string::npos);
    EXPECT_EQ(undo.GetGroupDepth(), 0);
    EXPECT_TRUE(notified.empty());

    // The next group still gathers its edits into one step.
    undo.BeginGroup("Edit");
    CreateChild(root.get(), "X");
    CreateChild(root.get(), "Y");
    undo.EndGroup();
    ASSERT_EQ(undo.GetHistory().size(), 1u);
    EXPECT_EQ(undo.GetHistory().front()->GetName(), "Edit");
}

TEST_F(UndoManagerTest, ResumeBelowZeroReportsAndKeepsTheCounter)
{
    testing::internal::CaptureStderr();
    undo.Resume();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Selka2UndoManager::Resume] undo suspend counter is minus value -1");
    EXPECT_EQ(undo.GetSuspendCount(), -1);
    EXPECT_FALSE(undo.IsSuspended());
    undo.Suspend();
    undo.Suspend();
    EXPECT_TRUE(undo.IsSuspended());
}

TEST_F(UndoManagerTest, ClearHistoryAnnouncesOnlyARealChange)
{
    undo.ClearHistory(false, false);
    EXPECT_TRUE(notified.empty());

    OwnedTree root(AddNode(nullptr, "Root"));
    CreateChild(root.get(), "X");
    notified.clear();
    undo.ClearHistory(false, false);
    EXPECT_TRUE(undo.GetHistory().empty());
    EXPECT_EQ(undo.GetCurrentCommand(), nullptr);
    EXPECT_EQ(Types(), (std::vector<NotifyType>{NotifyType::ChangeHistory}));
    EXPECT_EQ(ChildNames(root.get()), Names{"X"});
}

TEST_F(UndoManagerTest, ClearHistoryCanKeepTheNestingWithAFreshGroup)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    undo.BeginGroup("Outer");
    undo.BeginGroup("Inner");
    CreateChild(root.get(), "X");
    undo.ClearHistory(false, true);
    EXPECT_EQ(undo.GetGroupDepth(), 2);
    ASSERT_NE(undo.GetOpenGroup(), nullptr);
    EXPECT_EQ(undo.GetOpenGroup()->GetName(), "");
    EXPECT_EQ(undo.GetOpenGroup()->GetFirstChild(), nullptr);

    undo.ClearHistory(false, false);
    EXPECT_EQ(undo.GetGroupDepth(), 0);
    EXPECT_EQ(undo.GetOpenGroup(), nullptr);
}

TEST_F(UndoManagerTest, GroupUndoesMembersInReverseAndRedoesThemInOrder)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    undo.BeginGroup("Two");
    Selka2Object* a = CreateChild(root.get(), "A");
    Selka2Object* b = CreateChild(root.get(), "B");
    undo.EndGroup();
    notified.clear();

    ISelka2UndoCommand* group = undo.GetCurrentCommand();
    group->Undo();
    EXPECT_FALSE(group->IsDone());
    EXPECT_TRUE(ChildNames(root.get()).empty());
    EXPECT_EQ(notified, (std::vector<Seen>{{NotifyType::Deleting, b}, {NotifyType::Delete, b},
                                          {NotifyType::Deleting, a}, {NotifyType::Delete, a}}));

    notified.clear();
    group->Redo();
    EXPECT_EQ(ChildNames(root.get()), (Names{"A", "B"}));
    EXPECT_EQ(notified, (std::vector<Seen>{{NotifyType::Create, a}, {NotifyType::Create, b}}));
}

TEST_F(UndoManagerTest, DeleteCommandUnlinksAndRelinksBetweenTheNeighbours)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    for (const char* name : {"A", "B", "C"})
        AddNode(root.get(), name);
    Selka2Object* b = root->GetChildAt(1);
    auto* command = new Selka2UndoCommandDelete(b);
    undo.AddCommand(command);
    Detach(b);
    notified.clear();

    command->Undo();
    EXPECT_EQ(ChildNames(root.get()), (Names{"A", "B", "C"}));
    command->Redo();
    EXPECT_EQ(ChildNames(root.get()), (Names{"A", "C"}));
    EXPECT_EQ(Types(), (std::vector<NotifyType>{NotifyType::Create, NotifyType::Deleting, NotifyType::Delete}));
}

TEST_F(UndoManagerTest, MoveNotificationNamesTheParentThatWasLeft)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    Selka2Object* from = AddNode(root.get(), "From");
    Selka2Object* to = AddNode(root.get(), "To");
    Selka2Object* item = AddNode(from, "Item");
    AddNode(to, "Existing");
    auto* move = new Selka2UndoCommandMove(to, item);
    undo.AddCommand(move);
    Detach(item);
    AppendChild(to, item);
    notified.clear();

    move->Undo();
    EXPECT_EQ(item->GetParent(), from);
    EXPECT_EQ(ChildNames(to), Names{"Existing"});
    move->Redo();
    EXPECT_EQ(ChildNames(to), (Names{"Existing", "Item"}));
    EXPECT_TRUE(ChildNames(from).empty());
    EXPECT_EQ(notified, (std::vector<Seen>{{NotifyType::Move, item, to}, {NotifyType::Move, item, from}}));
}

TEST_F(UndoManagerTest, MoveInFrontOfItsOwnNextSiblingKeepsThePlace)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    for (const char* name : {"A", "B", "C"})
        AddNode(root.get(), name);
    Selka2Object* a = root->GetChildAt(0);
    Selka2Object* b = root->GetChildAt(1);
    Selka2Object* c = root->GetChildAt(2);
    auto* inFront = new Selka2UndoCommandMove(root.get(), c, b);
    auto* atEnd = new Selka2UndoCommandMove(root.get(), c);
    undo.AddCommand(inFront);
    undo.AddCommand(atEnd);
    inFront->Redo();
    EXPECT_EQ(ChildNames(root.get()), (Names{"A", "B", "C"}));
    atEnd->Redo();
    EXPECT_EQ(ChildNames(root.get()), (Names{"A", "B", "C"}));
    EXPECT_EQ(c->GetParent(), root.get());
    EXPECT_EQ(a->GetNextSibling(), b);
}

TEST_F(UndoManagerTest, MoveOfAFreeObjectUndoesToAFreeObject)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    Selka2Object* free = AddNode(nullptr, "Free");
    auto* move = new Selka2UndoCommandMove(root.get(), free);
    undo.AddCommand(move);
    AppendChild(root.get(), free);
    move->Undo();
    EXPECT_EQ(free->GetParent(), nullptr);
    EXPECT_FALSE(root->HasChildren());
    move->Redo();
    EXPECT_EQ(ChildNames(root.get()), Names{"Free"});
}

TEST_F(UndoManagerTest, UpdateCommandSwapsValuesAndKeepsTheLinks)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    auto* object = AddNode<FixtureObject>(root.get(), "Object");
    AddNode(object, "Child");
    AddNode(root.get(), "After");
    object->SetInt(1);

    undo.BeginGroup("Int");
    auto* update = new Selka2UndoCommandUpdate(object);
    update->AddFieldName("Int");
    update->AddFieldName("Int");
    undo.AddCommand(update);
    object->SetInt(2);
    undo.EndGroup();
    ASSERT_NE(update->GetAfterSnapshot(), nullptr);
    notified.clear();

    update->Undo();
    EXPECT_EQ(object->GetInt(), 1);
    update->Redo();
    EXPECT_EQ(object->GetInt(), 2);
    EXPECT_EQ(object->GetParent(), root.get());
    EXPECT_EQ(object->GetFirstChild()->GetName(), "Child");
    EXPECT_EQ(object->GetNextSibling()->GetName(), "After");
    Names keys{"Int", "Int"};
    EXPECT_EQ(notified, (std::vector<Seen>{{NotifyType::Update, object, nullptr, keys, 2},
                                          {NotifyType::Update, object, nullptr, keys, 1}}));
}

TEST_F(UndoManagerTest, UpdateWithoutAfterSnapshotReportsTheFailedCopy)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    auto* object = AddNode<FixtureObject>(root.get(), "Object");
    auto* update = new Selka2UndoCommandUpdate(object);
    undo.AddCommand(update);
    testing::internal::CaptureStdout();
    update->Redo();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Undo\\Selka2UndoCommandUpdate Qivx::Selka::Undo::Selka2UndoCommandUpdate::Redo(89):error "
              "Failed to copy parameters. value:\n");
    EXPECT_TRUE(update->IsDone());
    EXPECT_EQ(object->GetParent(), root.get());
}

// A class that forgot its own cloning: its snapshots would be of the base class.
class ForgetfulObject : public FixtureObject {
public:
    const Qivx::TypeInfo& GetTypeInfo() const override { return Qivx::TypeInfoOf<ForgetfulObject>(); }
};

TEST_F(UndoManagerTest, UpdateOfAnObjectThatClonesAsAnotherClassThrows)
{
    ForgetfulObject object;
    try {
        Selka2UndoCommandUpdate* never = new Selka2UndoCommandUpdate(&object);
        never->Release();
        FAIL() << "no exception";
    } catch (const Qivx::FrameworkError& error) {
        EXPECT_STREQ(error.what(),
                     "ERROR! Filed difer Object TypeInfo QivNodeUpdatePropertyCommand::QivNodeUpdatePropertyCommand");
    }
}

// Ownership: the sanitizers check that each object below is freed exactly once.
TEST_F(UndoManagerTest, ReleasedDeleteCommandFreesTheObjectItHolds)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    Selka2Object* doomed = AddNode(root.get(), "Doomed");
    AddNode(doomed, "Grandchild");
    undo.AddCommand(new Selka2UndoCommandDelete(doomed));
    Detach(doomed);
    EXPECT_TRUE(undo.IsHeldObject(doomed));
    undo.ClearHistory(false, false);
    EXPECT_FALSE(undo.IsHeldObject(doomed));
}

TEST_F(UndoManagerTest, UndoneDeletionLeavesTheObjectToTheTree)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    Selka2Object* kept = AddNode(root.get(), "Kept");
    auto* command = new Selka2UndoCommandDelete(kept);
    undo.AddCommand(command);
    Detach(kept);
    command->Undo();
    EXPECT_FALSE(undo.IsHeldObject(kept));
    undo.ClearHistory(false, false);
    EXPECT_EQ(ChildNames(root.get()), Names{"Kept"});
}

TEST_F(UndoManagerTest, UndoneCreationIsFreedWithItsCommand)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    CreateChild(root.get(), "Made");
    undo.GetCurrentCommand()->Undo();
    EXPECT_FALSE(root->HasChildren());
    undo.ClearHistory(false, false);
}

TEST_F(UndoManagerTest, DroppedOpenGroupFreesWhatItsDeletionsHold)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    Selka2Object* doomed = AddNode(root.get(), "Doomed");
    undo.BeginGroup("Unfinished");
    undo.AddCommand(new Selka2UndoCommandDelete(doomed));
    Detach(doomed);
    undo.ClearHistory(false, false);
    EXPECT_FALSE(undo.IsHeldObject(doomed));
}

} // namespace
