#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the analyzer, lo-fi, spatial and pool effects and of
// the platform effect base.
class MetaKfOoDspFxAmplitudeAnalyzer {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxAmplitudeAnalyzer")
};
class MetaKfOoDspFxBitCrusher {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxBitCrusher")
};
class MetaKfOoDspFxHeadphoneVirtualSurround {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxHeadphoneVirtualSurround")
};
class MetaKfOoDspFxFlanger {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxFlanger")
};
class MetaKfOoDspFxMidSide {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxMidSide")
};
class MetaKfOoDspFxBusBufferPool {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxBusBufferPool")
};
class MetaKfOoDspFxTgtBase {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxTgtBase")
};

// The level source of side chains: one setting, saved always, never shown.
void MetaKfOoDspFxAmplitudeAnalyzer_Register();
void MetaKfOoDspFxBitCrusher_Register();
void MetaKfOoDspFxHeadphoneVirtualSurround_Register();
void MetaKfOoDspFxFlanger_Register();
void MetaKfOoDspFxMidSide_Register();
void MetaKfOoDspFxBusBufferPool_Register();
// A concrete class although nothing derives from it; its one field is read only.
void MetaKfOoDspFxTgtBase_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
