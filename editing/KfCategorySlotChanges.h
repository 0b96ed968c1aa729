#pragma once

#include <vector>

#include "framework/components/UpdateObjectData.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoCategory;

namespace Utils {

// The field changes that give a category holder the listed categories, slot
// by slot ("Category0" to "Category15"; entries past the sixteenth are
// ignored, slots past the list are cleared), preceded by the change of
// "DependingParent" when the holder offers that choice and the flag differs.
// Depending on the parent gives that change alone. A list that equals the
// slots gives no slot change; nothing is changed here. Empty for an object
// that holds no categories.
std::vector<Core::UpdateObjectData> MakeCategorySlotChanges(Selka::Selka2Object* holder,
                                                            const std::vector<KfOoCategory*>& categories,
                                                            bool dependOnParent);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
