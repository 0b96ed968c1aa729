// The walk-order list of a work unit's objects that its relink passes filter.

#include <algorithm>
#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <typeinfo>

#include "framework/xml/Selka2XmlDeSerializer.h"
#include "platform/thread/Processors.h"
#include "project/operations/KfReLinkSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::ReLink {

namespace {

thread_local const SubtreeIndex* subtreeIndexOfThread = nullptr;

} // namespace

SubtreeIndex::SubtreeIndex(Selka2Object* root, const std::vector<MadeObject>* made) : root_(root)
{
    if (!made || !TakeFromRead(*made))
        Walk();
}

std::uint32_t SubtreeIndex::ClassOf(Selka2Object* object, const std::type_info* type, std::uint32_t last)
{
    if (!classes_.empty() && classes_[last].type == type)
        return last;
    auto& slot = classSlots_[(reinterpret_cast<std::uintptr_t>(type) >> 4) % kClassSlots];
    if (slot.first == type)
        return slot.second;
    last = 0;
    while (last < classes_.size() && classes_[last].type != type)
        ++last;
    if (last == classes_.size())
        classes_.push_back({type, &object->GetTypeInfo(), object, {}});
    slot = {type, last};
    return last;
}

bool SubtreeIndex::TakeFromRead(const std::vector<MadeObject>& made)
{
    const auto top = std::find_if(made.begin(), made.end(), [this](const MadeObject& item) { return item.object == root_; });
    if (top == made.end())
        return false;
    // A parent's objects lie one after another in the list, after it.
    const auto rootPlace = static_cast<std::uint32_t>(top - made.begin());
    std::vector<std::uint32_t> firstChild(made.size(), 0);
    std::vector<std::uint32_t> children(made.size(), 0);
    for (std::size_t i = rootPlace + 1; i < made.size(); ++i) {
        const std::uint32_t parent = made[i].parent;
        if (parent == Selka::Selka2XmlDeSerializer::kNoParent || parent < rootPlace)
            continue;
        if (children[parent]++ == 0)
            firstChild[parent] = static_cast<std::uint32_t>(i);
    }
    entries_.reserve(made.size() - rootPlace);
    std::vector<std::uint32_t> counts;
    counts.reserve(made.size() - rootPlace);
    struct Open {
        std::uint32_t place;
        std::uint32_t next;
        std::uint32_t entry;
    };
    std::vector<Open> open{{rootPlace, 0, 0}};
    std::uint32_t last = 0;
    while (!open.empty()) {
        Open& parent = open.back();
        if (parent.next == children[parent.place]) {
            if (open.size() > 1)
                entries_[parent.entry].end = static_cast<std::uint32_t>(entries_.size());
            open.pop_back();
            continue;
        }
        const std::uint32_t place = firstChild[parent.place] + parent.next++;
        const MadeObject& item = made[place];
        const auto at = static_cast<std::uint32_t>(entries_.size());
        last = ClassOf(item.object, item.type, last);
        classes_[last].places.push_back(at);
        entries_.push_back({item.object, item.type, classes_[last].record, at + 1, last});
        counts.push_back(children[place]);
        if (children[place] > 0)
            open.push_back({place, 0, at});
    }
    MakeChildNameTables(counts);
    return true;
}

