#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the waveform regions' and trimming objects' texts;
// the fade's texts and the trimming object's field texts use the general one.
class MetaKfOoCueSynthWaveform {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCueSynthWaveform")
};
class MetaKfOoCueSynthWaveformTrimmer {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCueSynthWaveformTrimmer")
};
inline constexpr const char* kGeneralTranslationContext = "QObject";

void MetaKfOoCueSynthWaveform_Register();
// The fade and trimming objects below a region, and their common base.
void MetaKfOoCueSynthWaveformFade_Register();
void MetaKfOoCueSynthWaveformParameterBase_Register();
void MetaKfOoCueSynthWaveformTrimmer_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
