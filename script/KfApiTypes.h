#pragma once

#include <string>
#include <vector>

#include "framework/reflection/TypeInfo.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBase;
}

// How scripts name object types, and the searches by exact type.
namespace Qivx::Zel2::QivKestoForge::KfApi {

// The script name of a class: its alias, else its registered name without
// namespace and "KfOo".
std::string GetApiTypeName(const TypeInfo& type);
// The class a script name names; the void type for none (the empty name and
// any name holding "KfOo" included).
TypeInfo GetTypeInfoFromApiTypeName(const std::string& name);

// The first object below `start` (depth first, or its children only) of
// exactly `type` whose name is `name`, byte for byte.
KfCore::KfOoBase* GetKfObject(Selka::Selka2Object* start, const TypeInfo& type, const std::string& name,
                              bool recursive);
// Every object below `start` of exactly `type`, each before its children.
std::vector<KfCore::KfOoBase*> GetKfObjects(Selka::Selka2Object* start, const TypeInfo& type, bool recursive);

} // namespace Qivx::Zel2::QivKestoForge::KfApi
