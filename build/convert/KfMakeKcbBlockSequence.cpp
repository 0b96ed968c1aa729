#include "build/convert/KfMakeKcbBlockSequence.h"

#include <algorithm>

#include "build/convert/KfMakeKcbActionTrack.h"
#include "build/convert/KfMakeKcbBeatSync.h"
#include "build/convert/KfMakeKcbCommand.h"
#include "build/convert/KfMakeKcbEvent.h"
#include "build/convert/KfMakeKcbSequence.h"
#include "build/convert/KfMakeKcbTrack.h"
#include "build/convert/KfMakeKcfTaven.h"
#include "build/convert/KfMakeKcbTreeWalk.h"
#include "build/tom/KfTomCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoEvent.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

using namespace KfTomObjects;
using namespace KfCore;
namespace BuildMessage = KfLocalize::KfLocalizeBuilds::BuildMessage;

namespace {

// The code that ends a block's window and those that mark a track's role in
// transitions.
constexpr std::int32_t kBlockEndCode = 4050;
constexpr std::int32_t kTransitionTrackCode = 4051;
constexpr std::int32_t kFirstAfterTransitionCode = 4052;

std::vector<KfOoTaven*> TavensOfType(const std::vector<KfOoTaven*>& tavens, TavenActionType type, bool keep)
{
    std::vector<KfOoTaven*> selected;
    for (KfOoTaven* taven : tavens) {
        if ((taven->GetTavenActionType() == type) == keep) {
            selected.push_back(taven);
        }
    }
    return selected;
}

// Whether a time lies in the window; a window owns its start, not its end.
bool InWindow(double time, double start, double end) { return time >= start && time < end; }

} // namespace

KfTomBlockSequence* ConvertTomBlockSequence::Convert(KfOoCueSynth* object, KfOoCueSynth* enclosing,
                                                     KfTomCommand::List commands, Tavens inheritedTavens)
{
    const bool isCue = dynamic_cast<KfOoCueSynthCue*>(object) != nullptr;
    if (isCue && object->GetSynthType() != KfOoCueSynth::SynthType::SynthPolyphonic) {
        Fail(BuildMessage::BlocksNeedPolyphonic, {object->GetName()});
        return nullptr;
    }
    ConvertPropertys& state = *GetProperties();
    auto& cache = GetHashTables()->BlockSequenceByKey;
    const std::string key = GuidKey(object->GetOoUniqId());
    if (object->GetTomConverted()) {
        if (const auto found = cache.find(key); found != cache.end()) {
            state.SynthCreated = false;
            MergeControlMap(state.ControlMapAccumulator, found->second->GetTavenControlMap());
            if (isCue) {
                found->second->SetIsCueLevel(1);
            }
            return found->second;
        }
    }
    state.SynthCreated = true;
    auto* sequence = NewBuildObject<KfTomBlockSequence>();
    if (sequence == nullptr) {
        return nullptr;
    }
    // Cached before its blocks: a block that links back to the cue finds it
    // and reports the cycle instead of converting it again.
    cache[key] = sequence;
    object->SetTomConverted(true);
    sequence->SetGuid(object->GetOoUniqId());
    sequence->SetGuid2(object->GetOoUniqId());
    sequence->SetName(object->GetName());
    sequence->SetPlaybackRatio(static_cast<float>(object->GetPlaybackRatio()));
    sequence->SetType(GetSequenceType(object));
    KfMakeKcbBeatSyncInfo(*this).Convert(object);
    GetCueSheet()->GetBlockSequences().push_back(sequence);

    KfMakeTomCommand commandMaker(*this);
    for (KfTomCommand* command : commandMaker.ConvertTomObjectCommand(object, enclosing)) {
        commands.push_back(command);
    }
    sequence->SetCommands(std::move(commands));
    KfTomCommand::List pallets;
    commandMaker.MakeParameterPalletCommands(object, pallets);
    sequence->SetParameterPallet(std::move(pallets));

    Tavens tavens = TavensOfType(CollectTavens(object, object), TavenActionType::Random, false);
    for (KfOoTaven* inherited : TavensOfType(inheritedTavens, TavenActionType::AutoModulation, true)) {
        tavens.push_back(inherited);
    }
    sequence->SetLocalTavens(MakeLocalTavens(*this, tavens, 0.0, 0.0, Guid(), true));
    ConvertBlockSequenceTracks(object, *sequence);
    sequence->SetTavenControlMap(state.ControlMapAccumulator);
    ConvertBlocks(object, *sequence);
    SetWatchAndStopActions(*this, object, sequence->GetWatchActions(), sequence->GetStopActions());
    sequence->SetLength(kInfiniteLength);
    if (isCue) {
        sequence->SetIsCueLevel(1);
    }
    return sequence;
}

