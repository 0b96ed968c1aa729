#pragma once

#include "framework/reflection/ObjectFactory.h"
#include "framework/reflection/TypeInfo.h"

// The prototype of each project class: one object made by the class's default
// constructor, against which omit-if-default fields are compared and from
// which new objects take their defaults. Prototypes never join a tree.
namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Enters the class's prototype in the prototype registry. The prototype is
// made with `creator` the first time the class asks and kept afterwards, so
// a second registration of a class adds no object; the registry keeps the
// first prototype it was given.
void RegisterPrototypeObject(const TypeInfo& type, Selka::ObjectCreator creator);

// Frees every prototype. Only after the prototype registry has been cleared
// (ClearClassTypeInfos), since it would otherwise keep pointing at them.
void ClearPrototypeObjects();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
