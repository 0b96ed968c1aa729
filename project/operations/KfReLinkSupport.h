#pragma once

// Helpers shared by the relink passes: how a stored reference looks, how it
// is resolved and how a missing target is worded.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/xml/Selka2XmlDeSerializer.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoProject.h"
#include "project/KfProjectReLink.h"
#include "project/KfProjectTexts.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::ReLink {

using Selka::Selka2Object;

// What a reference field holds.
enum class Held {
    Nothing,     // null
    Unnamed,     // an object with an empty name: never resolvable
    Object,      // a real object of the tree
    Placeholder, // a stored path
};

inline Held Classify(const Selka2Object* reference)
{
    if (!reference)
        return Held::Nothing;
    if (reference->GetName().empty())
        return Held::Unnamed;
    return Selka::IsNameAbsolutePath(reference) ? Held::Placeholder : Held::Object;
}

inline bool IsPlaceholder(const Selka2Object* reference)
{
    return Selka::IsNameAbsolutePath(reference);
}

// The stored path without its leading "/".
inline std::string StoredPathTail(const Selka2Object* placeholder)
{
    return placeholder ? placeholder->GetName().substr(1) : std::string();
}

// The text after the first occurrence of the marker; the whole text when
// the marker does not occur.
std::string RemoveThroughFirst(const std::string& text, const std::string& marker);
// The text without its first `count` characters (empty when it is shorter).
std::string DropFront(const std::string& text, std::size_t count);
// The text without one leading "/".
std::string DropOneSlash(std::string text);
// A material's key: the path from the first "MaterialRootFolder" on, the
// whole path when the word does not occur, so that a material is found
// wherever its root folder lies and whatever its work unit is called.
std::string MaterialKeyOf(const std::string& path);
// The waveforms by material key, the first of a key winning.
std::unordered_map<std::string, KfOoWaveform*>
CollectWaveformsByMaterialPath(const std::vector<KfOoWaveform*>& waveforms);

// FindObjectByPath, the children of large parents found through the tables
// of the subtree index active on this thread (see SubtreeIndex).
Selka2Object* FindByPath(Selka2Object* start, const std::string& path);

// The object as a T, as dynamic_cast gives it, each class's distance to its
// T part found once per thread (see PartCast).
template <class T>
T* CastTo(Selka2Object* object);

// The object that a stored path names from the project root (the first
// component equal to the root's name is skipped), as a T; null when missing
// or of another class.
template <class T>
T* ResolveFromRoot(const KfProjectReLink& relink, const std::string& storedPath)
{
    Selka2Object* root = relink.GetRootObject();
    return root ? CastTo<T>(FindByPath(root, storedPath)) : nullptr;
}

// The first child of the global folder of exactly class T, or null.
template <class T>
T* GlobalChild(const KfProjectReLink& relink)
{
    return Selka::FindChildOf<T>(relink.GetGlobalFolder());
}

// Stores the target through `store` and frees the placeholder it replaces.
template <class Store, class Target>
void StoreAndFree(Selka2Object* placeholder, Target* target, Store&& store)
{
    store(target);
    Selka::ReleaseResolvedPlaceholder(placeholder);
}

// The keys of a category holder's slots, by slot.
inline constexpr std::array<std::string_view, 16> kCategorySlotKeys = {
    "Category0", "Category1", "Category2",  "Category3",  "Category4",  "Category5",  "Category6",  "Category7",
    "Category8", "Category9", "Category10", "Category11", "Category12", "Category13", "Category14", "Category15"};

// The targets that the last few stored paths of a pass resolved to: the
// holders of a unit mostly name a few categories or bus maps in turn.
template <class T>
class RecentTargets {
public:
    T* Find(const std::string& stored) const
    {
        for (const auto& [path, target] : items_)
            if (path == stored)
                return target;
        return nullptr;
    }
    void Note(const std::string& stored, T* target)
    {
        if (items_.size() == kKept)
            items_.erase(items_.begin());
        items_.emplace_back(stored, target);
    }

private:
    static constexpr std::size_t kKept = 8;
    std::vector<std::pair<std::string, T*>> items_;
};

// The translated fixed text, a double quote, the value, a double quote.
std::string Tr(const std::string& fixedText);
std::string TrQuoted(const std::string& head, const std::string& value);

// The outcome of resolving one reference field from the project root.
enum class Outcome {
    Untouched, // null or a real object: nothing to do
    Unnamed,   // an empty name: unresolvable
    Resolved,  // stored, placeholder freed
    Missing,   // reported with the head and the stored path; placeholder kept
};

