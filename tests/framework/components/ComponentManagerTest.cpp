#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "framework/components/ComponentBase.h"
#include "framework/components/ComponentManager.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Undo/Selka2UndoCommands.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "framework/reflection/FrameworkError.h"
#include "tests/support/FixtureClasses.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Core;
using Qivx::Selka::Selka2Object;
using Qivx::Selka::Selka2Variant;
using Qivx::Selka::Undo::ISelka2UndoCommand;
using QivTest::AddNode;
using QivTest::FixtureObject;

namespace {

using Log = std::vector<std::string>;

std::string NameOf(const Selka2Object* object)
{
    return object ? object->GetName() : "-";
}

// Writes every event it hears into a log shared by all test components, as
// "<component>:<kind>(<sender>)<items>", so that one log shows the order.
class RecordingComponent : public ComponentBase {
public:
    RecordingComponent(std::string name, Log& log) : name_(std::move(name)), log_(log) {}

    std::string GetName() const override { return name_; }
    void SetName(const std::string& name) override { name_ = name; }
    const Qivx::TypeInfo& GetTypeInfo() const override { return Qivx::TypeInfoOf<RecordingComponent>(); }

    void OnReflesh(ComponentBase* sender, Selka2Object* object) override
    {
        // Appended rather than `"[" + ...`: g++ 12 reports a false -Wrestrict there.
        std::string names = "[";
        names += NameOf(object);
        names += "]";
        Write("Reflesh", sender, names);
    }
    void OnSelectedObjects(ComponentBase* sender, SelectedObjectsEventArgs* args) override
    {
        Write("Selected", sender, Objects(args->GetObjects()));
    }
    void OnCreateObjects(ComponentBase* sender, CreateObjectsEventArgs* args) override
    {
        Write("Create", sender, Objects(args->GetObjects()));
    }
    void OnDeletingObjects(ComponentBase* sender, DeletingObjectsEventArgs* args) override
    {
        Write("Deleting", sender, Pairs(args->GetObjects()));
    }
    void OnDeleteObjects(ComponentBase* sender, DeleteObjectsEventArgs* args) override
    {
        Write("Delete", sender, Pairs(args->GetObjects()));
    }
    void OnMoveObjects(ComponentBase* sender, MoveObjectsEventArgs* args) override
    {
        std::string items;
        for (const ObjectMoveData& move : args->GetMoves())
            items.append("[").append(NameOf(move.object)).append(":").append(NameOf(move.newParent)).append("<")
                .append(NameOf(move.oldParent)).append("]");
        Write("Move", sender, items);
    }
    void OnUpdateObjects(ComponentBase* sender, UpdateObjectsEventArgs* args) override
    {
        std::string items;
        for (const UpdateObjectData& update : args->GetUpdates())
            items.append("[").append(NameOf(update.GetObject())).append(".").append(update.GetFieldName()).append("=")
                .append(update.GetNewValue().ToString()).append("<").append(update.GetOldValue().ToString()).append("]");
        Write("Update", sender, items);
    }
    void OnRefresh() override { log_.push_back(name_ + ":Refresh"); }

    using ComponentBase::AddListenedSender;
    using ComponentBase::SetNotifyMask;

    // Throws from the next handler it runs.
    const char* throwText = nullptr;

private:
    static std::string Objects(const ObjectList& objects)
    {
        std::string items;
        for (Selka2Object* object : objects)
            items.append("[").append(NameOf(object)).append("]");
        return items;
    }
    static std::string Pairs(const ObjectParentList& pairs)
    {
        std::string items;
        for (const auto& [object, parent] : pairs)
            items.append("[").append(NameOf(object)).append("<").append(NameOf(parent)).append("]");
        return items;
    }
    void Write(const char* kind, ComponentBase* sender, const std::string& items)
    {
        log_.push_back(name_ + ":" + kind + "(" + (sender ? sender->GetName() : "-") + ")" + items);
        if (const char* text = throwText) {
            throwText = nullptr;
            throw Qivx::FrameworkError(text);
        }
    }