void SubtreeIndex::Walk()
{
    Selka2Object* root = const_cast<Selka2Object*>(root_);
    std::vector<std::uint32_t> open;
    // How many children each entry has, so that only the large parents'
    // children are looked at again below.
    std::vector<std::uint32_t> children;
    // A unit holds few classes, mostly met one after another.
    std::uint32_t last = 0;
    for (Selka2Object* child = root ? root->GetFirstChild() : nullptr; child;) {
        const auto at = static_cast<std::uint32_t>(entries_.size());
        const std::type_info* type = &typeid(*child);
        last = ClassOf(child, type, last);
        classes_[last].places.push_back(at);
        entries_.push_back({child, type, classes_[last].record, at + 1, last});
        children.push_back(0);
        if (!open.empty())
            ++children[open.back()];
        if (Selka2Object* first = child->GetFirstChild()) {
            // The objects of a unit lie far apart: the sibling comes into
            // the cache while the subtree is walked.
            if (Selka2Object* next = child->GetNextSibling())
                __builtin_prefetch(next);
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
    MakeChildNameTables(children);
}

// A path through a folder of hundreds of cue sheets, or a sheet of a
// hundred cues, would otherwise compare a name with every sibling.
void SubtreeIndex::MakeChildNameTables(const std::vector<std::uint32_t>& children)
{
    // The names are copied into one text, so that sorting and looking up
    // touch that text rather than the children, which lie far apart.
    constexpr std::size_t kTabledChildren = 16;
    struct Named {
        std::size_t from;
        std::size_t size;
        Selka2Object* child;
    };
    std::vector<std::pair<const Selka2Object*, std::vector<Named>>> tabled;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (children[i] < kTabledChildren)
            continue;
        const Selka2Object* parent = entries_[i].object;
        std::vector<Named> named;
        named.reserve(children[i]);
        for (Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
            const std::string& name = child->GetName();
            named.push_back({childNameText_.size(), name.size(), child});
            childNameText_ += name;
        }
        tabled.emplace_back(parent, std::move(named));
    }
    const std::string_view text = childNameText_;
    for (auto& [parent, named] : tabled) {
        ChildNames names;
        names.reserve(named.size());
        for (const Named& item : named)
            names.emplace_back(text.substr(item.from, item.size), item.child);
        std::stable_sort(names.begin(), names.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        childNames_.emplace_back(parent, std::move(names));
    }
    std::sort(childNames_.begin(), childNames_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
}

Selka2Object* SubtreeIndex::ChildNamed(const Selka2Object* parent, std::string_view name, bool& tabled) const
{
    const auto table = std::lower_bound(childNames_.begin(), childNames_.end(), parent,
                                        [](const auto& item, const Selka2Object* key) { return item.first < key; });
    tabled = table != childNames_.end() && table->first == parent;
    if (!tabled)
        return nullptr;
    const ChildNames& names = table->second;
    const auto found = std::lower_bound(names.begin(), names.end(), name,
                                        [](const auto& item, std::string_view key) { return item.first < key; });
    return found != names.end() && found->first == name ? found->second : nullptr;
}

Selka2Object* FindByPath(Selka2Object* start, const std::string& path)
{
    if (!start || path.empty())
        return nullptr;
    std::string_view rest(path);
    if (rest.front() == '/')
        rest.remove_prefix(1);
    if (rest.empty())
        return nullptr;
    const SubtreeIndex* index = ActiveSubtreeIndex();
    // The components between the slashes, empty ones too; a first one that
    // is the start's own name is passed over.
    Selka2Object* current = start;
    bool first = true;
    for (std::size_t from = 0; current;) {
        const std::size_t slash = rest.find('/', from);
        const std::string_view component =
            rest.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from);
        if (!(first && component == start->GetName())) {
            if (component == "..") {
                current = current->GetParent();
            } else {
                bool tabled = false;
                Selka2Object* child = index ? index->ChildNamed(current, component, tabled) : nullptr;
                if (!tabled)
                    for (child = current->GetFirstChild(); child && child->GetName() != component;
                         child = child->GetNextSibling()) {
                    }
                current = child;
            }
        }
        first = false;
        if (slash == std::string_view::npos)
            break;
        from = slash + 1;
    }
    return current;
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
    // The root's children (a unit's folders) are few: they are looked for
    // among its top entries.
    if (parent->GetParent() == root_) {
        for (std::size_t i = 0; i < entries_.size(); i = entries_[i].end) {
            if (entries_[i].object != parent)
                continue;
            if (entries_[i].end == i + 1)
                return false;
            begin = i + 1;
            end = entries_[i].end;
            return true;
        }
        return false;
    }
    // Nothing outside the root is indexed: no need for the table then.
    const Selka2Object* above = parent->GetParent();
    while (above && above != root_)
        above = above->GetParent();
    if (!above)
        return false;
    std::call_once(parentsMade_, [this] {
        std::size_t count = 0;
        for (std::size_t i = 0; i < entries_.size(); ++i)
            count += entries_[i].end > i + 1 ? 1 : 0;
        std::size_t size = 16;
        while (size < 2 * count)
            size *= 2;
        parents_.assign(size, 0);
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].end <= i + 1)
                continue;
            std::size_t slot = ParentSlot(entries_[i].object);
            while (parents_[slot] != 0)
                slot = (slot + 1) & (parents_.size() - 1);
            parents_[slot] = static_cast<std::uint32_t>(i + 1);
        }
    });
    std::uint32_t found = 0;
    for (std::size_t slot = ParentSlot(parent); parents_[slot] != 0; slot = (slot + 1) & (parents_.size() - 1)) {
        if (entries_[parents_[slot] - 1].object == parent) {
            found = parents_[slot];
            break;
        }
    }
    if (found == 0)
        return false;
    begin = found;
    end = entries_[found - 1].end;
    return true;
}

std::size_t SubtreeIndex::ParentSlot(const Selka2Object* parent) const
{
    // Objects are aligned: the low bits carry nothing.
    const auto bits = reinterpret_cast<std::uintptr_t>(parent) >> 4;
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 20) & (parents_.size() - 1);
}

std::launch ParallelLaunch()
{
    return Platform::UsableProcessorCount() > 1 ? std::launch::async : std::launch::deferred;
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
