#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation context of the track transition patterns' texts.
class MetaKfOoTrackTransitionPattern {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoTrackTransitionPattern")
};

// One transition between two tracks of a cue.
void MetaKfOoTrackTransitionPattern_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
