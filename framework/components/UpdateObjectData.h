#pragma once

#include <string>

#include "framework/objects/Selka2Variant.h"
#include "framework/reflection/TypeInfo.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Reflection {
class Field;
}

namespace Qivx::Core {

// One field change: the object, the field's key and value type, and the
// values after and before the change. Copies are deep.
class UpdateObjectData {
public:
    UpdateObjectData(Selka::Selka2Object* object, std::string fieldName, const TypeInfo& valueType,
                     Selka::Selka2Variant newValue, Selka::Selka2Variant oldValue);
    // Reads the field's value now from the object (the new value) and from
    // the snapshot (the old value). Throws when the class or field is not
    // registered or the field has no getter.
    UpdateObjectData(Selka::Selka2Object* object, const std::string& fieldName, const Selka::Selka2Object* snapshot);

    Selka::Selka2Object* GetObject() const { return object_; }
    const std::string& GetFieldName() const { return fieldName_; }
    const TypeInfo& GetValueType() const { return valueType_; }
    const Selka::Selka2Variant& GetNewValue() const { return newValue_; }
    const Selka::Selka2Variant& GetOldValue() const { return oldValue_; }

private:
    UpdateObjectData(Selka::Selka2Object* object, const Reflection::Field& field, const Selka::Selka2Object* snapshot);

    Selka::Selka2Object* object_;
    std::string fieldName_;
    TypeInfo valueType_;
    Selka::Selka2Variant newValue_;
    Selka::Selka2Variant oldValue_;
};

} // namespace Qivx::Core
