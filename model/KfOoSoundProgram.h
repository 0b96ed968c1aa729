#pragma once

#include <string>

#include "model/KfOoBase.h"
#include "model/KfOoVoiceParam.h"

// Instruments: sound-program banks, sound programs, key groups, note events, oscillators and their
// folders.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoSoundProgramBank : public KfOoCategoryHolder, public IKfOoFileInfo {
    QIV_SELKA_OBJECT(KfOoSoundProgramBank, "Qivx.QivKestoForge.KfCore.KfOoSoundProgramBank")
};

class KfOoSoundProgram : public KfOoCategoryHolder, public IKfOoOmitable, public IKfOoColor {
    QIV_SELKA_OBJECT(KfOoSoundProgram, "Qivx.QivKestoForge.KfCore.KfOoSoundProgram")
};

class KfOoSoundProgramKeyGroup : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoSoundProgramKeyGroup, "Qivx.QivKestoForge.KfCore.KfOoSoundProgramKeyGroup")
};

class KfOoInstrumentNoteEvent : public KfOoBase, public IKfOoOmitable {
    QIV_SELKA_OBJECT(KfOoInstrumentNoteEvent, "Qivx.QivKestoForge.KfCore.KfOoInstrumentNoteEvent")
};

class KfOoOscillator : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoOscillator, "Qivx.QivKestoForge.KfCore.KfOoOscillator")
};

class KfOoSoundProgramBankFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoSoundProgramBankFolder, "Qivx.QivKestoForge.KfCore.KfOoSoundProgramBankFolder")
};

class KfOoSoundProgramFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoSoundProgramFolder, "Qivx.QivKestoForge.KfCore.KfOoSoundProgramFolder")
};

class KfOoSoundInstrumentFolder : public KfOoBaseFolder, public IKfOoFileInfo {
    QIV_SELKA_OBJECT(KfOoSoundInstrumentFolder, "Qivx.QivKestoForge.KfCore.KfOoSoundInstrumentFolder")
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
