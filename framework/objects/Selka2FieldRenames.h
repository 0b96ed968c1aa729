#pragma once

#include <string>
#include <unordered_map>

#include "framework/reflection/Field.h"
#include "framework/reflection/TypeInfo.h"

namespace Qivx {
class ClassTypeInfo;
}

namespace Qivx::Selka {

// Former field keys of a class and the keys that replaced them. An entry
// belongs to its exact class: a derived class does not inherit it.
using Selka2KeyRenames = std::unordered_map<std::string, std::string, Reflection::FieldKeyHash>;
using Selka2FieldRenames = std::unordered_map<TypeInfo, Selka2KeyRenames, TypeInfoHash>;

// The field of that key in the class or its bases; failing that, the field
// of the current key that `renames` gives for the object's exact class
// `objectType`. `found` tells whether either was found.
const Reflection::Field& FindFieldWithRenames(const ClassTypeInfo& classRecord, const TypeInfo& objectType,
                                              const std::string& key, const Selka2FieldRenames& renames,
                                              bool& found);

} // namespace Qivx::Selka
