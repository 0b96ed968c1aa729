// The walk-order list of a work unit's objects that its relink passes filter.

#include <algorithm>
#include <typeinfo>

#include "project/operations/KfReLinkSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::ReLink {

namespace {

thread_local const SubtreeIndex* subtreeIndexOfThread = nullptr;

} // namespace

SubtreeIndex::SubtreeIndex(Selka2Object* root) : root_(root)
{
    std::vector<std::uint32_t> open;
    for (Selka2Object* child = root ? root->GetFirstChild() : nullptr; child;) {
        const auto at = static_cast<std::uint32_t>(entries_.size());
        entries_.push_back({child, &typeid(*child), &child->GetTypeInfo(), at + 1});
        if (Selka2Object* first = child->GetFirstChild()) {
            parents_.emplace_back(child, at);
            open.push_back(at);
            child = first;
            continue;
        }
        // Up to the nearest ancestor with a next sibling, closing the
        // subtrees left on the way.
        while (!child->GetNextSibling() && !open.empty()) {
            Entry& closed = entries_[open.back()];
            open.pop_back();
            closed.end = static_cast<std::uint32_t>(entries_.size());
            child = closed.object;
        }
        child = child->GetNextSibling();
    }
    std::sort(parents_.begin(), parents_.end());
}

bool SubtreeIndex::RangeBelow(const Selka2Object* parent, std::size_t& begin, std::size_t& end) const
{
    if (!parent)
        return false;
    if (parent == root_) {
        begin = 0;
        end = entries_.size();
        return true;
    }
    const auto at = std::lower_bound(parents_.begin(), parents_.end(), parent,
                                     [](const auto& item, const Selka2Object* key) { return item.first < key; });
    if (at == parents_.end() || at->first != parent)
        return false;
    begin = at->second + 1;
    end = entries_[at->second].end;
    return true;
}

const SubtreeIndex* ActiveSubtreeIndex()
{
    return subtreeIndexOfThread;
}

SubtreeIndexScope::SubtreeIndexScope(const SubtreeIndex* index) : previous_(subtreeIndexOfThread)
{
    subtreeIndexOfThread = index;
}

SubtreeIndexScope::~SubtreeIndexScope()
{
    subtreeIndexOfThread = previous_;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore::ReLink
