#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "framework/objects/Selka2ObjectPool.h"
#include "framework/reflection/TypeInfo.h"

namespace Qivx::Selka {

class Selka2Manager;

// Node of every object tree. Children form a singly linked list (first child,
// next sibling); a node owns its subtree. Paths, unique paths, sibling
// indices and the children array are cached and recomputed lazily. The
// children array and indices also answer the last child, a previous sibling
// and whether a node stands in its parent's list, so that none of these
// walks a long list; appending keeps them, any other change of the list
// drops them.
//
// Copies carry values only: a copy (and so every clone) starts free, with no
// tree or manager links, and assigning into a node keeps its own links.
class Selka2Object {
public:
    using ExtraAttributes = std::vector<std::pair<std::string, std::string>>;

    Selka2Object();
    Selka2Object(const Selka2Object& other);
    Selka2Object& operator=(const Selka2Object& other);
    virtual ~Selka2Object();

    static void* operator new(std::size_t size) { return AllocateObjectBlock(size); }
    static void operator delete(void* block, std::size_t size) noexcept { FreeObjectBlock(block, size); }

    // Deletes the subtree and then this node; the node must not stand in a list.
    virtual void DeleteTree();
    // Deletes every child's subtree and clears this node's links.
    virtual void ReleaseChildren();
    virtual const char* GetTypeName() const;
    // A new object of this node's class holding its values, with no links.
    virtual Selka2Object* Clone() const;
    // Copies the source's values into this node, keeping this node's links.
    virtual bool CopyValues(const Selka2Object* source);
    virtual const TypeInfo& GetTypeInfo() const;

    static TypeInfo GetStaticTypeInfo() { return TypeInfoOf<Selka2Object>(); }
    static constexpr const char* kTypeName = "Selka2Object";

    // Links. The linking setters mark the parent's child list changed: a
    // list must be changed through a node whose parent link names its owner.
    Selka2Object* GetParent() const { return parent_; }
    Selka2Object* GetFirstChild() const { return firstChild_; }
    Selka2Object* GetNextSibling() const { return nextSibling_; }
    bool HasChildren() const { return firstChild_ != nullptr; }
    Selka2Object* GetLastChild() const;
    Selka2Object* GetPreviousSibling() const;
    Selka2Object* GetFirstSibling() const;
    Selka2Object* GetChildAt(int index) const;
    const std::vector<Selka2Object*>& GetChildren();
    // The owner-manager link of the nearest node up the parent chain that has one.
    Selka2Manager* GetManager() const;
    Selka2Manager* GetOwnerManager() const { return ownerManager_; }
    void SetOwnerManager(Selka2Manager* manager) { ownerManager_ = manager; }

    void SetFirstChild(Selka2Object* node);
    // Returns the parent.
    Selka2Object* SetNextSibling(Selka2Object* node);
    void SetParent(Selka2Object* node);
    void ResetLinks();

    // Names, paths and position.
    const std::string& GetName() const { return name_; }
    void SetName(std::string name);
    std::string GetPath();
    std::string GetUniqueName() const;
    std::string GetUniquePath();
    // GetUniquePath's text appended to `out`, without a copy of its own.
    void AppendUniquePath(std::string& out);
    int GetIndex();

    // The read in progress that owns the node as one of its reference
    // placeholders, null for none: a tree deleted meanwhile must leave the
    // node to that read.
    const void* GetHoldingRead() const { return holdingRead_.load(std::memory_order_relaxed); }
    void SetHoldingRead(const void* read) { holdingRead_.store(read, std::memory_order_relaxed); }

    // Attributes of the node's file element that its class does not define.
    const ExtraAttributes& GetExtraAttributes() const { return extraAttributes_; }
    ExtraAttributes& GetExtraAttributes() { return extraAttributes_; }

private:
    friend void MarkSubtreePathsStale(Selka2Object* node, bool path, bool uniquePath);
    friend bool AppendChild(Selka2Object* parent, Selka2Object* node);
    friend bool AppendChildren(Selka2Object* parent, const std::vector<Selka2Object*>& nodes);
    friend bool IsAttached(const Selka2Object* node);

