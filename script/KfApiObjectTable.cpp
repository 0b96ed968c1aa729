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

std::string GetUniqIdText(const KfCore::KfOoBase& object)
{
    std::string text;
    qiv_uuid::ToString(object.GetOoUniqId(), text);
    return text;
}

bool KfApiObjectTable::IsInCurrentTree(std::uintptr_t node)
{
    Selka::Selka2Object* root = manager_.GetRootObject();
    if (!inRequest_)
        return VisitTree(root, [node](Selka::Selka2Object* visited) { return AddressOf(visited) == node; });
    if (!treeKnown_) {
        treeNodes_.clear();
        VisitTree(root, [this](Selka::Selka2Object* visited) {
            treeNodes_.insert(AddressOf(visited));
            return false;
        });
        treeKnown_ = true;
    }
    return treeNodes_.count(node) != 0;
}

KfCore::KfOoBase* KfApiObjectTable::FindObject(const std::string& id)
{
    if (id.empty())
        return nullptr;
    const auto found = objects_.find(id);
    if (found == objects_.end() || !IsInCurrentTree(found->second.node))
        return nullptr;
    // The address is live; another object may have taken it since.
    KfCore::KfOoBase* object = found->second.object;
    return GetUniqIdText(*object) == id ? object : nullptr;
}

std::string KfApiObjectTable::GetObjectId(KfCore::KfOoBase* object)
{
    if (!object)
        return {};
    const std::uintptr_t node = AddressOf(object);
    std::string id = GetUniqIdText(*object);
    const auto recorded = ids_.find(node);
    if (recorded != ids_.end()) {
        if (recorded->second == id)
            return id;
        // A former object's entry at this address, or an id renewed since.
        const auto stale = objects_.find(recorded->second);
        if (stale != objects_.end() && stale->second.node == node)
            objects_.erase(stale);
        ids_.erase(recorded);
    }
    objects_.emplace(id, Entry{node, object});
    ids_.emplace(node, id);
    return id;
}

void KfApiObjectTable::Clear()
{
    objects_.clear();
    ids_.clear();
}

void KfApiObjectTable::BeginRequest()
{
    inRequest_ = true;
    ForgetTree();
}

void KfApiObjectTable::ForgetTree()
{
    treeKnown_ = false;
    treeNodes_.clear();
}

void KfApiObjectTable::EndRequest()
{
    inRequest_ = false;
    ForgetTree();
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
