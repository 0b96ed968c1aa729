#include "build/convert/KfMakeKcbTrack.h"

#include "build/convert/KfMakeKcbCommand.h"
#include "build/convert/KfMakeKcbCue.h"
#include "build/convert/KfMakeKcbEvent.h"
#include "build/convert/KfMakeKcbTreeWalk.h"
#include "build/convert/KfMakeKcfTaven.h"
#include "build/convert/KfMidiImport.h"
#include "build/tom/KfTomCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoSoundProgram.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "model/KfOoVoiceParam.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

using namespace KfTomObjects;
namespace BuildMessage = KfLocalize::KfLocalizeBuilds::BuildMessage;

namespace {

bool IsOwner(const KfTomObjectBase* object, const Guid& ownerGuid)
{
    if (const auto* sequence = dynamic_cast<const KfTomSequence*>(object)) {
        return sequence->GetGuid() == ownerGuid;
    }
    if (const auto* blocks = dynamic_cast<const KfTomBlockSequence*>(object)) {
        return blocks->GetGuid() == ownerGuid;
    }
    if (const auto* synth = dynamic_cast<const KfTomSynth*>(object)) {
        return synth->GetGuid() == ownerGuid;
    }
    return false;
}

// A track's selector label joins the cue sheet's string values under its
// selector's name.
void RegisterSelectorLabel(const KfMakeKcbItemBase& item, const KfCore::KfOoCueSynth& track)
{
    if (const KfCore::KfOoSelectorLabel* label = track.GetSelectorLabel()) {
        const Selka::Selka2Object* selector = label->GetParent();
        item.FindOrAddLabelValue(label->GetName(), selector != nullptr ? selector->GetName() : std::string());
    }
}

// Appends a track's curves and the curves its links designate, with their
// controls marked in the conversion's control map.
void AppendTrackTavens(const KfMakeKcbItemBase& item, KfCore::KfOoCueSynth& track, KfTomTaven::List& tavens)
{
    for (KfTomTaven* taven : MakeLocalTavens(item, KfMakeKcbItemBase::CollectTavens(&track, &track), 0.0, 0.0, Guid(),
                                             true)) {
        tavens.push_back(taven);
    }
}

} // namespace

KfTomTaven::List MakeLocalTavens(const KfMakeKcbItemBase& item, const std::vector<KfCore::KfOoTaven*>& tavens,
                                 double start, double end, const Guid& offset, bool references)
{
    KfTomTaven::List made;
    ConfigItem::KfMakeTomTaven maker(item);
    auto& map = item.GetProperties()->ControlMapAccumulator;
    if (map.size() < kControlMapSize) {
        map.resize(kControlMapSize, 0);
    }
    for (KfCore::KfOoTaven* taven : tavens) {
        if (taven == nullptr) {
            continue;
        }
        KfTomTaven* tomTaven = maker.MakeTomTaven(item.GetCueSheet(), item.GetConfig(), *taven, start, end, offset);
        if (tomTaven == nullptr) {
            continue;
        }
        if (references) {
            maker.ConvertReferences(*taven, map, item.GetConfig(), item.GetCueSheet());
        }
        made.push_back(tomTaven);
    }
    return made;
}

void MergeControlMap(ByteVector& into, const ByteVector& from)
{
    if (into.size() < kControlMapSize) {
        into.resize(kControlMapSize, 0);
    }
    for (std::size_t index = 0; index < from.size() && index < into.size(); ++index) {
        into[index] |= from[index];
    }
}

void SetTrackCommands(const KfMakeKcbItemBase& item, const KfCore::KfOoCueSynth* track, KfTomTrack& tomTrack,
                      KfTomCommand::List commands)
{
    KfMakeTomCommand commandMaker(item);
    for (KfTomCommand* command : commandMaker.ConvertTomObjectCommand(track, nullptr)) {
        commands.push_back(command);
    }
    if (KfTomCommand* mono = commandMaker.MakeTrackMonoCommand(track)) {
        commands.push_back(mono);
    }
    tomTrack.SetCommands(std::move(commands));
    KfTomCommand::List pallets;
    commandMaker.MakeParameterPalletCommands(track, pallets);
    tomTrack.SetParameterPallet(std::move(pallets));
}

