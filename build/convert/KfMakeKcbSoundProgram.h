#pragma once

#include <vector>

#include "build/convert/KfMakeKcbItemBase.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSynthCue;
class KfOoSoundProgram;
class KfOoSoundProgramBank;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomSoundProgramBank;
}

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

// The sound programs that MIDI cues play: one bank build object of the cue
// sheet with a record per program and key group.
class KfMakeSoundProgramBank : public KfMakeKcbItemBase {
public:
    using Programs = std::vector<KfCore::KfOoSoundProgram*>;

    explicit KfMakeSoundProgramBank(const KfMakeKcbItemBase& item) : KfMakeKcbItemBase(item) {}

    // The banks of the project's instrument folder, when a cue plays MIDI;
    // a preview takes only the banks its MIDI tracks name.
    bool ConvertMidiCueBanks(std::vector<KfCore::KfOoCueSynthCue*> cues);
    // The programs a sound-program cue sheet is made for; false for none.
    bool ConvertProgramCueSheet(const Programs& programs);
    bool ConvertPrograms(KfTomObjects::KfTomSoundProgramBank& bank, const KfCore::KfOoSoundProgramBank* bankObject,
                         const Programs& programs);
    KfTomObjects::KfTomSoundProgramBank* NewTomSoundProgramBank() const;
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
