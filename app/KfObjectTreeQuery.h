#pragma once

#include "framework/objects/Selka2Object.h"
#include "model/KfObjectTreeQuery.h"

namespace Qivx::Zel2::QivKestoForge {

// Whether the object is the project object (or of a class derived from it).
bool IsProjectObject(Selka::Selka2Object* object);

} // namespace Qivx::Zel2::QivKestoForge
