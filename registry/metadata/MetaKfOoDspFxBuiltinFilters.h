#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the filter and equalizer effects' texts.
class MetaKfOoDspFxBiquad {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxBiquad")
};
class MetaKfOoDspFxBandpass {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxBandpass")
};
class MetaKfOoDspFxEQ {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxEQ")
};
class MetaKfOoDspFxI3DL2Reverb {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxI3DL2Reverb")
};

// The filters store their cut-offs as positions on a logarithmic scale and
// show them in Hz under keys of their own that are never saved.
void MetaKfOoDspFxBiquad_Register();
void MetaKfOoDspFxBandpass_Register();
// The three-band equalizer, its fields grouped by band.
void MetaKfOoDspFxEQ_Register();
void MetaKfOoDspFxI3DL2Reverb_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
