#include "framework/objects/Selka2Tree.h"

#include "framework/objects/Selka2Text.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/utilities/SplitString.h"

namespace Qivx::Selka {

namespace {

bool MatchesType(const Selka2Object* node, const TypeInfo& type, bool derived)
{
    const TypeInfo& own = node->GetTypeInfo();
    return own == type || (derived && own.IsDerivedFrom(type));
}

// Pre-order walk; `visit` returns true to stop, and sets `descend` to decide
// whether a node's subtree is entered.
template <class Visit>
bool Walk(Selka2Object* node, bool recursive, Visit&& visit)
{
    for (Selka2Object* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
        bool descend = recursive;
        if (visit(child, descend))
            return true;
        if (descend && child->HasChildren() && Walk(child, recursive, visit))
            return true;
    }
    return false;
}

template <class Match>
Selka2Object* FindFirst(Selka2Object* node, bool recursive, Match&& match)
{
    if (!node)
        return nullptr;
    Selka2Object* hit = nullptr;
    Walk(node, recursive, [&](Selka2Object* child, bool&) {
        if (!match(child))
            return false;
        hit = child;
        return true;
    });
    return hit;
}

template <class Match>
void CollectAll(Selka2Object* node, NodeList& out, bool recursive, Match&& match)
{
    if (!node)
        return;
    Walk(node, recursive, [&](Selka2Object* child, bool&) {
        if (match(child))
            out.push_back(child);
        return false;
    });
}

void CollectByType(Selka2Object* node, NodeList& out, const TypeInfo& type, bool recursive, bool derived)
{
    // A run of siblings of one derived class asks the registry once.
    const TypeInfo* lastDerived = nullptr;
    for (Selka2Object* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
        const TypeInfo& own = child->GetTypeInfo();
        if (own == type) {
            out.push_back(child);
        } else if (derived) {
            if (lastDerived && own == *lastDerived) {
                out.push_back(child);
            } else if (own.IsDerivedFrom(type)) {
                out.push_back(child);
                lastDerived = &own;
            }
        }
        if (recursive && child->HasChildren())
            CollectByType(child, out, type, recursive, derived);
    }
}

Selka2Object* FindChildByUpperName(Selka2Object* node, const std::string& upperName)
{
    std::string upper;
    for (Selka2Object* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
        ToUpperCopy(child->GetName(), upper);
        if (upper == upperName)
            return child;
    }
    return nullptr;
}

enum class PathMode { SkipStartName, SkipStartNameIgnoreCase, Plain };

Selka2Object* FollowPath(Selka2Object* start, const std::string& path, PathMode mode)
{
    if (!start || path.empty())
        return nullptr;
    std::string rest = path.front() == '/' ? path.substr(1) : path;
    const bool ignoreCase = mode == PathMode::SkipStartNameIgnoreCase;
    if (ignoreCase) {
        std::string upper;
        ToUpperCopy(rest, upper);
        rest.swap(upper);
    }
    std::vector<std::string> components;
    SplitString(rest, "/", components, true);
    if (components.empty())
        return nullptr;

    std::size_t first = 0;
    if (mode != PathMode::Plain) {
        std::string startName = start->GetName();
        if (ignoreCase) {
            std::string upper;
            ToUpperCopy(startName, upper);
            startName.swap(upper);
        }
        if (components.front() == startName)
            first = 1;
    }

    Selka2Object* current = start;
    for (std::size_t i = first; i < components.size() && current; ++i) {
        const std::string& component = components[i];
        if (component == "..")
            current = current->GetParent();
        else
            current = ignoreCase ? FindChildByUpperName(current, component) : FindChildByName(current, component);
    }
    return current;
}

void CloneChildren(const Selka2Object* source, Selka2Object* clone)
{
    Selka2Object* last = nullptr;
    for (Selka2Object* child = source->GetFirstChild(); child; child = child->GetNextSibling()) {
        Selka2Object* copy = child->Clone();
        copy->ResetLinks();
        copy->SetParent(clone);
        if (last)
            last->SetNextSibling(copy);
        else
            clone->SetFirstChild(copy);
        if (child->HasChildren())
            CloneChildren(child, copy);
        last = copy;
    }
}

} // namespace

Selka2Object* FindChildByType(Selka2Object* node, const TypeInfo& type, bool recursive, bool derived)
{
    return FindFirst(node, recursive, [&](Selka2Object* child) { return MatchesType(child, type, derived); });
}

Selka2Object* FindChildByClass(Selka2Object* node, const TypeInfo& type, bool recursive)
{
    return FindChildByType(node, type.RemovePointer(), recursive, false);
}

Selka2Object* FindChildByClassExact(Selka2Object* node, const TypeInfo& type, bool recursive)
{
    const TypeInfo bare = type.RemovePointer();
    return FindFirst(node, recursive, [&](Selka2Object* child) { return child->GetTypeInfo() == bare; });
}

bool HasChildOfType(Selka2Object* node, const TypeInfo& type, bool derived)
{
    return FindChildByType(node, type, false, derived) != nullptr;
}

Selka2Object* FindChildIf(Selka2Object* node, const NodePredicate& predicate, bool recursive)
{
    return FindFirst(node, recursive, predicate);
}

Selka2Object* FindChildIf(Selka2Object* node, const DescendPredicate& predicate, bool recursive)
{
    if (!node)
        return nullptr;
    Selka2Object* hit = nullptr;
    Walk(node, recursive, [&](Selka2Object* child, bool& descend) {
        if (!predicate(child, descend))
            return false;
        hit = child;
        return true;
    });
    return hit;
}

void CollectChildrenIf(Selka2Object* node, NodeList& out, const NodePredicate& predicate, bool recursive)
{
    CollectAll(node, out, recursive, predicate);
}

void CollectDescendantsIf(Selka2Object* node, NodeList& out, const DescendPredicate& predicate, bool recursive)
{
    if (!node)
        return;
    Walk(node, recursive, [&](Selka2Object* child, bool& descend) {
        if (predicate(child, descend))
            out.push_back(child);
        return false;
    });
}

void CollectChildrenOfTypes(Selka2Object* node, NodeList& out, const std::vector<TypeInfo>& types, bool recursive)
{
    CollectAll(node, out, recursive, [&](Selka2Object* child) {
        for (const TypeInfo& type : types) {
            if (child->GetTypeInfo() == type)
                return true;
        }
        return false;
    });
}

void CollectChildrenByType(Selka2Object* node, NodeList& out, const TypeInfo& type, bool recursive, bool derived)
{
    if (node)
        CollectByType(node, out, type.RemovePointer(), recursive, derived);
}

Selka2Object* FindChildByName(Selka2Object* node, const std::string& name)
{
    if (!node)
        return nullptr;
    for (Selka2Object* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->GetName() == name)
            return child;
    }
    return nullptr;
}