    std::string name_;
    Log& log_;
};

class ComponentManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::RegisterFixtureClasses();
        manager.Initialize();
        root = AddNode<FixtureObject>(nullptr, "Root");
        manager.SetRoot(root);
        manager.RegisterComponent(&a);
        manager.RegisterComponent(&b);
    }

    size_t Recorded() const { return manager.GetSelka2Manager()->GetUndoManager()->GetHistory().size(); }
    ISelka2UndoCommand* Current() const { return manager.GetSelka2Manager()->GetUndoManager()->GetCurrentCommand(); }

    UpdateObjectData IntChange(FixtureObject* object, int value)
    {
        return UpdateObjectData(object, "Int", Qivx::TypeInfoOf<int>(), Selka2Variant(value),
                                Selka2Variant(object->GetInt()));
    }

    Log log;
    ComponentManager manager;
    RecordingComponent a{"A", log};
    RecordingComponent b{"B", log};
    RecordingComponent editor{"Editor", log};
    FixtureObject* root = nullptr;
};

TEST_F(ComponentManagerTest, AddAtTheTopLevelRefreshesThenAnnounces)
{
    Selka2Object* x = AddNode(nullptr, "X");
    EXPECT_TRUE(manager.AddObject(root, x, &editor));
    EXPECT_EQ(log, (Log{"A:Refresh", "B:Refresh", "A:Create(Editor)[X]", "B:Create(Editor)[X]"}));
    EXPECT_EQ(Recorded(), 1u);

    log.clear();
    EXPECT_FALSE(manager.AddObject(root, x, &editor));
    EXPECT_TRUE(log.empty()) << "a refusal announces nothing";
}

TEST_F(ComponentManagerTest, EditsInsideAGroupRefreshOnceWhenItCloses)
{
    manager.BeginUpdate("Edit");
    EXPECT_TRUE(manager.IsUpdating());
    Selka2Object* made = manager.CreateObject(root, "Selka2Object", "Made", &editor);
    EXPECT_TRUE(manager.InsertObject(made, AddNode(nullptr, "Before"), nullptr));
    EXPECT_TRUE(manager.InsertObject(root, 99, AddNode(nullptr, "Last"), nullptr));
    EXPECT_EQ(log, (Log{"A:Create(Editor)[Made]", "B:Create(Editor)[Made]", "A:Create(-)[Before]",
                        "B:Create(-)[Before]", "A:Create(-)[Last]", "B:Create(-)[Last]"}));
    log.clear();
    manager.EndUpdate();
    EXPECT_EQ(log, (Log{"A:Refresh", "B:Refresh"}));
    EXPECT_EQ(Recorded(), 1u);
    EXPECT_EQ(Current()->GetName(), "Edit");
}

TEST_F(ComponentManagerTest, CreateWithoutParentIsAnnouncedButNotRecorded)
{
    Selka2Object* loose = manager.CreateObject(nullptr, "Selka2Object", static_cast<const char*>(nullptr), &editor);
    ASSERT_NE(loose, nullptr);
    QivTest::OwnedTree owned(loose);
    EXPECT_EQ(log, (Log{"A:Create(Editor)[]", "B:Create(Editor)[]"}));
    EXPECT_EQ(Recorded(), 0u);
    log.clear();
    EXPECT_EQ(manager.CreateObject(root, "No.Such.Type", "X", &editor), nullptr);
    EXPECT_TRUE(log.empty());
}

TEST_F(ComponentManagerTest, DeleteAnnouncesDeletingThenDelete)
{
    Selka2Object* x = AddNode(root, "X");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(manager.DeleteObject(x, &editor));
    // Recorded outside a group while the events go out: the undo manager warns.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("L702"), std::string::npos);
    EXPECT_EQ(log, (Log{"A:Deleting(Editor)[X<Root]", "B:Deleting(Editor)[X<Root]", "A:Refresh", "B:Refresh",
                        "A:Delete(Editor)[X<Root]", "B:Delete(Editor)[X<Root]"}));
    EXPECT_FALSE(manager.GetSelka2Manager()->IsNotifying());
}

TEST_F(ComponentManagerTest, RefusedDeleteAnnouncesNothing)
{
    Selka2Object* x = AddNode(root, "X");
    Detach(x);
    EXPECT_FALSE(manager.DeleteObject(root, &editor));
    EXPECT_FALSE(manager.DeleteObject(x, &editor));
    EXPECT_FALSE(manager.DeleteObject(nullptr, &editor));
    EXPECT_TRUE(log.empty());
    AppendChild(root, x);
}

