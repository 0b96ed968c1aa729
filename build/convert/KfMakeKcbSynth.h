#pragma once

#include <cstdint>
#include <vector>

#include "build/convert/KfMakeKcbItemBase.h"
#include "build/tom/KfTomPlayables.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSynth;
class KfOoCueSynthCue;
class KfOoCueSynthExternalSynthLink;
class KfOoCueSynthSoundGenerator;
class KfOoCueSynthTrack;
class KfOoCueSynthWaveform;
class KfOoTaven;
class KfOoVoiceLimitGroup;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

// Synths: an object wrapped with its commands, TAVENs and length, built
// once per conversion and shared by every later reference.
class KfMakeKcbTomSynth : public KfMakeKcbItemBase {
public:
    using Tavens = std::vector<KfCore::KfOoTaven*>;

    explicit KfMakeKcbTomSynth(const KfMakeKcbItemBase& item) : KfMakeKcbItemBase(item) {}

    KfTomObjects::KfTomSynth* Convert(KfCore::KfOoCueSynth* object, KfCore::KfOoCueSynth* enclosing,
                                      KfTomObjects::KfTomCommand::List commands, Tavens inheritedTavens);
    KfTomObjects::KfTomObjectBase* ConvertWaveformRegion(KfCore::KfOoCueSynthWaveform* region,
                                                         KfTomObjects::KfTomSynth& synth, std::int64_t& length);
    KfTomObjects::KfTomObjectBase* ConvertSoundGenerator(KfTomObjects::KfTomSynth& synth,
                                                         KfCore::KfOoCueSynthSoundGenerator* object);
    // What a link designates, its length added to `length`; null on a
    // cycle or an omitted target.
    KfTomObjects::KfTomObjectBase* ConvertLinkedCueSynth(KfCore::KfOoCueSynth* target,
                                                         KfTomObjects::KfTomSynth& synth, std::int64_t& length);
    // One child per converted track; `length` becomes the longest.
    KfTomObjects::KfTomObjectBase::List ConvertSynthTracks(KfCore::KfOoCueSynth* synthObject,
                                                           KfTomObjects::KfTomSynth& synth,
                                                           const Tavens& synthTavens, std::int64_t& length);
    static bool NeedsTrackSequence(const KfCore::KfOoCueSynth* synthObject, const KfCore::KfOoCueSynthTrack* track,
                                   const Tavens& synthTavens, const Tavens& trackTavens);

    // A cue of another cue sheet, as a row the runtime resolves; shared by
    // every link to the same cue.
    KfTomObjects::KfTomOutsideLink* ConvertExternalLink(KfCore::KfOoCueSynthExternalSynthLink* link);
    // The cue of another cue sheet converted into this one as a hidden cue.
    KfTomObjects::KfTomObjectBase* EmbedExternalLink(KfCore::KfOoCueSynthExternalSynthLink* link,
                                                     KfTomObjects::KfTomSynth& synth, std::int64_t& length);

private:
    void SetVoiceLimitGroup(KfTomObjects::KfTomSynth& synth, const KfCore::KfOoVoiceLimitGroup* group);
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
