#include "project/KfCsvImportSupport.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <set>

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/reflection/ObjectFactory.h"
#include "project/KfCsvUtility.h"
#include "project/KfModelIncludes.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

namespace {

bool IsAtOrBelow(const Selka2Object* object, const Selka2Object* top)
{
    return object == top || Selka::IsDescendantOf(object, top);
}

bool IsFreePlaceholder(const Selka2Object* object)
{
    return object && !object->GetParent() && !object->HasChildren() && Selka::IsNameAbsolutePath(object);
}

// The settable reference fields of the object's class.
const std::vector<const Reflection::Field*>& ReferenceFields(const Selka2Object* object)
{
    static const std::vector<const Reflection::Field*> none;
    bool found = false;
    const ClassTypeInfo& record = GetClassTypeInfo(object->GetTypeInfo(), found);
    return found ? record.GetReferenceFields() : none;
}

// Stores a new placeholder of that class and name; a field that cannot hold
// it is emptied, so that it never keeps what its source still owns.
void StorePlaceholder(Selka2Object* object, const Reflection::Field& field, const char* typeName,
                      const std::string& name)
{
    Selka2Object* placeholder = Selka::CreateObjectByTypeName(typeName);
    if (placeholder) {
        placeholder->SetName(name);
        if (Selka::SetReferencedObject(object, field, placeholder))
            return;
        Selka::DeleteTree(placeholder);
    }
    Selka::SetReferencedObject(object, field, nullptr);
}

// A copied reference of an object copied from `importedTop` into
// `existingTop`: a placeholder is duplicated, and a reference into the
// imported tree names the same place in the existing one. Links and action
// tracks name their target as a cue, respectively a plain object, as the
// relinking expects.
void RebaseCopiedReference(Selka2Object* object, const Reflection::Field& field, Selka2Object* importedTop,
                           Selka2Object* existingTop)
{
    Selka2Object* target = Selka::GetReferencedObject(object, field);
    if (!target)
        return;
    if (IsFreePlaceholder(target)) {
        StorePlaceholder(object, field, target->GetTypeName(), target->GetName());
    } else if (importedTop && existingTop && IsAtOrBelow(target, importedTop)) {
        const char* typeName = target->GetTypeName();
        if (object->GetTypeInfo() == TypeInfoOf<KfOoCueSynthLink>())
            typeName = KfOoCueSynthCue::kTypeName;
        else if (object->GetTypeInfo() == TypeInfoOf<KfOoCueSynthActionTrack>())
            typeName = KfOoBase::kTypeName;
        const std::string inside = target->GetPath().substr(importedTop->GetPath().size());
        StorePlaceholder(object, field, typeName, existingTop->GetPath() + inside);
    }
}

std::vector<Selka2Object*> BaseDescendants(Selka2Object* top)
{
    std::vector<Selka2Object*> found;
    Selka::CollectDescendantsIf(
        top, found, [](Selka2Object* object, bool&) { return dynamic_cast<KfOoBase*>(object) != nullptr; }, true);
    return found;
}

std::string WithoutLeading(const std::string& path, const std::string& base)
{
    return path.compare(0, base.size(), base) == 0 ? path.substr(base.size()) : path;
}

// Names compare with ASCII letters folded to upper case only.
bool NamesEqualIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
}

bool SameClassAndName(const Selka2Object* a, const Selka2Object* b)
{
    return a->GetTypeInfo() == b->GetTypeInfo() && NamesEqualIgnoringAsciiCase(a->GetName(), b->GetName());
}

bool IsMatchedFolder(const Selka2Object* object, bool material)
{
    if (!material)
        return dynamic_cast<const KfOoCueFolder*>(object) != nullptr;
    return object->GetTypeInfo() == TypeInfoOf<KfOoWaveformFolder>() ||
           object->GetTypeInfo() == TypeInfoOf<KfOoWaveformSubFolder>();
}

} // namespace

void DetachReferencesFromReadTree(Selka2Object* top, Selka2Object* tempRoot, Selka2Object* target)
{
    std::vector<Selka2Object*> objects{top};
    Selka::CollectDescendantsIf(
        top, objects, [](Selka2Object*, bool&) { return true; }, true);
    for (Selka2Object* object : objects) {
        for (const Reflection::Field* field : ReferenceFields(object)) {
            Selka2Object* referenced = Selka::GetReferencedObject(object, *field);
            if (!referenced || IsFreePlaceholder(referenced) || IsAtOrBelow(referenced, top) ||
                !IsAtOrBelow(referenced, tempRoot))
                continue;
            // The temporary root stands for the target.
            const std::string inside = referenced->GetPath().substr(tempRoot->GetPath().size());
            const char* typeName = referenced == tempRoot ? target->GetTypeName() : referenced->GetTypeName();
            StorePlaceholder(object, *field, typeName, target->GetPath() + inside);
        }
    }
}

