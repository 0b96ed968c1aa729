#include "framework/objects/Selka2Placeholders.h"

#include <cstring>

#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2ObjectPointer.h"
#include "framework/reflection/Field.h"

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

bool Selka2Placeholders::Convert(Selka2Object* object, const Reflection::Field& field, const std::string& text)
{
    if (!field.GetTypeInfo().IsPointer() || !field.HasGetter())
        return Selka2Converter::Convert(object, field, text);
    Selka2Object* before = GetReferencedObject(object, field);
    const bool result = Selka2Converter::Convert(object, field, text);
    Selka2Object* after = GetReferencedObject(object, field);
    if (after != before) {
        if (after)
            placeholders_.insert(after);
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
    if (placeholders_.erase(placeholder) > 0)
        DeleteTree(placeholder);
}

void Selka2Placeholders::DeleteAll()
{
    for (Selka2Object* placeholder : placeholders_)
        DeleteTree(placeholder);
    placeholders_.clear();
}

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
