#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/objects/Selka2Object.h"

// Searches, counts, path resolution and cloning over object trees. Only
// CreateNamedObject and CloneTree make objects (free ones); nothing here
// records undo steps.
namespace Qivx::Selka {

using NodePredicate = std::function<bool(Selka2Object*)>;
// The predicate may clear (or set) `descend` to decide whether the node's
// subtree is searched; it starts as the search's recursive flag.
using DescendPredicate = std::function<bool(Selka2Object*, bool& descend)>;
using NodeList = std::vector<Selka2Object*>;

// Searches below a node: children in list order, each child before its
// descendants.
Selka2Object* FindChildByType(Selka2Object* node, const TypeInfo& type, bool recursive, bool derived);
Selka2Object* FindChildByClass(Selka2Object* node, const TypeInfo& type, bool recursive);
Selka2Object* FindChildByClassExact(Selka2Object* node, const TypeInfo& type, bool recursive);
bool HasChildOfType(Selka2Object* node, const TypeInfo& type, bool derived);
Selka2Object* FindChildIf(Selka2Object* node, const NodePredicate& predicate, bool recursive);
Selka2Object* FindChildIf(Selka2Object* node, const DescendPredicate& predicate, bool recursive);
void CollectChildrenIf(Selka2Object* node, NodeList& out, const NodePredicate& predicate, bool recursive);
void CollectDescendantsIf(Selka2Object* node, NodeList& out, const DescendPredicate& predicate, bool recursive);
void CollectChildrenOfTypes(Selka2Object* node, NodeList& out, const std::vector<TypeInfo>& types, bool recursive);
void CollectChildrenByType(Selka2Object* node, NodeList& out, const TypeInfo& type, bool recursive, bool derived);
Selka2Object* FindChildByName(Selka2Object* node, const std::string& name);
bool HasChildNamed(Selka2Object* node, const std::string& name, bool caseSensitive);

// Searches above a node.
Selka2Object* FindAncestorByType(Selka2Object* node, const TypeInfo& type, bool derived, bool includeSelf);
bool HasAncestorOfType(Selka2Object* node, const TypeInfo& type, bool derived);
Selka2Object* FindAncestorIf(Selka2Object* node, const NodePredicate& predicate, bool includeSelf);
// True when `ancestor` stands above `node`; false for a node and itself.
bool IsDescendantOf(const Selka2Object* node, const Selka2Object* ancestor);

// Typed helpers over the searches above.
template <class T>
T* FindChildOf(Selka2Object* node, bool recursive = false)
{
    return static_cast<T*>(FindChildByClassExact(node, TypeInfoOf<T>(), recursive));
}
template <class T>
T* FindAncestorOf(Selka2Object* node, bool derived = false, bool includeSelf = false)
{
    return dynamic_cast<T*>(FindAncestorByType(node, TypeInfoOf<T>(), derived, includeSelf));
}

// Counts and positions.
int CountChildren(const Selka2Object* node, bool all);
int CountDescendants(const Selka2Object* node);
// Position among the parent's children of exactly the node's class; -1 when
// the node is null or not in a list.
int GetIndexAmongSameType(const Selka2Object* node);

// A free object of that type name with that name; null when no creator is
// registered under the type name.
Selka2Object* CreateNamedObject(const char* typeName, const std::string& name);
// A free copy of the node and, with `deep`, of its whole subtree. The copy
// shares no node and no link with its source.
Selka2Object* CloneTree(const Selka2Object* node, bool deep);

// Paths: '/'-separated names, ".." for the parent. A leading '/' is ignored,
// and a first component equal to the start node's name is skipped.
Selka2Object* FindObjectByPath(Selka2Object* start, const std::string& path, bool flag = false);
Selka2Object* FindObjectByPathIgnoreCase(Selka2Object* start, const std::string& path, bool flag = false);
// As FindObjectByPath without skipping the start node's name.
Selka2Object* ResolvePath(Selka2Object* start, const std::string& path);

} // namespace Qivx::Selka
