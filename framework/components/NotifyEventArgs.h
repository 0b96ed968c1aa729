#pragma once

#include <string>
#include <utility>
#include <vector>

#include "framework/components/UpdateObjectData.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Core {

using Selka::Selka2Object;

// Base of every event that the component manager delivers. Events of other
// kinds (common, preview, progress, script, version control) derive from it
// too.
class INotifyEventArgs {
public:
    INotifyEventArgs() = default;
    virtual ~INotifyEventArgs() = default;
};

using ObjectList = std::vector<Selka2Object*>;
// An object and its parent (or former parent).
using ObjectParentPair = std::pair<Selka2Object*, Selka2Object*>;
using ObjectParentList = std::vector<ObjectParentPair>;

struct ObjectMoveData {
    Selka2Object* object = nullptr;
    Selka2Object* newParent = nullptr;
    Selka2Object* oldParent = nullptr;

    bool operator==(const ObjectMoveData&) const = default;
};
using ObjectMoveList = std::vector<ObjectMoveData>;
using UpdateObjectList = std::vector<UpdateObjectData>;

// The object events take the list they are built from over (the caller's
// list is left empty). They name objects without owning them.

class CreateObjectsEventArgs : public INotifyEventArgs {
public:
    explicit CreateObjectsEventArgs(ObjectList&& objects);
    const ObjectList& GetObjects() const { return objects_; }

private:
    ObjectList objects_;
};

class DeletingObjectsEventArgs : public INotifyEventArgs {
public:
    // Pairs each object with its parent as it is now.
    explicit DeletingObjectsEventArgs(ObjectList&& objects);
    const ObjectParentList& GetObjects() const { return objects_; }

private:
    ObjectParentList objects_;
};

class DeleteObjectsEventArgs : public INotifyEventArgs {
public:
    explicit DeleteObjectsEventArgs(ObjectParentList&& objects);
    const ObjectParentList& GetObjects() const { return objects_; }

private:
    ObjectParentList objects_;
};

class MoveObjectsEventArgs : public INotifyEventArgs {
public:
    explicit MoveObjectsEventArgs(ObjectMoveList&& moves);
    const ObjectMoveList& GetMoves() const { return moves_; }

private:
    ObjectMoveList moves_;
};

class UpdateObjectsEventArgs : public INotifyEventArgs {
public:
    explicit UpdateObjectsEventArgs(UpdateObjectList&& updates);
    const UpdateObjectList& GetUpdates() const { return updates_; }

private:
    UpdateObjectList updates_;
};

class SelectedObjectsEventArgs : public INotifyEventArgs {
public:
    explicit SelectedObjectsEventArgs(ObjectList&& objects);
    const ObjectList& GetObjects() const { return objects_; }

private:
    ObjectList objects_;
};

// The object whose presentation is to be refreshed.
class RefleshEventArgs : public INotifyEventArgs {
public:
    explicit RefleshEventArgs(Selka2Object* object) : object_(object) {}
    Selka2Object* GetObject() const { return object_; }

private:
    Selka2Object* object_;
};

// An object with its path from the root, taken when the record is made.
class ObjectPathData {
public:
    explicit ObjectPathData(Selka2Object* object);
    const std::string& GetPath() const { return path_; }
    Selka2Object* GetObject() const { return object_; }

private:
    std::string path_;
    Selka2Object* object_;
};

} // namespace Qivx::Core
