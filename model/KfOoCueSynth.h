#pragma once

#include <string>

#include "model/KfOoBase.h"
#include "model/KfOoVoiceParam.h"

// Cue synths, cues, blocks, block destinations and track transition patterns.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoCueSynth : public KfOoVoiceParam,
                     public IKfOoTom,
                     public IKfOoColor,
                     public IKfOoOmitable,
                     public IKfOoLinkObjectState,
                     public IKfOoTimelineParam {
    QIV_SELKA_OBJECT(KfOoCueSynth, "Qivx.QivKestoForge.KfCore.KfOoCueSynth")
};

class KfOoCueSynthCue : public KfOoCueSynth, public IKfOoTimebaseParam {
    QIV_SELKA_OBJECT(KfOoCueSynthCue, "Qivx.QivKestoForge.KfCore.KfOoCueSynthCue")
};

class KfOoBlock : public KfOoBase, public IKfOoColor {
    QIV_SELKA_OBJECT(KfOoBlock, "Qivx.QivKestoForge.KfCore.KfOoBlock")
};

class KfOoBlockDest : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoBlockDest, "Qivx.QivKestoForge.KfCore.KfOoBlockDest")
};

class KfOoBlockDestFolder : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoBlockDestFolder, "Qivx.QivKestoForge.KfCore.KfOoBlockDestFolder")
};

class KfOoTrackTransitionPattern : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoTrackTransitionPattern, "Qivx.QivKestoForge.KfCore.KfOoTrackTransitionPattern")
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
