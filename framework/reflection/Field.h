#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// A getter known by its member function, for readers of many objects: it
// reaches the declaring part of an object once (`PartOf`, null when the object
// has none) and reads the value from that part without the general getter's
// checks. The part lies at a fixed distance from the object within objects of
// one most-derived class, so a reader may keep that distance and skip the cast.
class DirectGetter {
    // The class a member function pointer's `this` is of.
    template <class M>
    struct MemberClass;
    template <class R, class G>
    struct MemberClass<R (G::*)() const> {
        using Type = G;
    };

public:
    using Cast = const void* (*)(const Selka::Selka2Object* object);
    using Call = const void* (*)(const void* part, const DirectGetter& self);

    bool IsSet() const { return call_ != nullptr; }
    const void* PartOf(const Selka::Selka2Object* object) const { return cast_(object); }
    const void* Get(const void* part) const { return call_(part, *this); }

    // Where in the part the getter's value lies, when the getter does nothing
    // but return the address of a member (so that a reader may load it
    // without the call); kNoFixedPlace when that cannot be told, as for a
    // getter that computes or caches its value. The part must be a complete
    // object's part: a virtual getter is looked up in its table.
    static constexpr std::ptrdiff_t kNoFixedPlace = PTRDIFF_MIN;
    std::ptrdiff_t FixedPlace(const void* part) const;

    template <class C, class M>
    static DirectGetter Make(M member)
    {
        static_assert(sizeof(M) <= kStorageSize, "member function pointer too large");
        DirectGetter direct;
        std::memcpy(direct.storage_, &member, sizeof member);
        direct.storageSize_ = sizeof member;
        // The getter's class may be a base at a distance from the part.
        direct.toMemberClass_ = [](const void* part) -> const void* {
            return static_cast<const typename MemberClass<M>::Type*>(static_cast<const C*>(part));
        };
        direct.cast_ = [](const Selka::Selka2Object* object) -> const void* { return AsPart<C>(object); };
        direct.call_ = [](const void* part, const DirectGetter& self) -> const void* {
            M getter;
            std::memcpy(&getter, self.storage_, sizeof getter);
            return &(static_cast<const C*>(part)->*getter)();
        };
        return direct;
    }

private:
    static constexpr std::size_t kStorageSize = 4 * sizeof(void*);

    template <class C>
    static const C* AsPart(const Selka::Selka2Object* object);

    Cast cast_ = nullptr;
    Call call_ = nullptr;
    std::size_t storageSize_ = 0;
    const void* (*toMemberClass_)(const void* part) = nullptr;
    alignas(std::max_align_t) unsigned char storage_[kStorageSize] = {};
};

// The offset from its `this` that a function's machine code returns, when
// the code is exactly a return of `this` plus a constant (x86-64:
// [endbr64] lea disp(%rdi),%rax or mov %rdi,%rax, then ret); otherwise
// DirectGetter::kNoFixedPlace. Reads no byte past the first that differs.
std::ptrdiff_t ReturnedMemberOffset(const unsigned char* code);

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

    // Unset unless the field was made from a member function getter.
    const DirectGetter& GetDirectGetter() const { return direct_; }
    void SetDirectGetter(const DirectGetter& direct) { direct_ = direct; }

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
    DirectGetter direct_;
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
