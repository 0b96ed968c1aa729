#include "build/convert/KfMakeKcbSequence.h"

#include <algorithm>
#include <set>

#include "build/convert/KfMakeKcbActionTrack.h"
#include "build/convert/KfMakeKcbBeatSync.h"
#include "build/convert/KfMakeKcbBlockSequence.h"
#include "build/convert/KfMakeKcbCommand.h"
#include "build/convert/KfMakeKcbEvent.h"
#include "build/convert/KfMakeKcbTrack.h"
#include "build/convert/KfMakeKcbTreeWalk.h"
#include "build/tom/KfTomCueSheet.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoBeatSync.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoEvent.h"
#include "model/KfOoParameterAction.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "model/KfOoWaveformRegion.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

using namespace KfTomObjects;
using namespace KfCore;
namespace BuildMessage = KfLocalize::KfLocalizeBuilds::BuildMessage;

namespace {

// The sequence type of the track transition by selector.
constexpr std::int32_t kTrackTransitionType = 8;

template <class Tom, class Project>
std::vector<Tom*> MatchById(const std::vector<Tom*>& converted, const KfOoCueSynth* object)
{
    std::vector<Tom*> matched;
    for (Project* action : TreeWalk::DescendantsOf<Project>(object)) {
        const auto found = std::find_if(converted.begin(), converted.end(), [action](const Tom* tom) {
            return tom != nullptr && qiv_uuid::Compare(tom->GetGuid(), action->GetOoUniqId()) == 0;
        });
        if (found != converted.end()) {
            matched.push_back(*found);
        }
    }
    return matched;
}

} // namespace

std::string GuidKey(const Guid& guid)
{
    std::string text;
    qiv_uuid::ToString(guid, text);
    return text;
}

void SetWatchAndStopActions(const KfMakeKcbItemBase& item, const KfOoCueSynth* object,
                            KfTomParameterAction::List& watch, KfTomStopAction::List& stop)
{
    watch = MatchById<KfTomParameterAction, KfOoParameterAction>(item.GetCueSheet()->GetParameterActions(), object);
    stop = MatchById<KfTomStopAction, KfOoStopAction>(item.GetCueSheet()->GetStopActions(), object);
}

KfTomObjectBase* KfMakeKcbTomCueSequence::Convert(KfOoCueSynth* object, KfOoCueSynth* enclosing,
                                                  KfTomCommand::List commands, SequenceTavens inheritedTavens)
{
    if (object == nullptr) {
        return nullptr;
    }
    if (object->GetIsBlockUseCue()) {
        return ConvertTomBlockSequence(*this).Convert(object, enclosing, std::move(commands),
                                                      std::move(inheritedTavens));
    }
    return ConvertTomSimpleSequence(*this).Convert(object, enclosing, std::move(commands), std::move(inheritedTavens));
}

