#include "framework/reflection/Field.h"

#include "framework/reflection/FrameworkError.h"

namespace Qivx::Reflection {

Field::Field() : valueType_(TypeInfoOfVoid()) {}

Field::Field(const TypeInfo& valueType, FieldGetter getter, FieldSetter setter, std::string key,
             bool serialized, bool omitIfDefault, std::vector<Attribute*> attributes)
    : valueType_(valueType), getter_(std::move(getter)), setter_(std::move(setter)), key_(std::move(key)),
      serialized_(serialized), omitIfDefault_(omitIfDefault), attributes_(std::move(attributes))
{
}

Field::Field(const TypeInfo& valueType, FieldGetter getter, FieldSetter setter, std::string key,
             bool serialized, std::vector<Attribute*> attributes)
    : Field(valueType, std::move(getter), std::move(setter), std::move(key), serialized, false, std::move(attributes))
{
}

Field::Field(const TypeInfo& valueType, FieldGetter getter, FieldSetter setter, std::string key, bool serialized)
    : Field(valueType, std::move(getter), std::move(setter), std::move(key), serialized, false, {})
{
}

Attribute* Field::GetAttribute(const TypeInfo& attributeType) const
{
    for (Attribute* attribute : attributes_) {
        if (attribute->GetTypeInfo() == attributeType)
            return attribute;
    }
    return nullptr;
}

void Field::GetAttributes(std::vector<Attribute*>& out) const
{
    out.insert(out.end(), attributes_.begin(), attributes_.end());
}

const void* Field::GetTypedValue(const Selka::Selka2Object* object, const TypeInfo& expectedType) const
{
    if (!getter_)
        throw FrameworkError("ERROR! Filed getter is undefined");
    if (expectedType != valueType_)
        throw FrameworkError("type error");
    return getter_(object);
}

void Field::SetTypedValue(Selka::Selka2Object* object, const void* value, const TypeInfo& expectedType) const
{
    if (!setter_)
        throw FrameworkError("ERROR! Filed setter is undefined");
    if (expectedType != valueType_)
        throw FrameworkError("type error");
    setter_(object, value);
}

const Field& EmptyField()
{
    static const Field empty;
    return empty;
}

} // namespace Qivx::Reflection