void ConvertTomBlockSequence::ConvertBlockSequenceTracks(KfOoCueSynth* object, KfTomBlockSequence& sequence)
{
    const auto tracks = TreeWalk::ChildrenOf<KfOoCueSynthTrack>(object);
    if (tracks.empty()) {
        return;
    }
    GetSequenceWorkSize(sequence.GetType(), static_cast<std::int32_t>(tracks.size()), object);
    KfTomTrack::List list = sequence.GetTracks();
    float switchSum = 0.0f;
    for (KfOoCueSynthTrack* track : tracks) {
        if (!IsConvertedTrack(*this, track)) {
            continue;
        }
        auto* tomTrack = NewBuildObject<KfTomTrack>();
        if (tomTrack == nullptr) {
            continue;
        }
        tomTrack->SetGuid(track->GetOoUniqId());
        tomTrack->SetGuid2(track->GetOoUniqId());
        KfTomCommand::List commands;
        const auto marker = [this, &commands](std::int32_t code) {
            if (auto* command = NewBuildObject<KfTomCommand>()) {
                command->SetCode(code);
                commands.push_back(command);
            }
        };
        if (track->GetTrackType() == KfOoCueSynth::TrackType::Transition) {
            marker(kTransitionTrackCode);
        } else if (track->GetTrackType() == KfOoCueSynth::TrackType::FirstAfterTransition) {
            marker(kFirstAfterTransitionCode);
        }
        SetTrackCommands(*this, track, *tomTrack, std::move(commands));
        tomTrack->SetLocalTavens(MakeLocalTavens(
            *this, TavensOfType(CollectTavens(track, track), TavenActionType::AutoModulation, true), 0.0, 0.0, Guid(),
            true));
        list.push_back(tomTrack);
        SetTrackSelectionValue(sequence.GetType(), track, object, tomTrack, switchSum);
    }
    sequence.SetTracks(std::move(list));
    if (switchSum > 1.0f) {
        Fail(BuildMessage::SwitchRangeOverOne, {object->GetName()});
    }
}