KfTomSequence* ConvertTomSimpleSequence::Convert(KfOoCueSynth* object, KfOoCueSynth* enclosing,
                                                 KfTomCommand::List commands, SequenceTavens inheritedTavens)
{
    ConvertPropertys& state = *GetProperties();
    auto& cache = GetHashTables()->SequenceByKey;
    const std::string key = GuidKey(object->GetOoUniqId());
    const bool isCue = dynamic_cast<KfOoCueSynthCue*>(object) != nullptr;
    if (object->GetTomConverted()) {
        const auto found = cache.find(key);
        if (found != cache.end()) {
            state.SynthCreated = false;
            MergeControlMap(state.ControlMapAccumulator, found->second->GetTavenControlMap());
            if (isCue) {
                found->second->SetIsCueLevel(1);
            }
            return found->second;
        }
    }
    auto* sequence = NewBuildObject<KfTomSequence>();
    if (sequence == nullptr) {
        return nullptr;
    }
    sequence->SetGuid(object->GetOoUniqId());
    sequence->SetGuid2(object->GetOoUniqId());
    sequence->SetName(object->GetName());
    sequence->SetPlaybackRatio(static_cast<float>(object->GetPlaybackRatio()));
    sequence->SetType(GetSequenceType(object));
    sequence->SetNumHistories(object->GetRandomNoRepeatingCount());
    cache[key] = sequence;
    object->SetTomConverted(true);
    state.SynthCreated = true;
    KfMakeKcbBeatSyncInfo(*this).Convert(object);
    GetCueSheet()->GetSequences().push_back(sequence);
    sequence->SetTavenControlMap(ByteVector(kControlMapSize, 0));

    if (sequence->GetType() == kTrackTransitionType) {
        ValidateTrackTransition validator(*this);
        if (!validator.ValidateTrackTransitionSequence(object) && !validator.Reported()) {
            Fail(BuildMessage::TrackTransitionParameters, {object->GetName()});
        }
    }

    KfMakeTomCommand commandMaker(*this);
    for (KfTomCommand* command : commandMaker.ConvertTomObjectCommand(object, enclosing)) {
        commands.push_back(command);
    }
    sequence->SetCommands(std::move(commands));
    KfTomCommand::List pallets;
    commandMaker.MakeParameterPalletCommands(object, pallets);
    sequence->SetParameterPallet(std::move(pallets));

    SequenceTavens tavens = CollectTavens(object, object);
    tavens.insert(tavens.end(), inheritedTavens.begin(), inheritedTavens.end());
    sequence->SetLocalTavens(MakeLocalTavens(*this, tavens, 0.0, 0.0, Guid(), true));

    KfTomCommand::List sequenceEvents;
    std::vector<KfOoEventBase*> markers = TreeWalk::ChildrenOf<KfOoEventBase>(object);
    if (!markers.empty()) {
        std::int32_t loopId = 0;
        KfMakeKcbTomEvent(*this).ConvertSequenceMarkers(sequenceEvents, markers, 0.0, loopId);
    }

    std::int64_t longest = object->GetSynthType() == KfOoCueSynth::SynthType::MIDI
                               ? KfMakeKcbTomTrack(*this).ConvertMidiCueTracks(object, *sequence, sequenceEvents)
                               : KfMakeKcbTomTrack(*this).ConvertTracks(object, *sequence, sequenceEvents, {});
    KfMakeKcbTomActionTrack actionTracks(*this);
    KfTomActionTrack::List actions = sequence->GetActionTracks();
    for (ActionTrackKind kind : {ActionTrackKind::Generic, ActionTrackKind::Player, ActionTrackKind::Selector,
                                 ActionTrackKind::Mixer}) {
        longest = LongerLength(longest, actionTracks.ConvertActionTracksOfKind(kind, object, actions, sequenceEvents,
                                                                               0.0, 0.0, false));
    }
    const KfOoTargetConfigBase* target = GetTargetConfig();
    if (target != nullptr && !TreeWalk::IsExactly<KfOoTargetConfigPublic>(target)) {
        longest = LongerLength(longest, actionTracks.ConvertActionTracksOfKind(ActionTrackKind::Haptic, object,
                                                                               actions, sequenceEvents, 0.0, 0.0,
                                                                               false));
    }
    sequence->SetActionTracks(std::move(actions));
    const std::int64_t instruments =
        KfMakeKcbTomTrack(*this).ConvertInstrumentPluginTracks(object, *sequence, sequenceEvents, 0.0);
    longest = LongerLength(longest, instruments);
    sequence->SetLength(longest);
    sequence->SetTavenControlMap(state.ControlMapAccumulator);
    SetWatchAndStopActions(*this, object, sequence->GetWatchActions(), sequence->GetStopActions());
    if (isCue) {
        sequence->SetIsCueLevel(1);
    }
    return sequence;
}

