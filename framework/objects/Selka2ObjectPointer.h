#pragma once

#include <cstddef>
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

// A reader meets many objects of few classes: the distance between an
// object's two parts is the same for every object of its most-derived class
// (the model has no virtual bases), so the last class's distance serves
// until another class comes. Type records are never freed (no library is
// unloaded), so an address names one class for the process's life.
class CastOffset {
public:
    template <class Cast>
    void* Apply(const std::type_info& type, void* from, Cast cast)
    {
        if (&type != type_) {
            void* to = cast(from);
            type_ = &type;
            offset_ = to ? static_cast<char*>(to) - static_cast<char*>(from) : 0;
            castable_ = to != nullptr;
            return to;
        }
        return castable_ ? static_cast<char*>(from) + offset_ : nullptr;
    }

private:
    const std::type_info* type_ = nullptr;
    std::ptrdiff_t offset_ = 0;
    bool castable_ = false;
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
        if constexpr (std::is_base_of_v<Selka2Object, T>) {
            return object;
        } else {
            if (!object)
                return nullptr;
            thread_local CastOffset last;
            return static_cast<Selka2Object*>(
                last.Apply(typeid(*object), object, [](void* from) -> void* {
                    return dynamic_cast<Selka2Object*>(static_cast<T*>(from));
                }));
        }
    };
    casts.fromObject = [](Selka2Object* object) -> void* {
        if (!object)
            return nullptr;
        thread_local CastOffset last;
        return last.Apply(typeid(*object), object,
                          [](void* from) -> void* { return dynamic_cast<T*>(static_cast<Selka2Object*>(from)); });
    };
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
