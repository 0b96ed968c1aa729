#pragma once

#include <vector>

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/TypeInfo.h"

// Typed searches of a project tree by class. "Derived" accepts T and every
// class derived from it; otherwise the object's class must be T itself.
// Walks go through the children in sibling order, and with `deep` each child
// is tested before its own subtree. Nothing here changes the tree or throws.
namespace Qivx::Zel2::QivKestoForge {

namespace QueryDetail {

template <class T>
T* AsType(Selka::Selka2Object* object, bool derived)
{
    if (derived)
        return dynamic_cast<T*>(object);
    return object->GetTypeInfo() == TypeInfoOf<T>() ? static_cast<T*>(object) : nullptr;
}

template <class T>
void Collect(Selka::Selka2Object* parent, bool deep, bool derived, std::vector<T*>& found)
{
    for (Selka::Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (T* typed = AsType<T>(child, derived))
            found.push_back(typed);
        if (deep && child->HasChildren())
            Collect(child, deep, derived, found);
    }
}

template <class T>
T* FindDerived(Selka::Selka2Object* parent, bool deep)
{
    for (Selka::Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (auto* typed = dynamic_cast<T*>(child))
            return typed;
        if (deep && child->HasChildren())
            if (T* found = FindDerived<T>(child, deep))
                return found;
    }
    return nullptr;
}

} // namespace QueryDetail

template <class T>
T* FindChildOfType(Selka::Selka2Object* object, const bool& deep, const bool& derived)
{
    if (!object)
        return nullptr;
    if (derived)
        return QueryDetail::FindDerived<T>(object, deep);
    return static_cast<T*>(Selka::FindChildByType(object, TypeInfoOf<T>(), deep, false));
}

template <class T>
std::vector<T*> CollectChildrenOfType(Selka::Selka2Object* object, const bool& deep, const bool& derived)
{
    std::vector<T*> found;
    if (object)
        QueryDetail::Collect(object, deep, derived, found);
    return found;
}

template <class T>
T* FindAncestorOfType(Selka::Selka2Object* object, const bool& derived, const bool& includeSelf)
{
    if (!object)
        return nullptr;
    if (derived) {
        for (Selka::Selka2Object* node = includeSelf ? object : object->GetParent(); node; node = node->GetParent())
            if (auto* typed = dynamic_cast<T*>(node))
                return typed;
        return nullptr;
    }
    return static_cast<T*>(Selka::FindAncestorByType(object, TypeInfoOf<T>(), false, includeSelf));
}

// Whether the object is the project object (or of a class derived from it).
bool IsProjectObject(Selka::Selka2Object* object);

} // namespace Qivx::Zel2::QivKestoForge