TEST_F(ComponentManagerTest, DeleteObjectsWithTheRootDoesNothing)
{
    Selka2Object* x = AddNode(root, "X");
    EXPECT_FALSE(manager.DeleteObjects({x, root}, &editor));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Recorded(), 0u);
    EXPECT_TRUE(IsAttached(x));
}

TEST_F(ComponentManagerTest, DeleteObjectsWithAnEmptyListSendsEmptyEvents)
{
    EXPECT_TRUE(manager.DeleteObjects({}, &editor));
    EXPECT_EQ(log, (Log{"A:Deleting(-)", "B:Deleting(-)", "A:Delete(Editor)", "B:Delete(Editor)"}));
    EXPECT_EQ(Recorded(), 0u);
}

TEST_F(ComponentManagerTest, DeleteObjectsIsOneStepAndAnnouncesOnlyWhatWasDeleted)
{
    Selka2Object* x = AddNode(root, "X");
    Selka2Object* inside = AddNode(x, "Inside");
    Selka2Object* y = AddNode(root, "Y");
    Selka2Object* loose = AddNode(nullptr, "Loose");
    QivTest::OwnedTree owned(loose);
    EXPECT_TRUE(manager.DeleteObjects({x, y, x, inside, loose}, &editor));
    EXPECT_EQ(log, (Log{"A:Deleting(-)[X<Root][Y<Root][Inside<X]", "B:Deleting(-)[X<Root][Y<Root][Inside<X]",
                        "A:Refresh", "B:Refresh", "A:Delete(Editor)[X<Root][Y<Root][Inside<X]",
                        "B:Delete(Editor)[X<Root][Y<Root][Inside<X]"}));
    ASSERT_EQ(Recorded(), 1u);
    EXPECT_EQ(Current()->GetCommandType(), Qivx::Selka::Undo::CommandType::Group);
    EXPECT_FALSE(root->HasChildren());
}

TEST_F(ComponentManagerTest, MovesAnnounceNewAndOldParent)
{
    Selka2Object* from = AddNode(root, "From");
    Selka2Object* to = AddNode(root, "To");
    Selka2Object* x = AddNode(from, "X");
    manager.BeginUpdate("Moves");
    EXPECT_TRUE(manager.MoveObject(to, x, &editor));
    EXPECT_TRUE(manager.MoveObject(from, 0, x, &editor));
    EXPECT_TRUE(manager.InsertMoveObject(from, x, &editor));
    manager.EndUpdate();
    EXPECT_EQ(log, (Log{"A:Move(Editor)[X:To<From]", "B:Move(Editor)[X:To<From]", "A:Move(Editor)[X:From<To]",
                        "B:Move(Editor)[X:From<To]", "A:Move(Editor)[X:Root<From]", "B:Move(Editor)[X:Root<From]",
                        "A:Refresh", "B:Refresh"}));
    EXPECT_EQ(root->GetFirstChild(), x);

    log.clear();
    EXPECT_FALSE(manager.InsertMoveObject(AddNode(x, "Below"), x, &editor)) << "a loop is refused";
    EXPECT_FALSE(manager.MoveObject(nullptr, x, &editor));
    EXPECT_TRUE(log.empty());
}

TEST_F(ComponentManagerTest, SetFieldValueRecordsAGroupNamedAfterTheField)
{
    auto* object = AddNode<FixtureObject>(root, "Obj");
    EXPECT_TRUE(manager.SetFieldValue(IntChange(object, 5), &editor));
    EXPECT_EQ(object->GetInt(), 5);
    EXPECT_EQ(log, (Log{"A:Refresh", "B:Refresh", "A:Update(Editor)[Obj.Int=5<-7]", "B:Update(Editor)[Obj.Int=5<-7]"}));
    ASSERT_EQ(Recorded(), 1u);
    EXPECT_EQ(Current()->GetName(), "Int");
}

