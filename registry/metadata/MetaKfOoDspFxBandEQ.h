#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the band equalizers' and their bands' texts.
class MetaKfOoDspFx32BandEQ {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFx32BandEQ")
};
class MetaKfOoDspFx32BandEQFilter {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFx32BandEQFilter")
};
class MetaKfOoDspFxChannelSplitEQ {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxChannelSplitEQ")
};
class MetaKfOoDspFxChannelSplitEQFilter {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxChannelSplitEQFilter")
};

// The equalizers count their active bands; each band is a child object.
void MetaKfOoDspFx32BandEQ_Register();
void MetaKfOoDspFx32BandEQFilter_Register();
void MetaKfOoDspFxChannelSplitEQ_Register();
// A band that can be limited to some output channels.
void MetaKfOoDspFxChannelSplitEQFilter_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
