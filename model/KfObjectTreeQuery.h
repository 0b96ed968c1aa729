#pragma once

#include <vector>

#include "model/KfObjectTreeSearch.h"

// The typed searches under the names that the command line and the editing
// operations use. "Derived" accepts T and every class derived from it;
// otherwise the object's class must be T itself. With `deep` each child is
// tested before its own subtree. Nothing here changes the tree or throws.
namespace Qivx::Zel2::QivKestoForge {

template <class T>
T* FindChildOfType(Selka::Selka2Object* object, const bool& deep, const bool& derived)
{
    return KfCore::FindChildObject<T>(object, deep, derived);
}

template <class T>
std::vector<T*> CollectChildrenOfType(Selka::Selka2Object* object, const bool& deep, const bool& derived)
{
    return KfCore::FindChildObjects<T>(object, deep, derived);
}

template <class T>
T* FindAncestorOfType(Selka::Selka2Object* object, const bool& derived, const bool& includeSelf)
{
    return KfCore::FindParentObject<T>(object, derived, includeSelf);
}

} // namespace Qivx::Zel2::QivKestoForge
