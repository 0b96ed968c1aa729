#include "framework/objects/Selka2Manager.h"

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Undo/ErrorLine.h"
#include "framework/objects/Undo/Selka2UndoCommands.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FrameworkError.h"
#include "framework/reflection/ObjectFactory.h"

namespace Qivx::Selka {

using Undo::CommandType;
using Undo::Selka2UndoCommandCreate;
using Undo::Selka2UndoCommandDelete;
using Undo::Selka2UndoCommandMove;
using Undo::Selka2UndoCommandUpdate;

namespace {

constexpr const char* kSource = "Selka2Manager";
constexpr const char* kInvalidName = "The name includes an invalid character.'/' ':'";

#define QIV_MANAGER_REPORT(Operation, Message, Value) \
    PrintErrorLine(kSource, "Qivx::Selka::Selka2Manager::" Operation, __LINE__, Message, Value)

} // namespace

Selka2Manager::Selka2Manager() : undoManager_(new Undo::Selka2UndoManager(this))
{
    // A manager made before the program registers its classes still finds
    // the base class.
    if (!IsObjectCreatable(Selka2Object::kTypeName))
        RegisterSelka2ObjectClass();
}

Selka2Manager::~Selka2Manager()
{
    ReleaseAll();
}

void Selka2Manager::Release()
{
    ReleaseAll();
}

// The history goes first: the objects it holds are not in the tree. A
// reference of the tree into one of them (a deletion whose referrers were
// left as they were) is emptied before they are freed.
void Selka2Manager::ReleaseAll()
{
    if (undoManager_ && root_ && undoManager_->HasHeldObjects())
        ClearReferencesInto(root_, [this](const Selka2Object* object) { return undoManager_->IsHeldObject(object); });
    delete undoManager_;
    undoManager_ = nullptr;
    DeleteRoot();
}

// References that were never relinked hold placeholders that no tree owns:
// DeleteTree frees them with the tree.
void Selka2Manager::DeleteRoot()
{
    if (root_) {
        root_->DeleteTree();
        root_ = nullptr;
    }
}

void Selka2Manager::ClearAndDeleteRoot()
{
    if (undoManager_)
        undoManager_->ClearHistory(false, false);
    DeleteRoot();
}

void Selka2Manager::ClearAndLeaveRootToExit()
{
    if (undoManager_)
        undoManager_->ClearHistory(false, false);
    if (!root_)
        return;
    // Never destroyed: what it holds is in reach until the very end.
    static auto* const left = new std::vector<Selka2Object*>;
    left->push_back(root_);
    SetRoot(nullptr);
}

void Selka2Manager::SetRoot(Selka2Object* root)
{
    if (root_)
        root_->SetOwnerManager(nullptr);
    root_ = root;
    if (root_)
        root_->SetOwnerManager(this);
}

const std::vector<std::string>& Selka2Manager::GetInvalidNameTokens()
{
    static const std::vector<std::string> tokens{":", "/"};
    return tokens;
}

bool Selka2Manager::IsValidName(const std::string& name)
{
    for (const std::string& token : GetInvalidNameTokens()) {
        if (name.find(token) != std::string::npos)
            return false;
    }
    return true;
}

void Selka2Manager::SuspendUndo()
{
    if (undoManager_)
        undoManager_->Suspend();
}

void Selka2Manager::ResumeUndo()
{
    if (undoManager_)
        undoManager_->Resume();
}

bool Selka2Manager::IsUndoSuspended() const
{
    return !undoManager_ || undoManager_->IsSuspended();
}

void Selka2Manager::BeginGroup(const char* name)
{
    if (!IsUndoSuspended())
        undoManager_->BeginGroup(name);
}

void Selka2Manager::EndGroup()
{
    if (!IsUndoSuspended())
        undoManager_->EndGroup();
}

void Selka2Manager::BeginUpdate(Selka2Object* object, const char* name)
{
    if (IsUndoSuspended())
        return;
    undoManager_->BeginGroup(name);
    Undo::Selka2UndoCommandGroup* group = undoManager_->GetOpenGroup();
    if (!object || (group && group->FindCommand(CommandType::Update, object)))
        return;
    // A snapshot that cannot be taken must not leave the group open.
    try {
        Record(new Selka2UndoCommandUpdate(object), name);
    } catch (...) {
        undoManager_->EndGroup();
        throw;
    }
}

void Selka2Manager::BeginUpdateField(Selka2Object* object, const char* fieldKey)
{
    if (IsUndoSuspended())
        return;
    if (!undoManager_->IsGrouping())
        throw FrameworkError("UndoCommandGroup is null error.call to Selka2Manager::BeginUpdateField");
    std::string key = fieldKey ? fieldKey : "";
    auto* found = static_cast<Selka2UndoCommandUpdate*>(
        undoManager_->GetOpenGroup()->FindCommand(CommandType::Update, object));
    if (found) {
        found->AddFieldName(key);
    } else if (object) {
        auto* command = new Selka2UndoCommandUpdate(object);
        command->AddFieldName(key);
        Record(command);
    }
}

Selka2Manager::TreeOwner Selka2Manager::OwnerOf(const Selka2Object* deciding) const
{
    if (IsUndoSuspended())
        return TreeOwner::This;
    Selka2Manager* owner = deciding ? deciding->GetManager() : nullptr;
    if (owner == this)
        return TreeOwner::This;
    return owner ? TreeOwner::Other : TreeOwner::None;
}

bool Selka2Manager::IsForeignMove(const Selka2Object* deciding, const Selka2Object* object) const
{
    TreeOwner target = OwnerOf(deciding);
    if (target == TreeOwner::Other || IsUndoSuspended())
        return target == TreeOwner::Other;
    Selka2Manager* source = object->GetManager();
    if (source && source != this)
        return true;
    return target == TreeOwner::None && source;
}

void Selka2Manager::Record(Undo::ISelka2UndoCommand* command, const char* name)
{
    command->SetName(name);
    try {
        undoManager_->AddCommand(command);
    } catch (...) {
        command->Release();
        throw;
    }
}

void Selka2Manager::Adopt(Selka2Object* object)
{
    if (undoManager_)
        undoManager_->ForgetHeldObject(object);
    Selka2Manager* previous = object->GetManager();
    if (previous && previous != this && previous->undoManager_)
        previous->undoManager_->ForgetHeldObject(object);
}

// Links that would make a loop, or put another manager's root into this
// tree, corrupt both trees: they are refused whatever the recording state.
bool Selka2Manager::AcceptMove(Selka2Object* parent, Selka2Object* object)
{
    if (!parent || parent == object || IsDescendantOf(parent, object))
        return false;
    Selka2Manager* owner = object->GetOwnerManager();
    return !owner || owner == this;
}

// A root that is moved stops being this manager's root.
void Selka2Manager::LeaveRoot(Selka2Object* object)
{
    if (object != root_)
        return;
    root_->SetOwnerManager(nullptr);
    root_ = nullptr;
}

bool Selka2Manager::AddObject(Selka2Object* parent, Selka2Object* object)
{
    if (!parent || !object)
        return false;
    if (!IsRoot(parent) && !IsAttached(parent))
        return false;
    if (IsAttached(object) || !AcceptMove(parent, object))
        return false;
    if (!IsValidName(object->GetName())) {
        QIV_MANAGER_REPORT("AddObject", kInvalidName, object->GetName());
        return false;
    }
    const TreeOwner owner = OwnerOf(parent);
    if (owner != TreeOwner::This) {
        QIV_MANAGER_REPORT("AddObject", "所属SelkaManagerが異なるオブジェクトに作成追加が行われました", object->GetPath());
        if (owner == TreeOwner::Other)
            return false;
    } else if (!IsUndoSuspended()) {
        Record(new Selka2UndoCommandCreate(object, parent), "Create Object");
    }
    Adopt(object);
    AppendChild(parent, object);
    return true;
}

Selka2Object* Selka2Manager::CreateObject(Selka2Object* parent, const std::string& name, const char* typeName)
{
    if (!IsValidName(name)) {
        QIV_MANAGER_REPORT("CreateObject", kInvalidName, name);
        return nullptr;
    }
    Selka2Object* object = CreateObjectByTypeName(typeName);
    if (!object)
        return nullptr;
    if (!name.empty())
        object->SetName(name);
    if (!parent)
        return object;
    const TreeOwner owner = OwnerOf(parent);
    if (owner != TreeOwner::This) {
        QIV_MANAGER_REPORT("CreateObject", "所属SelkaManagerが異なるオブジェクトに追加が行われました", object->GetPath());
        if (owner == TreeOwner::Other) {
            object->DeleteTree();
            return nullptr;
        }
    } else if (!IsUndoSuspended()) {
        try {
            Record(new Selka2UndoCommandCreate(object, parent), "Create Object");
        } catch (...) {
            object->DeleteTree();
            throw;
        }
    }
    AppendChild(parent, object);
    return object;
}

Selka2Object* Selka2Manager::CreateObject(Selka2Object* parent, const char* name, const char* typeName)
{
    return CreateObject(parent, std::string(name ? name : ""), typeName);
}

Selka2Object* Selka2Manager::CreateObject(Selka2Object* parent, const char* name, const TypeInfo& type)
{
    return CreateObject(parent, name, GetClassName(type).c_str());
}

bool Selka2Manager::InsertObject(Selka2Object* sibling, Selka2Object* object)
{
    if (!sibling || !object || IsRoot(sibling) || !IsAttached(sibling) || IsAttached(object))
        return false;
    Selka2Object* parent = sibling->GetParent();
    if (!AcceptMove(parent, object))
        return false;
    if (!IsValidName(object->GetName())) {
        QIV_MANAGER_REPORT("InsertObject", kInvalidName, object->GetPath());
        return false;
    }
    const TreeOwner owner = OwnerOf(parent);
    if (owner != TreeOwner::This) {
        QIV_MANAGER_REPORT("InsertObject", "所属SelkaManagerが異なるオブジェクトにオブジェクトの挿入追加が行われました",
                           object->GetPath());
        if (owner == TreeOwner::Other)
            return false;
    }
    Selka2Object* previous = sibling->GetPreviousSibling();
    if (owner == TreeOwner::This && !IsUndoSuspended())
        Record(new Selka2UndoCommandCreate(object, parent, previous, sibling), "Create Object");
    Adopt(object);
    InsertBefore(sibling, object, previous);
    return true;
}

bool Selka2Manager::InsertObject(Selka2Object* parent, int index, Selka2Object* object)
{
    if (!parent)
        return false;
    Selka2Object* target = index < 0 ? parent->GetFirstChild() : parent->GetChildAt(index);
    return target ? InsertObject(target, object) : AddObject(parent, object);
}

bool Selka2Manager::CanDeleteObject(Selka2Object* object) const
{
    return object && !IsRoot(object) && IsAttached(object) && !IsForeign(object);
}

bool Selka2Manager::DeleteObject(Selka2Object* object)
{
    if (!object || IsRoot(object) || !IsAttached(object))
        return false;
    const TreeOwner owner = OwnerOf(object);
    if (owner != TreeOwner::This) {
        QIV_MANAGER_REPORT("DeleteObject", "所属SelkaManagerが異なるオブジェクトを削除しました", object->GetPath());
        if (owner == TreeOwner::Other)
            return false;
    } else if (!IsUndoSuspended()) {
        Record(new Selka2UndoCommandDelete(object), "Delete Item");
    }
    Detach(object);
    return true;
}

bool Selka2Manager::InsertMoveObject(Selka2Object* sibling, Selka2Object* object)
{
    if (!sibling || !object)
        return false;
    // In front of itself: it stays where it is (linking it there would make
    // it its own next sibling).
    if (sibling == object)
        return true;
    // A sibling outside any list gives no place to insert at.
    if (!IsAttached(sibling))
        return false;
    Selka2Object* parent = sibling->GetParent();
    if (!AcceptMove(parent, object))
        return false;
    const bool refused = IsForeignMove(sibling, object);
    const TreeOwner owner = OwnerOf(sibling);
    if (refused || owner != TreeOwner::This) {
        QIV_MANAGER_REPORT("InsertMoveObject", "所属SelkaManagerが異なるオブジェクトにオブジェクトの挿入移動が行われました",
                           object->GetPath());
        if (refused)
            return false;
    } else if (!IsUndoSuspended()) {
        Record(new Selka2UndoCommandMove(parent, sibling, object), "Move Object");
    }
    LeaveRoot(object);
    Adopt(object);
    Detach(object);
    InsertBefore(sibling, object);
    return true;
}

bool Selka2Manager::MoveObject(Selka2Object* parent, Selka2Object* object)
{
    if (!parent || !object || !AcceptMove(parent, object))
        return false;
    const bool refused = IsForeignMove(parent, object);
    const TreeOwner owner = OwnerOf(parent);
    if (refused || owner != TreeOwner::This) {
        QIV_MANAGER_REPORT("MoveObject", "所属SelkaManagerが異なるオブジェクトにオブジェクトの移動が行われました",
                           object->GetPath());
        if (refused)
            return false;
    } else if (!IsUndoSuspended()) {
        Record(new Selka2UndoCommandMove(parent, object), "Move Object");
    }
    LeaveRoot(object);
    Adopt(object);
    Detach(object);
    AppendChild(parent, object);
    return true;
}

bool Selka2Manager::MoveObject(Selka2Object* parent, int index, Selka2Object* object)
{
    if (!parent || !object)
        return false;
    Selka2Object* target = parent->GetChildAt(index);
    if (target == object)
        return true;
    return target ? InsertMoveObject(target, object) : MoveObject(parent, object);
}

} // namespace Qivx::Selka
