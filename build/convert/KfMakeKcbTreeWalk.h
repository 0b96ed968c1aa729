#pragma once

#include <string>
#include <typeinfo>
#include <vector>

#include "framework/objects/Selka2Object.h"

// Tree searches that the cue-sheet conversion makes over project objects.
namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem::TreeWalk {

using Object = Selka::Selka2Object;

// The object's path in the project tree, for messages; empty for none.
inline std::string PathOf(const Object* object)
{
    return object == nullptr ? std::string() : const_cast<Object*>(object)->GetPath();
}

// Whether the object is of exactly that class, not of a class derived from it.
template <class T>
bool IsExactly(const Object* object)
{
    return object != nullptr && typeid(*object) == typeid(T);
}

// The direct children of class T (or derived), in child order.
template <class T>
std::vector<T*> ChildrenOf(const Object* object)
{
    std::vector<T*> found;
    if (object == nullptr) {
        return found;
    }
    for (Object* child = object->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (auto* match = dynamic_cast<T*>(child)) {
            found.push_back(match);
        }
    }
    return found;
}

// Every object of class T (or derived) below `object`, each before its
// children, children in their order; the object itself is not included.
template <class T>
void CollectDescendants(const Object* object, std::vector<T*>& found)
{
    if (object == nullptr) {
        return;
    }
    for (Object* child = object->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (auto* match = dynamic_cast<T*>(child)) {
            found.push_back(match);
        }
        CollectDescendants(child, found);
    }
}

template <class T>
std::vector<T*> DescendantsOf(const Object* object)
{
    std::vector<T*> found;
    CollectDescendants(object, found);
    return found;
}

// The nearest ancestor of class T (or derived), the object excluded.
template <class T>
T* AncestorOf(const Object* object)
{
    for (Object* parent = object != nullptr ? object->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent()) {
        if (auto* match = dynamic_cast<T*>(parent)) {
            return match;
        }
    }
    return nullptr;
}

// The object itself when it is of class T, else its nearest such ancestor.
template <class T>
T* SelfOrAncestorOf(Object* object)
{
    if (auto* match = dynamic_cast<T*>(object)) {
        return match;
    }
    return AncestorOf<T>(object);
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem::TreeWalk
