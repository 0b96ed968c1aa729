#pragma once

#include "framework/reflection/QivColor.h"

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;

namespace Utils {

// True for an object with a colour that the user may change.
bool IsColorEditable(const Selka::Selka2Object* object);
// The colour a freshly made object of the same class carries; the empty
// colour for objects without an editable colour, and (with a debug warning)
// for colourable classes that have no default.
Graphics::QivColor GetDefaultColor(const Selka::Selka2Object* object);
// Fills the default-colour table once; start-up calls it so that later
// readers never build it concurrently. Later calls do nothing.
void BuildDefaultColorTable();
// Changes an editable colour. With a core manager: one undoable change in
// the group "Set color", none when the colour is already set. Without one:
// straight through the registered setter, no undo and no events.
void SetColor(Selka::Selka2Object* object, const Graphics::QivColor& color, KfCoreManager* coreManager,
              Core::ComponentBase* sender);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
