#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "build/convert/KfMakeKcbItemBase.h"
#include "build/tom/KfTomBase.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSynth;
class KfOoEventBase;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomTrackBase;
}

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

// Lengths of build objects in milliseconds; all bits set is endless.
inline constexpr std::int64_t kInfiniteLength = -1;

// Project milliseconds as unsigned 64-bit microseconds, truncated; values
// beyond the signed range keep their top bit.
std::uint64_t MillisecondsToMicroseconds(double milliseconds);
// The larger of two lengths, endless winning.
std::int64_t LongerLength(std::int64_t a, std::int64_t b);
// The position of the text among the cue sheet's string values, added when
// missing; -1 without a cue sheet.
std::int32_t StringValuePosition(const KfMakeKcbItemBase& item, const std::string& text);

// The timed events of tracks: markers, the closing of a list and its length.
class KfMakeKcbTomEvent : public KfMakeKcbItemBase {
public:
    using Events = KfTomObjects::KfTomCommand::List;

    explicit KfMakeKcbTomEvent(const KfMakeKcbItemBase& item) : KfMakeKcbItemBase(item) {}

    // An event at `micros` less the window offset (milliseconds).
    KfTomObjects::KfTomCommand* MakeEvent(std::int32_t code, std::uint64_t micros, double windowOffset,
                                          std::vector<std::int32_t> ints = {}, std::vector<float> floats = {},
                                          KfTomObjects::KfTomBase* target = nullptr) const;
    // Appends the events of the markers; merged start markers leave the list.
    void ConvertSequenceMarkers(Events& events, std::vector<KfCore::KfOoEventBase*>& markers, double windowOffset,
                                std::int32_t& loopId) const;
    // Closes the list with the window end (when asked) and the terminator,
    // orders it and stores it in the track.
    void FinishEventList(KfTomObjects::KfTomTrackBase& track, Events events, bool windowEnd, double windowStart,
                         double windowEnd2) const;
    // Appends the start, repeat, random-timing, note, MIDI and end commands of
    // one track item. `counter` numbers the items that count; `endTime` is
    // set only when the item's end is enabled.
    void MakeItemCommands(KfCore::KfOoCueSynth& synth, KfTomObjects::KfTomBase* target, Events& commands,
                          double originMs, std::int32_t& counter, std::int32_t& endTime);
    // The events that play an item of a track at its time.
    void MakeItemEvents(const KfCore::KfOoCueSynth& item, KfTomObjects::KfTomObjectBase* played, Events& events,
                        double windowOffset) const;
    // The playback length of the ordered events from `first` on; returns the
    // position where the walk stopped.
    std::size_t ComputeLength(const Events& events, std::size_t first, std::int64_t loopId, std::int64_t loopCount,
                              std::int64_t startOffset, std::int64_t& length, bool& endFound,
                              std::int64_t& extension) const;
    // The length of a finished track.
    std::int64_t ComputeLength(const KfTomObjects::KfTomTrackBase& track) const;

private:
    // The events of the MIDI file's track that a MIDI track item plays;
    // false when the item makes no commands at all.
    bool MakeMidiCommands(const KfCore::KfOoCueSynth& item, Events& commands) const;
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
