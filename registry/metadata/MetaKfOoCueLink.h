#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the cue links' texts.
class MetaKfOoCueSynthLinkBase {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCueSynthLinkBase")
};
class MetaKfOoCueSynthLink {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCueSynthLink")
};
class MetaKfOoCueSynthExternalSynthLink {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCueSynthExternalSynthLink")
};

// The common base of links: the linked cue decides, so a link saves none of
// its inherited values but the first bus-send switch.
void MetaKfOoCueSynthLinkBase_Register();
void MetaKfOoCueSynthLink_Register();
void MetaKfOoCueSynthExternalSynthLink_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
