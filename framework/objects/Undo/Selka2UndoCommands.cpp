#include "framework/objects/Undo/Selka2UndoCommands.h"

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Undo/ErrorLine.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "framework/reflection/FrameworkError.h"

namespace Qivx::Selka::Undo {

namespace {

Selka2Object* TakeSnapshot(const Selka2Object* object)
{
    Selka2Object* snapshot = object->Clone();
    if (!snapshot || snapshot->GetTypeInfo() != object->GetTypeInfo()) {
        DeleteTree(snapshot);
        throw FrameworkError("ERROR! Filed difer Object TypeInfo QivNodeUpdatePropertyCommand::QivNodeUpdatePropertyCommand");
    }
    return snapshot;
}

void FreeSnapshot(Selka2Object* snapshot)
{
    if (!snapshot)
        return;
    snapshot->ResetLinks();
    snapshot->DeleteTree();
}

} // namespace

void ObjectPlace::Unlink(Selka2Object* object) const
{
    if (!parent)
        return;
    if (parent->GetFirstChild() == object)
        parent->SetFirstChild(next);
    else if (previous)
        previous->SetNextSibling(next);
}

void ObjectPlace::Link(Selka2Object* object, Selka2Object* following) const
{
    if (previous) {
        previous->SetNextSibling(object);
        object->SetNextSibling(following);
    } else if (parent) {
        object->SetNextSibling(parent->GetFirstChild());
        parent->SetFirstChild(object);
    }
    object->SetParent(parent);
}

void Selka2UndoCommandGroup::Redo()
{
    MarkRedone();
    for (ISelka2UndoCommand* child = GetFirstChild(); child; child = child->GetNextSibling())
        child->Redo();
}

void Selka2UndoCommandGroup::Undo()
{
    MarkUndone();
    for (ISelka2UndoCommand* child = GetLastChild(); child; child = child->GetPreviousSibling())
        child->Undo();
}

void Selka2UndoCommandGroup::Complete()
{
    for (ISelka2UndoCommand* child = GetFirstChild(); child; child = child->GetNextSibling())
        child->Complete();
}

ISelka2UndoCommand* Selka2UndoCommandGroup::FindCommand(CommandType type, const Selka2Object* object) const
{
    for (ISelka2UndoCommand* child = GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->GetCommandType() == type && child->GetObject() == object)
            return child;
    }
    return nullptr;
}

Selka2UndoCommandCreate::Selka2UndoCommandCreate(Selka2Object* object, Selka2Object* parent)
    : Selka2UndoCommandCreate(object, parent, parent ? parent->GetLastChild() : nullptr,
                              object ? object->GetNextSibling() : nullptr)
{
}

Selka2UndoCommandCreate::Selka2UndoCommandCreate(Selka2Object* object, Selka2Object* parent,
                                                 Selka2Object* previous, Selka2Object* next)
    : ISelka2UndoCommand(object), place_{parent, previous, next}
{
}

void Selka2UndoCommandCreate::Redo()
{
    place_.Link(GetObject(), place_.next);
    MarkRedone();
}

void Selka2UndoCommandCreate::Undo()
{
    if (GetManager())
        GetManager()->NotifyDeleting(this);
    place_.Unlink(GetObject());
    MarkUndone();
}

Selka2UndoCommandDelete::Selka2UndoCommandDelete(Selka2Object* object)
    : ISelka2UndoCommand(object),
      place_{object->GetParent(), object->GetPreviousSibling(), object->GetNextSibling()}
{
}

void Selka2UndoCommandDelete::Redo()
{
    if (GetManager())
        GetManager()->NotifyDeleting(this);
    place_.Unlink(GetObject());
    MarkRedone();
}

// The neighbours may have changed since the deletion: the object goes back
// in front of whatever follows its previous sibling now.
void Selka2UndoCommandDelete::Undo()
{
    Selka2Object* previous = place_.previous;
    place_.Link(GetObject(), previous ? previous->GetNextSibling() : nullptr);
    MarkUndone();
}