void ConvertTomBlockSequence::ConvertBlocks(KfOoCueSynth* object, KfTomBlockSequence& sequence)
{
    const auto blocks = TreeWalk::ChildrenOf<KfOoBlock>(object);
    if (blocks.empty()) {
        return;
    }
    // The curves cut into the blocks' windows carry their last point from
    // one window to the next in the scratch list. It starts empty and is left
    // empty: a point of an earlier conversion would begin this cue's first
    // window, and belongs to a root that may already be freed.
    ConfigItem::ClearStaticVector();
    struct EmptiedOnExit {
        ~EmptiedOnExit() { ConfigItem::ClearStaticVector(); }
    } emptiedOnExit;
    std::uint64_t runningStart = 0;
    std::int32_t loopId = 0;
    KfMakeKcbTomEvent eventMaker(*this);
    const Tavens randomTavens = TavensOfType(CollectTavens(object, object), TavenActionType::Random, true);
    KfTomBlock::List list;
    for (KfOoBlock* block : blocks) {
        const double s = GetBlockStartTime(block);
        const double d = block->GetBlockDuration();
        auto* tomBlock = NewBuildObject<KfTomBlock>();
        if (tomBlock == nullptr) {
            continue;
        }
        tomBlock->SetGuid(block->GetOoUniqId());
        tomBlock->SetNoTransitionAllowedBlocks(block->GetNoTransitionAllowedBlock());
        tomBlock->SetTransitionMode(static_cast<std::int32_t>(block->GetBlockTransitionMode()));
        tomBlock->SetNameIndex(StringValuePosition(*this, block->GetName()));
        tomBlock->SetStartPosition(static_cast<std::int64_t>(runningStart));
        const std::uint64_t length = MillisecondsToMicroseconds(d);
        tomBlock->SetLength(static_cast<std::int64_t>(length));
        runningStart += length;
        tomBlock->SetNumLoops(static_cast<std::int16_t>(block->GetBlockPlaybackLoopNum()));
        ConvertBlockTransition(block, *tomBlock, blocks);
        tomBlock->SetLocalTavens(MakeLocalTavens(*this, randomTavens, s, s + d, block->GetOoUniqId(), true));

        KfTomCommand::List blockEvents;
        std::vector<KfOoEventBase*> markers;
        for (KfOoEventBase* marker : TreeWalk::ChildrenOf<KfOoEventBase>(block->GetParent())) {
            if (InWindow(marker->GetEventStartTime(), s, s + d)) {
                markers.push_back(marker);
            }
        }
        if (!markers.empty()) {
            eventMaker.ConvertSequenceMarkers(blockEvents, markers, s, loopId);
        }
        KfTomCommand::List extraEvents;
        if (KfTomCommand* end = eventMaker.MakeEvent(kBlockEndCode, length, 0.0)) {
            extraEvents.push_back(end);
        }

        KfTomTrack::List tracks;
        KfMakeKcbTomTrack trackMaker(*this);
        for (KfOoCueSynthTrack* track : TreeWalk::ChildrenOf<KfOoCueSynthTrack>(object)) {
            if (!IsConvertedTrack(*this, track) || track->GetSynthType() != KfOoCueSynth::SynthType::Track) {
                continue;
            }
            std::vector<KfOoCueSynth*> items;
            for (KfOoCueSynth* item : TreeWalk::ChildrenOf<KfOoCueSynth>(track)) {
                if (InWindow(item->GetDelayTimeMS(), s, s + d)) {
                    items.push_back(item);
                }
            }
            KfTomTrack* tomTrack =
                trackMaker.MakeTomTrack(items, blockEvents, extraEvents, sequence, sequence.GetGuid(), s);
            if (tomTrack == nullptr) {
                continue;
            }
            tomTrack->SetGuid(track->GetOoUniqId());
            tomTrack->SetGuid2(track->GetOoUniqId());
            tomTrack->SetLocalTavens(MakeLocalTavens(
                *this, TavensOfType(CollectTavens(track, track), TavenActionType::Random, true), s, s + d,
                block->GetOoUniqId(), true));
            tracks.push_back(tomTrack);
        }
        tomBlock->SetTracks(std::move(tracks));

        KfMakeKcbTomActionTrack actionMaker(*this);
        KfTomActionTrack::List actionTracks;
        for (ActionTrackKind kind : {ActionTrackKind::Generic, ActionTrackKind::Player, ActionTrackKind::Selector,
                                     ActionTrackKind::Mixer, ActionTrackKind::Haptic}) {
            actionMaker.ConvertActionTracksOfKind(kind, object, actionTracks, blockEvents, s, s + d, true);
        }
        tomBlock->SetActionTracks(std::move(actionTracks));
        list.push_back(tomBlock);
    }
    sequence.SetBlocks(std::move(list));
}

double ConvertTomBlockSequence::GetBlockStartTime(const KfOoBlock* block) const
{
    const Selka::Selka2Object* parent = block->GetParent();
    if (!TreeWalk::IsExactly<KfOoCueSynthCue>(parent)) {
        Fail(BuildMessage::BlockParentNotCue, {const_cast<KfOoBlock*>(block)->GetPath()});
        return 0.0;
    }
    const auto blocks = TreeWalk::ChildrenOf<KfOoBlock>(parent);
    if (blocks.empty()) {
        Fail(BuildMessage::BlockNoneInCue, {const_cast<KfOoBlock*>(block)->GetPath()});
        return 0.0;
    }
    double start = 0.0;
    for (const KfOoBlock* sibling : blocks) {
        if (sibling == block) {
            break;
        }
        start += sibling->GetBlockDuration();
    }
    return start;
}

