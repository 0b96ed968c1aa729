#pragma once

#include <deque>
#include <functional>
#include <unordered_map>

#include "framework/objects/Undo/ISelka2UndoCommand.h"
#include "framework/objects/Undo/Selka2UndoRedoNotifyArgs.h"

namespace Qivx::Selka {
class Selka2Manager;
}

namespace Qivx::Selka::Undo {

class Selka2UndoCommandGroup;
class Selka2UndoCommandRoot;

using UndoNotifyCallback = std::function<void(Selka2UndoRedoNotifyArgs*)>;

// Keeps the recorded history of one object manager, gathers the commands of
// one edit into a named group and tells one listener about every change.
// It records only: nothing here steps back or forward through the history.
//
// Objects taken out of the tree by a recorded deletion (or whose creation was
// undone) are held by that command and freed when it is released, unless an
// edit has linked them into a tree again since.
class Selka2UndoManager {
public:
    explicit Selka2UndoManager(Selka2Manager* owner);
    virtual ~Selka2UndoManager();
    Selka2UndoManager(const Selka2UndoManager&) = delete;
    Selka2UndoManager& operator=(const Selka2UndoManager&) = delete;

    void SetNotifyCallback(UndoNotifyCallback callback) { callback_ = std::move(callback); }

    // Takes the command over. Inside an open group it joins the group and
    // nothing is sent; at the top level it ends the history.
    void AddCommand(ISelka2UndoCommand* command, bool closingGroup = false);
    // Groups nest; only the outermost pair records, under the outermost name.
    void BeginGroup(const char* name);
    void EndGroup();
    // Releases every recorded command. With `keepNesting`, a fresh unnamed
    // group is opened at the nesting depth that was open.
    void ClearHistory(bool unused, bool keepNesting);

    void Suspend();
    void Resume();
    int GetSuspendCount() const { return suspendCount_; }
    bool IsSuspended() const { return suspendCount_ > 0; }

    bool IsGrouping() const;
    bool IsExecuting() const { return executing_; }
    Selka2UndoCommandGroup* GetOpenGroup() const { return openGroup_; }
    int GetGroupDepth() const { return groupDepth_; }
    // The last command recorded at the top level.
    ISelka2UndoCommand* GetCurrentCommand() const { return currentCommand_; }
    ISelka2UndoCommand* GetRootCommand() const;
    const std::deque<ISelka2UndoCommand*>& GetHistory() const { return history_; }
    Selka2Manager* GetOwner() const { return owner_; }

    // Called by the commands as they are redone, undone or about to unlink.
    void NotifyRedo(ISelka2UndoCommand* command);
    void NotifyUndo(ISelka2UndoCommand* command);
    void NotifyDeleting(ISelka2UndoCommand* command);

    // Object ownership: the object manager calls Forget when it links an
    // object into a tree; a command calls Free when it is released.
    void ForgetHeldObject(const Selka2Object* object);
    void FreeHeldObject(const ISelka2UndoCommand* command, Selka2Object* object);
    bool IsHeldObject(const Selka2Object* object) const { return held_.count(object) != 0; }
    bool HasHeldObjects() const { return !held_.empty(); }

private:
    void Send(Selka2UndoRedoNotifyArgs& args);
    void SendHistoryChanged();
    void SendStep(ISelka2UndoCommand* command, bool redone);
    // Keeps the holder of the command's object in step with its done state.
    void TrackHeldObject(ISelka2UndoCommand* command);

    UndoNotifyCallback callback_;
    std::deque<ISelka2UndoCommand*> history_;
    std::deque<ISelka2UndoCommand*> discarded_;
    Selka2UndoCommandRoot* root_;
    ISelka2UndoCommand* currentCommand_ = nullptr;
    Selka2UndoCommandGroup* openGroup_ = nullptr;
    int groupDepth_ = 0;
    Selka2Manager* owner_;
    bool executing_ = false;
    int suspendCount_ = 0;
    std::unordered_map<const Selka2Object*, const ISelka2UndoCommand*> held_;
};

} // namespace Qivx::Selka::Undo
