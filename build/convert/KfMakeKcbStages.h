#pragma once

#include <functional>
#include <vector>

#include "build/convert/KfMakeKcbItemBase.h"
#include "build/tom/KfTomBase.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSheet;
class KfOoCueSynth;
class KfOoCueSynthCue;
class KfOoParamBase;
class KfOoTaven;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

// The conversions of what cues play (sequences, synths, links to other cue
// sheets) and of sound programs, which the cue conversion calls through
// here. One that is not installed converts nothing: the cue plays nothing,
// the programs are skipped.
struct KfMakeKcbStages {
    using Tavens = std::vector<KfCore::KfOoTaven*>;
    // (item, object, enclosing object or null, commands, inherited TAVENs)
    using PlayableConversion = std::function<KfTomObjects::KfTomObjectBase*(
        const KfMakeKcbItemBase&, KfCore::KfOoCueSynth*, KfCore::KfOoCueSynth*, KfTomObjects::KfTomCommand::List,
        Tavens)>;

    // A cue's or sub-synth's sequence: blocks make a block sequence.
    PlayableConversion ConvertSequence;
    // An object wrapped in a synth of its own.
    PlayableConversion ConvertSynth;
    // A link to a cue of another cue sheet.
    std::function<KfTomObjects::KfTomObjectBase*(const KfMakeKcbItemBase&, KfCore::KfOoCueSynth*)>
        ConvertExternalLink;
    // The beat-synchronisation information of a cue, after its commands.
    std::function<void(const KfMakeKcbItemBase&, KfCore::KfOoCueSynthCue*)> ConvertBeatSyncInfo;
    // One parameter of a pallet into pallet commands (whether it serves a
    // cue, then the list to append to); the configuration side converts them.
    std::function<void(const KfMakeKcbItemBase&, KfCore::KfOoParamBase*, bool, KfTomObjects::KfTomCommand::List&)>
        ConvertPalletParameter;
    // Each false when the conversion is to stop there.
    std::function<bool(const KfMakeKcbItemBase&, const KfCore::KfOoCueSheet*)> ConvertProgramCueSheet;
    std::function<bool(const KfMakeKcbItemBase&, std::vector<KfCore::KfOoCueSynthCue*>)> ConvertMidiCueBanks;

    // The process-wide stages, installed at start-up.
    static KfMakeKcbStages& Installed();
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
