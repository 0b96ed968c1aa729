#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/components/NotifyEventArgs.h"

namespace Qivx::Reflection {
class Field;
}

namespace Qivx::Selka {
class Selka2Manager;
namespace Undo {
class Selka2UndoRedoNotifyArgs;
}
} // namespace Qivx::Selka

namespace Qivx::Core {

class ComponentBase;

// The broadcast lock: recursive, and let go whole by the thread that holds
// it, however deep, for a wait on another thread that broadcasts itself.
class BroadcastMutex {
public:
    void lock();
    bool try_lock();
    void unlock();
    // Every hold of the calling thread let go: how many (0 when it holds
    // none).
    int UnlockAll();
    void Relock(int holds);

private:
    std::recursive_mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    // Read and written by the owner only.
    int holds_ = 0;
};

// The hub between the object tree and the program's components. It owns the
// object manager; its editing operations change the tree through it (so
// that each change is recorded for undo) and then broadcast an event that
// describes the change to every registered component. Undo and redo steps
// reach the components as the same events, with no sender.
//
// Events are owned by whoever builds them and live for one broadcast;
// queued events belong to the queue.
class ComponentManager {
public:
    using EventHook = std::function<void(INotifyEventArgs*)>;

    ComponentManager();
    virtual ~ComponentManager();
    ComponentManager(const ComponentManager&) = delete;
    ComponentManager& operator=(const ComponentManager&) = delete;

    // Forgets the components (detaching them), drops queued events and frees
    // the object manager with its tree and history.
    virtual void Shutdown();
    // Delivers the event to every component that hears its kind, under the
    // lock. A handler that throws a message ends this broadcast only.
    virtual void BroadcastEvent(ComponentBase* sender, INotifyEventArgs* event);

    // Start-up: a new object manager whose undo notifications come here.
    void Initialize();
    // The same component may be registered twice; it then hears each event
    // twice, and unregistering removes one entry at a time.
    void RegisterComponent(ComponentBase* component);
    void UnregisterComponent(ComponentBase* component);
    std::vector<ComponentBase*> GetComponents() const;
    // Moves whenever a component is registered or leaves, so that a list made
    // from the components can tell that it is out of date. Read it under the
    // lock.
    std::uint64_t GetComponentsGeneration() const { return componentsGeneration_; }

    // Notification control. Events flow only while the counter is 0.
    void SuspendNotifyEvent();
    void ResumeNotifyEvent();
    bool IsNotifyEventEnabled() const { return notifySuspendCount_ == 0; }
    bool IsDeferringEvents() const { return deferralCount_ > 0; }
    // Takes the event over.
    void QueueEvent(ComponentBase* sender, INotifyEventArgs* event);
    void DiscardQueuedEvents();
    void BeginBroadcast() { ++broadcastCount_; }
    void EndBroadcast() { --broadcastCount_; }
    int GetBroadcastCount() const { return broadcastCount_; }
    std::unique_lock<BroadcastMutex> LockMutex() { return std::unique_lock<BroadcastMutex>(mutex_); }
    // While it lives, the calling thread holds the broadcast lock no more
    // (broadcasts begun by it are set aside): for a wait on another thread
    // that broadcasts (its logs) before the wait can end.
    class [[nodiscard]] BroadcastLockSetAside {
    public:
        explicit BroadcastLockSetAside(ComponentManager& manager)
            : manager_(manager), holds_(manager.mutex_.UnlockAll())
        {
        }
        ~BroadcastLockSetAside() { manager_.mutex_.Relock(holds_); }
        BroadcastLockSetAside(const BroadcastLockSetAside&) = delete;
        BroadcastLockSetAside& operator=(const BroadcastLockSetAside&) = delete;

    private:
        ComponentManager& manager_;
        int holds_;
    };
    void CallEventHook(INotifyEventArgs* event);

    // Undo control, forwarded to the object manager.
    void BeginUpdate(const char* name);
    void BeginUpdate(Selka2Object* object, const char* name);
    void EndUpdate();
    void SuspendUndo();
    void ResumeUndo();
    void ClearUndoHistory(bool unused, bool keepNesting);
    bool IsUndoRedoRunning() const;
    bool IsUpdating() const;