bool IsConvertedTrack(const KfMakeKcbItemBase& item, const KfCore::KfOoCueSynth* track)
{
    return track != nullptr && !track->GetOmit() &&
           KfMakeKcbItemBase::IsForLanguage(track, item.GetLanguageSetting());
}

std::int64_t KfMakeKcbTomTrack::ConvertTracks(KfCore::KfOoCueSynth* sequenceObject, KfTomSequence& sequence,
                                              const Events& sequenceEvents, const Events& extraEvents)
{
    const auto tracks = TreeWalk::ChildrenOf<KfCore::KfOoCueSynthTrack>(sequenceObject);
    if (tracks.empty()) {
        return 0;
    }
    GetSequenceWorkSize(sequence.GetType(), static_cast<std::int32_t>(tracks.size()), sequenceObject);
    KfTomTrack::List list = sequence.GetTracks();
    std::int64_t longest = 0;
    float switchSum = 0.0f;
    for (KfCore::KfOoCueSynthTrack* track : tracks) {
        if (!IsConvertedTrack(*this, track)) {
            continue;
        }
        RegisterSelectorLabel(*this, *track);
        KfTomTrack* tomTrack = ConvertTrack(track, sequenceEvents, extraEvents, sequence, sequence.GetGuid(), 0.0);
        if (tomTrack == nullptr) {
            continue;
        }
        tomTrack->SetGuid(track->GetOoUniqId());
        tomTrack->SetGuid2(track->GetOoUniqId());
        SetTrackCommands(*this, track, *tomTrack);
        KfTomTaven::List tavens = tomTrack->GetLocalTavens();
        AppendTrackTavens(*this, *track, tavens);
        tomTrack->SetLocalTavens(std::move(tavens));
        list.push_back(tomTrack);
        tomTrack->SetLength(KfMakeKcbTomEvent(*this).ComputeLength(*tomTrack));
        longest = LongerLength(longest, tomTrack->GetLength());
        SetTrackSelectionValue(sequence.GetType(), track, sequenceObject, tomTrack, switchSum);
    }
    sequence.SetTracks(std::move(list));
    if (switchSum > 1.0f) {
        Fail(BuildMessage::SwitchRangeOverOne, {sequenceObject->GetName()});
    }
    return longest;
}

KfTomTrack* KfMakeKcbTomTrack::ConvertTrack(KfCore::KfOoCueSynthTrack* track, const Events& sequenceEvents,
                                            const Events& extraEvents, KfTomObjectBase& owner, const Guid& ownerGuid,
                                            double windowOffset)
{
    return MakeTomTrack(TreeWalk::ChildrenOf<KfCore::KfOoCueSynth>(track), sequenceEvents, extraEvents, owner,
                        ownerGuid, windowOffset);
}

KfTomTrack* KfMakeKcbTomTrack::MakeTomTrack(const std::vector<KfCore::KfOoCueSynth*>& items,
                                            const Events& sequenceEvents, const Events& extraEvents,
                                            KfTomObjectBase& owner, const Guid& ownerGuid, double windowOffset)
{
    Events events = sequenceEvents;
    events.insert(events.end(), extraEvents.begin(), extraEvents.end());
    auto* tomTrack = NewBuildObject<KfTomTrack>();
    if (tomTrack == nullptr) {
        return nullptr;
    }
    if (!items.empty()) {
        ConvertTrackItems(items, owner, ownerGuid, events, windowOffset);
    }
    KfMakeKcbTomEvent(*this).FinishEventList(*tomTrack, std::move(events), false, 0.0, 0.0);
    return tomTrack;
}

void KfMakeKcbTomTrack::ConvertTrackItems(const std::vector<KfCore::KfOoCueSynth*>& items, KfTomObjectBase& owner,
                                          const Guid& ownerGuid, Events& events, double windowOffset)
{
    KfTomObjectBase::List played = owner.GetChildren();
    ConvertPropertys& state = *GetProperties();
    for (KfCore::KfOoCueSynth* item : items) {
        if (item->GetOmit()) {
            continue;
        }
        const bool remembered = state.SynthCreated;
        state.SynthCreated = true;
        KfTomObjectBase* object = KfMakeKcbTomCueSynth(*this).Convert(item, nullptr, {});
        const bool reused = !state.SynthCreated;
        state.SynthCreated = remembered;
        if (object == nullptr) {
            continue;
        }
        KfMakeKcbTomEvent(*this).MakeItemEvents(*item, object, events, windowOffset);
        played.push_back(object);
        // Only a build object made before can already hold the owner, or be it.
        if (reused && (IsOwner(object, ownerGuid) || ContainsGuid(object, ownerGuid))) {
            Fail(BuildMessage::CueCyclicStructure, {item->GetName()});
            return;
        }
    }
    owner.SetChildren(std::move(played));
}

