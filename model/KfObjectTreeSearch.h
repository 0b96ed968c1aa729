#pragma once

#include <type_traits>
#include <vector>

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/TypeInfo.h"

// The searches for the objects of one class below or above an object, used
// by every layer from the build conversions up. `derived` chooses the class
// test: true accepts T and every class derived from it (a run-time cast, so T
// may be a mix-in interface); false accepts objects whose class is exactly T.
// Child searches walk the children from the first along the sibling links;
// with `recursive` a child's subtree is searched right after the child is
// tested (pre-order), also below a match. The starting object is never a
// result. The searches only read the tree and return pointers the tree owns.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoBusMapTavenGraph;
class KfOoProjectV2;

// T's process-wide type record: the one the framework builds once, thread
// safely, on first use, so that it compares equal to GetTypeInfo() of every
// object of exactly class T.
template <class T>
const TypeInfo& StaticTypeInfoOf()
{
    return TypeInfoOf<T>();
}

namespace TreeSearchDetail {

// The downcast of an object whose class is known to be exactly T.
template <class T>
T* ExactCast(Selka::Selka2Object* object)
{
    if constexpr (std::is_base_of_v<Selka::Selka2Object, T>)
        return static_cast<T*>(object);
    else
        return dynamic_cast<T*>(object);
}

} // namespace TreeSearchDetail

// Appends the children that are a T (class or derived), descending when
// `recursive`. A null parent appends nothing.
template <class T>
void FindChildObjectsRecursive(const Selka::Selka2Object* parent, std::vector<T*>& found, bool recursive)
{
    for (Selka::Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child;
         child = child->GetNextSibling()) {
        if (T* typed = dynamic_cast<T*>(child))
            found.push_back(typed);
        if (recursive && child->HasChildren())
            FindChildObjectsRecursive<T>(child, found, true);
    }
}

// Appends the children whose class is exactly `type`, descending when
// `recursive`. Callers pass T's record; a child that matches another record
// but is no T is skipped rather than miscast.
template <class T>
void FindChildObjectsExactRecursive(const Selka::Selka2Object* parent, std::vector<T*>& found, const TypeInfo& type,
                                    bool recursive)
{
    for (Selka::Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child;
         child = child->GetNextSibling()) {
        if (child->GetTypeInfo() == type)
            if (T* typed = dynamic_cast<T*>(child))
                found.push_back(typed);
        if (recursive && child->HasChildren())
            FindChildObjectsExactRecursive<T>(child, found, type, true);
    }
}

// Appends the matches to the caller's vector, whose earlier entries stay.
template <class T>
void FindChildObjects(const Selka::Selka2Object* parent, std::vector<T*>& found, bool recursive, bool derived = true)
{
    if (!parent)
        return;
    if (derived)
        FindChildObjectsRecursive<T>(parent, found, recursive);
    else
        FindChildObjectsExactRecursive<T>(parent, found, StaticTypeInfoOf<T>(), recursive);
}

template <class T>
std::vector<T*> FindChildObjects(const Selka::Selka2Object* parent, bool recursive, bool derived = true)
{
    std::vector<T*> found;
    FindChildObjects<T>(parent, found, recursive, derived);
    return found;
}

// The first match in walk order, or null.
template <class T>
T* FindChildObject(const Selka::Selka2Object* parent, bool recursive, bool derived)
{
    if (!parent)
        return nullptr;
    if (derived) {
        for (Selka::Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
            if (T* typed = dynamic_cast<T*>(child))
                return typed;
            if (recursive && child->HasChildren())
                if (T* below = FindChildObject<T>(child, true, true))
                    return below;
        }
        return nullptr;
    }
    // The framework's own derived test stays off: the exact search never
    // consults the registry's base lists.
    Selka::Selka2Object* hit =
        Selka::FindChildByType(const_cast<Selka::Selka2Object*>(parent), StaticTypeInfoOf<T>(), recursive, false);
    return hit ? TreeSearchDetail::ExactCast<T>(hit) : nullptr;
}

// The nearest T on the parent chain; the object itself is tested first when
// `includeSelf`.
template <class T>
T* FindParentObject(const Selka::Selka2Object* object, bool derived, bool includeSelf)
{
    if (!object)
        return nullptr;
    auto* start = const_cast<Selka::Selka2Object*>(object);
    if (derived) {
        for (Selka::Selka2Object* node = includeSelf ? start : start->GetParent(); node; node = node->GetParent())
            if (T* typed = dynamic_cast<T*>(node))
                return typed;
        return nullptr;
    }
    Selka::Selka2Object* hit = Selka::FindAncestorByType(start, StaticTypeInfoOf<T>(), false, includeSelf);
    return hit ? TreeSearchDetail::ExactCast<T>(hit) : nullptr;
}

// The first bus-map TAVEN graph of the project's bus-map root folder (the
// tree's global folder, then its bus-map root folder, both exact direct
// children), searched as FindChildObject does; null when a step is missing.
KfOoBusMapTavenGraph* FindBusMapTavenGraphFromRoot(const Selka::Selka2Object* object, bool recursive, bool derived);
// The project object below the top of the object's tree.
KfOoProjectV2* FindProjectFromRoot(const Selka::Selka2Object* object, bool recursive, bool derived);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
