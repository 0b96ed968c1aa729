#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the mute, pause and playback-parameter actions' texts.
class MetaKfOoActionMute {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoActionMute")
};
class MetaKfOoActionPause {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoActionPause")
};
class MetaKfOoActionPlaybackParam {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoActionPlaybackParam")
};

void MetaKfOoActionMute_Register();
void MetaKfOoActionPause_Register();
// Moves one playback parameter to a value; its bus map is a child object.
void MetaKfOoActionPlaybackParam_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
