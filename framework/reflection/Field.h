#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/reflection/Attribute.h"
#include "framework/reflection/TypeInfo.h"

namespace Qivx::Reflection {

// Field accessors receive the object as its Selka2Object part; the accessor
// itself adjusts to the class (or mix-in interface) that declares the field.
using FieldGetter = std::function<const void*(const Selka::Selka2Object*)>;
using FieldSetter = std::function<void(Selka::Selka2Object*, const void*)>;

// One property of a registered class: value type, accessors, serialised key,
// persistence flags and metadata attributes. Copies share the attribute
// objects; the class registry owns and frees them.
class Field {
public:
    Field();
    Field(const TypeInfo& valueType, FieldGetter getter, FieldSetter setter, std::string key,
          bool serialized, bool omitIfDefault, std::vector<Attribute*> attributes);
    Field(const TypeInfo& valueType, FieldGetter getter, FieldSetter setter, std::string key,
          bool serialized, std::vector<Attribute*> attributes);
    Field(const TypeInfo& valueType, FieldGetter getter, FieldSetter setter, std::string key,
          bool serialized);

    const TypeInfo& GetTypeInfo() const { return valueType_; }
    const std::string& GetKey() const { return key_; }
    bool IsSerialized() const { return serialized_; }
    bool IsOmitIfDefault() const { return omitIfDefault_; }
    bool HasSetter() const { return static_cast<bool>(setter_); }
    bool HasGetter() const { return static_cast<bool>(getter_); }

    // First attribute whose own class is exactly `attributeType`, or null.
    Attribute* GetAttribute(const TypeInfo& attributeType) const;
    void GetAttributes(std::vector<Attribute*>& out) const;
    const std::vector<Attribute*>& Attributes() const { return attributes_; }

    // Throws "ERROR! Filed getter is undefined" or "type error".
    const void* GetTypedValue(const Selka::Selka2Object* object, const TypeInfo& expectedType) const;
    // Throws "ERROR! Filed setter is undefined" or "type error".
    void SetTypedValue(Selka::Selka2Object* object, const void* value, const TypeInfo& expectedType) const;

    template <class T>
    const T& GetValue(const Selka::Selka2Object* object) const
    {
        return *static_cast<const T*>(GetTypedValue(object, TypeInfoOf<T>()));
    }
    template <class T>
    void SetValue(Selka::Selka2Object* object, const T& value) const
    {
        SetTypedValue(object, &value, TypeInfoOf<T>());
    }

private:
    TypeInfo valueType_;
    FieldGetter getter_;
    FieldSetter setter_;
    std::string key_;
    bool serialized_ = false;
    bool omitIfDefault_ = false;
    std::vector<Attribute*> attributes_;
};

// Field keys hash with 64-bit FNV-1a: cheap for the short keys of a class.
struct FieldKeyHash {
    std::size_t operator()(const std::string& key) const
    {
        std::uint64_t h = 14695981039346656037ull;
        for (unsigned char c : key) {
            h ^= c;
            h *= 1099511628211ull;
        }
        return static_cast<std::size_t>(h);
    }
};

using FieldMap = std::unordered_map<std::string, Field, FieldKeyHash>;

// The static empty field: void type, no accessors, empty key.
const Field& EmptyField();

} // namespace Qivx::Reflection
