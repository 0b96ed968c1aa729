#pragma once

#include <typeinfo>

namespace Qivx::Selka {

class Selka2Object;

// Pointer fields hold pointers to classes derived from Selka2Object (or to
// their mix-in interfaces), while variants and converters carry the object as
// its Selka2Object part. These adjust between the two by the pointee's
// run-time type, so that a field of type Derived* is never read or written
// as if it held a Selka2Object* (the two differ in address when Selka2Object
// is not the first base).

// The Selka2Object part of `object`, an object of the polymorphic class
// `type`; null when `object` is null or has no Selka2Object part.
Selka2Object* AsSelka2Object(const std::type_info& type, const void* object);
// `object` as a pointer to the polymorphic class `type`; null when `object`
// is null or is not of that class.
void* FromSelka2Object(const std::type_info& type, Selka2Object* object);

} // namespace Qivx::Selka
