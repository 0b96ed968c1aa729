#include "framework/components/UpdateObjectData.h"

#include "framework/objects/Selka2Object.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"

namespace Qivx::Core {

namespace {

const Reflection::Field& FieldOf(const Selka::Selka2Object* object, const std::string& fieldName)
{
    return GetClassTypeInfo(object->GetTypeInfo()).GetField(fieldName);
}

Selka::Selka2Variant ReadField(const Reflection::Field& field, const Selka::Selka2Object* object)
{
    return Selka::Selka2Variant(field.GetTypeInfo(), field.GetTypedValue(object, field.GetTypeInfo()));
}

} // namespace

UpdateObjectData::UpdateObjectData(Selka::Selka2Object* object, std::string fieldName, const TypeInfo& valueType,
                                   Selka::Selka2Variant newValue, Selka::Selka2Variant oldValue)
    : object_(object),
      fieldName_(std::move(fieldName)),
      valueType_(valueType),
      newValue_(std::move(newValue)),
      oldValue_(std::move(oldValue))
{
}

UpdateObjectData::UpdateObjectData(Selka::Selka2Object* object, const std::string& fieldName,
                                   const Selka::Selka2Object* snapshot)
    : UpdateObjectData(object, FieldOf(object, fieldName), snapshot)
{
}

UpdateObjectData::UpdateObjectData(Selka::Selka2Object* object, const Reflection::Field& field,
                                   const Selka::Selka2Object* snapshot)
    : UpdateObjectData(object, field.GetKey(), field.GetTypeInfo(), ReadField(field, object), ReadField(field, snapshot))
{
}

UpdateObjectData::UpdateObjectData(Selka::Selka2Object* object, std::string fieldName, const TypeInfo& argumentType,
                                   Selka::Selka2Variant newValue, Selka::Selka2Variant oldValue, FieldTypeLookup)
    : UpdateObjectData(object, std::move(fieldName), argumentType, std::move(newValue), std::move(oldValue))
{
    if (!object)
        return;
    bool classFound = false;
    const ClassTypeInfo& classInfo = GetClassTypeInfo(object->GetTypeInfo(), classFound);
    bool fieldFound = false;
    if (classFound) {
        const Reflection::Field& field = classInfo.FindField(fieldName_, fieldFound);
        if (fieldFound)
            valueType_ = field.GetTypeInfo();
    }
}

} // namespace Qivx::Core
