#pragma once

#include <type_traits>
#include <typeinfo>

#include "framework/objects/Selka2Object.h"

namespace Qivx::Selka {

// Pointer fields hold pointers to classes derived from Selka2Object (or to
// their mix-in interfaces), while variants and converters carry the object as
// its Selka2Object part. The two differ in address when Selka2Object is not
// the first base, so every pointee class registers its two casts; building a
// pointer field registers them for the field's pointee.
struct ObjectPointerCasts {
    Selka2Object* (*toObject)(const void* pointee) = nullptr;
    void* (*fromObject)(Selka2Object* object) = nullptr;
};

// The first registration of a class stays.
void RegisterObjectPointerCasts(const std::type_info& pointee, ObjectPointerCasts casts);

template <class T>
void RegisterObjectPointerCasts()
{
    static_assert(std::is_polymorphic_v<T>, "object pointers point to polymorphic classes");
    ObjectPointerCasts casts;
    casts.toObject = [](const void* pointee) -> Selka2Object* {
        T* object = static_cast<T*>(const_cast<void*>(pointee));
        if constexpr (std::is_base_of_v<Selka2Object, T>)
            return object;
        else
            return dynamic_cast<Selka2Object*>(object);
    };
    casts.fromObject = [](Selka2Object* object) -> void* { return dynamic_cast<T*>(object); };
    RegisterObjectPointerCasts(typeid(T), casts);
}

// The casts registered for `pointee`, null without any: a reader of many
// pointers of one class looks them up once. They stay valid for the
// process's life.
const ObjectPointerCasts* FindObjectPointerCasts(const std::type_info& pointee);

// The Selka2Object part of `object`, an object of the polymorphic class
// `type`; null when `object` is null, has no Selka2Object part or its class
// registered no casts.
Selka2Object* AsSelka2Object(const std::type_info& type, const void* object);
// `object` as a pointer to the class `type`; null when `object` is null or is
// not of that class.
void* FromSelka2Object(const std::type_info& type, Selka2Object* object);

} // namespace Qivx::Selka