KfTomSequence* KfMakeKcbTomCueSequence::ConvertTrackAsSequence(KfOoCueSynth* synthObject, KfOoCueSynthTrack* track,
                                                               const SequenceTavens& trackTavens)
{
    GetProperties()->SynthCreated = true;
    auto* sequence = NewBuildObject<KfTomSequence>();
    if (sequence == nullptr) {
        return nullptr;
    }
    sequence->SetGuid2(track->GetOoUniqId());
    sequence->SetGuid(synthObject->GetOoUniqId());
    sequence->SetName(track->GetName());
    KfTomCommand::List sequenceEvents;
    std::vector<KfOoEventBase*> markers = TreeWalk::ChildrenOf<KfOoEventBase>(synthObject);
    if (!markers.empty()) {
        std::int32_t loopId = 0;
        KfMakeKcbTomEvent(*this).ConvertSequenceMarkers(sequenceEvents, markers, 0.0, loopId);
    }
    KfTomTrack* tomTrack =
        KfMakeKcbTomTrack(*this).ConvertTrack(track, sequenceEvents, {}, *sequence, sequence->GetGuid(), 0.0);
    if (tomTrack != nullptr) {
        tomTrack->SetGuid(track->GetOoUniqId());
        tomTrack->SetGuid2(track->GetOoUniqId());
        SetTrackCommands(*this, track, *tomTrack);
        KfTomTaven::List tavens = tomTrack->GetLocalTavens();
        for (KfTomTaven* taven : MakeLocalTavens(*this, trackTavens, 0.0, 0.0, Guid(), true)) {
            tavens.push_back(taven);
        }
        tomTrack->SetLocalTavens(std::move(tavens));
        if (!tomTrack->GetEvents().empty()) {
            tomTrack->SetLength(KfMakeKcbTomEvent(*this).ComputeLength(*tomTrack));
            sequence->SetTracks({tomTrack});
            sequence->SetLength(tomTrack->GetLength());
        }
    }
    GetCueSheet()->GetSequences().push_back(sequence);
    return sequence;
}

std::string ValidateTrackTransition::PathText(const Selka::Selka2Object* object) const
{
    const auto* base = dynamic_cast<const KfOoBase*>(object);
    return base != nullptr ? base->GetToolObjectPath() : std::string();
}

void ValidateTrackTransition::Report(ConfigItem::BuildMessageId id, const std::string& text)
{
    std::string shortened = text;
    const auto* sheet = TreeWalk::AncestorOf<KfOoCueSheet>(mObject);
    const std::string root = sheet != nullptr ? PathText(sheet->GetParent()) : std::string();
    if (!root.empty() && shortened.find(root) != std::string::npos) {
        shortened.erase(0, std::min(root.size(), shortened.size()));
        if (!shortened.empty() && shortened.front() == '/') {
            shortened.erase(0, 1);
        }
    }
    Fail(id, {shortened});
    mReported = true;
}

bool ValidateTrackTransition::ValidateTrackTransitionSequence(KfOoCueSynth* object)
{
    mReported = false;
    mObject = object;
    ValidateBeatSync();
    const std::string path = PathText(object);
    if (object->GetIsBlockUseCue()) {
        Report(BuildMessage::TrackTransitionBlocks, path);
    }
    if (!TreeWalk::ChildrenOf<KfOoEventBase>(object).empty()) {
        Report(BuildMessage::TrackTransitionMarkers, path);
    }
    if (!TreeWalk::ChildrenOf<KfOoCueSynthActionTrack>(object).empty()) {
        Report(BuildMessage::TrackTransitionActionTrack, path);
    }
    ValidateTracks();
    return !mReported;
}

