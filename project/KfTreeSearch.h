#pragma once

#include <vector>

#include "framework/objects/Selka2Object.h"

// Typed child searches of the project layer.
namespace Qivx::Zel2::QivKestoForge::KfCore {

// The first direct child of exactly class T; null for none or no parent.
template <class T>
T* FirstExactChild(Selka::Selka2Object* parent)
{
    for (Selka::Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child;
         child = child->GetNextSibling())
        if (child->GetTypeInfo() == TypeInfoOf<T>())
            return static_cast<T*>(child);
    return nullptr;
}

// The direct children of exactly class T, in order, appended.
template <class T>
void AppendExactChildren(Selka::Selka2Object* parent, std::vector<T*>& out)
{
    for (Selka::Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child;
         child = child->GetNextSibling())
        if (child->GetTypeInfo() == TypeInfoOf<T>())
            out.push_back(static_cast<T*>(child));
}

template <class T>
std::vector<T*> ExactChildren(Selka::Selka2Object* parent)
{
    std::vector<T*> found;
    AppendExactChildren(parent, found);
    return found;
}

// Every object of exactly class T below `top`, each before its descendants,
// children in order.
template <class T>
std::vector<T*> CollectExactBelow(Selka::Selka2Object* top)
{
    std::vector<T*> found;
    for (Selka::Selka2Object* child = top ? top->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
        if (child->GetTypeInfo() == TypeInfoOf<T>())
            found.push_back(static_cast<T*>(child));
        std::vector<T*> below = CollectExactBelow<T>(child);
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}

// The first direct child that is a T (class or derived).
template <class T>
T* FirstChildOf(Selka::Selka2Object* parent)
{
    for (Selka::Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child;
         child = child->GetNextSibling())
        if (auto* typed = dynamic_cast<T*>(child))
            return typed;
    return nullptr;
}

// Every T (class or derived) below `top`, each before its descendants,
// children in order; with `enterFound` false a found object is not searched
// into.
template <class T>
void CollectBelow(Selka::Selka2Object* top, std::vector<T*>& found, bool enterFound = true)
{
    for (Selka::Selka2Object* child = top ? top->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
        auto* typed = dynamic_cast<T*>(child);
        if (typed)
            found.push_back(typed);
        if (!typed || enterFound)
            CollectBelow(child, found, enterFound);
    }
}

template <class T>
std::vector<T*> CollectBelow(Selka::Selka2Object* top, bool enterFound = true)
{
    std::vector<T*> found;
    CollectBelow(top, found, enterFound);
    return found;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
