#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2ObjectWatcher.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Undo/Selka2UndoCommands.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "framework/reflection/FrameworkError.h"
#include "tests/support/FixtureClasses.h"
#include "tests/support/NumberedName.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Selka;
using namespace Qivx::Selka::Undo;
using QivTest::AddNode;
using QivTest::FixtureObject;
using QivTest::OwnedTree;

namespace {

using Names = std::vector<std::string>;

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::RegisterFixtureClasses();
        root = AddNode(nullptr, "Root");
        manager.SetRoot(root);
    }

    const std::deque<ISelka2UndoCommand*>& History() const { return manager.GetUndoManager()->GetHistory(); }

    // One recorded top-level command, of that type and name.
    void ExpectOneCommand(CommandType type, const std::string& name)
    {
        ASSERT_EQ(History().size(), 1u);
        EXPECT_EQ(History().front()->GetCommandType(), type);
        EXPECT_EQ(History().front()->GetName(), name);
    }

    static std::vector<std::string> ChildNames(Selka2Object* parent) { return QivTest::ChildNames(parent); }

    // The refusal line without its line number.
    static void ExpectReport(const std::string& out, const std::string& operation, const std::string& message,
                             const std::string& value)
    {
        std::string head = "Selka2Manager Qivx::Selka::Selka2Manager::" + operation + "(";
        std::string tail = "):error " + message + " value:" + value + "\n";
        EXPECT_EQ(out.rfind(head, 0), 0u) << out;
        ASSERT_GE(out.size(), tail.size()) << out;
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
    }

    Selka2Manager manager;
    Selka2Object* root = nullptr;
};

TEST_F(ManagerTest, InvalidNamesAreRefusedWithTheirLineAndNothingRecorded)
{
    const std::string message = "The name includes an invalid character.'/' ':'";
    for (const std::string name : {"A/B", "A:B"}) {
        SCOPED_TRACE(name);
        Selka2Object* first = AddNode(root, "First");
        OwnedTree free(AddNode(nullptr, name));
        struct Case {
            const char* operation;
            std::function<bool()> run;
            std::string value;
        };
        const Case cases[] = {
            {"AddObject", [&] { return manager.AddObject(root, free.get()); }, name},
            {"CreateObject", [&] { return manager.CreateObject(root, name, "Selka2Object") != nullptr; }, name},
            {"InsertObject", [&] { return manager.InsertObject(first, free.get()); }, "/" + name},
        };
        for (const Case& c : cases) {
            testing::internal::CaptureStdout();
            EXPECT_FALSE(c.run()) << c.operation;
            ExpectReport(testing::internal::GetCapturedStdout(), c.operation, message, c.value);
        }
        EXPECT_TRUE(History().empty());
        EXPECT_EQ(ChildNames(root), Names{"First"});
        EXPECT_FALSE(manager.IsValidName(name));
        root->ReleaseChildren();
    }
    EXPECT_TRUE(Selka2Manager::IsValidName(""));
    EXPECT_EQ(Selka2Manager::GetInvalidNameTokens(), (Names{":", "/"}));
}