void ValidateTrackTransition::ValidateBeatSync()
{
    const std::string path = PathText(mObject);
    const auto beatSyncs = TreeWalk::DescendantsOf<KfOoBeatSync>(mObject);
    const bool anyUnlabelled = std::any_of(beatSyncs.begin(), beatSyncs.end(),
                                           [](const KfOoBeatSync* sync) { return sync->GetTargetLabel() == nullptr; });
    if (!anyUnlabelled) {
        Report(BuildMessage::TrackTransitionBeatSyncUnlabelled, path);
    }
    if (TreeWalk::DescendantsOf<KfOoBeatSyncParam>(mObject).empty()) {
        Report(BuildMessage::BeatSyncInfoMissing, path);
        return;
    }
    bool unlabelledHasOwn = false;
    for (const KfOoBeatSync* sync : beatSyncs) {
        std::vector<KfOoBeatSyncParam*> own;
        for (KfOoBeatSyncParam* param : TreeWalk::ChildrenOf<KfOoBeatSyncParam>(sync)) {
            if (TreeWalk::IsExactly<KfOoBeatSyncParam>(param)) {
                own.push_back(param);
            }
        }
        if (sync->GetTargetLabel() == nullptr) {
            unlabelledHasOwn = !own.empty();
        }
        if (own.size() >= 2) {
            Report(BuildMessage::BeatSyncInfoSeveral,
                   sync->GetTargetLabel() != nullptr ? sync->GetTargetLabel()->GetName() : std::string("None"));
        }
        if (!own.empty() && own.front()->GetDelayTimeMS() > 0.0) {
            Report(BuildMessage::BeatSyncInfoNotAtStart, path);
        }
    }
    if (!unlabelledHasOwn) {
        Report(BuildMessage::TrackTransitionBeatSyncInfoUnlabelled, {});
    }
}

void ValidateTrackTransition::ValidateTracks()
{
    const std::string path = PathText(mObject);
    std::vector<KfOoCueSynthTrack*> tracks;
    for (KfOoCueSynthTrack* track : TreeWalk::ChildrenOf<KfOoCueSynthTrack>(mObject)) {
        if (IsConvertedTrack(*this, track)) {
            tracks.push_back(track);
        }
    }
    std::set<const Selka::Selka2Object*> selectors;
    bool unlabelled = false;
    bool labelled = false;
    bool twice = false;
    std::set<const KfOoSelectorLabel*> labels;
    for (const KfOoCueSynthTrack* track : tracks) {
        const KfOoSelectorLabel* label = track->GetSelectorLabel();
        if (label == nullptr) {
            unlabelled = true;
            continue;
        }
        labelled = true;
        twice = twice || !labels.insert(label).second;
        selectors.insert(TreeWalk::AncestorOf<KfOoSelector>(label));
    }
    if (selectors.size() >= 2) {
        Report(BuildMessage::TrackTransitionSelectorsDiffer, path);
    }
    if (TreeWalk::IsExactly<KfOoCueSynthCue>(mObject)) {
        if (unlabelled) {
            Report(BuildMessage::TrackTransitionLabelMissing, path);
        } else if (twice) {
            Report(BuildMessage::TrackTransitionLabelTwice, path);
        }
    } else if (TreeWalk::IsExactly<KfOoCueSynthSubSynth>(mObject) && labelled) {
        Report(BuildMessage::TrackTransitionSubSequenceLabel, path);
    }
    for (const KfOoCueSynthTrack* track : tracks) {
        const auto items = TreeWalk::ChildrenOf<KfOoCueSynth>(track);
        if (!items.empty()) {
            ValidateRegions(track, items);
        }
    }
}

void ValidateTrackTransition::ValidateRegions(const KfOoCueSynthTrack* track, const std::vector<KfOoCueSynth*>& items)
{
    const std::string path = PathText(mObject);
    if (items.size() >= 2) {
        Report(BuildMessage::TrackTransitionRegions, path);
    }
    for (const KfOoCueSynth* item : items) {
        if (item->GetDelayTimeMS() > 0.0) {
            Report(BuildMessage::TrackTransitionRegionDelayed, path);
        }
        if (item->GetAutoRepeatInterval() > 0.0f) {
            Report(BuildMessage::TrackTransitionRegionRepeated, path);
        }
        if (item->GetPlaybackTimingRnd() > 0.0f) {
            Report(BuildMessage::TrackTransitionRegionTimingRandom, path);
        }
        if (!TreeWalk::IsExactly<KfOoCueSynthWaveform>(item)) {
            Report(BuildMessage::TrackTransitionRegionNotWaveform, PathText(track));
        }
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