TEST_F(ComponentManagerTest, SetFieldValueRefusalsAndFieldsWithoutSetter)
{
    auto* object = AddNode<FixtureObject>(root, "Obj");
    UpdateObjectData empty(object, "Int", Qivx::TypeInfoOf<int>(), Selka2Variant(), Selka2Variant());
    EXPECT_FALSE(manager.SetFieldValue(empty, &editor));
    UpdateObjectData readOnly(object, "ChildCount", Qivx::TypeInfoOf<int>(), Selka2Variant(3), Selka2Variant(0));
    EXPECT_TRUE(manager.SetFieldValue(readOnly, &editor));
    UpdateObjectData unknown(object, "NoSuchField", Qivx::TypeInfoOf<int>(), Selka2Variant(3), Selka2Variant(0));
    EXPECT_THROW(manager.SetFieldValue(unknown, &editor), Qivx::FrameworkError);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Recorded(), 0u);
    EXPECT_FALSE(manager.IsUpdating());
}

TEST_F(ComponentManagerTest, SetFieldValuesWithOneEmptyValueChangesNothing)
{
    auto* object = AddNode<FixtureObject>(root, "Obj");
    UpdateObjectList changes;
    changes.push_back(IntChange(object, 1));
    changes.emplace_back(object, "Text", Qivx::TypeInfoOf<std::string>(), Selka2Variant(), Selka2Variant());
    EXPECT_FALSE(manager.SetFieldValues(std::move(changes), &editor));
    EXPECT_EQ(object->GetInt(), -7);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Recorded(), 0u);
}

TEST_F(ComponentManagerTest, SetFieldValuesInTheCallersGroupMakeOneStep)
{
    auto* object = AddNode<FixtureObject>(root, "Obj");
    UpdateObjectList changes;
    changes.push_back(IntChange(object, 1));
    changes.emplace_back(object, "ChildCount", Qivx::TypeInfoOf<int>(), Selka2Variant(9), Selka2Variant(0));
    changes.emplace_back(object, "Text", Qivx::TypeInfoOf<std::string>(), Selka2Variant(std::string("t")),
                         Selka2Variant(object->GetText()));
    manager.BeginUpdate("Batch");
    EXPECT_TRUE(manager.SetFieldValues(std::move(changes), &editor));
    manager.EndUpdate();
    EXPECT_EQ(log, (Log{"A:Update(Editor)[Obj.Int=1<-7][Obj.ChildCount=9<0][Obj.Text=t<default text]",
                        "B:Update(Editor)[Obj.Int=1<-7][Obj.ChildCount=9<0][Obj.Text=t<default text]",
                        "A:Refresh", "B:Refresh"}));
    ASSERT_EQ(Recorded(), 1u);
    auto* update = static_cast<Qivx::Selka::Undo::Selka2UndoCommandUpdate*>(Current()->GetFirstChild());
    EXPECT_EQ(update, Current()->GetLastChild());
    EXPECT_EQ(update->GetFieldNames(), (std::vector<std::string>{"Int", "Text"}));
}

TEST_F(ComponentManagerTest, ValueOfTheWrongKindIsRefusedAndNotAnnounced)
{
    auto* object = AddNode<FixtureObject>(root, "Obj");
    UpdateObjectData wrong(object, "Text", Qivx::TypeInfoOf<std::string>(), Selka2Variant(std::vector<int>{1}),
                           Selka2Variant(object->GetText()));
    EXPECT_FALSE(manager.SetFieldValue(wrong, &editor));
    EXPECT_EQ(object->GetText(), "default text");
    EXPECT_FALSE(manager.IsUpdating());
    for (const std::string& line : log)
        EXPECT_EQ(line.find("Update"), std::string::npos) << line;
}

TEST_F(ComponentManagerTest, UndoAndRedoReachTheComponentsWithoutSender)
{
    auto* object = AddNode<FixtureObject>(root, "Obj");
    Selka2Object* x = AddNode(nullptr, "X");
    manager.AddObject(root, x, &editor);
    ISelka2UndoCommand* create = Current();
    manager.SetFieldValue(IntChange(object, 5), &editor);
    ISelka2UndoCommand* update = Current();
    log.clear();

    update->Undo();
    EXPECT_EQ(object->GetInt(), -7);
    update->Redo();
    create->Undo();
    create->Redo();
    EXPECT_EQ(log, (Log{"A:Update(-)[Obj.Int=-7<5]", "B:Update(-)[Obj.Int=-7<5]", "A:Update(-)[Obj.Int=5<-7]",
                        "B:Update(-)[Obj.Int=5<-7]", "A:Deleting(-)[X<Root]", "B:Deleting(-)[X<Root]",
                        "A:Delete(-)[X<Root]", "B:Delete(-)[X<Root]", "A:Create(-)[X]", "B:Create(-)[X]"}));
}