std::int64_t KfMakeKcbTomTrack::ConvertMidiCueTracks(KfCore::KfOoCueSynth* sequenceObject, KfTomSequence& sequence,
                                                     const Events& sequenceEvents)
{
    const auto tracks = TreeWalk::ChildrenOf<KfCore::KfOoCueSynthMIDITrack>(sequenceObject);
    if (tracks.empty()) {
        return 0;
    }
    GetSequenceWorkSize(sequence.GetType(), static_cast<std::int32_t>(tracks.size()), sequenceObject);
    const auto* cue = dynamic_cast<const KfCore::KfOoCueSynthCue*>(sequenceObject);
    const KfCore::KfOoMIDI* midi = cue != nullptr ? cue->GetLinkMidi() : nullptr;
    if (midi == nullptr) {
        Fail(BuildMessage::MidiObjectInvalid, {sequenceObject->GetName()});
        return 0;
    }
    KfMidiImport::MidiParser reader;
    if (const int failure = KfMidiImport::LoadMidiFile(reader, midi->GetMidiPath())) {
        FailWithText(KfMidiImport::EnumTextForKind(failure));
        return 0;
    }
    const std::uint16_t division = reader.GetDivision();

    KfTomMIDITrack::List list = sequence.GetMidiTracks();
    std::int64_t longest = 0;
    float switchSum = 0.0f;
    std::uint16_t number = 0;
    for (KfCore::KfOoCueSynthMIDITrack* track : tracks) {
        if (!IsConvertedTrack(*this, track)) {
            continue;
        }
        RegisterSelectorLabel(*this, *track);
        KfTomMIDITrack* tomTrack = ConvertMidiTrack(track, sequenceEvents);
        if (tomTrack == nullptr) {
            continue;
        }
        tomTrack->SetGuid(track->GetOoUniqId());
        tomTrack->SetGuid2(track->GetOoUniqId());
        tomTrack->SetMidiGuid(track->GetOoUniqId());
        // The MIDI-track rows read the commands, pallets and curves of their
        // own fields.
        SetTrackCommands(*this, track, *tomTrack);
        tomTrack->SetMidiCommands(tomTrack->GetCommands());
        tomTrack->SetMidiParameterPallet(tomTrack->GetParameterPallet());
        KfTomTaven::List tavens = tomTrack->GetMidiTavens();
        AppendTrackTavens(*this, *track, tavens);
        tomTrack->SetMidiTavens(std::move(tavens));
        tomTrack->SetSoundProgramNo(number++);
        tomTrack->SetTPQN(division);
        tomTrack->SetChannelNo(static_cast<std::uint16_t>(track->GetMidiChannel()));
        if (!tomTrack->GetEvents().empty()) {
            list.push_back(tomTrack);
            GetCueSheet()->GetMidiTracks().push_back(tomTrack);
            tomTrack->SetLength(KfMakeKcbTomEvent(*this).ComputeLength(*tomTrack));
            longest = LongerLength(longest, tomTrack->GetLength());
        }
        SetTrackSelectionValue(sequence.GetType(), track, sequenceObject, tomTrack, switchSum);
    }
    sequence.SetMidiTracks(std::move(list));
    if (switchSum > 1.0f) {
        Fail(BuildMessage::SwitchRangeOverOne, {sequenceObject->GetName()});
    }
    return longest;
}

