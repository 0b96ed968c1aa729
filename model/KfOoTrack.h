#pragma once

#include <string>

#include "model/KfOoBase.h"
#include "model/KfOoCueSynth.h"

// Tracks, instrument-plug-in tracks, MIDI tracks and events, sub-synths and sound generators.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoCueSynthTrack : public KfOoCueSynth {
    QIV_SELKA_OBJECT(KfOoCueSynthTrack, "Qivx.QivKestoForge.KfCore.KfOoCueSynthTrack")
};

class KfOoCueSynthInstrumentPluginTrack : public KfOoCueSynthTrack {
    QIV_SELKA_OBJECT(KfOoCueSynthInstrumentPluginTrack, "Qivx.QivKestoForge.KfCore.KfOoCueSynthInstrumentPluginTrack")
};

class KfOoCueSynthMIDITrack : public KfOoCueSynthTrack {
    QIV_SELKA_OBJECT(KfOoCueSynthMIDITrack, "Qivx.QivKestoForge.KfCore.KfOoCueSynthMIDITrack")
};

class KfOoCueSynthMIDITrackEvent : public KfOoCueSynth {
    QIV_SELKA_OBJECT(KfOoCueSynthMIDITrackEvent, "Qivx.QivKestoForge.KfCore.KfOoCueSynthMIDITrackEvent")
};

class KfOoCueSynthSubSynth : public KfOoCueSynth, public IKfOoTimebaseParam {
    QIV_SELKA_OBJECT(KfOoCueSynthSubSynth, "Qivx.QivKestoForge.KfCore.KfOoCueSynthSubSynth")
};

class KfOoCueSynthSoundGenerator : public KfOoCueSynth {
    QIV_SELKA_OBJECT(KfOoCueSynthSoundGenerator, "Qivx.QivKestoForge.KfCore.KfOoCueSynthSoundGenerator")
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
