#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2ObjectWatcher.h"

#include <atomic>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/objects/Selka2Placeholders.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FieldBuilder.h"
#include "framework/reflection/ObjectFactory.h"

namespace Qivx::Selka {

namespace {

// Guards the path caches and their flags: the build's tasks ask for paths
// while they read the tree.
std::recursive_mutex& PathLock()
{
    static std::recursive_mutex lock;
    return lock;
}

struct Watchers {
    std::mutex lock;
    std::vector<Selka2ObjectWatcher*> list;
    // Read without the lock: most programs never watch.
    std::atomic<int> count{0};
};

// Never destroyed: objects of static registries are destroyed at exit, in
// no order relative to this.
Watchers& GetWatchers()
{
    static Watchers* watchers = new Watchers();
    return *watchers;
}

void NotifyDestroyed(const Selka2Object* node)
{
    Watchers& watchers = GetWatchers();
    if (watchers.count.load(std::memory_order_acquire) == 0)
        return;
    std::lock_guard<std::mutex> lock(watchers.lock);
    for (Selka2ObjectWatcher* watcher : watchers.list)
        watcher->OnObjectDestroyed(node);
}

} // namespace

void AddObjectWatcher(Selka2ObjectWatcher* watcher)
{
    Watchers& watchers = GetWatchers();
    std::lock_guard<std::mutex> lock(watchers.lock);
    watchers.list.push_back(watcher);
    watchers.count.store(static_cast<int>(watchers.list.size()), std::memory_order_release);
}

void RemoveObjectWatcher(Selka2ObjectWatcher* watcher)
{
    Watchers& watchers = GetWatchers();
    std::lock_guard<std::mutex> lock(watchers.lock);
    std::erase(watchers.list, watcher);
    watchers.count.store(static_cast<int>(watchers.list.size()), std::memory_order_release);
}

// A stale node has only stale descendants (a path is computed after its
// parent's), so marking can stop at a node that is already stale. A node
// stale already takes no lock: the objects a read makes are, and their links
// and names mark them again and again.
void MarkSubtreePathsStale(Selka2Object* node, bool path, bool uniquePath)
{
    auto stale = [path, uniquePath](const Selka2Object* n) {
        return (!path || n->pathStale_.load(std::memory_order_relaxed)) &&
               (!uniquePath || n->uniquePathStale_.load(std::memory_order_relaxed));
    };
    if (stale(node))
        return;
    std::lock_guard<std::recursive_mutex> lock(PathLock());
    auto mark = [path, uniquePath, &stale](auto& self, Selka2Object* n) -> void {
        if (stale(n))
            return;
        if (path)
            n->pathStale_.store(true, std::memory_order_relaxed);
        if (uniquePath)
            n->uniquePathStale_.store(true, std::memory_order_relaxed);
        for (Selka2Object* child = n->firstChild_; child; child = child->nextSibling_)
            self(self, child);
    };
    mark(mark, node);
}

Selka2Object::Selka2Object() = default;

Selka2Object::Selka2Object(const Selka2Object& other)
    : name_(other.name_), extraAttributes_(other.extraAttributes_)
{
}

Selka2Object& Selka2Object::operator=(const Selka2Object& other)
{
    if (this == &other)
        return *this;
    if (name_ != other.name_) {
        name_ = other.name_;
        if (parent_)
            parent_->childNamesakesPass_ = 0;
        MarkSubtreePathsStale(this, true, true);
        MarkUniquePathsStaleFrom(nextSibling_);
    }
    extraAttributes_ = other.extraAttributes_;
    return *this;
}

Selka2Object::~Selka2Object()
{
    DeleteChildrenAndUnlink();
    NotifyDestroyed(this);
}

void Selka2Object::DeleteTree()
{
    // Reference placeholders that a read left unresolved belong to the tree
    // whose fields hold them; they go with it, whoever deletes it. Only the
    // outermost call walks the tree: the children's calls are part of it.
    static thread_local int deleting = 0;
    if (deleting == 0)
        DeleteUnresolvedPlaceholders(this);
    ++deleting;
    ReleaseChildren();
    --deleting;
    delete this;
}

void Selka2Object::ReleaseChildren()
{
    DeleteChildrenAndUnlink();
    MarkChildListChanged();
}

// Each child's next link is read before the child goes.
void Selka2Object::DeleteChildrenAndUnlink()
{
    Selka2Object* child = firstChild_;
    while (child) {
        Selka2Object* next = child->nextSibling_;
        child->DeleteTree();
        child = next;
    }
    firstChild_ = nullptr;
    parent_ = nullptr;
    nextSibling_ = nullptr;
}

const char* Selka2Object::GetTypeName() const
{
    return kTypeName;
}

Selka2Object* Selka2Object::Clone() const
{
    return new Selka2Object(*this);
}

bool Selka2Object::CopyValues(const Selka2Object* source)
{
    if (!source)
        return false;
    *this = *source;
    return true;
}

const TypeInfo& Selka2Object::GetTypeInfo() const
{
    return TypeInfoOf<Selka2Object>();
}

namespace {

// Numberings are never reused, so a node numbered in one list, or in an
// earlier state of its own, never matches another.
unsigned long long NextListPass()
{
    static std::atomic<unsigned long long> lastPass{0};
    return lastPass.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

void Selka2Object::EnsureChildList() const
{
    if (childListPass_ != 0)
        return;
    const unsigned long long pass = NextListPass();
    childrenCache_.clear();
    int index = 0;
    for (Selka2Object* child = firstChild_; child; child = child->nextSibling_) {
        child->siblingIndex_ = index++;
        child->listPass_ = pass;
        childrenCache_.push_back(child);
    }
    childListPass_ = pass;
}

bool Selka2Object::ListHolds(const Selka2Object* node) const
{
    EnsureChildList();
    return node->listPass_ == childListPass_;
}

void Selka2Object::NoteChildrenAppended(Selka2Object* first, unsigned long long pass)
{
    if (pass == 0 || childListPass_ != 0)
        return;
    for (Selka2Object* node = first; node; node = node->nextSibling_) {
        // A node already in the list makes a cycle: left to a full count.
        if (node->listPass_ == pass)
            return;
        node->siblingIndex_ = static_cast<int>(childrenCache_.size());
        node->listPass_ = pass;
        childrenCache_.push_back(node);
    }
    childListPass_ = pass;
}

Selka2Object* Selka2Object::GetLastChild() const
{
    EnsureChildList();
    return childrenCache_.empty() ? nullptr : childrenCache_.back();
}

// A node that stands in no list (half attached) has no previous sibling:
// any node whose next link named it would put it in the list.
Selka2Object* Selka2Object::GetPreviousSibling() const
{
    if (!parent_ || parent_->firstChild_ == this || !parent_->ListHolds(this))
        return nullptr;
    return siblingIndex_ > 0 ? parent_->childrenCache_[static_cast<std::size_t>(siblingIndex_) - 1] : nullptr;
}

Selka2Object* Selka2Object::GetFirstSibling() const
{
    return parent_ ? parent_->firstChild_ : nullptr;
}

Selka2Object* Selka2Object::GetChildAt(int index) const
{
    if (index < 0)
        return nullptr;
    Selka2Object* node = firstChild_;
    for (; node && index > 0; --index)
        node = node->nextSibling_;
    return node;
}

const std::vector<Selka2Object*>& Selka2Object::GetChildren()
{
    EnsureChildList();
    return childrenCache_;
}

Selka2Manager* Selka2Object::GetManager() const
{
    for (const Selka2Object* node = this; node; node = node->parent_) {
        if (node->ownerManager_)
            return node->ownerManager_;
    }
    return nullptr;
}

void Selka2Object::MarkChildListChanged()
{
    childListPass_ = 0;
    childNamesakesPass_ = 0;
}

// A change at a place in a child list renumbers the unique names of the
// siblings from that place on.
void Selka2Object::MarkUniquePathsStaleFrom(Selka2Object* sibling)
{
    for (; sibling; sibling = sibling->nextSibling_)
        MarkSubtreePathsStale(sibling, false, true);
}

void Selka2Object::SetFirstChild(Selka2Object* node)
{
    firstChild_ = node;
    MarkChildListChanged();
    MarkUniquePathsStaleFrom(node);
}

Selka2Object* Selka2Object::SetNextSibling(Selka2Object* node)
{
    nextSibling_ = node;
    if (parent_)
        parent_->MarkChildListChanged();
    MarkUniquePathsStaleFrom(node);
    return parent_;
}

void Selka2Object::SetParent(Selka2Object* node)
{
    if (node != parent_)
        MarkSubtreePathsStale(this, true, true);
    parent_ = node;
    if (node)
        node->MarkChildListChanged();
}

void Selka2Object::ResetLinks()
{
    SetParent(nullptr);
    SetFirstChild(nullptr);
    SetNextSibling(nullptr);
}

void Selka2Object::SetName(std::string name)
{
    name_ = std::move(name);
    if (parent_)
        parent_->childNamesakesPass_ = 0;
    MarkSubtreePathsStale(this, true, true);
    MarkUniquePathsStaleFrom(nextSibling_);
}

std::string Selka2Object::GetPath()
{
    std::lock_guard<std::recursive_mutex> lock(PathLock());
    if (!pathStale_.load(std::memory_order_relaxed))
        return pathCache_;
    std::string path = parent_ ? parent_->GetPath() : std::string();
    if (!name_.empty() && name_.front() != '/')
        path += '/';
    path += name_;
    pathCache_ = path;
    pathStale_.store(false, std::memory_order_relaxed);
    return path;
}

std::string Selka2Object::GetUniqueName() const
{
    if (!parent_)
        return name_;
    // A half-attached node is in no list: every namesake then counts.
    int before = 0;
    for (const Selka2Object* node = parent_->firstChild_; node && node != this; node = node->nextSibling_) {
        if (node->name_ == name_)
            ++before;
    }
    if (before == 0)
        return name_;
    return name_ + ":" + std::to_string(before);
}

// Counting the namesakes before each child in turn would take time growing
// with the square of a folder's size (the materials of a work unit), once
// for each child whose path a save writes.
std::string Selka2Object::UniqueNameForPath()
{
    if (!parent_)
        return name_;
    // Near the start of a list, the count is quicker than the pass.
    constexpr int kShortWalk = 32;
    int steps = 0;
    const Selka2Object* node = parent_->firstChild_;
    for (; node && node != this && steps < kShortWalk; node = node->nextSibling_)
        ++steps;
    if (steps < kShortWalk)
        return GetUniqueName();
    if (parent_->childNamesakesPass_ == 0)
        parent_->NumberNamesakesOfChildren();
    // A half-attached node is in no list, and the pass did not count it.
    if (namesakesPass_ != parent_->childNamesakesPass_)
        return GetUniqueName();
    if (namesakesBefore_ == 0)
        return name_;
    return name_ + ":" + std::to_string(namesakesBefore_);
}

void Selka2Object::NumberNamesakesOfChildren()
{
    // Under the path lock: one pass at a time.
    static unsigned long long lastPass = 0;
    const unsigned long long pass = ++lastPass;
    std::unordered_map<std::string_view, int> seen;
    for (Selka2Object* child = firstChild_; child; child = child->nextSibling_) {
        child->namesakesBefore_ = seen[child->name_]++;
        child->namesakesPass_ = pass;
    }
    childNamesakesPass_ = pass;
}

std::string Selka2Object::GetUniquePath()
{
    std::string path;
    AppendUniquePath(path);
    return path;
}

void Selka2Object::AppendUniquePath(std::string& out)
{
    // A save writes a path for every reference: with several writers, the
    // lock alone would cost more than the text.
    if (!uniquePathStale_.load(std::memory_order_acquire)) {
        out += uniquePathCache_;
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(PathLock());
    if (uniquePathStale_.load(std::memory_order_relaxed)) {
        std::string path;
        if (parent_)
            parent_->AppendUniquePath(path);
        std::string uniqueName = UniqueNameForPath();
        if (!uniqueName.empty() && uniqueName.front() != '/')
            path += '/';
        path += uniqueName;
        uniquePathCache_ = std::move(path);
        uniquePathStale_.store(false, std::memory_order_release);
    }
    out += uniquePathCache_;
}

int Selka2Object::GetIndex()
{
    if (!parent_)
        return -1;
    parent_->EnsureChildList();
    return siblingIndex_;
}

bool AppendChild(Selka2Object* parent, Selka2Object* node)
{
    if (!parent || !node)
        return false;
    Selka2Object* last = parent->GetLastChild();
    const unsigned long long pass = parent->childListPass_;
    if (last)
        last->SetNextSibling(node);
    else
        parent->SetFirstChild(node);
    node->SetParent(parent);
    parent->NoteChildrenAppended(node, pass);
    return true;
}

bool AppendChildren(Selka2Object* parent, const std::vector<Selka2Object*>& nodes)
{
    if (!parent || nodes.empty())
        return true;
    // A reader appends whole levels and asks nothing of them: a list's
    // record is kept up only where one was made.
    const unsigned long long pass = parent->childListPass_;
    Selka2Object* last = nullptr;
    if (pass != 0) {
        last = parent->childrenCache_.empty() ? nullptr : parent->childrenCache_.back();
    } else {
        for (last = parent->firstChild_; last && last->nextSibling_;)
            last = last->nextSibling_;
    }
    Selka2Object* previous = last;
    for (Selka2Object* node : nodes) {
        if (previous)
            previous->SetNextSibling(node);
        else
            parent->SetFirstChild(node);
        node->SetParent(parent);
        previous = node;
    }
    parent->NoteChildrenAppended(nodes.front(), pass);
    return true;
}

bool InsertBefore(Selka2Object* sibling, Selka2Object* node, Selka2Object* previousSibling)
{
    Selka2Object* parent = sibling->GetParent();
    if (!parent)
        return true;
    if (previousSibling)
        previousSibling->SetNextSibling(node);
    else
        parent->SetFirstChild(node);
    node->SetParent(parent);
    node->SetNextSibling(sibling);
    return true;
}

bool InsertBefore(Selka2Object* sibling, Selka2Object* node)
{
    return InsertBefore(sibling, node, sibling->GetPreviousSibling());
}

Selka2Object* Detach(Selka2Object* node)
{
    Selka2Object* parent = node ? node->GetParent() : nullptr;
    if (!parent)
        return nullptr;
    if (parent->GetFirstChild() == node) {
        parent->SetFirstChild(node->GetNextSibling());
    } else if (Selka2Object* previous = node->GetPreviousSibling()) {
        previous->SetNextSibling(node->GetNextSibling());
    }
    // A node that stood in no list leaves the list as it was.
    node->SetNextSibling(nullptr);
    return parent;
}

bool IsAttached(const Selka2Object* node)
{
    return node && node->parent_ && node->parent_->ListHolds(node);
}

bool IsNameAbsolutePath(const Selka2Object* node)
{
    return node && !node->GetName().empty() && node->GetName().front() == '/';
}

void DeleteTree(Selka2Object* node)
{
    if (node)
        node->DeleteTree();
}

Selka2Object* CreateSelka2Object()
{
    return new Selka2Object();
}

void RegisterSelka2ObjectClass()
{
    RegisterObjectCreator(Selka2Object::kTypeName, &CreateSelka2Object);
    Reflection::FieldMap fields;
    fields.emplace("SelkaName", Reflection::make_accessor_field<Selka2Object>(
                                    "SelkaName", &Selka2Object::GetName, &Selka2Object::SetName, true, {}));
    std::vector<TypeInfo> bases;
    std::vector<Attribute*> attributes;
    RegisterClassTypeInfo(TypeInfoOf<Selka2Object>(), Selka2Object::kTypeName, fields, bases, attributes, false);
}

} // namespace Qivx::Selka
