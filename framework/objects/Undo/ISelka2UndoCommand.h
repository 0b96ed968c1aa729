#pragma once

#include <string>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Selka::Undo {

class Selka2UndoManager;

enum class CommandType : int {
    Root = 0,
    Create = 1,
    Delete = 2,
    Move = 3,
    Update = 4,
    Group = 5,
};

// The name of a command type as messages show it ("None" for anything else).
const char* GetCommandTypeName(CommandType type);

// One recorded change. Commands form a tree of their own: a group's members
// are its children and the history is the root command's child chain.
// Commands are freed only through Release, which frees their children too.
class ISelka2UndoCommand {
public:
    ISelka2UndoCommand(const ISelka2UndoCommand&) = delete;
    ISelka2UndoCommand& operator=(const ISelka2UndoCommand&) = delete;

    // Frees the children, then this command. An object that this command
    // holds (a deletion that stands) is freed with it.
    virtual void Dispose();
    virtual void Release();
    virtual CommandType GetCommandType() const = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    // Called when the outermost group holding the command closes.
    virtual void Complete() {}

    // Appends the child as last child; it takes this command's manager.
    void AddChild(ISelka2UndoCommand* child);
    // Unlinks the chain from `first` to the last child and returns it; the
    // chain keeps its sibling links.
    ISelka2UndoCommand* CutChildrenFrom(ISelka2UndoCommand* first);
    void ReleaseChildren();

    // A null or empty name is ignored.
    void SetName(const char* name);
    void SetName(const std::string& name);
    const std::string& GetName() const { return name_; }
    bool IsDone() const { return done_; }
    Selka2Object* GetObject() const { return object_; }
    Selka2UndoManager* GetManager() const { return manager_; }
    // Sets the manager of this command and of all its descendants.
    void SetManager(Selka2UndoManager* manager);

    ISelka2UndoCommand* GetParent() const { return parent_; }
    ISelka2UndoCommand* GetFirstChild() const { return firstChild_; }
    ISelka2UndoCommand* GetLastChild() const { return lastChild_; }
    ISelka2UndoCommand* GetPreviousSibling() const { return previousSibling_; }
    ISelka2UndoCommand* GetNextSibling() const { return nextSibling_; }

protected:
    explicit ISelka2UndoCommand(Selka2Object* object = nullptr);
    virtual ~ISelka2UndoCommand();

    // Every concrete Redo and Undo ends with its mark, which tells the manager.
    void MarkRedone();
    void MarkUndone();
    void SetDone(bool done) { done_ = done; }

private:
    bool done_ = true;
    std::string name_;
    Selka2Object* object_ = nullptr;
    ISelka2UndoCommand* parent_ = nullptr;
    ISelka2UndoCommand* firstChild_ = nullptr;
    ISelka2UndoCommand* lastChild_ = nullptr;
    ISelka2UndoCommand* previousSibling_ = nullptr;
    ISelka2UndoCommand* nextSibling_ = nullptr;
    Selka2UndoManager* manager_ = nullptr;
};

} // namespace Qivx::Selka::Undo