TEST_F(ComponentManagerTest, SuspendedNotificationStillEditsAndRecords)
{
    manager.SuspendNotifyEvent();
    manager.SuspendNotifyEvent();
    EXPECT_NE(manager.CreateObject(root, "Selka2Object", "Quiet", &editor), nullptr);
    manager.RefreshComponents();
    manager.NotifyRefleshRoot(&editor);
    manager.ResumeNotifyEvent();
    EXPECT_FALSE(manager.IsNotifyEventEnabled());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Recorded(), 1u);
    manager.ResumeNotifyEvent();
    manager.NotifyRefleshRoot(&editor);
    EXPECT_EQ(log, (Log{"A:Reflesh(Editor)[Root]", "B:Reflesh(Editor)[Root]"}));

    testing::internal::CaptureStderr();
    manager.ResumeNotifyEvent();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ComponentManager::ResumeNotifyEvent] NotifyEvent suspend counter is minus value -1");
    EXPECT_FALSE(manager.IsNotifyEventEnabled());
    manager.SuspendNotifyEvent();
    EXPECT_TRUE(manager.IsNotifyEventEnabled());
}

TEST_F(ComponentManagerTest, MaskAndSenderListDecideWhatAComponentHears)
{
    RecordingComponent picky("Picky", log);
    picky.SetNotifyMask(kNotifyAll & ~(kNotifyCreateObjects | kNotifyRefresh));
    manager.RegisterComponent(&picky);
    manager.UnregisterComponent(&a);
    manager.UnregisterComponent(&b);

    manager.NotifyCreateObjects(&editor, {root});
    manager.RefreshComponents();
    EXPECT_TRUE(log.empty());

    picky.AddListenedSender(&editor);
    EXPECT_TRUE(picky.IsListeningTo(&editor));
    manager.NotifyCreateObjects(&editor, {root});
    manager.NotifyCreateObjects(nullptr, {root});
    manager.RefreshComponents();
    EXPECT_EQ(log, (Log{"Picky:Create(Editor)[Root]"}));
}

TEST_F(ComponentManagerTest, FreshComponentHearsEveryKind)
{
    EXPECT_EQ(a.GetNotifyMask(), 511u);
    manager.NotifySelectedObjects(&editor, {root});
    manager.NotifyReflesh(nullptr, root);
    manager.NotifyDeletingObjects(nullptr, {root});
    manager.NotifyDeleteObjects(nullptr, {{root, nullptr}});
    manager.NotifyMoveObjects(nullptr, {{root, nullptr, nullptr}});
    manager.NotifyUpdateObjects(nullptr, {});
    manager.RefreshComponents();
    EXPECT_EQ(log, (Log{"A:Selected(Editor)[Root]", "B:Selected(Editor)[Root]", "A:Reflesh(-)[Root]",
                        "B:Reflesh(-)[Root]", "A:Deleting(-)[Root<-]", "B:Deleting(-)[Root<-]",
                        "A:Delete(-)[Root<-]", "B:Delete(-)[Root<-]", "A:Move(-)[Root:-<-]", "B:Move(-)[Root:-<-]",
                        "A:Update(-)", "B:Update(-)", "A:Refresh", "B:Refresh"}));
}

TEST_F(ComponentManagerTest, SelectionIsStoredAndAnnounced)
{
    Selka2Object* x = AddNode(root, "X");
    manager.SetSelectedObjects({x, root}, &editor);
    EXPECT_EQ(manager.GetSelectedObjects(), (ObjectList{x, root}));
    manager.NotifySelectedObjects(&editor, {root});
    EXPECT_EQ(manager.GetSelectedObjects(), (ObjectList{x, root}));
    EXPECT_EQ(log, (Log{"A:Selected(Editor)[X][Root]", "B:Selected(Editor)[X][Root]", "A:Selected(Editor)[Root]",
                        "B:Selected(Editor)[Root]"}));
    manager.SetRoot(root);
    EXPECT_TRUE(manager.GetSelectedObjects().empty());

    // Deleted with its tree, a selection would point into freed objects.
    manager.SetSelectedObjects({AddNode(root, "Y")}, &editor);
    manager.ClearAndDeleteRoot();
    root = nullptr;
    EXPECT_TRUE(manager.GetSelectedObjects().empty());
}

