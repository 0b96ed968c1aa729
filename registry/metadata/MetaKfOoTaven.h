#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the TAVEN classes' texts.
class MetaKfOoTaven {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoTaven")
};
class MetaKfOoTavenControl {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoTavenControl")
};
class MetaKfOoTavenControlFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoTavenControlFolder")
};
class MetaKfOoTavenGraph {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoTavenGraph")
};
class MetaKfOoTavenLink {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoTavenLink")
};
class MetaKfOoTavenPoint {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoTavenPoint")
};

// The TAVEN with its four enumerations, its control (local or global), its
// modulation and its default control value.
void MetaKfOoTaven_Register();
void MetaKfOoTavenControl_Register();
// The controls folder: no field of its own, creates controls.
void MetaKfOoTavenControlFolder_Register();
void MetaKfOoTavenGraph_Register();
void MetaKfOoTavenLink_Register();
void MetaKfOoTavenPoint_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
