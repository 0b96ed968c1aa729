#include "framework/objects/Selka2Placeholders.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <mutex>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2ObjectPointer.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/reflection/ObjectFactory.h"

namespace Qivx::Selka {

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

// The reference fields of one most-derived class with what reading them
// takes, found once per class and thread: deleting many objects (every
// placeholder a relink resolves frees its own) meets few classes, and the
// general getter looks the casts up on every call.
class ReferenceSlots {
public:
    struct Slot {
        const Reflection::Field* field;
        Selka2ReferenceClass reference;
        // Where the direct getter's part lies from the object; -1 without one.
        std::ptrdiff_t partOffset;
    };

    const std::vector<Slot>& Of(const Selka2Object* object)
    {
        // A class registered, or given fields, after its slots were found
        // would otherwise keep the slots of before: its placeholders would
        // never be freed.
        const unsigned long long generation = GetRegistryGeneration();
        if (generation != generation_) {
            known_.clear();
            lastType_ = nullptr;
            last_ = nullptr;
            generation_ = generation;
        }
        const std::type_info* type = &typeid(*object);
        if (type == lastType_)
            return *last_;
        auto at = known_.find(type);
        if (at == known_.end()) {
            std::vector<Slot> slots;
            for (const Reflection::Field* field : ReferenceFieldsOf(object)) {
                Slot slot{field, Selka2ReferenceClass::Of(*field), -1};
                const Reflection::DirectGetter& direct = field->GetDirectGetter();
                if (const void* part = direct.IsSet() ? direct.PartOf(object) : nullptr)
                    slot.partOffset = static_cast<const char*>(part) - reinterpret_cast<const char*>(object);
                slots.push_back(slot);
            }
            at = known_.emplace(type, std::move(slots)).first;
        }
        lastType_ = type;
        last_ = &at->second;
        return at->second;
    }

    static Selka2Object* Held(const Selka2Object* object, const Slot& slot)
    {
        const void* value = slot.partOffset >= 0
                                ? slot.field->GetDirectGetter().Get(reinterpret_cast<const char*>(object) +
                                                                    slot.partOffset)
                                : slot.field->GetTypedValue(object, slot.field->GetTypeInfo());
        const void* pointee = nullptr;
        std::memcpy(&pointee, value, sizeof pointee);
        return slot.reference.AsObject(pointee);
    }

private:
    std::unordered_map<const std::type_info*, std::vector<Slot>> known_;
    const std::type_info* lastType_ = nullptr;
    const std::vector<Slot>* last_ = nullptr;
    unsigned long long generation_ = 0;
};

// Trees held by static objects are deleted after this thread's own slots
// were destroyed at exit; those deletions fall back to slots of their own.
thread_local bool threadSlotsDestroyed = false;

struct ThreadSlots : ReferenceSlots {
    ~ThreadSlots() { threadSlotsDestroyed = true; }
};

} // namespace

void DeleteUnresolvedPlaceholders(Selka2Object* root)
{
    if (!root)
        return;
    thread_local ThreadSlots threadSlots;
    ReferenceSlots lateSlots;
    ReferenceSlots& slots = threadSlotsDestroyed ? lateSlots : threadSlots;
    std::unordered_set<Selka2Object*> freed;
    std::vector<Selka2Object*> pending;
    for (Selka2Object* object = root; object;) {
        for (const ReferenceSlots::Slot& slot : slots.Of(object)) {
            Selka2Object* referenced = ReferenceSlots::Held(object, slot);
            if (!referenced || referenced == root || referenced->GetParent() || referenced->HasChildren() ||
                referenced->GetOwnerManager() || referenced->GetHoldingRead())
                continue;
            SetReferencedObject(object, *slot.field, nullptr);
            if (freed.insert(referenced).second)
                DeleteTree(referenced);
        }
        for (Selka2Object* child = object->GetFirstChild(); child; child = child->GetNextSibling())
            pending.push_back(child);
        if (pending.empty())
            break;
        object = pending.back();
        pending.pop_back();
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
        Keep(after);
        if (Contains(before))
            Delete(before);
    }
    if (after && Contains(after))
        NoteField(field);
    return result;
}

