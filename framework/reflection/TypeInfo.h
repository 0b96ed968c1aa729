#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace Qivx {

namespace Reflection { class Field; }
namespace Selka { class Selka2Object; }

// Run-time description of a value type, class, enumeration or pointer to a
// class. Two descriptions are equal exactly when they describe the same type;
// the flags and the pointee take no part in equality or hashing.
class TypeInfo {
public:
    explicit TypeInfo(const std::type_info& type);
    TypeInfo(const std::type_info& type, bool isClass, bool isPointer);
    TypeInfo(const std::type_info& type, bool isClass, bool isPointer, bool isEnum);
    TypeInfo(const std::type_info& type, bool isClass, bool isPointer, const std::type_info& pointeeType);
    TypeInfo(const TypeInfo&) = default;
    TypeInfo& operator=(const TypeInfo&) = default;
    virtual ~TypeInfo() = default;

    bool IsClass() const { return isClass_; }
    bool IsPointer() const { return isPointer_; }
    bool IsEnum() const { return isEnum_; }
    const std::type_info& GetType() const { return *type_; }
    const std::type_info& GetPointeeType() const { return *pointeeType_; }

    // For a pointer, the description of the pointee (all flags clear);
    // otherwise a copy with the pointer flag clear.
    TypeInfo RemovePointer() const;

    bool operator==(const TypeInfo& other) const { return *type_ == *other.type_; }
    bool operator!=(const TypeInfo& other) const { return !(*this == other); }
    std::size_t Hash() const { return std::type_index(*type_).hash_code(); }

    // True when the registered base list of this class holds `base`; a class
    // is not derived from itself.
    bool IsDerivedFrom(const TypeInfo& base) const;
    bool IsClassRegistered() const;
    // The field of that key in this class or its bases; throws when the class
    // or the key is unknown.
    const Reflection::Field& GetField(const std::string& key) const;
    // Registers the default object of this class; the first registration stays.
    void RegisterPrototype(Selka::Selka2Object* prototype) const;

private:
    const std::type_info* type_;
    bool isClass_ = false;
    bool isPointer_ = false;
    bool isEnum_ = false;
    const std::type_info* pointeeType_;
};

struct TypeInfoHash {
    std::size_t operator()(const TypeInfo& t) const { return t.Hash(); }
};

// The one shared description of T, built on first use. Enumerations get the
// enum flag, classes the class flag, pointers to classes the pointer flag and
// their pointee; everything else is a plain value.
template <class T>
const TypeInfo& TypeInfoOf()
{
    if constexpr (std::is_enum_v<T>) {
        static const TypeInfo info(typeid(T), false, false, true);
        return info;
    } else if constexpr (std::is_pointer_v<T> && std::is_class_v<std::remove_cv_t<std::remove_pointer_t<T>>>) {
        static const TypeInfo info(typeid(T), false, true, typeid(std::remove_cv_t<std::remove_pointer_t<T>>));
        return info;
    } else if constexpr (std::is_class_v<T>) {
        static const TypeInfo info(typeid(T), true, false);
        return info;
    } else {
        static const TypeInfo info(typeid(T));
        return info;
    }
}

// 64-bit fields use `long long`; `long` stays a type of its own that carries
// 32-bit values, as project files and scripts expect.
const TypeInfo& TypeInfoOfBool();
const TypeInfo& TypeInfoOfShort();
const TypeInfo& TypeInfoOfUShort();
const TypeInfo& TypeInfoOfInt();
const TypeInfo& TypeInfoOfUInt();
const TypeInfo& TypeInfoOfLong();
const TypeInfo& TypeInfoOfULong();
const TypeInfo& TypeInfoOfInt64();
const TypeInfo& TypeInfoOfUInt64();
const TypeInfo& TypeInfoOfUChar();
const TypeInfo& TypeInfoOfFloat();
const TypeInfo& TypeInfoOfDouble();
const TypeInfo& TypeInfoOfLongDouble();
const TypeInfo& TypeInfoOfVoid();
const TypeInfo& TypeInfoOfStdString();
const TypeInfo& TypeInfoOfIntVector();
const TypeInfo& TypeInfoOfFloatVector();
const TypeInfo& TypeInfoOfStringVector();

} // namespace Qivx

template <>
struct std::hash<Qivx::TypeInfo> {
    std::size_t operator()(const Qivx::TypeInfo& t) const { return t.Hash(); }
};