// A deleted object lives on in its delete command; once the history that
// holds it is cleared it is freed, and the selection must not keep it.
TEST_F(ComponentManagerTest, SelectionLosesObjectsFreedWithTheHistory)
{
    Selka2Object* kept = AddNode(root, "Kept");
    Selka2Object* gone = AddNode(root, "Gone");
    Selka2Object* inside = AddNode(gone, "Inside");
    manager.SetSelectedObjects({kept, gone, inside}, &editor);
    ASSERT_TRUE(manager.DeleteObject(gone, &editor));
    EXPECT_EQ(manager.GetSelectedObjects(), (ObjectList{kept, gone, inside})) << "undo could bring them back";

    manager.ClearUndoHistory(false, false);
    ASSERT_EQ(manager.GetSelectedObjects().size(), 1u);
    EXPECT_EQ(manager.GetSelectedObjects().front()->GetName(), "Kept");
}

TEST_F(ComponentManagerTest, ComponentRegisteredTwiceHearsTwice)
{
    manager.UnregisterComponent(&b);
    manager.RegisterComponent(&a);
    manager.NotifyReflesh(nullptr, root);
    EXPECT_EQ(log, (Log{"A:Reflesh(-)[Root]", "A:Reflesh(-)[Root]"}));
    manager.UnregisterComponent(&a);
    EXPECT_EQ(manager.GetComponents(), (std::vector<ComponentBase*>{&a}));
    EXPECT_EQ(a.GetManager(), &manager) << "still registered once";
    manager.UnregisterComponent(&a);
    EXPECT_TRUE(manager.GetComponents().empty());
    EXPECT_EQ(a.GetManager(), nullptr);
}

TEST_F(ComponentManagerTest, DestroyedComponentTakesEveryEntryWithIt)
{
    {
        RecordingComponent twice("Twice", log);
        manager.RegisterComponent(&twice);
        manager.RegisterComponent(&twice);
    }
    EXPECT_EQ(manager.GetComponents(), (std::vector<ComponentBase*>{&a, &b}));
    RecordingComponent detached("Detached", log);
    EXPECT_EQ(detached.GetManager(), nullptr);
}

TEST_F(ComponentManagerTest, ThrowingHandlerStopsOnlyItsOwnBroadcast)
{
    a.throwText = "handler failed";
    testing::internal::CaptureStderr();
    manager.NotifyReflesh(nullptr, root);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "EXCEPTION: NotifyEvent handler failed\n");
    EXPECT_EQ(manager.GetBroadcastCount(), 0);
    manager.NotifyReflesh(nullptr, root);
    EXPECT_EQ(log, (Log{"A:Reflesh(-)[Root]", "A:Reflesh(-)[Root]", "B:Reflesh(-)[Root]"}));

    // The edit that notified still succeeds.
    log.clear();
    b.throwText = "again";
    testing::internal::CaptureStderr();
    EXPECT_TRUE(manager.AddObject(root, AddNode(nullptr, "X"), &editor));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, (Log{"A:Refresh", "B:Refresh", "A:Create(Editor)[X]", "B:Create(Editor)[X]"}));
}

TEST_F(ComponentManagerTest, ComponentMovesBetweenManagers)
{
    ComponentManager other;
    other.Initialize();
    a.SetComponentManager(&manager);
    EXPECT_EQ(manager.GetComponents(), (std::vector<ComponentBase*>{&a, &b}));
    a.SetComponentManager(&other);
    EXPECT_EQ(a.GetManager(), &other);
    EXPECT_EQ(manager.GetComponents(), (std::vector<ComponentBase*>{&b}));
    EXPECT_TRUE(other.GetComponents().empty());
    other.RegisterComponent(&a);
    EXPECT_EQ(other.GetComponents(), (std::vector<ComponentBase*>{&a}));
}

