#pragma once

#include <string>
#include <string_view>

namespace Qivx::Selka {

class Selka2Object;

// Allocates a new default-constructed object; the caller owns it.
using ObjectCreator = Selka2Object* (*)();

// The first registration of a name stays; later ones are ignored.
void RegisterObjectCreator(const char* typeName, ObjectCreator creator);
// Null for a name without a creator. Lookups never add entries, so a later
// registration of an unknown name still takes effect.
Selka2Object* CreateObjectByTypeName(const char* typeName);
Selka2Object* CreateObjectByTypeName(const std::string& typeName);
bool IsObjectCreatable(const char* typeName);
// The creator registered under the name; null without one.
ObjectCreator FindObjectCreator(std::string_view typeName);
void ClearObjectCreators();

} // namespace Qivx::Selka
