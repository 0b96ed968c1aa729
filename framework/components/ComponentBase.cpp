#include "framework/components/ComponentBase.h"

#include <algorithm>

#include "framework/components/ComponentManager.h"

namespace Qivx::Core {

ComponentBase::ComponentBase() = default;

ComponentBase::~ComponentBase()
{
    if (ComponentManager* manager = manager_) {
        manager_ = nullptr;
        manager->RemoveComponent(this);
    }
}

// The pointer changes before the old manager lets go, so that its call back
// with null finds the component already moved on and only clears it.
void ComponentBase::SetComponentManager(ComponentManager* manager)
{
    if (manager == manager_)
        return;
    if (ComponentManager* previous = manager_) {
        manager_ = manager;
        previous->UnregisterComponent(this);
    }
    manager_ = manager;
}

void ComponentBase::OnReflesh(ComponentBase*, Selka::Selka2Object*) {}
void ComponentBase::OnSelectedObjects(ComponentBase*, SelectedObjectsEventArgs*) {}
void ComponentBase::OnCreateObjects(ComponentBase*, CreateObjectsEventArgs*) {}
void ComponentBase::OnDeletingObjects(ComponentBase*, DeletingObjectsEventArgs*) {}
void ComponentBase::OnDeleteObjects(ComponentBase*, DeleteObjectsEventArgs*) {}
void ComponentBase::OnMoveObjects(ComponentBase*, MoveObjectsEventArgs*) {}
void ComponentBase::OnUpdateObjects(ComponentBase*, UpdateObjectsEventArgs*) {}
void ComponentBase::OnRefresh() {}

bool ComponentBase::IsListeningTo(ComponentBase* sender) const
{
    std::lock_guard<std::mutex> lock(sendersMutex_);
    return std::find(senders_.begin(), senders_.end(), sender) != senders_.end();
}

void ComponentBase::AddListenedSender(ComponentBase* sender)
{
    std::lock_guard<std::mutex> lock(sendersMutex_);
    senders_.push_back(sender);
}

bool ComponentBase::Hears(ComponentBase* sender, std::uint32_t bit) const
{
    return IsListeningTo(sender) || (notifyMask_ & bit) != 0;
}

void ComponentBase::DispatchReflesh(ComponentBase* sender, Selka::Selka2Object* object)
{
    if (Hears(sender, kNotifyReflesh))
        OnReflesh(sender, object);
}

void ComponentBase::DispatchSelectedObjects(ComponentBase* sender, SelectedObjectsEventArgs* args)
{
    if (Hears(sender, kNotifySelectedObjects))
        OnSelectedObjects(sender, args);
}

void ComponentBase::DispatchCreateObjects(ComponentBase* sender, CreateObjectsEventArgs* args)
{
    if (Hears(sender, kNotifyCreateObjects))
        OnCreateObjects(sender, args);
}

void ComponentBase::DispatchDeletingObjects(ComponentBase* sender, DeletingObjectsEventArgs* args)
{
    if (Hears(sender, kNotifyDeletingObjects))
        OnDeletingObjects(sender, args);
}

void ComponentBase::DispatchDeleteObjects(ComponentBase* sender, DeleteObjectsEventArgs* args)
{
    if (Hears(sender, kNotifyDeleteObjects))
        OnDeleteObjects(sender, args);
}

void ComponentBase::DispatchMoveObjects(ComponentBase* sender, MoveObjectsEventArgs* args)
{
    if (Hears(sender, kNotifyMoveObjects))
        OnMoveObjects(sender, args);
}

void ComponentBase::DispatchUpdateObjects(ComponentBase* sender, UpdateObjectsEventArgs* args)
{
    if (Hears(sender, kNotifyUpdateObjects))
        OnUpdateObjects(sender, args);
}

void ComponentBase::DispatchRefresh()
{
    if (notifyMask_ & kNotifyRefresh)
        OnRefresh();
}

} // namespace Qivx::Core