TEST_F(ManagerTest, EachEditRecordsOneCommandOfItsName)
{
    struct Case {
        const char* what;
        std::function<bool(Selka2Object* a, Selka2Object* b)> run;
        CommandType type;
        const char* name;
        Names after;
    };
    const Case cases[] = {
        {"add", [&](Selka2Object*, Selka2Object*) { return manager.AddObject(root, AddNode(nullptr, "")); },
         CommandType::Create, "Create Object", {"A", "B", ""}},
        {"create", [&](Selka2Object*, Selka2Object*) { return manager.CreateObject(root, "C", "Selka2Object"); },
         CommandType::Create, "Create Object", {"A", "B", "C"}},
        {"insert", [&](Selka2Object*, Selka2Object* b) { return manager.InsertObject(b, AddNode(nullptr, "I")); },
         CommandType::Create, "Create Object", {"A", "I", "B"}},
        {"delete", [&](Selka2Object* a, Selka2Object*) { return manager.DeleteObject(a); }, CommandType::Delete,
         "Delete Item", {"B"}},
        {"move", [&](Selka2Object* a, Selka2Object*) { return manager.MoveObject(root, a); }, CommandType::Move,
         "Move Object", {"B", "A"}},
        {"insert-move", [&](Selka2Object* a, Selka2Object* b) { return manager.InsertMoveObject(a, b); },
         CommandType::Move, "Move Object", {"B", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Selka2Object* a = AddNode(root, "A");
        Selka2Object* b = AddNode(root, "B");
        EXPECT_TRUE(c.run(a, b));
        ExpectOneCommand(c.type, c.name);
        EXPECT_EQ(ChildNames(root), c.after);
        manager.GetUndoManager()->ClearHistory(false, false);
        root->ReleaseChildren();
    }
}

TEST_F(ManagerTest, AddRefusesQuietlyWhatCannotBeLinked)
{
    Selka2Object* attached = AddNode(root, "Attached");
    OwnedTree free(AddNode(nullptr, "Free"));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(manager.AddObject(root, attached));
    EXPECT_FALSE(manager.AddObject(free.get(), AddNode(free.get(), "Child")));
    EXPECT_FALSE(manager.AddObject(nullptr, free.get()));
    EXPECT_FALSE(manager.AddObject(root, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(History().empty());
}

TEST_F(ManagerTest, EditsOfAnotherManagersTreeAreRefusedWhileRecording)
{
    Selka2Manager otherManager;
    Selka2Object* otherRoot = AddNode(nullptr, "Other");
    otherManager.SetRoot(otherRoot);
    Selka2Object* theirs = AddNode(otherRoot, "Theirs");
    Selka2Object* leaf = AddNode(theirs, "Leaf");
    OwnedTree object(AddNode(nullptr, "Obj"));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(manager.AddObject(theirs, object.get()));
    ExpectReport(testing::internal::GetCapturedStdout(), "AddObject",
                 "所属SelkaManagerが異なるオブジェクトに作成追加が行われました", "/Obj");
    testing::internal::CaptureStdout();
    EXPECT_EQ(manager.CreateObject(theirs, "New", "Selka2Object"), nullptr);
    ExpectReport(testing::internal::GetCapturedStdout(), "CreateObject",
                 "所属SelkaManagerが異なるオブジェクトに追加が行われました", "/New");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(manager.InsertObject(leaf, object.get()));
    ExpectReport(testing::internal::GetCapturedStdout(), "InsertObject",
                 "所属SelkaManagerが異なるオブジェクトにオブジェクトの挿入追加が行われました", "/Obj");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(manager.DeleteObject(leaf));
    ExpectReport(testing::internal::GetCapturedStdout(), "DeleteObject",
                 "所属SelkaManagerが異なるオブジェクトを削除しました", "/Other/Theirs/Leaf");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(manager.MoveObject(theirs, object.get()));
    ExpectReport(testing::internal::GetCapturedStdout(), "MoveObject",
                 "所属SelkaManagerが異なるオブジェクトにオブジェクトの移動が行われました", "/Obj");
    // The index form reports under the form it takes.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(manager.MoveObject(theirs, 0, object.get()));
    ExpectReport(testing::internal::GetCapturedStdout(), "InsertMoveObject",
                 "所属SelkaManagerが異なるオブジェクトにオブジェクトの挿入移動が行われました", "/Obj");
    // Taking an object out of another manager's tree is refused too.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(manager.MoveObject(root, theirs));
    EXPECT_FALSE(manager.AddObject(root, otherRoot));
    ExpectReport(testing::internal::GetCapturedStdout(), "MoveObject",
                 "所属SelkaManagerが異なるオブジェクトにオブジェクトの移動が行われました", "/Other/Theirs");

    EXPECT_TRUE(History().empty());
    EXPECT_TRUE(otherManager.GetUndoManager()->GetRootCommand()->GetFirstChild() == nullptr);
    EXPECT_EQ(ChildNames(theirs), Names{"Leaf"});
    EXPECT_FALSE(root->HasChildren());
}

TEST_F(ManagerTest, EditsOfAnUnownedTreeAreReportedAndNotRecorded)
{
    OwnedTree freeRoot(AddNode(nullptr, "Free"));
    Selka2Object* freeChild = AddNode(freeRoot.get(), "Child");
    Selka2Object* leaf = AddNode(freeChild, "Leaf");

    testing::internal::CaptureStdout();
    EXPECT_TRUE(manager.AddObject(freeChild, AddNode(nullptr, "Obj")));
    ExpectReport(testing::internal::GetCapturedStdout(), "AddObject",
                 "所属SelkaManagerが異なるオブジェクトに作成追加が行われました", "/Obj");
    testing::internal::CaptureStdout();
    EXPECT_NE(manager.CreateObject(freeChild, "New", "Selka2Object"), nullptr);
    ExpectReport(testing::internal::GetCapturedStdout(), "CreateObject",
                 "所属SelkaManagerが異なるオブジェクトに追加が行われました", "/New");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(manager.DeleteObject(leaf));
    ExpectReport(testing::internal::GetCapturedStdout(), "DeleteObject",
                 "所属SelkaManagerが異なるオブジェクトを削除しました", "/Free/Child/Leaf");
    // Unrecorded, the detached object stays with the caller.
    leaf->SetParent(nullptr);
    DeleteTree(leaf);
    EXPECT_EQ(ChildNames(freeChild), (Names{"Obj", "New"}));

    // An object of this manager's tree may not leave it for an unowned tree
    // unrecorded.
    Selka2Object* mine = AddNode(root, "Mine");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(manager.MoveObject(freeChild, mine));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mine->GetParent(), root);

    // With recording suspended, free trees are built without reports.
    manager.SuspendUndo();
    testing::internal::CaptureStdout();
    EXPECT_NE(manager.CreateObject(freeChild, "Quiet", "Selka2Object"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    manager.ResumeUndo();
    EXPECT_TRUE(History().empty());
}

TEST_F(ManagerTest, CreateObjectWithoutParentOrCreator)
{
    Selka2Object* free = manager.CreateObject(nullptr, "Loose", "QivTest.FixtureObject");
    ASSERT_NE(free, nullptr);
    OwnedTree owned(free);
    EXPECT_EQ(free->GetName(), "Loose");
    EXPECT_EQ(free->GetParent(), nullptr);
    EXPECT_NE(dynamic_cast<FixtureObject*>(free), nullptr);
    EXPECT_EQ(manager.CreateObject(root, "X", "No.Such.Type"), nullptr);
    EXPECT_EQ(manager.CreateObject(root, static_cast<const char*>(nullptr), nullptr), nullptr);
    EXPECT_TRUE(History().empty());

    Selka2Object* unnamed = manager.CreateObject(root, static_cast<const char*>(nullptr), "Selka2Object");
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->GetName(), "");
    Selka2Object* typed = manager.CreateObject(root, "Typed", Qivx::TypeInfoOf<FixtureObject>());
    EXPECT_NE(dynamic_cast<FixtureObject*>(typed), nullptr);
    EXPECT_EQ(History().size(), 2u);
}

TEST_F(ManagerTest, IndexFormsOfInsertAndMove)
{
    for (const char* name : {"A", "B", "C"})
        AddNode(root, name);
    EXPECT_TRUE(manager.InsertObject(root, -1, AddNode(nullptr, "Front")));
    EXPECT_TRUE(manager.InsertObject(root, 99, AddNode(nullptr, "End")));
    EXPECT_TRUE(manager.InsertObject(root, 2, AddNode(nullptr, "Mid")));
    EXPECT_EQ(ChildNames(root), (Names{"Front", "A", "Mid", "B", "C", "End"}));
    EXPECT_EQ(History().size(), 3u);

    Selka2Object* b = root->GetChildAt(3);
    EXPECT_TRUE(manager.MoveObject(root, 3, b));
    EXPECT_EQ(History().size(), 3u) << "a move onto its own index records nothing";
    EXPECT_TRUE(manager.MoveObject(root, 0, b));
    EXPECT_EQ(ChildNames(root), (Names{"B", "Front", "A", "Mid", "C", "End"}));
    EXPECT_TRUE(manager.MoveObject(root, -1, b));
    EXPECT_EQ(ChildNames(root), (Names{"Front", "A", "Mid", "C", "End", "B"}));
    EXPECT_TRUE(manager.MoveObject(root, 99, root->GetFirstChild()));
    EXPECT_EQ(ChildNames(root), (Names{"A", "Mid", "C", "End", "B", "Front"}));
    EXPECT_EQ(History().size(), 6u);
}

TEST_F(ManagerTest, DeleteDetachesAndTheHistoryHoldsTheObject)
{
    EXPECT_FALSE(manager.DeleteObject(root));
    EXPECT_FALSE(manager.DeleteObject(nullptr));
    Selka2Object* doomed = AddNode(root, "Doomed");
    AddNode(doomed, "Inside");
    EXPECT_TRUE(manager.DeleteObject(doomed));
    ExpectOneCommand(CommandType::Delete, "Delete Item");
    EXPECT_EQ(doomed->GetParent(), root);
    EXPECT_FALSE(IsAttached(doomed));
    EXPECT_FALSE(manager.DeleteObject(doomed)) << "a detached object is not deleted twice";
    EXPECT_TRUE(manager.GetUndoManager()->IsHeldObject(doomed));
}

TEST_F(ManagerTest, ObjectAddedBackAfterDeletionBelongsToTheTreeAgain)
{
    Selka2Object* object = AddNode(root, "Object");
    ASSERT_TRUE(manager.DeleteObject(object));
    ASSERT_TRUE(manager.AddObject(root, object));
    EXPECT_FALSE(manager.GetUndoManager()->IsHeldObject(object));
    manager.ClearAndDeleteRoot();
    EXPECT_EQ(manager.GetRoot(), nullptr);
    EXPECT_TRUE(History().empty());
}

// A tree left to the process's end is neither taken apart nor told it
// goes: every node stays as it was, in no manager, and the history holds
// nothing.
TEST_F(ManagerTest, RootLeftToTheExitStaysWholeAndLeavesTheManagerEmpty)
{
    struct Destroyed : Selka2ObjectWatcher {
        int count = 0;
        void OnObjectDestroyed(const Selka2Object*) override { ++count; }
    } destroyed;
    Selka2Object* a = AddNode(root, "A");
    AddNode(a, "A1");
    ASSERT_TRUE(manager.DeleteObject(AddNode(root, "Gone")));
    ASSERT_FALSE(History().empty());
    AddObjectWatcher(&destroyed);
    manager.ClearAndLeaveRootToExit();
    const int destroyedAtTheCall = destroyed.count;
    RemoveObjectWatcher(&destroyed);
    EXPECT_EQ(destroyedAtTheCall, 1) << "only the deleted object the history held goes";
    EXPECT_EQ(manager.GetRoot(), nullptr);
    EXPECT_TRUE(History().empty());
    EXPECT_EQ(root->GetOwnerManager(), nullptr);
    EXPECT_EQ(ChildNames(root), (Names{"A"}));
    EXPECT_EQ(ChildNames(a), (Names{"A1"}));
    // A later root is the manager's as any.
    Selka2Object* next = AddNode(nullptr, "Next");
    manager.SetRoot(next);
    EXPECT_EQ(next->GetOwnerManager(), &manager);
}

TEST_F(ManagerTest, MovesThatWouldMakeALoopAreRefused)
{
    Selka2Object* a = AddNode(root, "A");
    Selka2Object* b = AddNode(a, "B");
    EXPECT_FALSE(manager.MoveObject(b, a));
    EXPECT_FALSE(manager.MoveObject(a, a));
    EXPECT_FALSE(manager.InsertMoveObject(b, root));
    EXPECT_TRUE(manager.InsertMoveObject(a, a));
    EXPECT_EQ(ChildNames(root), Names{"A"});
    EXPECT_EQ(a->GetNextSibling(), nullptr);
    EXPECT_TRUE(History().empty());
}

TEST_F(ManagerTest, MovingTheRootAwayClearsTheRootLink)
{
    OwnedTree other(AddNode(nullptr, "Other"));
    manager.SuspendUndo();
    EXPECT_TRUE(manager.MoveObject(other.get(), root));
    manager.ResumeUndo();
    EXPECT_EQ(manager.GetRoot(), nullptr);
    EXPECT_EQ(root->GetOwnerManager(), nullptr);
    EXPECT_EQ(root->GetParent(), other.get());
    EXPECT_TRUE(History().empty());
}

TEST_F(ManagerTest, SuspendedRecordingNestsAndResumes)
{
    manager.SuspendUndo();
    manager.SuspendUndo();
    manager.ResumeUndo();
    EXPECT_NE(manager.CreateObject(root, "Quiet", "Selka2Object"), nullptr);
    manager.BeginGroup("Ignored");
    EXPECT_FALSE(manager.GetUndoManager()->IsGrouping());
    EXPECT_TRUE(History().empty());
    manager.ResumeUndo();
    EXPECT_NE(manager.CreateObject(root, "Loud", "Selka2Object"), nullptr);
    EXPECT_EQ(History().size(), 1u);
}

TEST_F(ManagerTest, UpdateBracketMergesKeysPerObjectWithinAGroup)
{
    auto* object = AddNode<FixtureObject>(root, "Object");
    manager.BeginUpdate(object, "Int");
    object->SetInt(5);
    manager.BeginUpdateField(object, "Int");
    manager.BeginUpdate(object, "Text");
    manager.BeginUpdateField(object, "Text");
    manager.EndGroup();
    manager.EndGroup();

    ASSERT_EQ(History().size(), 1u);
    ISelka2UndoCommand* group = History().front();
    EXPECT_EQ(group->GetName(), "Int");
    auto* update = static_cast<Selka2UndoCommandUpdate*>(group->GetFirstChild());
    ASSERT_EQ(update, group->GetLastChild());
    EXPECT_EQ(update->GetFieldNames(), (Names{"Int", "Text"}));
    EXPECT_EQ(static_cast<FixtureObject*>(update->GetBeforeSnapshot())->GetInt(), -7);
    EXPECT_EQ(static_cast<FixtureObject*>(update->GetAfterSnapshot())->GetInt(), 5);
}

TEST_F(ManagerTest, UpdateFieldOutsideAGroupThrows)
{
    auto* object = AddNode<FixtureObject>(root, "Object");
    try {
        manager.BeginUpdateField(object, "Int");
        FAIL() << "no exception";
    } catch (const Qivx::FrameworkError& error) {
        EXPECT_STREQ(error.what(), "UndoCommandGroup is null error.call to Selka2Manager::BeginUpdateField");
    }
    // A field noted for an object without an update command gets one.
    manager.BeginGroup("Bare");
    manager.BeginUpdateField(object, "Int");
    manager.EndGroup();
    ASSERT_EQ(History().size(), 1u);
    EXPECT_EQ(History().front()->GetFirstChild()->GetCommandType(), CommandType::Update);
}

TEST_F(ManagerTest, RecordingOutsideAGroupWhileNotifyingWarns)
{
    manager.SetNotifying(true);
    testing::internal::CaptureStderr();
    manager.CreateObject(root, "A", "Selka2Object");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Warning: Undo\\Selka2UndoManager: L702 Selka2Objectの更新中に", 0), 0u) << err;

    testing::internal::CaptureStderr();
    manager.BeginGroup("Grouped");
    manager.CreateObject(root, "B", "Selka2Object");
    manager.EndGroup();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    manager.SetNotifying(false);
}

TEST_F(ManagerTest, SetRootHandsTheOwnerLinkOver)
{
    Selka2Object* next = AddNode(nullptr, "Next");
    manager.SetRoot(next);
    EXPECT_EQ(root->GetOwnerManager(), nullptr);
    EXPECT_EQ(next->GetManager(), &manager);
    EXPECT_TRUE(manager.IsRoot(next));
    DeleteTree(root);
}

// A long, random edit session: the sanitizers check that every deleted
// object is freed exactly once, whether its deletion was recorded (the
// history holds it) or not (the caller holds it).
TEST_F(ManagerTest, LongEditSessionFreesEveryDeletedObjectOnce)
{
    struct Deleted {
        Selka2Object* object;
        bool callerOwned;
    };
    std::vector<Deleted> deleted;
    std::mt19937 random(20240611);
    auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    auto liveNodes = [&] {
        std::vector<Selka2Object*> nodes{root};
        CollectDescendantsIf(root, nodes, [](Selka2Object*, bool&) { return true; }, true);
        return nodes;
    };

    for (int step = 0; step < 3000; ++step) {
        std::vector<Selka2Object*> nodes = liveNodes();
        Selka2Object* node = nodes[pick(static_cast<int>(nodes.size()))];
        Selka2Object* other = nodes[pick(static_cast<int>(nodes.size()))];
        switch (pick(12)) {
        case 0:
        case 1:
        case 2:
            manager.CreateObject(node, QivTest::Numbered("N", step), "QivTest.FixtureObject");
            break;
        case 3:
        case 4: {
            bool suspended = manager.IsUndoSuspended();
            if (manager.DeleteObject(node)) {
                // An unrecorded deletion leaves the object with the caller,
                // who cuts it loose from the tree.
                if (suspended)
                    node->SetParent(nullptr);
                deleted.push_back({node, suspended});
            }
            break;
        }
        case 5:
            if (!deleted.empty()) {
                int index = pick(static_cast<int>(deleted.size()));
                if (manager.AddObject(node, deleted[index].object))
                    deleted.erase(deleted.begin() + index);
            }
            break;
        case 6:
            manager.MoveObject(other, node);
            break;
        case 7:
            manager.InsertMoveObject(other, node);
            break;
        case 8:
            if (auto* fixture = dynamic_cast<FixtureObject*>(node)) {
                manager.BeginUpdate(fixture, "Int");
                fixture->SetInt(step);
                manager.BeginUpdateField(fixture, "Int");
                manager.EndGroup();
            }
            break;
        case 9:
            if (manager.GetUndoManager()->GetGroupDepth() < 3 && pick(2) == 0)
                manager.BeginGroup("Batch");
            else if (manager.GetUndoManager()->GetGroupDepth() > 0)
                manager.EndGroup();
            break;
        case 10:
            if (manager.IsUndoSuspended() || pick(4) == 0) {
                if (manager.IsUndoSuspended())
                    manager.ResumeUndo();
                else
                    manager.SuspendUndo();
            }
            break;
        case 11:
            if (pick(20) == 0) {
                manager.GetUndoManager()->ClearHistory(false, pick(2) == 0);
                std::erase_if(deleted, [](const Deleted& d) { return !d.callerOwned; });
            }
            break;
        }
    }
    for (const Deleted& d : deleted)
        EXPECT_EQ(manager.GetUndoManager()->IsHeldObject(d.object), !d.callerOwned);
    manager.Release();
    for (const Deleted& d : deleted) {
        if (d.callerOwned)
            d.object->DeleteTree();
    }
}

} // namespace
