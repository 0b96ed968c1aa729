#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the voice parameters' and voice-limit groups' texts.
class MetaKfOoVoiceParam {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoVoiceParam")
};
class MetaKfOoVoiceLimitGroup {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoVoiceLimitGroup")
};
class MetaKfOoVoiceLimitGroupFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoVoiceLimitGroupFolder")
};

// The voice and playback parameters every cue-synth object shares, with the
// pan, voice-priority and filter enumerations. The cue-synth classes list it
// among their bases, so a key they do not register again is found here.
void MetaKfOoVoiceParam_Register();
void MetaKfOoVoiceLimitGroup_Register();
void MetaKfOoVoiceLimitGroupFolder_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
