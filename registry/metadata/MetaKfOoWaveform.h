#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the waveforms' and material folders' texts.
class MetaKfOoWaveform {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoWaveform")
};
class MetaKfOoWaveformFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoWaveformFolder")
};
class MetaKfOoWaveformSubFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoWaveformSubFolder")
};

// A material: the format read from its file, its loop, its encode results and
// the lengths computed from them.
void MetaKfOoWaveform_Register();
// The material root folder and the folders below it.
void MetaKfOoWaveformFolder_Register();
void MetaKfOoWaveformSubFolder_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
