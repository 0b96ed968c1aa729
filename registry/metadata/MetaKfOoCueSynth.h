#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation context of the cue synths' texts.
class MetaKfOoCueSynth {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCueSynth")
};

// The fields shared by every playable element of a cue sheet, with the five
// enumerations of the cue synth.
void MetaKfOoCueSynth_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
