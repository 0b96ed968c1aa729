#pragma once

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// The meta initialisation step of application start-up: registers the plain
// tree node, the value types, the property categories, the enum tables and
// every class, then makes every class's handle, so that afterwards the
// registries are only read (a class's field tables are worked out at their
// first request, once, whichever thread asks). Main thread, once, before any
// project is loaded or object created by type name; a second call changes
// nothing.
void InitializeMeta();

// Empties the class, enum, creator and category registries, freeing every
// attribute once, and then frees the prototypes: for test programs that
// start the registries again. The program leaves them to its end.
void ShutdownMeta();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
