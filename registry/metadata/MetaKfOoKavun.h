#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the KAVUN settings' and the reference folders' texts.
class MetaKfOoKavun {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoKavun")
};
class MetaKfOoKavunFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoKavunFolder")
};
class MetaKfOoReferenceTavenFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoReferenceTavenFolder")
};
class MetaKfOoReferenceFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoReferenceFolder")
};

// A KAVUN setting with its three enumerations.
void MetaKfOoKavun_Register();
void MetaKfOoKavunFolder_Register();
void MetaKfOoReferenceTavenFolder_Register();
void MetaKfOoReferenceFolder_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
