#pragma once

#include <string>
#include <vector>

#include "framework/reflection/TypeInfo.h"

namespace Qivx::Selka {

class Selka2Object;

namespace Undo {
class ISelka2UndoCommand;
class Selka2UndoManager;
} // namespace Undo

// Owns one object tree and the undo manager that records its history. Its
// operations are the recorded structural edits of the tree; each checks its
// arguments, records one command (unless recording is suspended), changes the
// links and returns a result. It sends no events.
//
// While recording, an edit is refused (with a message) when the tree it
// touches belongs to another manager or to none, since it could not be
// recorded here. With recording suspended, free trees are built unchecked.
class Selka2Manager {
public:
    Selka2Manager();
    virtual ~Selka2Manager();
    Selka2Manager(const Selka2Manager&) = delete;
    Selka2Manager& operator=(const Selka2Manager&) = delete;

    // Frees the undo manager and the tree, leaving the manager empty.
    virtual void Release();

    void ClearAndDeleteRoot();
    // For a process about to end: the history is cleared as above, and the
    // tree is left to the exit, which frees it at once where taking a large
    // project apart object by object costs a noticeable part of a second. It
    // stops being this manager's and stays in reach, so the leak check at
    // exit does not count it.
    void ClearAndLeaveRootToExit();
    // The previous root is not deleted; it stops pointing to this manager.
    void SetRoot(Selka2Object* root);
    Selka2Object* GetRoot() const { return root_; }
    bool IsRoot(const Selka2Object* object) const { return object && object == root_; }
    Undo::Selka2UndoManager* GetUndoManager() const { return undoManager_; }

    // Raised by the component manager while it delivers the events of an edit.
    void SetNotifying(bool notifying) { notifying_ = notifying; }
    bool IsNotifying() const { return notifying_; }

    // Names may hold neither ":" nor "/"; an empty name is valid.
    static const std::vector<std::string>& GetInvalidNameTokens();
    static bool IsValidName(const std::string& name);

    // Recording is suspended while the counter is above 0; the calls nest.
    void SuspendUndo();
    void ResumeUndo();
    bool IsUndoSuspended() const;

    // Named groups of the undo manager; nothing happens while suspended.
    void BeginGroup(const char* name);
    void EndGroup();
    // Opens a group and snapshots the object's values for its update command
    // (one per object and group).
    void BeginUpdate(Selka2Object* object, const char* name);
    // Notes a changed field key on the group's update command for the object.
    // Throws when no group is open.
    void BeginUpdateField(Selka2Object* object, const char* fieldKey);

    bool AddObject(Selka2Object* parent, Selka2Object* object);
    // A new object of the type, named, appended under the parent; with a null
    // parent a free object that nothing records. Null when refused.
    Selka2Object* CreateObject(Selka2Object* parent, const std::string& name, const char* typeName);
    Selka2Object* CreateObject(Selka2Object* parent, const char* name, const char* typeName);
    Selka2Object* CreateObject(Selka2Object* parent, const char* name, const TypeInfo& type);
    bool InsertObject(Selka2Object* sibling, Selka2Object* object);
    // In front of the child at the index (the first child for a negative
    // index); appended when there is no child there.
    bool InsertObject(Selka2Object* parent, int index, Selka2Object* object);
    // Detaches the object; the delete command then holds it.
    bool DeleteObject(Selka2Object* object);
    // Whether DeleteObject would accept the object (nothing is printed).
    bool CanDeleteObject(Selka2Object* object) const;
    bool InsertMoveObject(Selka2Object* sibling, Selka2Object* object);
    bool MoveObject(Selka2Object* parent, Selka2Object* object);
    // In front of the child at the index; appended when there is none.
    bool MoveObject(Selka2Object* parent, int index, Selka2Object* object);

private:
    void ReleaseAll();
    void DeleteRoot();
    // Who owns the tree of the node that decides an edit, while recording is
    // on (with recording suspended every tree counts as this manager's).
    enum class TreeOwner { This, None, Other };
    TreeOwner OwnerOf(const Selka2Object* deciding) const;
    // An edit of another manager's tree is refused: it would change that tree
    // behind its history.
    bool IsForeign(const Selka2Object* deciding) const { return OwnerOf(deciding) == TreeOwner::Other; }
    // A move is refused when it would change a managed tree without recording
    // it there: the target or the source tree is another manager's, or the
    // target is unowned while the object leaves a managed tree.
    bool IsForeignMove(const Selka2Object* deciding, const Selka2Object* object) const;
    void Record(Undo::ISelka2UndoCommand* command, const char* name = nullptr);
    // The object is about to be linked into a tree: no deletion holds it now.
    void Adopt(Selka2Object* object);
    bool AcceptMove(Selka2Object* parent, Selka2Object* object);
    void LeaveRoot(Selka2Object* object);

    Undo::Selka2UndoManager* undoManager_;
    Selka2Object* root_ = nullptr;
    bool notifying_ = false;
};

} // namespace Qivx::Selka
