#include "framework/objects/Selka2ObjectPointer.h"

#include <cxxabi.h>

#include "framework/objects/Selka2Object.h"

// The conversions are the language's own casts with the source and target
// types known only at run time, which the C++ ABI of GCC and Clang exposes.
#ifndef __GXX_ABI_VERSION
#error "object pointer fields need the Itanium C++ ABI run-time cast"
#endif

namespace Qivx::Selka {

namespace {

const abi::__class_type_info* ClassInfo(const std::type_info& type)
{
    return dynamic_cast<const abi::__class_type_info*>(&type);
}

} // namespace

Selka2Object* AsSelka2Object(const std::type_info& type, const void* object)
{
    if (!object)
        return nullptr;
    if (type == typeid(Selka2Object))
        return static_cast<Selka2Object*>(const_cast<void*>(object));
    const abi::__class_type_info* selka = ClassInfo(typeid(Selka2Object));
    // A class derived from Selka2Object: the static upcast that exception
    // matching uses.
    void* adjusted = const_cast<void*>(object);
    if (type.__do_upcast(selka, &adjusted))
        return static_cast<Selka2Object*>(adjusted);
    // A mix-in interface: across to the Selka2Object part of the whole object.
    const abi::__class_type_info* source = ClassInfo(type);
    if (!source)
        return nullptr;
    return static_cast<Selka2Object*>(abi::__dynamic_cast(object, source, selka, -1));
}

void* FromSelka2Object(const std::type_info& type, Selka2Object* object)
{
    if (!object)
        return nullptr;
    if (type == typeid(Selka2Object))
        return object;
    const abi::__class_type_info* target = ClassInfo(type);
    if (!target)
        return nullptr;
    return abi::__dynamic_cast(object, ClassInfo(typeid(Selka2Object)), target, -1);
}

} // namespace Qivx::Selka