    void MarkChildListChanged();
    // Makes the children array and indices match the list.
    void EnsureChildList() const;
    // Whether the node was numbered in this list as it stands (made first).
    bool ListHolds(const Selka2Object* node) const;
    // After the chain from `first` was linked after the list's last child,
    // `pass` being the list's numbering before: numbers the chain on, so
    // that appending one by one stays linear.
    void NoteChildrenAppended(Selka2Object* first, unsigned long long pass);
    void DeleteChildrenAndUnlink();
    void MarkUniquePathsStaleFrom(Selka2Object* sibling);
    // GetUniqueName for a path being made (under the path lock): in a long
    // child list, the namesakes of every child are counted in one pass.
    std::string UniqueNameForPath();
    void NumberNamesakesOfChildren();

    Selka2Manager* ownerManager_ = nullptr;
    Selka2Object* parent_ = nullptr;
    Selka2Object* firstChild_ = nullptr;
    Selka2Object* nextSibling_ = nullptr;
    std::string name_;
    // Index in the parent's list, and the numbering of that list that set it.
    int siblingIndex_ = -1;
    unsigned long long listPass_ = 0;
    std::string pathCache_;
    std::string uniquePathCache_;
    ExtraAttributes extraAttributes_;
    // The children in list order and the numbering that made them (0: the
    // list changed since).
    mutable std::vector<Selka2Object*> childrenCache_;
    mutable unsigned long long childListPass_ = 0;
    // Changed under the path lock; read without it where a stale node needs
    // no marking.
    std::atomic<bool> pathStale_{true};
    // Cleared only once the cache is made, so that readers of a tree that
    // nobody changes meanwhile can take a made cache without the lock.
    std::atomic<bool> uniquePathStale_{true};
    // The pass that last counted the namesakes of this object's children
    // (0: none since the list or a child's name changed), and for this object
    // the pass that counted its own namesakes before it, and their number.
    unsigned long long childNamesakesPass_ = 0;
    unsigned long long namesakesPass_ = 0;
    int namesakesBefore_ = 0;
    // Not a value: copies start without it.
    std::atomic<const void*> holdingRead_{nullptr};
};

// Linking primitives: they record nothing for undo and notify nobody.
bool AppendChild(Selka2Object* parent, Selka2Object* node);
bool AppendChildren(Selka2Object* parent, const std::vector<Selka2Object*>& nodes);
bool InsertBefore(Selka2Object* sibling, Selka2Object* node);
// As above with the sibling's previous sibling already known (null when the
// sibling is the first child).
bool InsertBefore(Selka2Object* sibling, Selka2Object* node, Selka2Object* previousSibling);
// Takes the node out of its parent's list; its parent link stays. Returns the
// former parent, null when it had none.
Selka2Object* Detach(Selka2Object* node);
// True when the node has a parent and stands in that parent's child list.
bool IsAttached(const Selka2Object* node);
bool IsNameAbsolutePath(const Selka2Object* node);
// Null-safe DeleteTree.
void DeleteTree(Selka2Object* node);

Selka2Object* CreateSelka2Object();
// Registers the creator and the class record of "Selka2Object" (field "SelkaName").
void RegisterSelka2ObjectClass();

// Copies the source into `self` when both are of exactly the same class.
// The cast is a checked one: where the source's class is known to differ,
// g++ would otherwise see a copy out of a smaller object on the path that the
// type check rules out, and report it (-Warray-bounds).
template <class Class>
bool CopyValuesOfSameClass(Class& self, const Selka2Object* source)
{
    const auto* same = dynamic_cast<const Class*>(source);
    if (!same || typeid(*source) != typeid(self))
        return false;
    self = *same;
    return true;
}

} // namespace Qivx::Selka

// The type identity of a class derived from Selka2Object: its serialised type
// name, cloning, same-class value copy, type description and creator.
#define QIV_SELKA_OBJECT(Class, TypeNameText)                                                     \
public:                                                                                           \
    static constexpr const char* kTypeName = TypeNameText;                                        \
    const char* GetTypeName() const override { return kTypeName; }                                \
    ::Qivx::Selka::Selka2Object* Clone() const override { return new Class(*this); }              \
    bool CopyValues(const ::Qivx::Selka::Selka2Object* source) override                           \
    {                                                                                             \
        return ::Qivx::Selka::CopyValuesOfSameClass(*this, source);                               \
    }                                                                                             \
    const ::Qivx::TypeInfo& GetTypeInfo() const override { return ::Qivx::TypeInfoOf<Class>(); } \
    static ::Qivx::TypeInfo GetStaticTypeInfo() { return ::Qivx::TypeInfoOf<Class>(); }           \
    static ::Qivx::Selka::Selka2Object* Create() { return new Class(); }
