#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2ObjectPointer.h"
#include "framework/reflection/Field.h"
#include "framework/reflection/FrameworkError.h"

namespace Qivx::Reflection {

namespace Detail {

// Reaches the part of the object that declares the accessor: a downcast for
// classes of the tree, a cross-cast for mix-in interfaces.
template <class C>
const C& AsDeclaringClass(const Selka::Selka2Object* object)
{
    const C* part = nullptr;
    if constexpr (std::is_base_of_v<Selka::Selka2Object, C>)
        part = static_cast<const C*>(object);
    else
        part = dynamic_cast<const C*>(object);
    if (!part)
        throw FrameworkError("type error");
    return *part;
}

template <class C>
C& AsDeclaringClass(Selka::Selka2Object* object)
{
    return const_cast<C&>(AsDeclaringClass<C>(static_cast<const Selka::Selka2Object*>(object)));
}

// A field that refers to other objects lets variants and converters reach
// the referenced object's Selka2Object part.
template <class T>
void RegisterReferenceType()
{
    if constexpr (std::is_pointer_v<T>) {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (std::is_polymorphic_v<Pointee>)
            Selka::RegisterObjectPointerCasts<Pointee>();
    }
}

template <class C, class T, class G>
FieldGetter MakeGetter(const T& (G::*getter)() const)
{
    return [getter](const Selka::Selka2Object* object) -> const void* {
        return &(AsDeclaringClass<C>(object).*getter)();
    };
}

template <class C, class T, class S, class R, class A>
FieldSetter MakeSetter(R (S::*setter)(A))
{
    return [setter](Selka::Selka2Object* object, const void* value) {
        (AsDeclaringClass<C>(object).*setter)(T(*static_cast<const T*>(value)));
    };
}

} // namespace Detail

template <class C>
const C* DirectGetter::AsPart(const Selka::Selka2Object* object)
{
    if constexpr (std::is_base_of_v<Selka::Selka2Object, C>)
        return static_cast<const C*>(object);
    else
        return dynamic_cast<const C*>(object);
}

// A field read and written through C's accessors: a const getter returning a
// const reference to T and a setter taking T (by value or const reference).
// The accessors may be declared by C or by one of its bases.
template <class C, class T, class G, class S, class R, class A>
Field make_accessor_field(std::string key, const T& (G::*getter)() const, R (S::*setter)(A), bool serialized,
                          bool omitIfDefault, std::vector<Attribute*> attributes)
{
    static_assert(std::is_same_v<std::remove_cvref_t<A>, T>, "setter must take the getter's value type");
    Detail::RegisterReferenceType<T>();
    Field field(TypeInfoOf<T>(), Detail::MakeGetter<C>(getter), Detail::MakeSetter<C, T>(setter), std::move(key),
                serialized, omitIfDefault, std::move(attributes));
    field.SetDirectGetter(DirectGetter::Make<C>(getter));
    return field;
}

template <class C, class T, class G, class S, class R, class A>
Field make_accessor_field(std::string key, const T& (G::*getter)() const, R (S::*setter)(A), bool serialized,
                          std::vector<Attribute*> attributes)
{
    return make_accessor_field<C>(std::move(key), getter, setter, serialized, false, std::move(attributes));
}

// A computed, read-only field: never saved, refuses every set.
template <class C, class T, class G>
Field make_accessor_field_getter(std::string key, const T& (G::*getter)() const, std::vector<Attribute*> attributes = {})
{
    Detail::RegisterReferenceType<T>();
    return Field(TypeInfoOf<T>(), Detail::MakeGetter<C>(getter), FieldSetter(), std::move(key), false, false,
                 std::move(attributes));
}

} // namespace Qivx::Reflection