Selka2UndoCommandMove::Selka2UndoCommandMove(Selka2Object* newParent, Selka2Object* sibling, Selka2Object* object)
    : ISelka2UndoCommand(object), newParent_(newParent)
{
    SetOldPlace(sibling ? sibling->GetPreviousSibling() : nullptr);
}

Selka2UndoCommandMove::Selka2UndoCommandMove(Selka2Object* newParent, Selka2Object* object)
    : ISelka2UndoCommand(object), newParent_(newParent)
{
    SetOldPlace(newParent ? newParent->GetLastChild() : nullptr);
}

// An object that stays in its list right where it is would otherwise follow
// itself.
void Selka2UndoCommandMove::SetOldPlace(Selka2Object* newPrevious)
{
    Selka2Object* object = GetObject();
    oldParent_ = object->GetParent();
    oldPrevious_ = object->GetPreviousSibling();
    newPrevious_ = newPrevious;
    if (newParent_ == oldParent_ && newPrevious_ == object)
        newPrevious_ = oldPrevious_;
}

void Selka2UndoCommandMove::MoveTo(Selka2Object* parent, Selka2Object* previous)
{
    Selka2Object* object = GetObject();
    Detach(object);
    // An object that came from no parent goes back to being free.
    if (!parent) {
        object->SetParent(nullptr);
        return;
    }
    ObjectPlace{parent, previous, nullptr}.Link(object, previous ? previous->GetNextSibling() : nullptr);
}

void Selka2UndoCommandMove::Redo()
{
    MoveTo(newParent_, newPrevious_);
    MarkRedone();
}

void Selka2UndoCommandMove::Undo()
{
    MoveTo(oldParent_, oldPrevious_);
    MarkUndone();
}

Selka2Object* Selka2UndoCommandMove::GetPreviousParent() const
{
    return GetObject()->GetParent() == newParent_ ? oldParent_ : newParent_;
}

Selka2UndoCommandUpdate::Selka2UndoCommandUpdate(Selka2Object* object)
    : ISelka2UndoCommand(object), before_(TakeSnapshot(object))
{
}

Selka2UndoCommandUpdate::~Selka2UndoCommandUpdate()
{
    FreeSnapshot(before_);
    FreeSnapshot(after_);
}

void Selka2UndoCommandUpdate::Complete()
{
    Selka2Object* snapshot = TakeSnapshot(GetObject());
    FreeSnapshot(after_);
    after_ = snapshot;
}

void Selka2UndoCommandUpdate::AddFieldName(const std::string& key)
{
    fieldNames_.push_back(key);
}

// The values come from the snapshot; the object's place in the tree stays.
void Selka2UndoCommandUpdate::CopyFromSnapshot(Selka2Object* snapshot, const char* function, int line)
{
    Selka2Object* object = GetObject();
    Selka2Object* parent = object->GetParent();
    Selka2Object* next = object->GetNextSibling();
    Selka2Object* firstChild = object->GetFirstChild();
    bool copied = object->CopyValues(snapshot);
    object->SetParent(parent);
    object->SetNextSibling(next);
    object->SetFirstChild(firstChild);
    if (!copied) {
        std::string path = snapshot ? snapshot->GetPath() : std::string();
        PrintErrorLine("Undo\\Selka2UndoCommandUpdate", function, line, "Failed to copy parameters.", path);
    }
}

void Selka2UndoCommandUpdate::Redo()
{
    CopyFromSnapshot(after_, "Qivx::Selka::Undo::Selka2UndoCommandUpdate::Redo", 89);
    MarkRedone();
}

void Selka2UndoCommandUpdate::Undo()
{
    CopyFromSnapshot(before_, "Qivx::Selka::Undo::Selka2UndoCommandUpdate::Undo", 62);
    MarkUndone();
}

} // namespace Qivx::Selka::Undo