Selka2ReferenceClass Selka2ReferenceClass::Of(const Reflection::Field& field)
{
    Selka2ReferenceClass reference;
    const TypeInfo& type = field.GetTypeInfo();
    if (!type.IsPointer())
        return reference;
    const std::string className = GetClassName(type.RemovePointer());
    reference.creator = className.empty() ? nullptr : FindObjectCreator(className);
    reference.pointeeIsObject = type.GetPointeeType() == typeid(Selka2Object);
    reference.casts = FindObjectPointerCasts(type.GetPointeeType());
    return reference;
}

Selka2Object* Selka2ReferenceClass::AsObject(const void* pointee) const
{
    if (!pointee)
        return nullptr;
    if (pointeeIsObject)
        return static_cast<Selka2Object*>(const_cast<void*>(pointee));
    return casts ? casts->toObject(pointee) : nullptr;
}

void* Selka2ReferenceClass::FromObject(Selka2Object* object) const
{
    if (!object)
        return nullptr;
    if (pointeeIsObject)
        return object;
    return casts ? casts->fromObject(object) : nullptr;
}

// Convert's way with a reference, with what it looks up per value found
// beforehand.
bool Selka2Placeholders::Convert(Selka2Object* object, const Reflection::Field& field,
                                 const Selka2ReferenceClass& reference, std::string_view text)
{
    if (!field.HasSetter())
        return true;
    const TypeInfo& type = field.GetTypeInfo();
    const bool tracked = field.HasGetter();
    auto referenced = [&] {
        const void* pointee = nullptr;
        std::memcpy(&pointee, field.GetTypedValue(object, type), sizeof pointee);
        return reference.AsObject(pointee);
    };
    Selka2Object* const before = tracked ? referenced() : nullptr;
    if (text.empty()) {
        void* none = nullptr;
        field.SetTypedValue(object, &none, type);
    } else if (reference.creator) {
        Selka2Object* placeholder = pool_ ? pool_->Take(reference.creator) : reference.creator();
        void* stored = reference.FromObject(placeholder);
        if (!stored) {
            DeleteTree(placeholder);
            return true;
        }
        placeholder->SetName(std::string(text));
        try {
            field.SetTypedValue(object, &stored, type);
        } catch (...) {
            DeleteTree(placeholder);
            throw;
        }
        // A field whose getter answers something else than what it was
        // given does not keep the placeholder; nobody would ever free it.
        if (tracked && referenced() != placeholder)
            DeleteTree(placeholder);
    }
    if (!tracked)
        return true;
    Selka2Object* const after = referenced();
    if (after != before) {
        Keep(after);
        if (Contains(before))
            Delete(before);
    }
    if (after && Contains(after))
        NoteField(field);
    return true;
}

void Selka2Placeholders::NoteField(const Reflection::Field& field)
{
    if (&field == lastField_)
        return;
    lastField_ = &field;
    fields_.insert(&field);
}

std::vector<std::string> Selka2Placeholders::GetKeys() const
{
    std::vector<std::string> keys;
    for (const Reflection::Field* field : fields_)
        if (std::find(keys.begin(), keys.end(), field->GetKey()) == keys.end())
            keys.push_back(field->GetKey());
    return keys;
}

void Selka2Placeholders::ForgetKeys()
{
    fields_.clear();
    lastField_ = nullptr;
}

void Selka2Placeholders::Keep(Selka2Object* placeholder)
{
    // One that a read holds already stays with it.
    if (!placeholder || placeholder->GetHoldingRead())
        return;
    placeholder->SetHoldingRead(this);
    placeholders_.push_back(placeholder);
    if (!freed_.empty())
        freed_.erase(placeholder);
}

bool Selka2Placeholders::Contains(const Selka2Object* placeholder) const
{
    return placeholder && placeholder->GetHoldingRead() == this;
}

