#pragma once

#include "framework/reflection/TypeInfo.h"

namespace Qivx {

// Base of all metadata attached to classes, fields and enum members. An
// attribute matches a requested attribute type only by its own most-derived
// class: a subclass of the requested type does not match.
class Attribute {
public:
    Attribute() = default;
    Attribute(const Attribute&) = default;
    Attribute& operator=(const Attribute&) = default;
    virtual ~Attribute() = default;
    virtual const TypeInfo& GetTypeInfo() const { return TypeInfoOf<Attribute>(); }
};

} // namespace Qivx

// Gives an attribute class its own type answer.
#define QIV_ATTRIBUTE_TYPE(Class) \
    const ::Qivx::TypeInfo& GetTypeInfo() const override { return ::Qivx::TypeInfoOf<Class>(); }
