#pragma once

#include <string>

namespace Qivx::Selka {
class Selka2Object;
}

// Reads of one field of an object by key, for the editing rules that look at
// other fields of the edited object. A key the object's class does not have
// reads as 0, false, none or empty.
namespace Qivx::Zel2::QivKestoForge::KfCore::FieldReads {

long long Integer(const Selka::Selka2Object* object, const std::string& key);
bool Flag(const Selka::Selka2Object* object, const std::string& key);
double Number(const Selka::Selka2Object* object, const std::string& key);
Selka::Selka2Object* Reference(const Selka::Selka2Object* object, const std::string& key);
std::string Text(const Selka::Selka2Object* object, const std::string& key);

} // namespace Qivx::Zel2::QivKestoForge::KfCore::FieldReads