bool HasChildNamed(Selka2Object* node, const std::string& name, bool caseSensitive)
{
    if (caseSensitive)
        return FindChildByName(node, name) != nullptr;
    std::string upper;
    ToUpperCopy(name, upper);
    return FindChildByUpperName(node, upper) != nullptr;
}

Selka2Object* FindAncestorByType(Selka2Object* node, const TypeInfo& type, bool derived, bool includeSelf)
{
    return FindAncestorIf(node, [&](Selka2Object* candidate) { return MatchesType(candidate, type, derived); },
                          includeSelf);
}

bool HasAncestorOfType(Selka2Object* node, const TypeInfo& type, bool derived)
{
    return FindAncestorByType(node, type, derived, false) != nullptr;
}

Selka2Object* FindAncestorIf(Selka2Object* node, const NodePredicate& predicate, bool includeSelf)
{
    if (!node)
        return nullptr;
    for (Selka2Object* candidate = includeSelf ? node : node->GetParent(); candidate;
         candidate = candidate->GetParent()) {
        if (predicate(candidate))
            return candidate;
    }
    return nullptr;
}

bool IsDescendantOf(const Selka2Object* node, const Selka2Object* ancestor)
{
    if (!node || !ancestor)
        return false;
    for (const Selka2Object* up = node->GetParent(); up; up = up->GetParent()) {
        if (up == ancestor)
            return true;
    }
    return false;
}

int CountChildren(const Selka2Object* node, bool all)
{
    if (!node)
        return 0;
    int count = 0;
    for (const Selka2Object* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
        ++count;
        if (all)
            count += CountChildren(child, true);
    }
    return count;
}

int CountDescendants(const Selka2Object* node)
{
    return CountChildren(node, true);
}

int GetIndexAmongSameType(const Selka2Object* node)
{
    if (!node || !node->GetParent())
        return -1;
    const TypeInfo& type = node->GetTypeInfo();
    int index = 0;
    for (const Selka2Object* child = node->GetParent()->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child == node)
            return index;
        if (child->GetTypeInfo() == type)
            ++index;
    }
    return -1;
}

Selka2Object* CreateNamedObject(const char* typeName, const std::string& name)
{
    Selka2Object* object = CreateObjectByTypeName(typeName);
    if (object)
        object->SetName(name);
    return object;
}

Selka2Object* CloneTree(const Selka2Object* node, bool deep)
{
    if (!node)
        return nullptr;
    Selka2Object* clone = node->Clone();
    clone->ResetLinks();
    if (deep && node->HasChildren())
        CloneChildren(node, clone);
    return clone;
}

Selka2Object* FindObjectByPath(Selka2Object* start, const std::string& path, bool)
{
    return FollowPath(start, path, PathMode::SkipStartName);
}

Selka2Object* FindObjectByPathIgnoreCase(Selka2Object* start, const std::string& path, bool)
{
    return FollowPath(start, path, PathMode::SkipStartNameIgnoreCase);
}

Selka2Object* ResolvePath(Selka2Object* start, const std::string& path)
{
    return FollowPath(start, path, PathMode::Plain);
}

} // namespace Qivx::Selka