// Resolves a placeholder from the project root as the field's class,
// stores it and frees the placeholder; a missing target is logged at the
// error level as the head and the quoted stored path without its "/".
template <class Target, class Store>
Outcome ReLinkFromRoot(KfProjectReLink& relink, Target* reference, const char* head, Store&& store)
{
    switch (Classify(reference)) {
    case Held::Nothing:
    case Held::Object:
        return Outcome::Untouched;
    case Held::Unnamed:
        return Outcome::Unnamed;
    case Held::Placeholder:
        break;
    }
    if (auto* found = ResolveFromRoot<Target>(relink, reference->GetName())) {
        StoreAndFree(reference, found, store);
        return Outcome::Resolved;
    }
    relink.AddLog(KfLogError, TrQuoted(head, StoredPathTail(reference)));
    return Outcome::Missing;
}

// Local path of an object for messages; empty for a non-project object.
std::string LocalPathOf(const Selka2Object* object);

// Calls `visit` on every object below `parent` (only its children unless
// `recursive`) in the order of FindChildObjects: a child, then its subtree.
// A sibling left for later is asked for while the subtree before it is
// walked: the objects of large units lie far apart.
template <class Visit>
void ForEachBelow(const Selka2Object* parent, bool recursive, Visit&& visit)
{
    std::vector<Selka2Object*> pending;
    for (Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child;) {
        visit(child);
        if (recursive && child->GetFirstChild()) {
            if (Selka2Object* next = child->GetNextSibling()) {
#if defined(__GNUC__) || defined(__clang__)
                __builtin_prefetch(next);
#endif
                pending.push_back(next);
            }
            child = child->GetFirstChild();
        } else if (child->GetNextSibling()) {
            child = child->GetNextSibling();
        } else if (!pending.empty()) {
            child = pending.back();
            pending.pop_back();
        } else {
            child = nullptr;
        }
    }
}

// Casts objects to their T part, each class's distance to that part found
// with the run-time cast of its first object: the distance is the same for
// every object of one most-derived class, and a cast to a mix-in interface
// costs far more than the rest of a pass's look at an object.
template <class T>
class PartCast {
public:
    // Null when objects of the class are no T.
    T* operator()(Selka2Object* object, const std::type_info* type)
    {
        auto at = std::find_if(known_.begin(), known_.end(), [type](const auto& item) { return item.first == type; });
        if (at == known_.end()) {
            T* part = dynamic_cast<T*>(object);
            const std::ptrdiff_t distance =
                part ? reinterpret_cast<char*>(part) - reinterpret_cast<char*>(object) : kNoPart;
            at = known_.emplace(known_.end(), type, distance);
            return part;
        }
        return at->second == kNoPart ? nullptr
                                     : reinterpret_cast<T*>(reinterpret_cast<char*>(object) + at->second);
    }

private:
    static constexpr std::ptrdiff_t kNoPart = PTRDIFF_MIN;
    std::vector<std::pair<const std::type_info*, std::ptrdiff_t>> known_;
};

template <class T>
T* CastTo(Selka2Object* object)
{
    if (!object)
        return nullptr;
    thread_local PartCast<T> cast;
    return cast(object, &typeid(*object));
}

// The objects below one root in walk order (a child, then its subtree), each
// with its class and where its subtree ends, and for each class the places
// of its objects. A work-unit relink builds one so that its passes take the
// objects of their classes from these lists rather than each walking the
// unit: the objects of a large unit lie far apart, and every walk pays for
// touching them. Valid while the tree below the root keeps its shape.
class SubtreeIndex {
public:
    struct Entry {
        Selka2Object* object;
        const std::type_info* type;
        const TypeInfo* record;
        std::uint32_t end;   // one past the last entry of its subtree
        std::uint32_t klass; // its class among classes_
    };

    using MadeObject = Selka::Selka2XmlDeSerializer::MadeObject;

    // From the list of what the read of the root made, when the root is in
    // it and the tree below it is still as the read left it (nothing added,
    // moved or removed): the objects need not be visited to be indexed.
    // Without a list, or with one that does not hold the root, by a walk.
    explicit SubtreeIndex(Selka2Object* root, const std::vector<MadeObject>* made = nullptr);

    // The entries below `parent`, which is the root or an indexed object
    // with children; false for any other object.
    bool RangeBelow(const Selka2Object* parent, std::size_t& begin, std::size_t& end) const;

