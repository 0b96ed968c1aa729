#pragma once

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// The meta initialisation step of application start-up: registers the plain
// tree node, the value types, the property categories, the enum tables and
// every class, then builds every class view, so that afterwards the
// registries are only read. Main thread, once, before any project is loaded
// or object created by type name; a second call changes nothing.
void InitializeMeta();

// Program end: empties the class, enum, creator and category registries,
// freeing every attribute once, and then frees the prototypes.
void ShutdownMeta();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
