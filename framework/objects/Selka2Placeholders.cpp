#include "framework/objects/Selka2Placeholders.h"

#include <cstring>
#include <functional>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2ObjectPointer.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"

namespace Qivx::Selka {

namespace {

// Placeholders that a read in progress still owns: the read frees them if it
// is abandoned, so a tree deleted meanwhile leaves them alone.
struct PendingPlaceholders {
    std::mutex mutex;
    std::unordered_set<const Selka2Object*> objects;
};

PendingPlaceholders& Pending()
{
    static PendingPlaceholders pending;
    return pending;
}

bool IsPending(const Selka2Object* object)
{
    std::lock_guard<std::mutex> lock(Pending().mutex);
    return Pending().objects.count(object) > 0;
}

} // namespace

Selka2Object* GetReferencedObject(const Selka2Object* object, const Reflection::Field& field)
{
    const TypeInfo& type = field.GetTypeInfo();
    const void* pointee = nullptr;
    std::memcpy(&pointee, field.GetTypedValue(object, type), sizeof pointee);
    return AsSelka2Object(type.GetPointeeType(), pointee);
}

bool SetReferencedObject(Selka2Object* object, const Reflection::Field& field, Selka2Object* target)
{
    const TypeInfo& type = field.GetTypeInfo();
    void* pointee = FromSelka2Object(type.GetPointeeType(), target);
    if (target && !pointee)
        return false;
    field.SetTypedValue(object, &pointee, type);
    return true;
}

namespace {

// The pointer fields with getter and setter of the object's class.
const std::vector<const Reflection::Field*>& ReferenceFieldsOf(const Selka2Object* object)
{
    static const std::vector<const Reflection::Field*> none;
    bool found = false;
    const ClassTypeInfo& classRecord = GetClassTypeInfo(object->GetTypeInfo(), found);
    return found ? classRecord.GetReferenceFields() : none;
}

} // namespace

void DeleteUnresolvedPlaceholders(Selka2Object* root)
{
    if (!root)
        return;
    std::unordered_set<Selka2Object*> freed;
    std::vector<Selka2Object*> pending{root};
    while (!pending.empty()) {
        Selka2Object* object = pending.back();
        pending.pop_back();
        for (const Reflection::Field* field : ReferenceFieldsOf(object)) {
            Selka2Object* referenced = GetReferencedObject(object, *field);
            if (!referenced || referenced == root || referenced->GetParent() || referenced->HasChildren() ||
                referenced->GetOwnerManager() || IsPending(referenced))
                continue;
            SetReferencedObject(object, *field, nullptr);
            if (freed.insert(referenced).second)
                DeleteTree(referenced);
        }
        for (Selka2Object* child = object->GetFirstChild(); child; child = child->GetNextSibling())
            pending.push_back(child);
    }
}

void ClearReferencesInto(Selka2Object* root, const std::function<bool(const Selka2Object*)>& doomed)
{
    if (!root)
        return;
    std::vector<Selka2Object*> pending{root};
    while (!pending.empty()) {
        Selka2Object* object = pending.back();
        pending.pop_back();
        for (const Reflection::Field* field : ReferenceFieldsOf(object)) {
            Selka2Object* referenced = GetReferencedObject(object, *field);
            if (!referenced)
                continue;
            for (const Selka2Object* above = referenced; above; above = above->GetParent()) {
                if (doomed(above)) {
                    SetReferencedObject(object, *field, nullptr);
                    break;
                }
            }
        }
        for (Selka2Object* child = object->GetFirstChild(); child; child = child->GetNextSibling())
            pending.push_back(child);
    }
}

bool Selka2Placeholders::Convert(Selka2Object* object, const Reflection::Field& field, const std::string& text)
{
    if (!field.GetTypeInfo().IsPointer() || !field.HasGetter())
        return Selka2Converter::Convert(object, field, text);
    Selka2Object* before = GetReferencedObject(object, field);
    const bool result = Selka2Converter::Convert(object, field, text);
    Selka2Object* after = GetReferencedObject(object, field);
    if (after != before) {
        if (after) {
            placeholders_.insert(after);
            std::lock_guard<std::mutex> lock(Pending().mutex);
            Pending().objects.insert(after);
        }
        if (Contains(before))
            Delete(before);
    }
    return result;
}

bool Selka2Placeholders::Contains(const Selka2Object* placeholder) const
{
    return placeholder && placeholders_.count(const_cast<Selka2Object*>(placeholder)) > 0;
}

void Selka2Placeholders::Delete(Selka2Object* placeholder)
{
    if (placeholders_.erase(placeholder) == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(Pending().mutex);
        Pending().objects.erase(placeholder);
    }
    DeleteTree(placeholder);
}

void Selka2Placeholders::DeleteAll()
{
    std::unordered_set<Selka2Object*> owned;
    owned.swap(placeholders_);
    {
        std::lock_guard<std::mutex> lock(Pending().mutex);
        for (Selka2Object* placeholder : owned)
            Pending().objects.erase(placeholder);
    }
    for (Selka2Object* placeholder : owned)
        DeleteTree(placeholder);
}

void Selka2Placeholders::HandOver()
{
    std::lock_guard<std::mutex> lock(Pending().mutex);
    for (Selka2Object* placeholder : placeholders_)
        Pending().objects.erase(placeholder);
    placeholders_.clear();
}

Selka2Placeholders::~Selka2Placeholders() { HandOver(); }

Selka2ReadGuard::~Selka2ReadGuard()
{
    DeleteTree(root_);
    placeholders_.DeleteAll();
}

Selka2Object* Selka2ReadGuard::Keep()
{
    placeholders_.HandOver();
    Selka2Object* root = root_;
    root_ = nullptr;
    return root;
}

} // namespace Qivx::Selka