KfTomMIDITrack* KfMakeKcbTomTrack::ConvertMidiTrack(KfCore::KfOoCueSynthMIDITrack* track, const Events& sequenceEvents)
{
    auto* tomTrack = NewBuildObject<KfTomMIDITrack>();
    if (tomTrack == nullptr) {
        return nullptr;
    }
    // Plug-in automation curves join the cue sheet's curves with their graphs.
    std::vector<KfCore::KfOoTaven*> automation;
    for (KfCore::KfOoTaven* taven : TreeWalk::ChildrenOf<KfCore::KfOoTaven>(track)) {
        if (taven->GetTavenType() == KfCore::TavenType::InstrumentPluginAutomation) {
            automation.push_back(taven);
        }
    }
    MakeLocalTavens(*this, automation, 0.0, 0.0, Guid(), false);

    Events events = sequenceEvents;
    KfMakeKcbTomEvent eventMaker(*this);
    std::int32_t counter = 0;
    std::int32_t endTime = 0;
    eventMaker.MakeItemCommands(*track, tomTrack, events, 0.0, counter, endTime);
    eventMaker.FinishEventList(*tomTrack, std::move(events), false, 0.0, 0.0);
    tomTrack->SetCommands(KfMakeTomCommand(*this).ConvertTomObjectCommand(track, nullptr));
    return tomTrack;
}

std::int64_t KfMakeKcbTomTrack::ConvertInstrumentPluginTracks(KfCore::KfOoCueSynth* sequenceObject,
                                                              KfTomSequence& sequence, const Events& sequenceEvents,
                                                              double windowOffset)
{
    const auto tracks = TreeWalk::ChildrenOf<KfCore::KfOoCueSynthInstrumentPluginTrack>(sequenceObject);
    if (tracks.empty()) {
        return 0;
    }
    GetProperties()->SynthCreated = true;
    KfTomInstrumentTrack::List list = sequence.GetInstrumentTracks();
    std::int64_t longest = 0;
    // These tracks always carry the omit flag, so it is not consulted.
    for (KfCore::KfOoCueSynthInstrumentPluginTrack* track : tracks) {
        KfTomInstrumentTrack* tomTrack = ConvertInstrumentPluginTrack(track, sequenceEvents, windowOffset);
        if (tomTrack == nullptr) {
            continue;
        }
        list.push_back(tomTrack);
        GetCueSheet()->GetInstrumentTracks().push_back(tomTrack);
        KfTomTaven::List tavens = tomTrack->GetLocalTavens();
        AppendTrackTavens(*this, *track, tavens);
        tomTrack->SetLocalTavens(std::move(tavens));
        tomTrack->SetLength(KfMakeKcbTomEvent(*this).ComputeLength(*tomTrack));
        longest = LongerLength(longest, tomTrack->GetLength());
    }
    sequence.SetInstrumentTracks(std::move(list));
    return longest;
}

KfTomInstrumentTrack* KfMakeKcbTomTrack::ConvertInstrumentPluginTrack(KfCore::KfOoCueSynthInstrumentPluginTrack* track,
                                                                      const Events& sequenceEvents,
                                                                      double windowOffset)
{
    const bool unbound =
        track->GetEffectName().empty() || track->GetVendorName().empty() || track->GetBoundPluginId() == 0;
    if (unbound && !TreeWalk::DescendantsOf<KfCore::KfOoInstrumentNoteEvent>(track).empty()) {
        ReportMessage("NoteEvent exists under Instrument Track. Instrument Track information is not exported.");
        return nullptr;
    }
    auto* tomTrack = NewBuildObject<KfTomInstrumentTrack>();
    if (tomTrack == nullptr) {
        return nullptr;
    }
    tomTrack->SetGuid(track->GetOoUniqId());
    tomTrack->SetPluginIndex(track->GetBoundPluginId());
    tomTrack->SetPluginName(track->GetVendorName() + "/" + track->GetEffectName());

    // The automation curves join the cue sheet's curves with their graphs;
    // the track lists them among its own curves afterwards.
    std::vector<KfCore::KfOoTaven*> automation;
    for (KfCore::KfOoTaven* taven : TreeWalk::ChildrenOf<KfCore::KfOoTaven>(track)) {
        if (TreeWalk::IsExactly<KfCore::KfOoTaven>(taven) &&
            taven->GetTavenType() == KfCore::TavenType::InstrumentPluginAutomation) {
            automation.push_back(taven);
        }
    }
    MakeLocalTavens(*this, automation, 0.0, 0.0, Guid(), false);

    Events events = sequenceEvents;
    KfMakeKcbTomEvent eventMaker(*this);
    eventMaker.MakeItemEvents(*track, tomTrack, events, windowOffset);
    eventMaker.FinishEventList(*tomTrack, std::move(events), false, 0.0, 0.0);
    tomTrack->SetCommands(KfMakeTomCommand(*this).ConvertTomObjectCommand(track, nullptr));
    return tomTrack;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
