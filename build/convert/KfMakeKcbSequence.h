#pragma once

#include <functional>
#include <string>
#include <vector>

#include "build/convert/KfMakeKcbItemBase.h"
#include "build/tom/KfTomPlayables.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSynth;
class KfOoCueSynthTrack;
class KfOoTaven;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

using SequenceTavens = std::vector<KfCore::KfOoTaven*>;

// The key under which an object's build object is cached: its identity.
std::string GuidKey(const KfTomObjects::Guid& guid);
// The converted parameter and stop actions of the cue sheet that watch the
// object (the actions below it, matched by identity).
void SetWatchAndStopActions(const KfMakeKcbItemBase& item, const KfCore::KfOoCueSynth* object,
                            KfTomObjects::KfTomParameterAction::List& watch, KfTomObjects::KfTomStopAction::List& stop);

// Sequences: a cue or sub-sequence becomes a block sequence when it has
// blocks, else a simple sequence.
class KfMakeKcbTomCueSequence : public KfMakeKcbItemBase {
public:
    explicit KfMakeKcbTomCueSequence(const KfMakeKcbItemBase& item) : KfMakeKcbItemBase(item) {}

    KfTomObjects::KfTomObjectBase* Convert(KfCore::KfOoCueSynth* object, KfCore::KfOoCueSynth* enclosing,
                                           KfTomObjects::KfTomCommand::List commands, SequenceTavens inheritedTavens);
    // A sequence of one track of a synth, carrying the track's timeline.
    KfTomObjects::KfTomSequence* ConvertTrackAsSequence(KfCore::KfOoCueSynth* synthObject,
                                                        KfCore::KfOoCueSynthTrack* track,
                                                        const SequenceTavens& trackTavens);
};

// A cue or sub-sequence without blocks.
class ConvertTomSimpleSequence : public KfMakeKcbItemBase {
public:
    explicit ConvertTomSimpleSequence(const KfMakeKcbItemBase& item) : KfMakeKcbItemBase(item) {}

    KfTomObjects::KfTomSequence* Convert(KfCore::KfOoCueSynth* object, KfCore::KfOoCueSynth* enclosing,
                                         KfTomObjects::KfTomCommand::List commands, SequenceTavens inheritedTavens);
};

// The rules a sequence of the track transition by selector follows; each
// broken rule is reported once.
class ValidateTrackTransition : public KfMakeKcbItemBase {
public:
    explicit ValidateTrackTransition(const KfMakeKcbItemBase& item) : KfMakeKcbItemBase(item) {}

    // True when every rule holds.
    bool ValidateTrackTransitionSequence(KfCore::KfOoCueSynth* object);
    bool Reported() const { return mReported; }

private:
    void ValidateBeatSync();
    void ValidateTracks();
    void ValidateRegions(const KfCore::KfOoCueSynthTrack* track, const std::vector<KfCore::KfOoCueSynth*>& items);
    // Reports the message with the path text shortened below the project.
    void Report(ConfigItem::BuildMessageId id, const std::string& text);
    std::string PathText(const Selka::Selka2Object* object) const;

    KfCore::KfOoCueSynth* mObject = nullptr;
    bool mReported = false;
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
