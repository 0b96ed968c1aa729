#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the fader, resume, label, start and stop actions' texts.
class MetaKfOoActionPlayerFader {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoActionPlayerFader")
};
class MetaKfOoActionResume {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoActionResume")
};
class MetaKfOoActionSetGlobalReferenceLabel {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoActionSetGlobalReferenceLabel")
};
class MetaKfOoActionSetSelectorLabel {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoActionSetSelectorLabel")
};
class MetaKfOoActionStart {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoActionStart")
};
class MetaKfOoActionStop {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoActionStop")
};

void MetaKfOoActionPlayerFader_Register();
void MetaKfOoActionResume_Register();
// Files name the class "Qivx.QivKestoForge.KfCore.KfOoActionSetGlobalLabel".
void MetaKfOoActionSetGlobalReferenceLabel_Register();
void MetaKfOoActionSetSelectorLabel_Register();
void MetaKfOoActionStart_Register();
void MetaKfOoActionStop_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
