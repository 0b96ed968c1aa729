#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation context of the wave-marker tag setting's texts.
class MetaKfOoWaveMarkerTagSetting {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoWaveMarkerTagSetting")
};

// The labels by which markers of waveform files are recognised.
void MetaKfOoWaveMarkerTagSetting_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
