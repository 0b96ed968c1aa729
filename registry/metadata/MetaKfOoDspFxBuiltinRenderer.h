#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the effects that the sound renderer runs as its own
// plug-ins.
class MetaKfOoDspFxComp {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxComp")
};
class MetaKfOoDspFxLimiter {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxLimiter")
};
class MetaKfOoDspFxMatrix {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxMatrix")
};
class MetaKfOoDspFxMatrix16 {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxMatrix16")
};
class MetaKfOoDspFxSurrounder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxSurrounder")
};

// Their typed fields are what a project file holds; the parameter list of
// the plug-in base is derived from them and not saved.
void MetaKfOoDspFxComp_Register();
void MetaKfOoDspFxLimiter_Register();
void MetaKfOoDspFxMatrix_Register();
// Saves its matrix as sixteen lists of named levels, one per row.
void MetaKfOoDspFxMatrix16_Register();
void MetaKfOoDspFxSurrounder_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
