#include "framework/objects/Undo/Selka2UndoManager.h"

#include <iostream>

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Undo/Selka2UndoCommands.h"
#include "framework/reflection/FrameworkError.h"

namespace Qivx::Selka::Undo {

namespace {

constexpr const char* kSourceTag = "Undo\\Selka2UndoManager";

} // namespace

Selka2UndoManager::Selka2UndoManager(Selka2Manager* owner) : root_(new Selka2UndoCommandRoot()), owner_(owner)
{
    root_->SetManager(this);
}

Selka2UndoManager::~Selka2UndoManager()
{
    owner_ = nullptr;
    callback_ = nullptr;
    for (ISelka2UndoCommand* command : discarded_)
        command->Release();
    discarded_.clear();
    if (openGroup_)
        openGroup_->Release();
    openGroup_ = nullptr;
    root_->Release();
    history_.clear();
}

ISelka2UndoCommand* Selka2UndoManager::GetRootCommand() const
{
    return root_;
}

bool Selka2UndoManager::IsGrouping() const
{
    return openGroup_ && groupDepth_ > 0;
}

void Selka2UndoManager::AddCommand(ISelka2UndoCommand* command, bool closingGroup)
{
    if (executing_) {
        Selka2Object* object = command->GetObject();
        std::cerr << "Exception: " << kSourceTag << ": L" << 694
                  << " Undo/Redoの処理中にヒストリー更新することはできません。CommandType:"
                  << GetCommandTypeName(command->GetCommandType())
                  << "Selka2ObjectName:" << (object ? object->GetName() : std::string()) << std::endl;
        throw FrameworkError("Exception: Undo/Redoの処理中にヒストリー更新することはできません。");
    }
    if (!closingGroup && owner_ && owner_->IsNotifying() && !IsGrouping()) {
        std::cerr << "Warning: " << kSourceTag << ": L" << 702
                  << " Selka2Objectの更新中にUndoのグループ化なしでUndoヒストリーの更新が行われました。"
                     "Undo履歴が２重に登録される場合があります。"
                  << std::endl;
    }

    if (IsGrouping()) {
        openGroup_->AddChild(command);
        // Members of an open group know their manager at once, so that what
        // they hold is freed even when the group is dropped before it closes.
        command->SetManager(this);
        TrackHeldObject(command);
        return;
    }

    // A new record after undone steps cuts them off the history.
    if (currentCommand_ && root_->GetFirstChild() && currentCommand_ != root_->GetLastChild()) {
        ISelka2UndoCommand* cut = root_->CutChildrenFrom(currentCommand_->GetNextSibling());
        for (ISelka2UndoCommand* next = nullptr; cut; cut = next) {
            next = cut->GetNextSibling();
            discarded_.push_back(cut);
            history_.pop_back();
        }
    }
    history_.push_back(command);
    root_->AddChild(command);
    currentCommand_ = command;
    TrackHeldObject(command);
    if (command->GetCommandType() != CommandType::Group)
        SendHistoryChanged();
}

void Selka2UndoManager::BeginGroup(const char* name)
{
    if (groupDepth_ != 0) {
        ++groupDepth_;
        return;
    }
    openGroup_ = new Selka2UndoCommandGroup();
    openGroup_->SetName(name);
    groupDepth_ = 1;
}

void Selka2UndoManager::EndGroup()
{
    // An unbalanced close must not leave the depth below 0: the next group
    // would then open nothing and its edits would be recorded one by one.
    if (groupDepth_ <= 0) {
        std::cerr << "[Selka2UndoManager::EndGroup] no undo group is open" << std::endl;
        return;
    }
    if (--groupDepth_ != 0)
        return;

    Selka2UndoCommandGroup* group = openGroup_;
    if (group && !group->GetFirstChild()) {
        group->Release();
        group = nullptr;
        openGroup_ = nullptr;
        Selka2UndoRedoGroupNotifyArgs closed(NotifyType::Group);
        Send(closed);
        return;
    }
    if (!group)
        return;
    group->Complete();
    AddCommand(group, true);
    openGroup_ = nullptr;
    Selka2UndoRedoGroupNotifyArgs closed(NotifyType::Group);
    Send(closed);
    SendHistoryChanged();
}

void Selka2UndoManager::ClearHistory(bool, bool keepNesting)
{
    int depth = IsGrouping() ? groupDepth_ : 0;
    bool changed = false;
    for (ISelka2UndoCommand* command : discarded_)
        command->Release();
    discarded_.clear();
    if (!history_.empty()) {
        history_.clear();
        changed = true;
    }
    if (root_->GetFirstChild()) {
        root_->ReleaseChildren();
        changed = true;
    }
    if (openGroup_)
        openGroup_->Release();
    currentCommand_ = nullptr;
    openGroup_ = nullptr;
    groupDepth_ = 0;
    if (changed)
        SendHistoryChanged();
    if (keepNesting && depth > 0) {
        BeginGroup("");
        groupDepth_ = depth;
    }
}

void Selka2UndoManager::Suspend()
{
    ++suspendCount_;
}

void Selka2UndoManager::Resume()
{
    if (--suspendCount_ < 0)
        std::cerr << "[Selka2UndoManager::Resume] undo suspend counter is minus value " << suspendCount_;
}

void Selka2UndoManager::Send(Selka2UndoRedoNotifyArgs& args)
{
    if (callback_)
        callback_(&args);
}

void Selka2UndoManager::SendHistoryChanged()
{
    Selka2UndoRedoNotifyChangeHistory changed;
    Send(changed);
}

void Selka2UndoManager::NotifyRedo(ISelka2UndoCommand* command)
{
    SendStep(command, true);
}

void Selka2UndoManager::NotifyUndo(ISelka2UndoCommand* command)
{
    SendStep(command, false);
}

// Undoing a creation reads as a deletion and undoing a deletion as a
// creation; an update step carries the snapshot of the values it replaced.
void Selka2UndoManager::SendStep(ISelka2UndoCommand* command, bool redone)
{
    TrackHeldObject(command);
    if (!callback_)
        return;
    Selka2Object* object = command->GetObject();
    switch (command->GetCommandType()) {
    case CommandType::Create:
    case CommandType::Delete:
        if ((command->GetCommandType() == CommandType::Create) == redone) {
            Selka2UndoRedoCreateNotifyArgs args(object);
            Send(args);
        } else {
            Selka2UndoRedoDeleteNotifyArgs args(object);
            Send(args);
        }
        break;
    case CommandType::Move: {
        Selka2UndoRedoMoveNotifyArgs args(object, static_cast<Selka2UndoCommandMove*>(command)->GetPreviousParent());
        Send(args);
        break;
    }
    case CommandType::Update: {
        auto* update = static_cast<Selka2UndoCommandUpdate*>(command);
        Selka2UndoRedoUpdateNotifyArgs args(object, update->GetFieldNames(),
                                            redone ? update->GetBeforeSnapshot() : update->GetAfterSnapshot());
        Send(args);
        break;
    }
    default:
        break;
    }
}

void Selka2UndoManager::NotifyDeleting(ISelka2UndoCommand* command)
{
    Selka2UndoRedoDeletingNotifyArgs args(command->GetObject());
    Send(args);
}

void Selka2UndoManager::TrackHeldObject(ISelka2UndoCommand* command)
{
    bool detached = false;
    switch (command->GetCommandType()) {
    case CommandType::Delete: detached = command->IsDone(); break;
    case CommandType::Create: detached = !command->IsDone(); break;
    default: return;
    }
    if (detached)
        held_[command->GetObject()] = command;
    else
        ForgetHeldObject(command->GetObject());
}

void Selka2UndoManager::ForgetHeldObject(const Selka2Object* object)
{
    held_.erase(object);
}

void Selka2UndoManager::FreeHeldObject(const ISelka2UndoCommand* command, Selka2Object* object)
{
    auto found = held_.find(object);
    if (found == held_.end() || found->second != command)
        return;
    held_.erase(found);
    object->DeleteTree();
}

} // namespace Qivx::Selka::Undo
