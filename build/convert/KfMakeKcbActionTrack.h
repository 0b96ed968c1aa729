#pragma once

#include <cstdint>
#include <vector>

#include "build/convert/KfMakeKcbItemBase.h"
#include "build/tom/KfTomPlayables.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoActionBase;
class KfOoCueSynth;
class KfOoCueSynthActionTrackBase;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

// The classes of action tracks, in the order sequences convert them.
enum class ActionTrackKind { Generic, Player, Selector, Mixer, Haptic };

// Action tracks: timed actions on cues, categories, the player, selectors
// and DSP settings.
class KfMakeKcbTomActionTrack : public KfMakeKcbItemBase {
public:
    using Events = KfTomObjects::KfTomCommand::List;

    explicit KfMakeKcbTomActionTrack(const KfMakeKcbItemBase& item) : KfMakeKcbItemBase(item) {}

    // The action tracks of that kind below the sequence object, appended to
    // `tracks` and (once each) to the cue sheet's list; returns the longest
    // length. Equal window bounds take every action.
    std::int64_t ConvertActionTracksOfKind(ActionTrackKind kind, KfCore::KfOoCueSynth* sequenceObject,
                                           KfTomObjects::KfTomActionTrack::List& tracks, const Events& sequenceEvents,
                                           double windowStart, double windowEnd, bool windowEndFlag);
    // One track; null when it is refused.
    KfTomObjects::KfTomActionTrack* Convert(ActionTrackKind kind, KfCore::KfOoCueSynthActionTrackBase* track,
                                            const Events& sequenceEvents, double windowStart, double windowEnd,
                                            bool windowEndFlag);
    // Actions whose start, on a 0.2 ms grid, lies in [start, end).
    static std::vector<KfCore::KfOoActionBase*> SelectActionsInWindow(double windowStart, double windowEnd,
                                                                      const KfCore::KfOoCueSynthActionTrackBase* track);

private:
    Events ConvertActions(const KfCore::KfOoCueSynthActionTrackBase* track,
                          const std::vector<KfCore::KfOoActionBase*>& actions, double windowStart);
    void ValidateActionTarget(const KfCore::KfOoCueSynthActionTrackBase* track, std::int32_t code);
    void ReportUnknownTarget(const KfCore::KfOoCueSynthActionTrackBase* track);
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
