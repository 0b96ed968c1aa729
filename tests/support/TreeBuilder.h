#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/objects/Selka2Object.h"

namespace QivTest {

// Owns a root for the length of a test and deletes its tree afterwards.
struct TreeDeleter {
    void operator()(Qivx::Selka::Selka2Object* root) const { Qivx::Selka::DeleteTree(root); }
};
using OwnedTree = std::unique_ptr<Qivx::Selka::Selka2Object, TreeDeleter>;

// Appends a new node of class T named `name` under `parent` (or makes a free
// root when parent is null) and returns it.
template <class T = Qivx::Selka::Selka2Object>
T* AddNode(Qivx::Selka::Selka2Object* parent, const std::string& name)
{
    T* node = new T();
    node->SetName(name);
    if (parent)
        Qivx::Selka::AppendChild(parent, node);
    return node;
}

// A reference placeholder as a read leaves it in a field: a free object of
// the field's class T named by the stored path ("/" and the names from the
// root). Whoever resolves it frees it; one left in its field goes with the
// tree.
template <class T>
T* MakePlaceholder(const std::string& path)
{
    return AddNode<T>(nullptr, path);
}

// The names of the node's children, in list order.
inline std::vector<std::string> ChildNames(const Qivx::Selka::Selka2Object* parent)
{
    std::vector<std::string> names;
    for (const Qivx::Selka::Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
        names.push_back(child->GetName());
    return names;
}

} // namespace QivTest
