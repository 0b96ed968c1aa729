#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the encode settings' texts.
class MetaKfOoWaveformEncodeParamCommon {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoWaveformEncodeParamCommon")
};
class MetaKfOoWaveformEncodeParam {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoWaveformEncodeParam")
};

// The settings shared by target configurations, material folders and
// materials, with the down-mix and output-port enumerations.
void MetaKfOoWaveformEncodeParamCommon_Register();
// The per-material settings (cut-off, resampling, loop override, volume) with
// the loop-type and loop-marker enumerations.
void MetaKfOoWaveformEncodeParam_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
