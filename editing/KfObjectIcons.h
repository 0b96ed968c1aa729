#pragma once

#include <string>
#include <vector>

#include "framework/reflection/TypeInfo.h"

namespace Qivx::Selka {
class Selka2Object;
}

// Which image stands for a project object in trees, lists and menus. The
// paths name images that the views library builds in as resources (":/" +
// path); this side only chooses, so it needs no Qt Gui.
namespace Qivx::Zel2::QivKestoForge::KfCore {

// The icon path of a class, exactly matched (a derived class has its own
// row or none); a cue's image follows its kind (its SynthType, -1 for no
// cue). Empty for a class without an icon.
std::string GetObjectTypeIconPath(const TypeInfo& type, int cueKind);
// The object's icon path: a cue by its kind, and the bus map that the user
// settings name as current in its "_current" variant.
std::string GetObjectIconPath(const Selka::Selka2Object* object);
// Every path the two functions can give, once each; for the resources.
const std::vector<std::string>& GetAllObjectIconPaths();

} // namespace Qivx::Zel2::QivKestoForge::KfCore
