#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the tracks', sub-sequences' and sound generators' texts.
class MetaKfOoCueSynthTrack {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCueSynthTrack")
};
class MetaKfOoCueSynthInstrumentPluginTrack {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCueSynthInstrumentPluginTrack")
};
class MetaKfOoCueSynthSubSynth {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCueSynthSubSynth")
};
class MetaKfOoCueSynthSoundGenerator {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCueSynthSoundGenerator")
};

void MetaKfOoCueSynthTrack_Register();
// On top of the track's record; registers the enumeration of plug-in kinds.
void MetaKfOoCueSynthInstrumentPluginTrack_Register();
void MetaKfOoCueSynthSubSynth_Register();
// Registers the enumeration of duration kinds.
void MetaKfOoCueSynthSoundGenerator_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