void Selka2Placeholders::Delete(Selka2Object* placeholder)
{
    if (!Contains(placeholder))
        return;
    placeholder->SetHoldingRead(nullptr);
    freed_.insert(placeholder);
    anyFreed_ = true;
    DeleteTree(placeholder);
}

template <class Visit>
void Selka2Placeholders::TakeAll(Visit visit)
{
    std::vector<Selka2Object*> listed;
    listed.swap(placeholders_);
    if (anyFreed_) {
        // An address listed twice was freed and taken again: one object.
        std::sort(listed.begin(), listed.end(), std::less<Selka2Object*>());
        listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
        anyFreed_ = false;
    }
    std::unordered_set<Selka2Object*> freed;
    freed.swap(freed_);
    for (Selka2Object* placeholder : listed)
        if (freed.count(placeholder) == 0)
            visit(placeholder);
}

void Selka2Placeholders::DeleteAll()
{
    std::vector<Selka2Object*> owned;
    TakeAll([&](Selka2Object* placeholder) {
        placeholder->SetHoldingRead(nullptr);
        owned.push_back(placeholder);
    });
    for (Selka2Object* placeholder : owned)
        DeleteTree(placeholder);
}

void Selka2Placeholders::HandOver()
{
    TakeAll([](Selka2Object* placeholder) { placeholder->SetHoldingRead(nullptr); });
}

Selka2Placeholders::~Selka2Placeholders() { HandOver(); }

namespace {

thread_local Selka2PlaceholderPool* activePool = nullptr;

} // namespace

Selka2PlaceholderPool::~Selka2PlaceholderPool() { Clear(); }

Selka2PlaceholderPool::Shelf* Selka2PlaceholderPool::ShelfOf(const std::type_info* type)
{
    for (Shelf& shelf : shelves_)
        if (shelf.type == type)
            return &shelf;
    shelves_.push_back({type, nullptr, {}});
    return &shelves_.back();
}

Selka2Object* Selka2PlaceholderPool::Take(ObjectCreator creator)
{
    {
        std::lock_guard<Selka2SpinLock> guard(lock_);
        for (Shelf& shelf : shelves_) {
            if (shelf.creator != creator)
                continue;
            if (shelf.objects.empty())
                break;
            Selka2Object* object = shelf.objects.back();
            shelf.objects.pop_back();
            return object;
        }
    }
    Selka2Object* object = creator();
    if (object) {
        std::lock_guard<Selka2SpinLock> guard(lock_);
        ShelfOf(&typeid(*object))->creator = creator;
    }
    return object;
}

void Selka2PlaceholderPool::GiveBack(Selka2Object* placeholder)
{
    if (!placeholder)
        return;
    if (placeholder->GetParent() || placeholder->HasChildren() || placeholder->GetNextSibling() ||
        placeholder->GetOwnerManager() || placeholder->GetHoldingRead() ||
        !placeholder->GetExtraAttributes().empty()) {
        DeleteTree(placeholder);
        return;
    }
    std::lock_guard<Selka2SpinLock> guard(lock_);
    ShelfOf(&typeid(*placeholder))->objects.push_back(placeholder);
}

void Selka2PlaceholderPool::Clear()
{
    std::vector<Selka2Object*> objects;
    {
        std::lock_guard<Selka2SpinLock> guard(lock_);
        for (Shelf& shelf : shelves_) {
            objects.insert(objects.end(), shelf.objects.begin(), shelf.objects.end());
            shelf.objects.clear();
        }
    }
    for (Selka2Object* object : objects)
        DeleteTree(object);
}

void ReleaseResolvedPlaceholder(Selka2Object* placeholder)
{
    if (activePool)
        activePool->GiveBack(placeholder);
    else
        DeleteTree(placeholder);
}

Selka2PlaceholderPoolScope::Selka2PlaceholderPoolScope(Selka2PlaceholderPool* pool) : before_(activePool)
{
    activePool = pool;
}

Selka2PlaceholderPoolScope::~Selka2PlaceholderPoolScope() { activePool = before_; }

Selka2PlaceholderPool* Selka2PlaceholderPoolScope::Active() { return activePool; }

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