TEST(ComponentLifetimeTest, ComponentOutlivingItsManagerDoesNotCallIntoIt)
{
    Log log;
    auto component = std::make_unique<RecordingComponent>("Late", log);
    {
        ComponentManager manager;
        manager.Initialize();
        manager.RegisterComponent(component.get());
        manager.Shutdown();
        EXPECT_EQ(component->GetManager(), nullptr);
        manager.RegisterComponent(component.get());
    }
    EXPECT_EQ(component->GetManager(), nullptr);
    component.reset();
}

TEST_F(ComponentManagerTest, QueuedEventsAreFreedWhenDiscarded)
{
    manager.QueueEvent(&editor, new CreateObjectsEventArgs(ObjectList{root}));
    manager.QueueEvent(nullptr, new RefleshEventArgs(root));
    manager.DiscardQueuedEvents();
    manager.QueueEvent(nullptr, new RefleshEventArgs(root));
    EXPECT_FALSE(manager.IsDeferringEvents());
    EXPECT_TRUE(log.empty());
}

TEST(NotifyEventArgsTest, EventsTakeTheirListsOver)
{
    QivTest::OwnedTree root(AddNode(nullptr, "Root"));
    Selka2Object* child = AddNode(root.get(), "Child");
    ObjectList objects{child, root.get()};
    DeletingObjectsEventArgs deleting(std::move(objects));
    EXPECT_TRUE(objects.empty());
    EXPECT_EQ(deleting.GetObjects(), (ObjectParentList{{child, root.get()}, {root.get(), nullptr}}));

    ObjectMoveList moves{{child, root.get(), nullptr}};
    MoveObjectsEventArgs move(std::move(moves));
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(move.GetMoves().size(), 1u);

    EXPECT_EQ(ObjectPathData(nullptr).GetPath(), "");
    ObjectPathData path(child);
    EXPECT_EQ(path.GetPath(), "/Root/Child");
    EXPECT_EQ(path.GetObject(), child);
}

TEST(UpdateObjectDataTest, ReadsNewAndOldValuesFromObjectAndSnapshot)
{
    QivTest::RegisterFixtureClasses();
    FixtureObject object;
    FixtureObject snapshot;
    object.SetText("now");
    snapshot.SetText("before");
    UpdateObjectData change(&object, "Text", &snapshot);
    EXPECT_EQ(change.GetObject(), &object);
    EXPECT_EQ(change.GetValueType(), Qivx::TypeInfoOf<std::string>());
    EXPECT_EQ(change.GetNewValue().ToString(), "now");
    EXPECT_EQ(change.GetOldValue().ToString(), "before");
    UpdateObjectData copy = change;
    EXPECT_EQ(copy.GetNewValue(), change.GetNewValue());
    EXPECT_THROW(UpdateObjectData(&object, "NoSuchField", &snapshot), Qivx::FrameworkError);
}

// The broadcast lock let go whole by the thread that holds it, and taken
// again as deep.
TEST(BroadcastLockTest, AThreadsHoldsAreLetGoAndTakenAgain)
{
    BroadcastMutex mutex;
    const auto takenElsewhere = [&mutex] {
        return std::async(std::launch::async, [&mutex] {
                   const bool taken = mutex.try_lock();
                   if (taken)
                       mutex.unlock();
                   return taken;
               }).get();
    };
    mutex.lock();
    mutex.lock();
    EXPECT_FALSE(takenElsewhere());
    const int holds = mutex.UnlockAll();
    EXPECT_EQ(holds, 2);
    EXPECT_TRUE(takenElsewhere());
    EXPECT_EQ(mutex.UnlockAll(), 0);
    mutex.Relock(holds);
    mutex.unlock();
    EXPECT_FALSE(takenElsewhere());
    mutex.unlock();
    EXPECT_TRUE(takenElsewhere());
}

// A wait for a thread that broadcasts, inside a broadcast: with the lock set
// aside the other thread's delivery goes through instead of waiting for ever.
TEST(BroadcastLockTest, ASetAsideLockLetsAnotherThreadBroadcast)
{
    ComponentManager manager;
    const auto outer = manager.LockMutex();
    const auto inner = manager.LockMutex();
    const ComponentManager::BroadcastLockSetAside setAside(manager);
    std::async(std::launch::async, [&manager] { const auto lock = manager.LockMutex(); }).get();
}

} // namespace
