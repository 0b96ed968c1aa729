#pragma once

#include <string>

#include "model/KfOoBase.h"
#include "model/KfOoCueSynth.h"

// Waveform regions and their trimming and fade objects.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoCueSynthWaveform : public KfOoCueSynth {
    QIV_SELKA_OBJECT(KfOoCueSynthWaveform, "Qivx.QivKestoForge.KfCore.KfOoCueSynthWaveform")
};

class KfOoCueSynthWaveformParameterBase : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoCueSynthWaveformParameterBase, "Qivx.QivKestoForge.KfCore.KfOoCueSynthWaveformParameterBase")
};

class KfOoCueSynthWaveformTrimmer : public KfOoCueSynthWaveformParameterBase {
    QIV_SELKA_OBJECT(KfOoCueSynthWaveformTrimmer, "Qivx.QivKestoForge.KfCore.KfOoCueSynthWaveformTrimmer")
};

class KfOoCueSynthWaveformFade : public KfOoCueSynthWaveformParameterBase {
    QIV_SELKA_OBJECT(KfOoCueSynthWaveformFade, "Qivx.QivKestoForge.KfCore.KfOoCueSynthWaveformFade")
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