    // The T objects (class or derived) among the entries, in order, or
    // among the top ones (each entry's subtree skipped) unless `recursive`.
    template <class T>
    std::vector<T*> Derived(std::size_t begin, std::size_t end, bool recursive) const
    {
        // The cast's answer is the same for every object of a class.
        thread_local PartCast<T> cast;
        return Pick<T>(begin, end, recursive, [](const Class& klass) -> std::ptrdiff_t {
            T* part = cast(klass.sample, klass.type);
            return part ? reinterpret_cast<char*>(part) - reinterpret_cast<char*>(klass.sample) : kNoPart;
        });
    }

    // The objects of exactly class T among the entries, as Derived picks them.
    template <class T>
    std::vector<T*> Exact(std::size_t begin, std::size_t end, bool recursive) const
    {
        return Pick<T>(begin, end, recursive, [](const Class& klass) -> std::ptrdiff_t {
            if (*klass.record != StaticTypeInfoOf<T>())
                return kNoPart;
            T* part = dynamic_cast<T*>(klass.sample);
            return part ? reinterpret_cast<char*>(part) - reinterpret_cast<char*>(klass.sample) : kNoPart;
        });
    }

    // The first child of `parent` named `name`, as FindChildByName finds it,
    // from the tables made for the indexed objects with many children; false
    // in `tabled` for any other parent.
    Selka2Object* ChildNamed(const Selka2Object* parent, std::string_view name, bool& tabled) const;

    // What CollectDescendantsIf collects with `predicate`, asked only of the
    // objects of the classes that `relevant` accepts: for any other object
    // the predicate must answer false and leave its descent alone.
    template <class Predicate, class Relevant>
    std::vector<Selka2Object*> CollectIf(std::size_t begin, std::size_t end, Predicate&& predicate,
                                         Relevant&& relevant) const
    {
        // Per class: 0 not asked yet, 1 relevant, 2 not.
        std::vector<unsigned char> known(classes_.size(), 0);
        std::vector<Selka2Object*> found;
        for (std::size_t i = begin; i < end;) {
            const Entry& entry = entries_[i];
            unsigned char& answer = known[entry.klass];
            if (answer == 0)
                answer = relevant(entry.object) ? 1 : 2;
            bool descend = true;
            if (answer == 1 && predicate(entry.object, descend))
                found.push_back(entry.object);
            i = descend ? i + 1 : entry.end;
        }
        return found;
    }

    // Calls `visit` with each object among the entries whose class `accept`
    // takes (asked with the class's first object), class by class, each in
    // walk order.
    template <class Accept, class Visit>
    void ForEachOfClasses(std::size_t begin, std::size_t end, Accept&& accept, Visit&& visit) const
    {
        for (const Class& klass : classes_) {
            if (!accept(klass.sample))
                continue;
            const auto from = std::lower_bound(klass.places.begin(), klass.places.end(), begin);
            const auto to = std::lower_bound(from, klass.places.end(), end);
            for (auto place = from; place != to; ++place)
                visit(entries_[*place].object);
        }
    }

private:
    static constexpr std::ptrdiff_t kNoPart = PTRDIFF_MIN;

    void Walk();
    bool TakeFromRead(const std::vector<MadeObject>& made);
    // The place among classes_ of the object's class, `last` first; added
    // with the object as its sample when new.
    std::uint32_t ClassOf(Selka2Object* object, const std::type_info* type, std::uint32_t last);
    // `children` holds each entry's number of children.
    void MakeChildNameTables(const std::vector<std::uint32_t>& children);

    struct Class {
        const std::type_info* type;
        const TypeInfo* record;
        Selka2Object* sample; // its first object
        std::vector<std::uint32_t> places; // its entries, in order
    };

