#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "build/convert/KfMakeKcbItemBase.h"
#include "build/tom/KfTomPlayables.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSynth;
class KfOoCueSynthTrack;
class KfOoCueSynthInstrumentPluginTrack;
class KfOoCueSynthMIDITrack;
class KfOoTaven;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

// The TAVENs of a cue sheet made from their objects (those the filter
// keeps), windowed and offset as given; with `references` each one's
// controls are marked in the conversion's control map. Failures are left out.
KfTomObjects::KfTomTaven::List MakeLocalTavens(const KfMakeKcbItemBase& item,
                                               const std::vector<KfCore::KfOoTaven*>& tavens, double start,
                                               double end, const KfTomObjects::Guid& offset, bool references);
// Whether a track (or any object that may be left out) takes part in the
// build of the item's language.
bool IsConvertedTrack(const KfMakeKcbItemBase& item, const KfCore::KfOoCueSynth* track);

// ORs the control map of a reused object into the conversion's map.
void MergeControlMap(KfTomObjects::ByteVector& into, const KfTomObjects::ByteVector& from);
// A track's commands (after those given), its track-mono command and its
// pallet commands.
void SetTrackCommands(const KfMakeKcbItemBase& item, const KfCore::KfOoCueSynth* track,
                      KfTomObjects::KfTomTrack& tomTrack, KfTomObjects::KfTomCommand::List commands = {});

// The sound tracks of sequences and blocks.
class KfMakeKcbTomTrack : public KfMakeKcbItemBase {
public:
    using Events = KfTomObjects::KfTomCommand::List;

    explicit KfMakeKcbTomTrack(const KfMakeKcbItemBase& item) : KfMakeKcbItemBase(item) {}

    // Every sound track of the sequence object; returns the longest length.
    std::int64_t ConvertTracks(KfCore::KfOoCueSynth* sequenceObject, KfTomObjects::KfTomSequence& sequence,
                               const Events& sequenceEvents, const Events& extraEvents);
    // One track with all its items.
    KfTomObjects::KfTomTrack* ConvertTrack(KfCore::KfOoCueSynthTrack* track, const Events& sequenceEvents,
                                           const Events& extraEvents, KfTomObjects::KfTomObjectBase& owner,
                                           const KfTomObjects::Guid& ownerGuid, double windowOffset);
    // A track of the given items; the played objects join the owner's items.
    KfTomObjects::KfTomTrack* MakeTomTrack(const std::vector<KfCore::KfOoCueSynth*>& items,
                                           const Events& sequenceEvents, const Events& extraEvents,
                                           KfTomObjects::KfTomObjectBase& owner, const KfTomObjects::Guid& ownerGuid,
                                           double windowOffset);

    // The MIDI tracks of a MIDI cue into the sequence's and the cue sheet's
    // lists, each playing its track of the cue's MIDI file; returns the
    // longest length. A cue without a readable MIDI file fails the build.
    std::int64_t ConvertMidiCueTracks(KfCore::KfOoCueSynth* sequenceObject, KfTomObjects::KfTomSequence& sequence,
                                      const Events& sequenceEvents);
    KfTomObjects::KfTomMIDITrack* ConvertMidiTrack(KfCore::KfOoCueSynthMIDITrack* track, const Events& sequenceEvents);

    // Every instrument plug-in track of the sequence object into the
    // sequence's and the cue sheet's lists; returns the longest length.
    std::int64_t ConvertInstrumentPluginTracks(KfCore::KfOoCueSynth* sequenceObject,
                                               KfTomObjects::KfTomSequence& sequence, const Events& sequenceEvents,
                                               double windowOffset);
    // Null when the track has notes but names no bound plug-in.
    KfTomObjects::KfTomInstrumentTrack* ConvertInstrumentPluginTrack(KfCore::KfOoCueSynthInstrumentPluginTrack* track,
                                                                     const Events& sequenceEvents,
                                                                     double windowOffset);

private:
    void ConvertTrackItems(const std::vector<KfCore::KfOoCueSynth*>& items, KfTomObjects::KfTomObjectBase& owner,
                           const KfTomObjects::Guid& ownerGuid, Events& events, double windowOffset);
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
