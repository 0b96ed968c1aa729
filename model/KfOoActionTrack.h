#pragma once

#include <string>

#include "model/KfOoBase.h"
#include "model/KfOoCueSynth.h"

// Action tracks and cue links.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoCueSynthActionTrackBase : public KfOoCueSynth {
    QIV_SELKA_OBJECT(KfOoCueSynthActionTrackBase, "Qivx.QivKestoForge.KfCore.KfOoCueSynthActionTrackBase")
};

class KfOoCueSynthActionTrack : public KfOoCueSynthActionTrackBase {
    QIV_SELKA_OBJECT(KfOoCueSynthActionTrack, "Qivx.QivKestoForge.KfCore.KfOoCueSynthActionTrack")
};

class KfOoCueSynthSelectorActionTrack : public KfOoCueSynthActionTrackBase {
    QIV_SELKA_OBJECT(KfOoCueSynthSelectorActionTrack, "Qivx.QivKestoForge.KfCore.KfOoCueSynthSelectorActionTrack")
};

class KfOoCueSynthMixerActionTrack : public KfOoCueSynthActionTrackBase {
    QIV_SELKA_OBJECT(KfOoCueSynthMixerActionTrack, "Qivx.QivKestoForge.KfCore.KfOoCueSynthMixerActionTrack")
};

class KfOoCueSynthPlayerActionTrack : public KfOoCueSynthActionTrackBase {
    QIV_SELKA_OBJECT(KfOoCueSynthPlayerActionTrack, "Qivx.QivKestoForge.KfCore.KfOoCueSynthPlayerActionTrack")
};

class KfOoCueSynthVibrelActionTrack : public KfOoCueSynthActionTrackBase {
    QIV_SELKA_OBJECT(KfOoCueSynthVibrelActionTrack, "Qivx.QivKestoForge.KfCore.KfOoCueSynthVibrelActionTrack")
};

class KfOoCueSynthLinkBase : public KfOoCueSynth {
    QIV_SELKA_OBJECT(KfOoCueSynthLinkBase, "Qivx.QivKestoForge.KfCore.KfOoCueSynthLinkBase")
};

class KfOoCueSynthLink : public KfOoCueSynthLinkBase {
    QIV_SELKA_OBJECT(KfOoCueSynthLink, "Qivx.QivKestoForge.KfCore.KfOoCueSynthLink")
};

class KfOoCueSynthExternalSynthLink : public KfOoCueSynthLinkBase {
    QIV_SELKA_OBJECT(KfOoCueSynthExternalSynthLink, "Qivx.QivKestoForge.KfCore.KfOoCueSynthExternalSynthLink")
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
