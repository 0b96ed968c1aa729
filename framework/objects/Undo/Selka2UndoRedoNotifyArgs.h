#pragma once

#include <string>
#include <vector>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Selka::Undo {

enum class NotifyType : int {
    Create = 0,
    Deleting = 1,
    Delete = 2,
    Move = 3,
    Update = 4,
    GroupList = 5,
    Group = 6,
    ChangeHistory = 7,
};

// What the undo manager tells its listener. A notification lives only for
// the length of the callback; the listener must not keep it.
class Selka2UndoRedoNotifyArgs {
public:
    explicit Selka2UndoRedoNotifyArgs(Selka2Object* object) : object_(object) {}
    virtual ~Selka2UndoRedoNotifyArgs() = default;
    virtual NotifyType GetNotifyType() const = 0;
    Selka2Object* GetObject() const { return object_; }

private:
    Selka2Object* object_;
};

class Selka2UndoRedoCreateNotifyArgs : public Selka2UndoRedoNotifyArgs {
public:
    using Selka2UndoRedoNotifyArgs::Selka2UndoRedoNotifyArgs;
    NotifyType GetNotifyType() const override { return NotifyType::Create; }
};

class Selka2UndoRedoDeletingNotifyArgs : public Selka2UndoRedoNotifyArgs {
public:
    using Selka2UndoRedoNotifyArgs::Selka2UndoRedoNotifyArgs;
    NotifyType GetNotifyType() const override { return NotifyType::Deleting; }
};

class Selka2UndoRedoDeleteNotifyArgs : public Selka2UndoRedoNotifyArgs {
public:
    using Selka2UndoRedoNotifyArgs::Selka2UndoRedoNotifyArgs;
    NotifyType GetNotifyType() const override { return NotifyType::Delete; }
};

class Selka2UndoRedoMoveNotifyArgs : public Selka2UndoRedoNotifyArgs {
public:
    Selka2UndoRedoMoveNotifyArgs(Selka2Object* object, Selka2Object* previousParent)
        : Selka2UndoRedoNotifyArgs(object), previousParent_(previousParent)
    {
    }
    NotifyType GetNotifyType() const override { return NotifyType::Move; }
    // The parent that the object left.
    Selka2Object* GetPreviousParent() const { return previousParent_; }

private:
    Selka2Object* previousParent_;
};

class Selka2UndoRedoUpdateNotifyArgs : public Selka2UndoRedoNotifyArgs {
public:
    Selka2UndoRedoUpdateNotifyArgs(Selka2Object* object, std::vector<std::string> fieldNames, Selka2Object* snapshot)
        : Selka2UndoRedoNotifyArgs(object), fieldNames_(std::move(fieldNames)), snapshot_(snapshot)
    {
    }
    NotifyType GetNotifyType() const override { return NotifyType::Update; }
    const std::vector<std::string>& GetFieldNames() const { return fieldNames_; }
    // Holds the values that the step replaced.
    Selka2Object* GetSnapshot() const { return snapshot_; }

private:
    std::vector<std::string> fieldNames_;
    Selka2Object* snapshot_;
};

class Selka2UndoRedoGroupNotifyArgs : public Selka2UndoRedoNotifyArgs {
public:
    explicit Selka2UndoRedoGroupNotifyArgs(NotifyType type) : Selka2UndoRedoNotifyArgs(nullptr), type_(type) {}
    NotifyType GetNotifyType() const override { return type_; }
    const std::vector<Selka2UndoRedoNotifyArgs*>& GetNotifications() const { return notifications_; }

private:
    NotifyType type_;
    std::vector<Selka2UndoRedoNotifyArgs*> notifications_;
};

class Selka2UndoRedoNotifyChangeHistory : public Selka2UndoRedoNotifyArgs {
public:
    Selka2UndoRedoNotifyChangeHistory() : Selka2UndoRedoNotifyArgs(nullptr) {}
    NotifyType GetNotifyType() const override { return NotifyType::ChangeHistory; }
};

} // namespace Qivx::Selka::Undo
