#pragma once

#include <vector>

namespace Qivx::Selka {
class Selka2Object;
}

// Objects in the order a user reads their names: runs of digits compare by
// their value, so "Cue2" comes before "Cue10".
namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

bool NaturalNameLess(const Selka::Selka2Object* a, const Selka::Selka2Object* b);

// Sorts in natural name order and drops an object listed twice in a row.
void SortObjectsByName(std::vector<Selka::Selka2Object*>& objects);

} // namespace Qivx::Zel2::QivKestoForge::KfCore::Utils
