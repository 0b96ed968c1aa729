#include "framework/objects/Undo/ISelka2UndoCommand.h"

#include "framework/objects/Undo/Selka2UndoManager.h"

namespace Qivx::Selka::Undo {

const char* GetCommandTypeName(CommandType type)
{
    switch (type) {
    case CommandType::Root: return "Root";
    case CommandType::Create: return "Create";
    case CommandType::Delete: return "Delete";
    case CommandType::Move: return "Move";
    case CommandType::Update: return "Update";
    case CommandType::Group: return "Group";
    }
    return "None";
}

ISelka2UndoCommand::ISelka2UndoCommand(Selka2Object* object) : object_(object)
{
}

ISelka2UndoCommand::~ISelka2UndoCommand() = default;

void ISelka2UndoCommand::Dispose()
{
    if (manager_ && object_)
        manager_->FreeHeldObject(this, object_);
    manager_ = nullptr;
    ReleaseChildren();
    delete this;
}

void ISelka2UndoCommand::Release()
{
    Dispose();
}

void ISelka2UndoCommand::AddChild(ISelka2UndoCommand* child)
{
    child->parent_ = this;
    child->previousSibling_ = lastChild_;
    child->nextSibling_ = nullptr;
    if (lastChild_)
        lastChild_->nextSibling_ = child;
    else
        firstChild_ = child;
    lastChild_ = child;
    child->SetManager(manager_);
}

ISelka2UndoCommand* ISelka2UndoCommand::CutChildrenFrom(ISelka2UndoCommand* first)
{
    if (!first || first->parent_ != this)
        return nullptr;
    ISelka2UndoCommand* before = first->previousSibling_;
    if (before)
        before->nextSibling_ = nullptr;
    else
        firstChild_ = nullptr;
    lastChild_ = before;
    first->previousSibling_ = nullptr;
    for (ISelka2UndoCommand* command = first; command; command = command->nextSibling_)
        command->parent_ = nullptr;
    return first;
}

void ISelka2UndoCommand::ReleaseChildren()
{
    ISelka2UndoCommand* child = firstChild_;
    firstChild_ = nullptr;
    lastChild_ = nullptr;
    while (child) {
        ISelka2UndoCommand* next = child->nextSibling_;
        child->Release();
        child = next;
    }
}

void ISelka2UndoCommand::SetName(const char* name)
{
    if (name && *name)
        name_ = name;
}

void ISelka2UndoCommand::SetName(const std::string& name)
{
    if (!name.empty())
        name_ = name;
}

void ISelka2UndoCommand::SetManager(Selka2UndoManager* manager)
{
    manager_ = manager;
    for (ISelka2UndoCommand* child = firstChild_; child; child = child->nextSibling_)
        child->SetManager(manager);
}

void ISelka2UndoCommand::MarkRedone()
{
    done_ = true;
    if (manager_)
        manager_->NotifyRedo(this);
}

void ISelka2UndoCommand::MarkUndone()
{
    done_ = false;
    if (manager_)
        manager_->NotifyUndo(this);
}

} // namespace Qivx::Selka::Undo
