#include "framework/components/NotifyEventArgs.h"

#include "framework/objects/Selka2Object.h"

namespace Qivx::Core {

namespace {

// Moves the list in and leaves the caller's list empty.
template <class List>
List TakeOver(List& list)
{
    List taken = std::move(list);
    list.clear();
    return taken;
}

} // namespace

CreateObjectsEventArgs::CreateObjectsEventArgs(ObjectList&& objects) : objects_(TakeOver(objects))
{
}

DeletingObjectsEventArgs::DeletingObjectsEventArgs(ObjectList&& objects)
{
    objects_.reserve(objects.size());
    for (Selka2Object* object : objects)
        objects_.emplace_back(object, object ? object->GetParent() : nullptr);
    objects.clear();
}

DeleteObjectsEventArgs::DeleteObjectsEventArgs(ObjectParentList&& objects) : objects_(TakeOver(objects))
{
}

MoveObjectsEventArgs::MoveObjectsEventArgs(ObjectMoveList&& moves) : moves_(TakeOver(moves))
{
}

UpdateObjectsEventArgs::UpdateObjectsEventArgs(UpdateObjectList&& updates) : updates_(TakeOver(updates))
{
}

SelectedObjectsEventArgs::SelectedObjectsEventArgs(ObjectList&& objects) : objects_(TakeOver(objects))
{
}

ObjectPathData::ObjectPathData(Selka2Object* object) : path_(object ? object->GetPath() : std::string()), object_(object)
{
}

} // namespace Qivx::Core
