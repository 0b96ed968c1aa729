#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the delay, reverb and modulation effects' texts.
class MetaKfOoDspFxMultiTapDelay {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxMultiTapDelay")
};
class MetaKfOoDspFxReverb {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxReverb")
};
class MetaKfOoDspFxPitchShifter {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxPitchShifter")
};
class MetaKfOoDspFxPhaser {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxPhaser")
};
class MetaKfOoDspFxChorus {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxChorus")
};
class MetaKfOoDspFxDelay {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxDelay")
};
class MetaKfOoDspFxDistortion {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxDistortion")
};
class MetaKfOoDspFxEcho {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoDspFxEcho")
};

// Four taps, each grouped under a category of its own.
void MetaKfOoDspFxMultiTapDelay_Register();
void MetaKfOoDspFxReverb_Register();
void MetaKfOoDspFxPitchShifter_Register();
void MetaKfOoDspFxPhaser_Register();
void MetaKfOoDspFxChorus_Register();
void MetaKfOoDspFxDelay_Register();
void MetaKfOoDspFxDistortion_Register();
void MetaKfOoDspFxEcho_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
