#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "framework/reflection/TypeInfo.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Core {

class ComponentManager;
class CreateObjectsEventArgs;
class DeleteObjectsEventArgs;
class DeletingObjectsEventArgs;
class MoveObjectsEventArgs;
class SelectedObjectsEventArgs;
class UpdateObjectsEventArgs;

// One bit per event kind; a component hears the kinds whose bits are set,
// and every kind from the senders it listens to.
enum NotifyMask : std::uint32_t {
    kNotifyReflesh = 0x1,
    kNotifySelectedObjects = 0x2,
    kNotifyCreateObjects = 0x8,
    kNotifyDeletingObjects = 0x10,
    kNotifyDeleteObjects = 0x20,
    kNotifyMoveObjects = 0x40,
    kNotifyUpdateObjects = 0x80,
    kNotifyRefresh = 0x100,
    kNotifyAll = 0x1FF,
};

// A long-lived part of the program that hears about changes to the object
// tree through the component manager it is registered with. Handlers do
// nothing by default; components override the ones they need.
class ComponentBase {
public:
    ComponentBase();
    // Unregisters the component from its manager.
    virtual ~ComponentBase();
    ComponentBase(const ComponentBase&) = delete;
    ComponentBase& operator=(const ComponentBase&) = delete;

    virtual std::string GetName() const = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual const TypeInfo& GetTypeInfo() const = 0;
    // Leaves the previous manager's list and points to the new manager (the
    // new manager's RegisterComponent appends it). Overrides call this first.
    virtual void SetComponentManager(ComponentManager* manager);

    virtual void OnReflesh(ComponentBase* sender, Selka::Selka2Object* object);
    virtual void OnSelectedObjects(ComponentBase* sender, SelectedObjectsEventArgs* args);
    virtual void OnCreateObjects(ComponentBase* sender, CreateObjectsEventArgs* args);
    virtual void OnDeletingObjects(ComponentBase* sender, DeletingObjectsEventArgs* args);
    virtual void OnDeleteObjects(ComponentBase* sender, DeleteObjectsEventArgs* args);
    virtual void OnMoveObjects(ComponentBase* sender, MoveObjectsEventArgs* args);
    virtual void OnUpdateObjects(ComponentBase* sender, UpdateObjectsEventArgs* args);
    virtual void OnRefresh();

    ComponentManager* GetManager() const { return manager_; }
    std::uint32_t GetNotifyMask() const { return notifyMask_; }
    bool IsListeningTo(ComponentBase* sender) const;

    // Gates called by the manager's broadcast: the handler runs when the
    // sender is listened to or the kind's bit is set.
    void DispatchReflesh(ComponentBase* sender, Selka::Selka2Object* object);
    void DispatchSelectedObjects(ComponentBase* sender, SelectedObjectsEventArgs* args);
    void DispatchCreateObjects(ComponentBase* sender, CreateObjectsEventArgs* args);
    void DispatchDeletingObjects(ComponentBase* sender, DeletingObjectsEventArgs* args);
    void DispatchDeleteObjects(ComponentBase* sender, DeleteObjectsEventArgs* args);
    void DispatchMoveObjects(ComponentBase* sender, MoveObjectsEventArgs* args);
    void DispatchUpdateObjects(ComponentBase* sender, UpdateObjectsEventArgs* args);
    // The history refresh follows the mask only.
    void DispatchRefresh();

protected:
    // For derived components that choose what they hear.
    void SetNotifyMask(std::uint32_t mask) { notifyMask_ = mask; }
    void AddListenedSender(ComponentBase* sender);
    bool Hears(ComponentBase* sender, std::uint32_t bit) const;

private:
    ComponentManager* manager_ = nullptr;
    std::uint32_t notifyMask_ = kNotifyAll;
    std::vector<ComponentBase*> senders_;
    mutable std::mutex sendersMutex_;
};

} // namespace Qivx::Core