    // The objects whose class `partOf` gives a distance to their T part
    // (kNoPart for none), in walk order.
    template <class T, class PartOf>
    std::vector<T*> Pick(std::size_t begin, std::size_t end, bool recursive, PartOf&& partOf) const
    {
        std::vector<std::ptrdiff_t> parts(classes_.size(), kNoPart);
        std::vector<std::uint32_t> places;
        std::size_t picked = 0;
        std::size_t only = 0;
        for (std::size_t k = 0; k < classes_.size(); ++k) {
            parts[k] = partOf(classes_[k]);
            if (parts[k] != kNoPart) {
                ++picked;
                only = k;
            }
        }
        std::vector<T*> found;
        const auto at = [&](std::uint32_t place) {
            const Entry& entry = entries_[place];
            return reinterpret_cast<T*>(reinterpret_cast<char*>(entry.object) + parts[entry.klass]);
        };
        if (picked == 0)
            return found;
        if (!recursive) {
            for (std::size_t i = begin; i < end; i = entries_[i].end)
                if (parts[entries_[i].klass] != kNoPart)
                    found.push_back(at(static_cast<std::uint32_t>(i)));
            return found;
        }
        // The places of the classes picked within the range, merged back
        // into walk order.
        for (std::size_t k = 0; k < classes_.size(); ++k) {
            if (parts[k] == kNoPart)
                continue;
            const std::vector<std::uint32_t>& all = classes_[k].places;
            const auto from = std::lower_bound(all.begin(), all.end(), begin);
            const auto to = std::lower_bound(from, all.end(), end);
            if (picked == 1 && k == only) {
                found.reserve(static_cast<std::size_t>(to - from));
                for (auto place = from; place != to; ++place)
                    found.push_back(at(*place));
                return found;
            }
            const auto middle = static_cast<std::ptrdiff_t>(places.size());
            places.insert(places.end(), from, to);
            // Each class's places are in order already.
            std::inplace_merge(places.begin(), places.begin() + middle, places.end());
        }
        found.reserve(places.size());
        for (std::uint32_t place : places)
            found.push_back(at(place));
        return found;
    }

    const Selka2Object* root_;
    std::vector<Entry> entries_;
    std::vector<Class> classes_;
    // The classes found by ClassOf, by address of their type: a unit's
    // classes alternate in walk order (cue, track, region, ...).
    static constexpr std::size_t kClassSlots = 64;
    std::array<std::pair<const std::type_info*, std::uint32_t>, kClassSlots> classSlots_{};
    // The entries (index + 1) of the objects with children, hashed by
    // address: made at the first question about an object below the root's
    // children, on whichever thread asks first.
    std::size_t ParentSlot(const Selka2Object* parent) const;
    mutable std::once_flag parentsMade_;
    mutable std::vector<std::uint32_t> parents_;
    // For the parents with many children, sorted by address: the children by
    // name, siblings of one name in their order, each name a view into
    // `childNameText_`.
    using ChildNames = std::vector<std::pair<std::string_view, Selka2Object*>>;
    std::vector<std::pair<const Selka2Object*, ChildNames>> childNames_;
    std::string childNameText_;
};


// How the relink starts work beside its own: on threads of their own, unless
// the process may run on one processor only, where a thread gains nothing and
// its switches with the others cost their caches; the work then runs when
// its result is asked for.
std::launch ParallelLaunch();

// The index that walks on this thread are served from; null when none.
const SubtreeIndex* ActiveSubtreeIndex();

// Makes an index the one of this thread for the scope's lifetime.
class SubtreeIndexScope {
public:
    explicit SubtreeIndexScope(const SubtreeIndex* index);
    ~SubtreeIndexScope();
    SubtreeIndexScope(const SubtreeIndexScope&) = delete;
    SubtreeIndexScope& operator=(const SubtreeIndexScope&) = delete;

private:
    const SubtreeIndex* previous_;
};

// The objects below `parent` that are a T (class or derived), as
// FindChildObjects finds them. Each class's answer to the run-time cast is
// kept for the walk, so only the objects that are a T pay for the cast: a
// pass over a large work unit meets a few classes many times.
template <class T>
std::vector<T*> FindBelow(const Selka2Object* parent, bool recursive)
{
    std::size_t begin = 0;
    std::size_t end = 0;
    if (const SubtreeIndex* index = ActiveSubtreeIndex())
        if (index->RangeBelow(parent, begin, end))
            return index->Derived<T>(begin, end, recursive);
    std::vector<T*> found;
    PartCast<T> cast;
    ForEachBelow(parent, recursive, [&](Selka2Object* object) {
        if (T* part = cast(object, &typeid(*object)))
            found.push_back(part);
    });
    return found;
}

// The objects below `parent` of exactly class T, as FindChildObjects with
// `derived` false finds them.
template <class T>
std::vector<T*> FindExactBelow(const Selka2Object* parent, bool recursive)
{
    std::size_t begin = 0;
    std::size_t end = 0;
    if (const SubtreeIndex* index = ActiveSubtreeIndex())
        if (index->RangeBelow(parent, begin, end))
            return index->Exact<T>(begin, end, recursive);
    return FindChildObjects<T>(parent, recursive, false);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore::ReLink