    // The tree.
    Selka2Object* GetRootObject() const;
    Selka::Selka2Manager* GetSelka2Manager() const { return objectManager_; }
    void SetRoot(Selka2Object* root);
    // The selection goes with the tree.
    void ClearAndDeleteRoot();
    // See Selka2Manager::ClearAndLeaveRootToExit.
    void ClearAndLeaveRootToExit();

    // Editing operations: the object manager's result, and the events of
    // what it did, sent on behalf of `sender` (null for none).
    bool AddObject(Selka2Object* parent, Selka2Object* object, ComponentBase* sender);
    bool InsertObject(Selka2Object* before, Selka2Object* object, ComponentBase* sender);
    bool InsertObject(Selka2Object* parent, int index, Selka2Object* object, ComponentBase* sender);
    // A null name means an empty one.
    Selka2Object* CreateObject(Selka2Object* parent, const char* typeName, const char* name, ComponentBase* sender);
    Selka2Object* CreateObject(Selka2Object* parent, const char* typeName, const std::string& name,
                               ComponentBase* sender);
    bool DeleteObject(Selka2Object* object, ComponentBase* sender);
    // All in one undo step; false, with nothing done, when the root is listed.
    bool DeleteObjects(const ObjectList& objects, ComponentBase* sender);
    bool MoveObject(Selka2Object* parent, Selka2Object* object, ComponentBase* sender);
    bool MoveObject(Selka2Object* parent, int index, Selka2Object* object, ComponentBase* sender);
    bool InsertMoveObject(Selka2Object* before, Selka2Object* object, ComponentBase* sender);
    // Each change is an undo group named after the field (merged into a
    // group the caller has open). An empty new value refuses the call.
    bool SetFieldValue(const UpdateObjectData& change, ComponentBase* sender);
    bool SetFieldValues(UpdateObjectList changes, ComponentBase* sender);
    void SetSelectedObjects(ObjectList objects, ComponentBase* sender);
    const ObjectList& GetSelectedObjects() const { return selection_; }
    // What a paste does with the remembered objects: 1 copies them, 2 moves
    // them (after a cut), anything else drops them. Nothing here cuts, so it
    // starts as a copy.
    int GetClipboardMode() const { return clipboardMode_; }
    void SetClipboardMode(int mode) { clipboardMode_ = mode; }

    // Notifiers: build one event and broadcast it.
    void NotifyCreateObjects(ComponentBase* sender, ObjectList objects);
    void NotifyDeletingObjects(ComponentBase* sender, ObjectList objects);
    void NotifyDeleteObjects(ComponentBase* sender, ObjectParentList objects);
    void NotifyMoveObjects(ComponentBase* sender, ObjectMoveList moves);
    void NotifyUpdateObjects(ComponentBase* sender, UpdateObjectList updates);
    void NotifySelectedObjects(ComponentBase* sender, ObjectList objects);
    void NotifyReflesh(ComponentBase* sender, Selka2Object* object);
    void NotifyRefleshRoot(ComponentBase* sender);
    // Every component's history refresh, without the lock.
    void RefreshComponents();

protected:
    void OnUndoRedoNotify(Selka::Undo::Selka2UndoRedoNotifyArgs* notification);

private:
    friend class ComponentBase;
    void RemoveComponent(ComponentBase* component);
    template <class Event, class List>
    void Notify(ComponentBase* sender, List&& list);
    template <class Visit>
    void ForEachComponent(Visit&& visit);
    void ForgetComponents();
    void ReleaseObjectManager();
    bool AnnounceCreated(bool done, Selka2Object* object, ComponentBase* sender);
    bool AnnounceMoved(bool done, const ObjectMoveData& move, ComponentBase* sender);
    bool ApplyFieldValue(const UpdateObjectData& change, const Reflection::Field& field);

    mutable BroadcastMutex mutex_;
    std::vector<ComponentBase*> components_;
    std::uint64_t componentsGeneration_ = 0;
    EventHook eventHook_;
    Selka::Selka2Manager* objectManager_ = nullptr;
    ObjectList selection_;
    int clipboardMode_ = 1;
    std::vector<std::pair<ComponentBase*, INotifyEventArgs*>> queue_;
    bool discarding_ = false;
    int deferralCount_ = 0;
    int notifySuspendCount_ = 0;
    int broadcastCount_ = 0;
};

} // namespace Qivx::Core
