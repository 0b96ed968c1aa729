#pragma once

#include <cstddef>
#include <string>
#include <type_traits>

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
    // A change from plain values: integers, floats, enumerations (stored as
    // int), object pointers, a literal null (no object) or variants. The
    // record carries the field's own value type, so that a cleared reference
    // and a variant are replayed through the field's setter like any other
    // value; the argument's type stands in only when the owner's class has no
    // such field.
    template <class New, class Old>
    UpdateObjectData(Selka::Selka2Object* object, std::string fieldName, New newValue, Old oldValue)
        : UpdateObjectData(object, std::move(fieldName), TypeInfoOf<New>(), ToVariant(std::move(newValue)),
                           ToVariant(std::move(oldValue)), FieldTypeLookup{})
    {
    }

    Selka::Selka2Object* GetObject() const { return object_; }
    const std::string& GetFieldName() const { return fieldName_; }
    const TypeInfo& GetValueType() const { return valueType_; }
    const Selka::Selka2Variant& GetNewValue() const { return newValue_; }
    const Selka::Selka2Variant& GetOldValue() const { return oldValue_; }

private:
    struct FieldTypeLookup {};

    UpdateObjectData(Selka::Selka2Object* object, const Reflection::Field& field, const Selka::Selka2Object* snapshot);
    UpdateObjectData(Selka::Selka2Object* object, std::string fieldName, const TypeInfo& argumentType,
                     Selka::Selka2Variant newValue, Selka::Selka2Variant oldValue, FieldTypeLookup);

    template <class T>
    static Selka::Selka2Variant ToVariant(T value)
    {
        if constexpr (std::is_same_v<T, Selka::Selka2Variant>)
            return value;
        else if constexpr (std::is_same_v<T, std::nullptr_t>)
            return Selka::Selka2Variant(static_cast<Selka::Selka2Object*>(nullptr));
        else if constexpr (std::is_enum_v<T>)
            return Selka::Selka2Variant(static_cast<int>(value));
        else if constexpr (std::is_pointer_v<T>)
            return Selka::Selka2Variant(static_cast<Selka::Selka2Object*>(value));
        else
            return Selka::Selka2Variant(std::move(value));
    }

    Selka::Selka2Object* object_;
    std::string fieldName_;
    TypeInfo valueType_;
    Selka::Selka2Variant newValue_;
    Selka::Selka2Variant oldValue_;
};

} // namespace Qivx::Core