void ConvertTomBlockSequence::ConvertBlockTransition(const KfOoBlock* block, KfTomBlock& tomBlock,
                                                     const std::vector<KfOoBlock*>& blocks) const
{
    const std::string path = const_cast<KfOoBlock*>(block)->GetPath();
    switch (block->GetBlockTransitionDestinationType()) {
    case KfOoBlock::BlockTransitionDestinationType::None: tomBlock.SetPlaybackType(1); break;
    case KfOoBlock::BlockTransitionDestinationType::NextBlock: tomBlock.SetPlaybackType(0); break;
    case KfOoBlock::BlockTransitionDestinationType::BlockDestination:
        ConvertBlockDestinations(block, tomBlock, blocks);
        break;
    default: Fail(BuildMessage::BlockTransitionTypeUnsupported, {path}); return;
    }
    const auto timing = static_cast<int>(block->GetBlockTransitionTiming());
    if (timing < 0 || timing > 2) {
        Fail(BuildMessage::BlockTimingNotImplemented, {path});
        return;
    }
    tomBlock.SetTransitionTiming(timing);
    if (block->GetBlockTransitionTiming() == KfOoBlock::BlockTransitionTiming::Division) {
        tomBlock.SetTransitionTimingValue(static_cast<std::int16_t>(block->GetBlockDivisionNum() & 0xFFFF));
    }
    const auto behavior = static_cast<int>(block->GetBlockTransitionBehavior());
    if (behavior < 0 || behavior > 1) {
        Fail(BuildMessage::BlockTimingNotImplemented, {path});
        return;
    }
    tomBlock.SetJumpPreviousBehavior(behavior);
    // Blocks synchronise only on their start.
    tomBlock.SetJumpDestination(0);
}

void ConvertTomBlockSequence::ConvertBlockDestinations(const KfOoBlock* block, KfTomBlock& tomBlock,
                                                       const std::vector<KfOoBlock*>& blocks) const
{
    const std::string path = const_cast<KfOoBlock*>(block)->GetPath();
    const auto folders = TreeWalk::ChildrenOf<KfOoBlockDestFolder>(block);
    if (folders.empty()) {
        Fail(BuildMessage::BlockDestinationFolderMissing, {path});
        return;
    }
    const auto type = static_cast<int>(folders.front()->GetBlockDestType());
    if (type < 0 || type > 3) {
        Fail(BuildMessage::BlockTransitionTypeUnsupported, {path});
        return;
    }
    tomBlock.SetPlaybackType(type + 2);
    const auto destinations = TreeWalk::ChildrenOf<KfOoBlockDest>(folders.front());
    if (destinations.empty()) {
        Fail(BuildMessage::BlockDestinationMissing, {path});
        return;
    }
    std::vector<std::int16_t> numbers = tomBlock.GetDestinationBlockNumbers();
    KfTomBlock::List items = tomBlock.GetDestinationBlocks();
    for (const KfOoBlockDest* destination : destinations) {
        const auto found = std::find(blocks.begin(), blocks.end(), destination->GetDestinationBlock());
        std::uint16_t number = 65535;
        if (found != blocks.end() && destination->GetDestinationBlock() != nullptr) {
            number = static_cast<std::uint16_t>(found - blocks.begin());
        } else {
            Fail(BuildMessage::BlockDestinationNotInCue, {path});
        }
        numbers.push_back(static_cast<std::int16_t>(number));
        if (auto* item = NewBuildObject<KfTomBlock>()) {
            // The block table reads a destination's weight from here.
            item->SetWeight(destination->GetRandomWeight());
            items.push_back(item);
        }
    }
    tomBlock.SetDestinationBlockNumbers(std::move(numbers));
    tomBlock.SetDestinationBlocks(std::move(items));
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