void CopyFieldsByKey(Selka2Object* destination, const Selka2Object* source, std::initializer_list<const char*> keys,
                     Selka2Object* importedTop, Selka2Object* existingTop)
{
    bool destinationFound = false;
    bool sourceFound = false;
    const ClassTypeInfo& to = GetClassTypeInfo(destination->GetTypeInfo(), destinationFound);
    const ClassTypeInfo& from = GetClassTypeInfo(source->GetTypeInfo(), sourceFound);
    if (!destinationFound || !sourceFound)
        return;
    for (const char* key : keys) {
        if (!to.HasField(key) || !from.HasField(key))
            continue;
        const Reflection::Field& target = to.GetField(key);
        const Reflection::Field& origin = from.GetField(key);
        const TypeInfo& type = target.GetTypeInfo();
        if (!target.HasSetter() || !origin.HasGetter() || !(origin.GetTypeInfo() == type))
            continue;
        target.SetTypedValue(destination, origin.GetTypedValue(source, type), type);
        if (type.IsPointer())
            RebaseCopiedReference(destination, target, importedTop, existingTop);
    }
}

void MergeImportedTree(Selka2Object* existing, Selka2Object* imported, std::vector<Selka2Object*>& toDelete,
                       const KfCsvMergeRules& rules)
{
    // Existing objects are keyed by their path below the existing object's
    // parent; only that leading part is removed.
    Selka2Object* existingParent = existing->GetParent();
    const std::string base = existingParent ? existingParent->GetPath() : std::string();
    // Candidates are the children of the existing object that stands at the
    // imported parent's place: a folder matched in another letter case has
    // another path text than the file's.
    std::map<const Selka2Object*, std::vector<Selka2Object*>> children;
    std::map<std::string, Selka2Object*> parents;
    for (Selka2Object* object : BaseDescendants(existing)) {
        children[object->GetParent()].push_back(object);
        parents[WithoutLeading(object->GetParent()->GetPath(), base)] = object->GetParent();
    }
    parents[WithoutLeading(existing->GetPath(), base)] = existing;
    std::map<std::string, Selka2Object*> standing = parents;
    static const std::vector<Selka2Object*> none;
    if (rules.material && rules.apply)
        std::cout << "========" << std::endl;

    std::set<Selka2Object*> doomed;
    auto isDoomed = [&doomed](Selka2Object* object) {
        for (; object; object = object->GetParent())
            if (doomed.count(object))
                return true;
        return false;
    };
    for (Selka2Object* object : BaseDescendants(imported)) {
        const std::string key = object->GetParent()->GetPath();
        const auto place = standing.find(key);
        const auto listed = place != standing.end() ? children.find(place->second) : children.end();
        Selka2Object* match = nullptr;
        for (Selka2Object* candidate : listed != children.end() ? listed->second : none) {
            if (!SameClassAndName(candidate, object))
                continue;
            if (IsMatchedFolder(object, rules.material)) {
                if (rules.apply) {
                    if (rules.material)
                        KfCsvUtility::CopyMaterialFolderSettings(candidate, object);
                    else
                        CopyFieldsByKey(candidate, object, {"StartCueId", "Comment", "BusMap"}, imported, existing);
                }
                match = candidate;
            } else if (rules.material ? !doomed.count(candidate) : !isDoomed(candidate)) {
                toDelete.push_back(candidate);
                doomed.insert(candidate);
            }
        }
        if (match) {
            parents[object->GetPath()] = match;
            standing[object->GetPath()] = match;
            continue;
        }
        if (!rules.apply)
            continue;
        Selka2Object* copy = object->Clone();
        auto parent = parents.find(key);
        Selka2Object* newParent = parent != parents.end() ? parent->second : existing;
        Selka2Object* before = nullptr;
        for (Selka2Object* listed : toDelete) {
            if (listed->GetParent() == newParent && SameClassAndName(listed, object)) {
                before = listed;
                break;
            }
        }
        if (before)
            Selka::InsertBefore(before, copy);
        else
            Selka::AppendChild(newParent, copy);
        for (const Reflection::Field* field : ReferenceFields(copy))
            RebaseCopiedReference(copy, *field, imported, existing);
        // Keyed by the imported object's own path, which its children look up.
        parents[object->GetPath()] = copy;
    }
}

void MarkOwningFileEdited(Selka2Object* object)
{
    for (; object; object = object->GetParent()) {
        if (auto* file = dynamic_cast<IKfOoFileInfo*>(object)) {
            file->SetIsEdited(true);
            return;
        }
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
