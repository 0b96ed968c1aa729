#pragma once

#include <optional>
#include <string>
#include <vector>

#include "build/convert/KfMakeKcbItemBase.h"
#include "build/tom/KfTomCueSheet.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSynth;
class KfOoCueSynthCue;
class KfOoCueSynthSubSynth;
class KfOoTaven;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

using TavenList = std::vector<KfCore::KfOoTaven*>;

// Cues, and the hidden cues that sub-synths become.
class KfMakeKcbTomCue : public KfMakeKcbItemBase {
public:
    explicit KfMakeKcbTomCue(const KfMakeKcbItemBase& item) : KfMakeKcbItemBase(item) {}

    // False as soon as a cue leaves the conversion failed; the cues made
    // during the conversion follow the converted ones.
    bool ConvertCues(std::vector<KfCore::KfOoCueSynthCue*> cues);
    // The cue with its name entry, not yet in the cue list; null on a cycle.
    // An embedded cue is converted under the name given instead of its own.
    KfTomObjects::KfTomCue* ConvertCue(const KfCore::KfOoCueSynthCue* cue,
                                       const std::optional<std::string>& name = std::nullopt);
    // What the hidden cue of the sub-synth plays, or null.
    KfTomObjects::KfTomObjectBase* ConvertSubSynth(KfCore::KfOoCueSynthSubSynth* subSynth,
                                                   KfCore::KfOoCueSynth* enclosing, const TavenList& inheritedTavens);
};

// What one cue-synth object of a track plays.
class KfMakeKcbTomCueSynth : public KfMakeKcbItemBase {
public:
    explicit KfMakeKcbTomCueSynth(const KfMakeKcbItemBase& item) : KfMakeKcbItemBase(item) {}

    // Null for a link without target and for objects that play nothing.
    KfTomObjects::KfTomObjectBase* Convert(KfCore::KfOoCueSynth* object, KfCore::KfOoCueSynth* enclosing,
                                           TavenList inheritedTavens);
    // The sequence of a cue or sub-synth with its cue-level commands.
    KfTomObjects::KfTomObjectBase* ConvertSequence(KfCore::KfOoCueSynth* object, KfCore::KfOoCueSynth* enclosing,
                                                   TavenList inheritedTavens);

private:
    KfTomObjects::KfTomObjectBase* ConvertLinkTarget(KfCore::KfOoCueSynth* target, KfCore::KfOoCueSynth* enclosing,
                                                     const TavenList& inheritedTavens);
};

// Whether the object carries voice settings of its own: then it needs a
// build object that holds its commands.
bool HasVoiceParameterSettings(const KfCore::KfOoCueSynth* object);

// The distinct waveform data the cue plays in the language built: regions of
// one file with the same fade and trimming count once.
std::int32_t CountRelatedWaveforms(const KfMakeKcbItemBase& item, const KfCore::KfOoCueSynthCue* cue);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
