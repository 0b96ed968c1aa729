#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation context of the cues' texts.
class MetaKfOoCueSynthCue {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoCueSynthCue")
};

// The cue's one record: playback, priority, 3D positioning, randomized
// source placement, track transition, time base, and the inherited values a
// cue keeps out of the file. A second registration of the class is ignored,
// so a field that another part of the system brings must join this record.
void MetaKfOoCueSynthCue_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
