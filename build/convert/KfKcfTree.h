#pragma once

#include <typeinfo>
#include <vector>

#include "framework/objects/Selka2Object.h"

// Child walks shared by the configuration items. "Of" takes derived classes,
// "Exact" only the class itself.
namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfTree {

template <class T>
T* FirstChildOf(const Selka::Selka2Object* parent)
{
    for (Selka::Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
        if (auto* found = dynamic_cast<T*>(child)) {
            return found;
        }
    }
    return nullptr;
}

template <class T>
T* FirstExactChild(const Selka::Selka2Object* parent)
{
    for (Selka::Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
        if (typeid(*child) == typeid(T)) {
            return static_cast<T*>(child);
        }
    }
    return nullptr;
}

template <class T>
std::vector<T*> ChildrenOf(const Selka::Selka2Object* parent)
{
    std::vector<T*> found;
    for (Selka::Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
        if (auto* object = dynamic_cast<T*>(child)) {
            found.push_back(object);
        }
    }
    return found;
}

template <class T>
std::vector<T*> ExactChildren(const Selka::Selka2Object* parent)
{
    std::vector<T*> found;
    for (Selka::Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
        if (typeid(*child) == typeid(T)) {
            found.push_back(static_cast<T*>(child));
        }
    }
    return found;
}

// The nearest proper ancestor of exactly class T.
template <class T>
T* ExactAncestor(const Selka::Selka2Object* object)
{
    for (Selka::Selka2Object* up = object ? object->GetParent() : nullptr; up; up = up->GetParent()) {
        if (typeid(*up) == typeid(T)) {
            return static_cast<T*>(up);
        }
    }
    return nullptr;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfTree
