#pragma once

#include <string>
#include <vector>

#include "framework/objects/Undo/ISelka2UndoCommand.h"

namespace Qivx::Selka::Undo {

// Holds the history as its child chain; does nothing itself.
class Selka2UndoCommandRoot : public ISelka2UndoCommand {
public:
    Selka2UndoCommandRoot() = default;
    CommandType GetCommandType() const override { return CommandType::Root; }
    void Undo() override {}
    void Redo() override {}
};

// The commands of one edit: redone first to last, undone last to first.
class Selka2UndoCommandGroup : public ISelka2UndoCommand {
public:
    Selka2UndoCommandGroup() = default;
    CommandType GetCommandType() const override { return CommandType::Group; }
    void Undo() override;
    void Redo() override;
    void Complete() override;
    // The first direct child of that type about that object, or null.
    ISelka2UndoCommand* FindCommand(CommandType type, const Selka2Object* object) const;
};

// Where an object stands in its parent's list: between `previous` (null for
// the first place) and `next`.
struct ObjectPlace {
    Selka2Object* parent = nullptr;
    Selka2Object* previous = nullptr;
    Selka2Object* next = nullptr;

    // Takes the object out of the list, joining previous to next. The object
    // keeps its own links.
    void Unlink(Selka2Object* object) const;
    // Links the object after previous (then `following`), or in front of the
    // parent's first child when there is no previous sibling.
    void Link(Selka2Object* object, Selka2Object* following) const;
};

// An object linked into a tree. Built before the object is linked, so that
// the neighbours of its new place are read from the tree as it stands.
class Selka2UndoCommandCreate : public ISelka2UndoCommand {
public:
    // Append form: the object follows the parent's current last child.
    Selka2UndoCommandCreate(Selka2Object* object, Selka2Object* parent);
    // Insertion form: between `previous` (null for the first place) and `next`.
    Selka2UndoCommandCreate(Selka2Object* object, Selka2Object* parent, Selka2Object* previous,
                            Selka2Object* next);
    CommandType GetCommandType() const override { return CommandType::Create; }
    // Unlinks the object again; it is not freed.
    void Undo() override;
    void Redo() override;
    const ObjectPlace& GetPlace() const { return place_; }

private:
    ObjectPlace place_;
};

// An object taken out of its parent's list. Built before the object is
// detached; while the deletion stands, the command holds the object.
class Selka2UndoCommandDelete : public ISelka2UndoCommand {
public:
    explicit Selka2UndoCommandDelete(Selka2Object* object);
    CommandType GetCommandType() const override { return CommandType::Delete; }
    void Undo() override;
    void Redo() override;
    const ObjectPlace& GetPlace() const { return place_; }

private:
    ObjectPlace place_;
};

// An object moved to another place. Built before the move.
class Selka2UndoCommandMove : public ISelka2UndoCommand {
public:
    // Insertion form: the object goes in front of `sibling` under `newParent`.
    Selka2UndoCommandMove(Selka2Object* newParent, Selka2Object* sibling, Selka2Object* object);
    // Append form: the object follows the new parent's current last child.
    Selka2UndoCommandMove(Selka2Object* newParent, Selka2Object* object);
    CommandType GetCommandType() const override { return CommandType::Move; }
    void Undo() override;
    void Redo() override;

    // The parent that the object left by the last step: the old parent while
    // the object stands under the new one, the new parent otherwise.
    Selka2Object* GetPreviousParent() const;
    Selka2Object* GetNewParent() const { return newParent_; }
    Selka2Object* GetOldParent() const { return oldParent_; }

private:
    void SetOldPlace(Selka2Object* newPrevious);
    void MoveTo(Selka2Object* parent, Selka2Object* previous);

    Selka2Object* newParent_;
    Selka2Object* newPrevious_ = nullptr;
    Selka2Object* oldParent_ = nullptr;
    Selka2Object* oldPrevious_ = nullptr;
};

// Field changes of one object, kept as snapshots of its values before the
// edit and after it.
class Selka2UndoCommandUpdate : public ISelka2UndoCommand {
public:
    // Takes the before-snapshot; throws when the object's clone is of
    // another class.
    explicit Selka2UndoCommandUpdate(Selka2Object* object);
    CommandType GetCommandType() const override { return CommandType::Update; }
    void Undo() override;
    void Redo() override;
    // Takes the after-snapshot.
    void Complete() override;

    // Keys in the order added; a key may come more than once.
    void AddFieldName(const std::string& key);
    const std::vector<std::string>& GetFieldNames() const { return fieldNames_; }
    Selka2Object* GetBeforeSnapshot() const { return before_; }
    Selka2Object* GetAfterSnapshot() const { return after_; }

protected:
    ~Selka2UndoCommandUpdate() override;

private:
    void CopyFromSnapshot(Selka2Object* snapshot, const char* function, int line);

    Selka2Object* before_ = nullptr;
    Selka2Object* after_ = nullptr;
    std::vector<std::string> fieldNames_;
};

} // namespace Qivx::Selka::Undo
