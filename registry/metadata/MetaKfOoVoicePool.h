#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// The voice pool's texts are translated in the general context of Qt's
// object class; its folder has a context of its own.
inline constexpr const char* kVoicePoolTranslationContext = "QObject";
class MetaKfOoVoicePoolFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoVoicePoolFolder")
};

// A pool of playback voices: codec, streaming, voice count and channel and
// sampling-rate limits.
void MetaKfOoVoicePool_Register();
// The folder in which voice pools are created.
void MetaKfOoVoicePoolFolder_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
