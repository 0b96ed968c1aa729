#include "script/KfApiObjectTable.h"

#include "framework/components/ComponentManager.h"
#include "framework/objects/Selka2Object.h"
#include "model/KfOoBase.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

namespace {

std::uintptr_t AddressOf(const Selka::Selka2Object* node) { return reinterpret_cast<std::uintptr_t>(node); }

// Every node of the tree, the top included, without building child caches.
template <class Visit>
bool VisitTree(Selka::Selka2Object* top, Visit&& visit)
{
    Selka::Selka2Object* node = top;
    while (node) {
        if (visit(node))
            return true;
        if (node->GetFirstChild()) {
            node = node->GetFirstChild();
            continue;
        }
        while (node && node != top && !node->GetNextSibling())
            node = node->GetParent();
        if (!node || node == top)
            break;
        node = node->GetNextSibling();
    }
    return false;
}

} // namespace

// Up the parent chain, each node checked to stand in its parent's child
// list, since a node that left the tree may still name its old parent.
// Costs the depth, whatever the size of the lists on the way.
bool IsLinkedUnder(const Selka::Selka2Object* top, const Selka::Selka2Object* node)
{
    if (!top)
        return false;
    for (; node != top; node = node->GetParent()) {
        if (!Selka::IsAttached(node))
            return false;
    }
    return true;
}

std::string GetUniqIdText(const KfCore::KfOoBase& object)
{
    std::string text;
    qiv_uuid::ToString(object.GetOoUniqId(), text);
    return text;
}

KfApiObjectTable::KfApiObjectTable(Core::ComponentManager& manager) : manager_(manager) {}

KfApiObjectTable::~KfApiObjectTable() { StopWatching(); }

// Watching costs every destruction a lock, so only a table that holds ids
// watches. Outside the table's lock: a destruction takes the watchers' lock
// first and then the table's.
void KfApiObjectTable::StartWatching()
{
    if (watching_)
        return;
    Selka::AddObjectWatcher(this);
    watching_ = true;
}

void KfApiObjectTable::StopWatching()
{
    if (!watching_)
        return;
    Selka::RemoveObjectWatcher(this);
    watching_ = false;
}

void KfApiObjectTable::OnObjectDestroyed(const Selka::Selka2Object* node)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (!ids_.empty())
        Forget(AddressOf(node));
}

void KfApiObjectTable::Forget(std::uintptr_t node)
{
    const auto recorded = ids_.find(node);
    if (recorded == ids_.end())
        return;
    const auto entry = objects_.find(recorded->second);
    if (entry != objects_.end() && AddressOf(entry->second) == node)
        objects_.erase(entry);
    ids_.erase(recorded);
}

bool KfApiObjectTable::IsInCurrentTree(const Selka::Selka2Object* node)
{
    return IsLinkedUnder(manager_.GetRootObject(), node);
}

KfCore::KfOoBase* KfApiObjectTable::FindObject(const std::string& id)
{
    if (id.empty())
        return nullptr;
    std::lock_guard<std::mutex> lock(lock_);
    const auto found = objects_.find(id);
    // Entries of destroyed objects are gone; one that left the tree names
    // nothing.
    if (found == objects_.end() || !IsInCurrentTree(found->second))
        return nullptr;
    return found->second;
}

std::string KfApiObjectTable::GetObjectId(KfCore::KfOoBase* object)
{
    if (!object)
        return {};
    StartWatching();
    std::lock_guard<std::mutex> lock(lock_);
    const std::uintptr_t node = AddressOf(object);
    if (const auto recorded = ids_.find(node); recorded != ids_.end())
        return recorded->second;
    std::string id = GetUniqIdText(*object);
    const auto [entry, added] = objects_.emplace(id, object);
    if (!added && !IsInCurrentTree(entry->second)) {
        // The object first handed out under this text left the tree (a
        // closed or replaced project, an excluded work unit, a deleted
        // object): the text now names this one.
        ids_.erase(AddressOf(entry->second));
        entry->second = object;
    }
    ids_.emplace(node, id);
    handedOut_.insert(id);
    return id;
}

KfCore::KfOoBase* KfApiObjectTable::FindObjectByUniqId(const std::string& id)
{
    if (id.empty())
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (handedOut_.count(id) != 0)
            return nullptr;
    }
    KfCore::KfOoBase* found = nullptr;
    VisitTree(manager_.GetRootObject(), [&](Selka::Selka2Object* visited) {
        auto* object = dynamic_cast<KfCore::KfOoBase*>(visited);
        if (object == nullptr || GetUniqIdText(*object) != id)
            return false;
        found = object;
        return true;
    });
    if (found)
        GetObjectId(found);
    return found;
}

void KfApiObjectTable::Clear()
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        objects_.clear();
        ids_.clear();
    }
    StopWatching();
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
