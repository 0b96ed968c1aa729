#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the parameter palette's and its parameters' texts.
class MetaKfOoParamBase {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoParamBase")
};
class MetaKfOoParam {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoParam")
};
class MetaKfOoParamPlayerFader {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoParamPlayerFader")
};
class MetaKfOoParamOutputKsrRackNum {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoParamOutputKsrRackNum")
};
class MetaKfOoParamSoundRendererBase {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoParamSoundRendererBase")
};
class MetaKfOoParamSoundRenderer {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoParamSoundRenderer")
};
class MetaKfOoParamNativeSoundRenderer {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoParamNativeSoundRenderer")
};
class MetaKfOoParamPallet {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoParamPallet")
};

// Each parameter lists every registered ancestor as a base; the two sound
// renderer forms narrow the renderer types they offer.
void MetaKfOoParamBase_Register();
void MetaKfOoParam_Register();
void MetaKfOoParamPlayerFader_Register();
void MetaKfOoParamOutputKsrRackNum_Register();
void MetaKfOoParamSoundRendererBase_Register();
void MetaKfOoParamSoundRenderer_Register();
void MetaKfOoParamNativeSoundRenderer_Register();
void MetaKfOoParamPallet_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
