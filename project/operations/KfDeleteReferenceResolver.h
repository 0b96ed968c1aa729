#pragma once

#include <vector>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;

// Before objects are deleted: every object of the project that refers to one
// of them is dealt with as the referenced class declares in its
// linked-field attributes (refuse, delete it too, clear the field, point it
// at a neighbour of the deleted object, or a class-specific fix-up). With
// `withDescendants` the descendants of container objects count as deleted
// too. False, with an error line and common event 12, when a referrer
// refuses the deletion; nothing has been changed then. Otherwise the changes
// form one undo group and the result is true. Reading a field without
// getter throws the registry's error before anything has changed.
bool ResolveReferencesForDelete(KfCoreManager* core, Selka::Selka2Object* scope,
                                const std::vector<Selka::Selka2Object*>& objects, bool withDescendants);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
