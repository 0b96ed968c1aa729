#include "framework/components/ComponentManager.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <thread>

#include "framework/components/ComponentBase.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "framework/objects/Undo/Selka2UndoRedoNotifyArgs.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FrameworkError.h"

namespace Qivx::Core {

using Selka::Selka2Manager;
using Selka::Selka2Variant;
using Selka::Undo::NotifyType;

namespace {

// The object manager's notifying flag, up while an edit delivers its events;
// the undo manager then warns about records outside a group.
class NotifyingScope {
public:
    explicit NotifyingScope(Selka2Manager& manager) : manager_(manager) { manager_.SetNotifying(true); }
    ~NotifyingScope() { manager_.SetNotifying(false); }
    NotifyingScope(const NotifyingScope&) = delete;
    NotifyingScope& operator=(const NotifyingScope&) = delete;

private:
    Selka2Manager& manager_;
};

const Reflection::Field& FieldOf(const UpdateObjectData& change)
{
    return GetClassTypeInfo(change.GetObject()->GetTypeInfo()).GetField(change.GetFieldName());
}

void ReportHandlerFailure(const char* text)
{
    std::cerr << "EXCEPTION: NotifyEvent " << text << std::endl;
}

} // namespace

void BroadcastMutex::lock()
{
    mutex_.lock();
    if (holds_++ == 0)
        owner_ = std::this_thread::get_id();
}

bool BroadcastMutex::try_lock()
{
    if (!mutex_.try_lock())
        return false;
    if (holds_++ == 0)
        owner_ = std::this_thread::get_id();
    return true;
}

void BroadcastMutex::unlock()
{
    if (--holds_ == 0)
        owner_ = std::thread::id();
    mutex_.unlock();
}

int BroadcastMutex::UnlockAll()
{
    if (owner_.load() != std::this_thread::get_id())
        return 0;
    const int holds = holds_;
    for (int i = 0; i < holds; ++i)
        unlock();
    return holds;
}

void BroadcastMutex::Relock(int holds)
{
    for (int i = 0; i < holds; ++i)
        lock();
}

ComponentManager::ComponentManager() = default;

ComponentManager::~ComponentManager()
{
    ComponentManager::Shutdown();
}

// Components keep no pointer to a manager that no longer lists them, so
// that one destroyed later does not call into a freed manager.
void ComponentManager::ForgetComponents()
{
    std::vector<ComponentBase*> components;
    {
        std::lock_guard<BroadcastMutex> lock(mutex_);
        components.swap(components_);
        ++componentsGeneration_;
    }
    for (ComponentBase* component : components) {
        if (component && component->GetManager() == this)
            component->SetComponentManager(nullptr);
    }
}

void ComponentManager::ReleaseObjectManager()
{
    if (!objectManager_)
        return;
    objectManager_->Release();
    delete objectManager_;
    objectManager_ = nullptr;
    selection_.clear();
}

void ComponentManager::Initialize()
{
    ForgetComponents();
    DiscardQueuedEvents();
    // A second start-up replaces the object manager; the old one is freed
    // rather than lost.
    ReleaseObjectManager();
    objectManager_ = new Selka2Manager();
    objectManager_->GetUndoManager()->SetNotifyCallback(
        [this](Selka::Undo::Selka2UndoRedoNotifyArgs* notification) { OnUndoRedoNotify(notification); });
    eventHook_ = nullptr;
}

void ComponentManager::Shutdown()
{
    ForgetComponents();
    DiscardQueuedEvents();
    ReleaseObjectManager();
}

void ComponentManager::RegisterComponent(ComponentBase* component)
{
    std::lock_guard<BroadcastMutex> lock(mutex_);
    if (!component)
        return;
    component->SetComponentManager(this);
    components_.push_back(component);
    ++componentsGeneration_;
}

// Only the first entry goes. A component that is still listed after that
// stays attached, so that its destructor takes the remaining entries.
void ComponentManager::UnregisterComponent(ComponentBase* component)
{
    std::lock_guard<BroadcastMutex> lock(mutex_);
    if (!component)
        return;
    auto found = std::find(components_.begin(), components_.end(), component);
    if (found == components_.end())
        return;
    components_.erase(found);
    ++componentsGeneration_;
    if (std::find(components_.begin(), components_.end(), component) == components_.end())
        component->SetComponentManager(nullptr);
}

// A destroyed component must leave no entry behind to be called later.
void ComponentManager::RemoveComponent(ComponentBase* component)
{
    std::lock_guard<BroadcastMutex> lock(mutex_);
    if (std::erase(components_, component) != 0)
        ++componentsGeneration_;
}

std::vector<ComponentBase*> ComponentManager::GetComponents() const
{
    std::lock_guard<BroadcastMutex> lock(mutex_);
    return components_;
}

void ComponentManager::SuspendNotifyEvent()
{
    ++notifySuspendCount_;
}

void ComponentManager::ResumeNotifyEvent()
{
    if (--notifySuspendCount_ < 0)
        std::cerr << "[ComponentManager::ResumeNotifyEvent] NotifyEvent suspend counter is minus value "
                  << notifySuspendCount_;
}

void ComponentManager::QueueEvent(ComponentBase* sender, INotifyEventArgs* event)
{
    std::lock_guard<BroadcastMutex> lock(mutex_);
    if (discarding_) {
        delete event;
        return;
    }
    queue_.emplace_back(sender, event);
}

void ComponentManager::DiscardQueuedEvents()
{
    std::lock_guard<BroadcastMutex> lock(mutex_);
    discarding_ = true;
    for (auto& [sender, event] : queue_)
        delete event;
    queue_.clear();
    discarding_ = false;
}

void ComponentManager::CallEventHook(INotifyEventArgs* event)
{
    if (eventHook_)
        eventHook_(event);
}

// The list is walked by position: a handler that changes it (which it must
// not) cannot make the walk read freed storage.
template <class Visit>
void ComponentManager::ForEachComponent(Visit&& visit)
{
    for (size_t i = 0; i < components_.size(); ++i) {
        if (ComponentBase* component = components_[i])
            visit(component);
    }
}

void ComponentManager::BroadcastEvent(ComponentBase* sender, INotifyEventArgs* event)
{
    std::lock_guard<BroadcastMutex> lock(mutex_);
    if (notifySuspendCount_ != 0)
        return;
    struct BroadcastScope {
        ComponentManager& manager;
        explicit BroadcastScope(ComponentManager& m) : manager(m) { manager.BeginBroadcast(); }
        ~BroadcastScope() { manager.EndBroadcast(); }
    } scope(*this);
    try {
        if (auto* e = dynamic_cast<RefleshEventArgs*>(event))
            ForEachComponent([&](ComponentBase* c) { c->DispatchReflesh(sender, e->GetObject()); });
        else if (auto* e = dynamic_cast<SelectedObjectsEventArgs*>(event))
            ForEachComponent([&](ComponentBase* c) { c->DispatchSelectedObjects(sender, e); });
        else if (auto* e = dynamic_cast<CreateObjectsEventArgs*>(event))
            ForEachComponent([&](ComponentBase* c) { c->DispatchCreateObjects(sender, e); });
        else if (auto* e = dynamic_cast<DeletingObjectsEventArgs*>(event))
            ForEachComponent([&](ComponentBase* c) { c->DispatchDeletingObjects(sender, e); });
        else if (auto* e = dynamic_cast<DeleteObjectsEventArgs*>(event))
            ForEachComponent([&](ComponentBase* c) { c->DispatchDeleteObjects(sender, e); });
        else if (auto* e = dynamic_cast<MoveObjectsEventArgs*>(event))
            ForEachComponent([&](ComponentBase* c) { c->DispatchMoveObjects(sender, e); });
        else if (auto* e = dynamic_cast<UpdateObjectsEventArgs*>(event))
            ForEachComponent([&](ComponentBase* c) { c->DispatchUpdateObjects(sender, e); });
        CallEventHook(event);
    } catch (const FrameworkError& error) {
        ReportHandlerFailure(error.what());
    } catch (const char* text) {
        ReportHandlerFailure(text ? text : "");
    }
}

template <class Event, class List>
void ComponentManager::Notify(ComponentBase* sender, List&& list)
{
    if (IsDeferringEvents()) {
        QueueEvent(sender, new Event(std::move(list)));
        return;
    }
    Event event(std::move(list));
    BroadcastEvent(sender, &event);
}

void ComponentManager::NotifyCreateObjects(ComponentBase* sender, ObjectList objects)
{
    Notify<CreateObjectsEventArgs>(sender, objects);
}

void ComponentManager::NotifyDeletingObjects(ComponentBase* sender, ObjectList objects)
{
    Notify<DeletingObjectsEventArgs>(sender, objects);
}

void ComponentManager::NotifyDeleteObjects(ComponentBase* sender, ObjectParentList objects)
{
    Notify<DeleteObjectsEventArgs>(sender, objects);
}

void ComponentManager::NotifyMoveObjects(ComponentBase* sender, ObjectMoveList moves)
{
    Notify<MoveObjectsEventArgs>(sender, moves);
}

void ComponentManager::NotifyUpdateObjects(ComponentBase* sender, UpdateObjectList updates)
{
    Notify<UpdateObjectsEventArgs>(sender, updates);
}

void ComponentManager::NotifySelectedObjects(ComponentBase* sender, ObjectList objects)
{
    Notify<SelectedObjectsEventArgs>(sender, objects);
}

void ComponentManager::NotifyReflesh(ComponentBase* sender, Selka2Object* object)
{
    if (!IsNotifyEventEnabled())
        return;
    RefleshEventArgs event(object);
    BroadcastEvent(sender, &event);
}

void ComponentManager::NotifyRefleshRoot(ComponentBase* sender)
{
    NotifyReflesh(sender, GetRootObject());
}

void ComponentManager::RefreshComponents()
{
    if (!IsNotifyEventEnabled())
        return;
    ForEachComponent([](ComponentBase* c) { c->DispatchRefresh(); });
}

void ComponentManager::BeginUpdate(const char* name)
{
    objectManager_->BeginGroup(name);
}

void ComponentManager::BeginUpdate(Selka2Object* object, const char* name)
{
    objectManager_->BeginUpdate(object, name);
}

void ComponentManager::EndUpdate()
{
    objectManager_->EndGroup();
}

void ComponentManager::SuspendUndo()
{
    objectManager_->SuspendUndo();
}

void ComponentManager::ResumeUndo()
{
    objectManager_->ResumeUndo();
}

// The objects that only the history held are freed with it: the selection
// lets go of them (and of whatever lies under them) first.
void ComponentManager::ClearUndoHistory(bool unused, bool keepNesting)
{
    Selka::Undo::Selka2UndoManager* history = objectManager_->GetUndoManager();
    if (history->HasHeldObjects()) {
        std::erase_if(selection_, [history](const Selka2Object* object) {
            // A detached object keeps its parent link: the list decides.
            while (Selka::IsAttached(object))
                object = object->GetParent();
            return object && history->IsHeldObject(object);
        });
    }
    history->ClearHistory(unused, keepNesting);
}

bool ComponentManager::IsUndoRedoRunning() const
{
    return objectManager_->GetUndoManager()->IsExecuting();
}

bool ComponentManager::IsUpdating() const
{
    return objectManager_->GetUndoManager()->IsGrouping();
}

Selka2Object* ComponentManager::GetRootObject() const
{
    return objectManager_ ? objectManager_->GetRoot() : nullptr;
}

void ComponentManager::SetRoot(Selka2Object* root)
{
    objectManager_->SetRoot(root);
    selection_.clear();
}

void ComponentManager::ClearAndDeleteRoot()
{
    objectManager_->ClearAndDeleteRoot();
    selection_.clear();
}

void ComponentManager::ClearAndLeaveRootToExit()
{
    objectManager_->ClearAndLeaveRootToExit();
    selection_.clear();
}

// After an edit: when it was done, its event goes out with the object
// manager's notifying flag up.
bool ComponentManager::AnnounceCreated(bool done, Selka2Object* object, ComponentBase* sender)
{
    if (!done)
        return false;
    NotifyingScope notifying(*objectManager_);
    if (IsNotifyEventEnabled())
        NotifyCreateObjects(sender, {object});
    return true;
}

bool ComponentManager::AnnounceMoved(bool done, const ObjectMoveData& move, ComponentBase* sender)
{
    if (!done)
        return false;
    NotifyingScope notifying(*objectManager_);
    if (IsNotifyEventEnabled())
        NotifyMoveObjects(sender, {move});
    return true;
}

bool ComponentManager::AddObject(Selka2Object* parent, Selka2Object* object, ComponentBase* sender)
{
    return AnnounceCreated(objectManager_->AddObject(parent, object), object, sender);
}

bool ComponentManager::InsertObject(Selka2Object* before, Selka2Object* object, ComponentBase* sender)
{
    return AnnounceCreated(objectManager_->InsertObject(before, object), object, sender);
}

bool ComponentManager::InsertObject(Selka2Object* parent, int index, Selka2Object* object, ComponentBase* sender)
{
    return AnnounceCreated(objectManager_->InsertObject(parent, index, object), object, sender);
}

Selka2Object* ComponentManager::CreateObject(Selka2Object* parent, const char* typeName, const char* name,
                                             ComponentBase* sender)
{
    return CreateObject(parent, typeName, std::string(name ? name : ""), sender);
}

Selka2Object* ComponentManager::CreateObject(Selka2Object* parent, const char* typeName, const std::string& name,
                                             ComponentBase* sender)
{
    Selka2Object* object = objectManager_->CreateObject(parent, name, typeName);
    return AnnounceCreated(object != nullptr, object, sender) ? object : nullptr;
}

// The deleting event goes out only for a deletion that the object manager
// will accept; a refusal sends nothing.
bool ComponentManager::DeleteObject(Selka2Object* object, ComponentBase* sender)
{
    if (!object)
        return false;
    if (!objectManager_->CanDeleteObject(object))
        return objectManager_->DeleteObject(object); // refuses, with its message where it has one
    NotifyingScope notifying(*objectManager_);
    Selka2Object* parent = object->GetParent();
    if (IsNotifyEventEnabled())
        NotifyDeletingObjects(sender, {object});
    if (!objectManager_->DeleteObject(object))
        return false;
    if (IsNotifyEventEnabled())
        NotifyDeleteObjects(sender, {{object, parent}});
    return true;
}

// Only the deletions that are accepted are announced: an object listed twice
// is deleted once, and one that the object manager refuses is left out.
bool ComponentManager::DeleteObjects(const ObjectList& objects, ComponentBase* sender)
{
    for (Selka2Object* object : objects) {
        if (objectManager_->IsRoot(object))
            return false;
    }
    NotifyingScope notifying(*objectManager_);
    if (IsNotifyEventEnabled()) {
        ObjectList accepted;
        for (Selka2Object* object : objects) {
            if (objectManager_->CanDeleteObject(object) &&
                std::find(accepted.begin(), accepted.end(), object) == accepted.end())
                accepted.push_back(object);
        }
        NotifyDeletingObjects(nullptr, std::move(accepted));
    }
    ObjectParentList deleted;
    objectManager_->BeginGroup(nullptr);
    for (Selka2Object* object : objects) {
        Selka2Object* parent = object ? object->GetParent() : nullptr;
        if (objectManager_->DeleteObject(object))
            deleted.emplace_back(object, parent);
    }
    objectManager_->EndGroup();
    if (IsNotifyEventEnabled())
        NotifyDeleteObjects(sender, std::move(deleted));
    return true;
}

bool ComponentManager::MoveObject(Selka2Object* parent, Selka2Object* object, ComponentBase* sender)
{
    if (!parent || !object)
        return false;
    ObjectMoveData move{object, parent, object->GetParent()};
    return AnnounceMoved(objectManager_->MoveObject(parent, object), move, sender);
}

bool ComponentManager::MoveObject(Selka2Object* parent, int index, Selka2Object* object, ComponentBase* sender)
{
    if (!parent || !object)
        return false;
    ObjectMoveData move{object, parent, object->GetParent()};
    return AnnounceMoved(objectManager_->MoveObject(parent, index, object), move, sender);
}

// A move that the object manager refuses (a loop, another manager's tree)
// is reported as such and announced to nobody.
bool ComponentManager::InsertMoveObject(Selka2Object* before, Selka2Object* object, ComponentBase* sender)
{
    if (!before || !object)
        return false;
    ObjectMoveData move{object, before->GetParent(), object->GetParent()};
    return AnnounceMoved(objectManager_->InsertMoveObject(before, object), move, sender);
}

// One update group per change: the snapshot before, the value, the key.
// The group is closed even when the setter throws, so that later edits are
// not swallowed by a group left open.
bool ComponentManager::ApplyFieldValue(const UpdateObjectData& change, const Reflection::Field& field)
{
    Selka2Object* object = change.GetObject();
    const char* key = change.GetFieldName().c_str();
    objectManager_->BeginUpdate(object, key);
    bool set = false;
    try {
        set = Selka2Variant::SetFieldValueFromVariant(object, field, change.GetNewValue());
        if (set)
            objectManager_->BeginUpdateField(object, key);
    } catch (...) {
        objectManager_->EndGroup();
        throw;
    }
    objectManager_->EndGroup();
    return set;
}

bool ComponentManager::SetFieldValue(const UpdateObjectData& change, ComponentBase* sender)
{
    if (change.GetNewValue().GetKind() == Selka2Variant::KindEmpty || !change.GetObject())
        return false;
    const Reflection::Field& field = FieldOf(change);
    if (!field.HasSetter())
        return true;
    NotifyingScope notifying(*objectManager_);
    if (!ApplyFieldValue(change, field))
        return false;
    if (IsNotifyEventEnabled())
        NotifyUpdateObjects(sender, {change});
    return true;
}

bool ComponentManager::SetFieldValues(UpdateObjectList changes, ComponentBase* sender)
{
    for (const UpdateObjectData& change : changes) {
        if (change.GetNewValue().GetKind() == Selka2Variant::KindEmpty || !change.GetObject())
            return false;
    }
    NotifyingScope notifying(*objectManager_);
    // A value that the field refuses is neither recorded nor announced.
    bool allSet = true;
    std::vector<bool> refused(changes.size(), false);
    for (size_t i = 0; i < changes.size(); ++i) {
        const Reflection::Field& field = FieldOf(changes[i]);
        if (field.HasSetter() && !ApplyFieldValue(changes[i], field)) {
            refused[i] = true;
            allSet = false;
        }
    }
    if (IsNotifyEventEnabled()) {
        UpdateObjectList announced;
        for (size_t i = 0; i < changes.size(); ++i) {
            if (!refused[i])
                announced.push_back(std::move(changes[i]));
        }
        NotifyUpdateObjects(sender, std::move(announced));
    }
    return allSet;
}

void ComponentManager::SetSelectedObjects(ObjectList objects, ComponentBase* sender)
{
    selection_ = objects;
    if (IsNotifyEventEnabled())
        NotifySelectedObjects(sender, std::move(objects));
}

void ComponentManager::OnUndoRedoNotify(Selka::Undo::Selka2UndoRedoNotifyArgs* notification)
{
    if (!IsNotifyEventEnabled())
        return;
    Selka2Object* object = notification->GetObject();
    switch (notification->GetNotifyType()) {
    case NotifyType::Create:
        NotifyCreateObjects(nullptr, {object});
        break;
    case NotifyType::Deleting:
        NotifyDeletingObjects(nullptr, {object});
        break;
    case NotifyType::Delete:
        NotifyDeleteObjects(nullptr, {{object, object->GetParent()}});
        break;
    case NotifyType::Move: {
        auto* move = static_cast<Selka::Undo::Selka2UndoRedoMoveNotifyArgs*>(notification);
        NotifyMoveObjects(nullptr, {{object, object->GetParent(), move->GetPreviousParent()}});
        break;
    }
    case NotifyType::Update: {
        auto* update = static_cast<Selka::Undo::Selka2UndoRedoUpdateNotifyArgs*>(notification);
        UpdateObjectList updates;
        for (const std::string& key : update->GetFieldNames())
            updates.emplace_back(object, key, update->GetSnapshot());
        NotifyUpdateObjects(nullptr, std::move(updates));
        break;
    }
    case NotifyType::ChangeHistory:
        RefreshComponents();
        break;
    default:
        break;
    }
}

} // namespace Qivx::Core
