#include "runtime/playback/cue/QivKestoExTrackTransition.h"

#include <algorithm>
#include <cstring>

#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/codec/QivKestoCodecBytes.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/playback/cue/QivKestoExBeatSync.h"
#include "runtime/playback/command/QivKestoExCommandStream.h"
#include "runtime/playback/cue/QivKestoExCueEngine.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/cue/QivKestoExSelectorLabel.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/playback/player/QivKestoExSoundPlayer.h"
#include "runtime/playback/cue/QivKestoExSynthStart.h"
#include "runtime/playback/cue/QivKestoExSynthSelect.h"
#include "runtime/playback/cue/QivKestoExTrackItem.h"
#include "runtime/playback/player/QivKestoSoundLock.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/voice/QivKestoPlayer.h"

using QivKestoCodecBytes::Be16;

namespace {

constexpr std::int32_t kTransitionMaxDepth = 8;
// Transition mark of a child: 1 a transition child, 2 one with its own
// parameter set (released with the child).
constexpr std::uint8_t kTransitionChild = 1;
constexpr std::uint8_t kTransitionOwnParameters = 2;
// The track-start record, in the playback records' category.
constexpr std::int32_t kTransitionApiTrackStart = 165;
constexpr std::uint8_t kTransitionRecordCategory = 3;
constexpr std::uint16_t kTransitionParamPlaybackId = 51;
constexpr std::uint16_t kTransitionParamTrackNo = 126;
constexpr std::uint16_t kTransitionParamUniqueId = 456;
// The parameters of a track that hold the id of the target playing when
// its start was asked for.
constexpr std::int32_t kTransitionTargetLow = 123;
constexpr std::int32_t kTransitionTargetHigh = 124;

struct TransitionState {
    QivKestoExTrackTransitionBySelectorCbFunc callback;
    void* user;
    // The hooks that the transition's own ones run before or after.
    QivKestoExSeqTrackHooks trackHooks;
    void (*releaseDataFader)(QivKestoExPlaybackInfo* info);
};
TransitionState g_transition{};

// The transition child that a track's sounds play in: the playback of a
// child sequence on the track, made for the given parent.
QivKestoExPlaybackInfo* TransitionChildOf(const QivKestoExPlaybackInfo* parent, const QivKestoExSeqTrackItem* track)
{
    for (const QivKestoExSeqPlaylistItem* item = track->items_head; item != nullptr; item = item->next) {
        if (item->kind != QIVKESTOEX_SEQ_ITEM_SEQUENCE)
            continue;
        const QivKestoExSequenceItem* s = qivKestoExSequencer_GetSequenceItem(static_cast<std::uint32_t>(item->id));
        QivKestoExPlaybackInfo* child = s != nullptr && s == item->voice ? s->playback : nullptr;
        if (child != nullptr && (child->serial & 1U) != 0 && child->transition_source != 0 &&
            child->transition_parent == parent && child->stop_requested == 0)
            return child;
    }
    return nullptr;
}

// The first reference item of a synth row: type << 16 | index, 0 none.
std::uint32_t TransitionTargetItem(const QivKestoExKcbSynthRow& row)
{
    if (row.referenceItems.data == nullptr || row.referenceItems.size < 4)
        return 0;
    return Be16(row.referenceItems.data) << 16 | Be16(row.referenceItems.data + 2);
}

// Starts the target synth's sound on the context's track and commits it.
void TransitionStartTarget(QivKestoCueEngineContext* c, QivKestoExSequenceItem* s, std::uint32_t item)
{
    c->origin = QIVKESTO_CUE_ORIGIN_IMPLICIT;
    c->item_index = static_cast<std::uint16_t>(item & 0xFFFF);
    if (item != 0)
        qivKestoCue_StartItem(static_cast<std::int32_t>(item >> 16), c);
    if (qivKestoExSequencer_HasQueuedItems() != 0)
        qivKestoCue_CommitVoiceRequests(c, s);
}

// The cross-fade of the parent's fader to the child. A child that the fader
// is still fading out (a label switched back at once) comes back in rather
// than being cut when its fade-out ends.
void TransitionFadeTo(QivKestoExFaderHn fader, QivKestoExPlaybackId child, bool holdFadeIn)
{
    if (fader == nullptr || fader->current == child)
        return;
    if (fader->previous == child)
        fader->previous = QIVKESTOEX_INVALID_PLAYBACK_ID;
    const std::int32_t fadeIn = fader->fadeInTime;
    if (holdFadeIn)
        fader->fadeInTime = 0;
    qivKestoExFader_OnPlaybackStart(fader, child);
    fader->fadeInTime = fadeIn;
}

void TransitionNotify(QivKestoExPlaybackInfo* parent, const QivKestoExSeqTrackItem* track)
{
    if (g_transition.callback == nullptr || parent == nullptr)
        return;
    QivKestoExTrackTransitionBySelectorInfo info{parent->player, qivKestoExPlaybackId_FromInfo(parent), nullptr,
                                                 nullptr};
    if (track->selector_label != QIVKESTO_NO_SELECTOR_LABEL)
        qivKestoExKcf_GetSelectorNames(static_cast<std::int32_t>(track->selector_label >> 16),
                                       static_cast<std::int32_t>(track->selector_label & 0xFFFF), &info.selector,
                                       &info.label);
    g_transition.callback(g_transition.user, &info);
}

void TransitionEnsureReleaseHook();

void TransitionWriteTrackStart(const QivKestoExPlaybackInfo* parent, const QivKestoExSeqTrackItem* source)
{
    const QivKestoExPlaybackId id = qivKestoExPlaybackId_FromInfo(parent);
    const std::uint16_t track = source->track_number;
    const std::uint64_t unique = parent->unique_id;
    const QivKestoLogParam params[] = {{kTransitionParamPlaybackId, &id},
                                       {kTransitionParamTrackNo, &track},
                                       {kTransitionParamUniqueId, &unique}};
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, kTransitionRecordCategory, 0, qivThread_GetCurrentId(),
                            qivKestoLog_GetTimeStamp(), kTransitionApiTrackStart, 3, params);
}

// The child's own parameter set, between its sequence and the source track,
// carries the fader's volume for this child alone.
void TransitionOwnParameters(QivKestoExPlaybackInfo* child, KestoSoundParameter* parentSet)
{
    if (parentSet == nullptr || child->parameter_area == nullptr)
        return;
    const KestoSoundParameterConfig config{parentSet->control_capacity, parentSet->category_group_capacity,
                                           parentSet->bus_send_capacity, parentSet->type};
    KestoSoundParameter* own = qivKestoSoundParameter_Create(config, child->parameter_area,
                                                             qivKestoSoundParameter_CalculateWorkSize(config));
    if (own == nullptr)
        return;
    TransitionEnsureReleaseHook();
    // The 3D references that the child took on its parent's set stay with it.
    qivKestoSoundParameter_Set3dSource(own, qivKestoSoundParameter_Get3dSource(parentSet));
    qivKestoSoundParameter_Set3dListener(own, qivKestoSoundParameter_Get3dListener(parentSet));
    child->parameters = own;
    child->transition_source = kTransitionOwnParameters;
}

bool TransitionHasOwnParameters(const QivKestoExPlaybackInfo* info)
{
    return info->depth > 0 && info->transition_source == kTransitionOwnParameters && info->parameters != nullptr;
}

void TransitionReleaseDataFader(QivKestoExPlaybackInfo* info)
{
    if (g_transition.releaseDataFader != nullptr)
        g_transition.releaseDataFader(info);
    if (auto* fader = static_cast<QivKestoExFaderHn>(info->data_fader)) {
        qivKestoFader_Stop(fader->lowLevelHn);
        qivKestoExFader_ReturnToPool(fader);
        info->data_fader = nullptr;
    }
    if (TransitionHasOwnParameters(info)) {
        qivKestoSoundParameter_Release(info->parameters);
        info->parameters = nullptr;
    }
}

// Modules that set the release hooks at library start keep the others, so
// the transition's is put back whenever it is missing.
void TransitionEnsureReleaseHook()
{
    QivKestoExPlaybackReleaseHooks hooks = qivKestoExPlaybackInfo_GetReleaseHooks();
    if (hooks.release_data_fader == TransitionReleaseDataFader)
        return;
    g_transition.releaseDataFader = hooks.release_data_fader;
    hooks.release_data_fader = TransitionReleaseDataFader;
    qivKestoExPlaybackInfo_SetReleaseHooks(&hooks);
}

std::int32_t TransitionIsTransitionPlayback(const QivKestoExPlaybackInfo* playback)
{
    const auto* root = static_cast<const QivKestoExSequenceInfo*>(playback->sequence);
    for (const QivKestoExSequenceItem* s = root != nullptr ? root->items_head : nullptr; s != nullptr; s = s->next)
        if (s->sequence_type == QIVKESTO_SELECT_TRANSITION_BY_SELECTOR)
            return 1;
    return 0;
}

// A transition job at its sync beat: the waiting child takes over from the
// one that plays.
std::int32_t TransitionRunJob(QivKestoExBeatSyncInfoObj* info, QivKestoExBeatSyncJob* job)
{
    QivKestoExPlaybackInfo* child = qivKestoExPlaybackId_GetInfo(job->playback_id);
    QivKestoExPlaybackInfo* parent = qivKestoExPlaybackId_GetInfo(job->second_playback_id);
    auto* track = static_cast<QivKestoExSeqTrackItem*>(job->data);
    if (child == nullptr)
        return 1;
    // The track is trusted only while it still holds the child.
    if (track != nullptr && TransitionChildOf(parent, track) != child)
        track = nullptr;
    if (parent != nullptr && parent->data_fader != nullptr) {
        // The switch waits until the new track's player is there and has
        // no data change pending, so it starts on its first sample.
        const KestoSoundPlayer* sp = qivKestoExPlaybackInfo_GetSoundPlayer(child);
        QivKestoPlayerHn player = sp != nullptr && child->sounds_head != nullptr
                                      ? qivKestoSoundPlayer_GetFirstStreamPlayer(sp, child->sounds_head->complex_info_id)
                                      : nullptr;
        if (player == nullptr || qivKestoPlayer_HasPendingNextData(player) != 0)
            return 0;
        QivKestoCueTransitionPlayerState state{0, qivKestoPlayer_GetSampleLimit(player),
                                               qivKestoPlayer_IsDataEnd(player), qivKestoPlayer_GetLoopLimit(player)};
        if (!qivKestoPlayer_GetNumPlayedSamples(player, &state.played, nullptr) ||
            qivKestoCue_TransitionWaitsForPlayer(state))
            return 0;
        // The switch is made: the pair that told the start about the
        // playing target is spent.
        if (track != nullptr)
            qivKestoSoundParameter_ClearPair123(track->parameters);
        TransitionFadeTo(static_cast<QivKestoExFaderHn>(parent->data_fader), job->playback_id, false);
        if (track != nullptr)
            TransitionNotify(parent, track);
    } else {
        // No fader brings it in: it plays as it is rather than held silent.
        qivKestoExPlaybackInfo_SetParameter(child, QIVKESTOEX_FADER_VOLUME_PARAMETER, 1.0F);
    }
    qivKestoExPlaybackInfo_SetPauseFlags(child, QIVKESTOEX_PAUSE_PREPARED, false);
    info->transition_track = track;
    return 1;
}

void TransitionEnsureJobServices()
{
    QivKestoExBeatSyncJobServices services = qivKestoExBeatSync_GetJobServices();
    if (services.run_transition == TransitionRunJob)
        return;
    services.is_transition_playback = TransitionIsTransitionPlayback;
    services.run_transition = TransitionRunJob;
    qivKestoExBeatSync_SetJobServices(&services);
}

// Kind-3 items of selector tracks live while their child sequence does.
std::int32_t TransitionSequenceExists(void*, QivKestoExSeqPlaylistItem* item)
{
    const QivKestoExSequenceItem* s = qivKestoExSequencer_GetSequenceItem(static_cast<std::uint32_t>(item->id));
    return s != nullptr && s == item->voice ? 1 : 0;
}

void TransitionStopSequence(void*, QivKestoExSeqPlaylistItem* item, std::int32_t reason, std::int32_t now)
{
    if (TransitionSequenceExists(nullptr, item) == 0)
        return;
    QivKestoExPlaybackInfo* child = static_cast<QivKestoExSequenceItem*>(item->voice)->playback;
    if (child == nullptr)
        return;
    if (now != 0)
        qivKestoExPlaybackInfo_StopImmediately(child, reason);
    else
        qivKestoExPlaybackInfo_Stop(child, reason);
}

std::int64_t TransitionRunTrack(QivKestoExSeqTrackItem* track, QivKestoExSequenceItem* s, QivKestoCueEngineContext* c,
                                std::int64_t elapsedUs)
{
    if (s->sequence_type == QIVKESTO_SELECT_TRANSITION_BY_SELECTOR && track->pending_item != -1)
        qivKestoSeqTrack_Retrigger(track, s);
    return g_transition.trackHooks.run != nullptr ? g_transition.trackHooks.run(track, s, c, elapsedUs) : elapsedUs;
}

std::int32_t TransitionQuietTrack(QivKestoExSeqTrackItem* track, QivKestoExSequenceItem* s, std::int64_t elapsedUs)
{
    if (s->sequence_type == QIVKESTO_SELECT_TRANSITION_BY_SELECTOR && track->pending_item != -1)
        return 0;
    return g_transition.trackHooks.quiet != nullptr ? g_transition.trackHooks.quiet(track, s, elapsedUs) : 0;
}

std::int32_t TransitionTrackSettled(const QivKestoExSeqTrackItem* track, const QivKestoExSequenceItem* s)
{
    if (s->sequence_type == QIVKESTO_SELECT_TRANSITION_BY_SELECTOR && track->pending_item != -1)
        return 0;
    return g_transition.trackHooks.settled != nullptr ? g_transition.trackHooks.settled(track, s) : 0;
}

} // namespace

void qivKestoEx_SetTrackTransitionBySelectorCallback(QivKestoExTrackTransitionBySelectorCbFunc callback, void* user)
{
    KestoSoundApiLock lock;
    g_transition.callback = callback;
    g_transition.user = user;
}

QivKestoExFaderHn qivKestoExPlaybackInfo_GetDataFader(QivKestoExPlaybackInfo* info)
{
    if (info == nullptr)
        return nullptr;
    if (info->data_fader == nullptr) {
        QivKestoExFaderHn fader = qivKestoExFader_AllocateFromPool();
        if (fader == nullptr)
            return nullptr;
        TransitionEnsureReleaseHook();
        fader->player = info->player;
        info->data_fader = fader;
    }
    return static_cast<QivKestoExFaderHn>(info->data_fader);
}

std::int32_t qivKestoCue_IsTransitionTarget(const QivKestoCueEngineContext* c)
{
    if (c->origin != QIVKESTO_CUE_ORIGIN_SELECTOR || c->current_sequence == nullptr || c->track == nullptr)
        return 0;
    QivKestoExKcbSynthRow row{};
    if (qivKestoExKcb_GetSynthRow(c->cue_sheet, c->item_index, &row) == 0)
        return 0;
    const std::uint32_t type = TransitionTargetItem(row) >> 16;
    return type != QIVKESTO_ITEM_SYNTH && type != QIVKESTO_ITEM_SEQUENCE ? 1 : 0;
}

void qivKestoCue_PrepareTransitionSequence(QivKestoCueEngineContext* c, QivKestoExSequenceItem*)
{
    QivKestoExPlaybackInfo* playback = c->playback;
    if (QivKestoExFaderHn fader = qivKestoExPlaybackInfo_GetDataFader(playback)) {
        fader->fadeInTime = c->transition_fade_in;
        fader->fadeOutTime = c->transition_fade_out;
        fader->startOffset = static_cast<std::int32_t>(c->transition_offsets[0]) - c->transition_offsets[1];
        fader->curveType = c->transition_setting;
    }
    if (playback != nullptr && playback->beat_sync_head != nullptr) {
        auto* info = static_cast<QivKestoExBeatSyncInfoObj*>(playback->beat_sync_head);
        info->transition_offset = std::min(c->transition_offsets[0], c->transition_offsets[1]);
    }
}

void qivKestoCue_StartTrackTransition(QivKestoCueEngineContext* c)
{
    if (qivKestoExKcf_IsRegistered(0) == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2016061003:Playback has been canceled. The track-transition data must be registered KCF.");
        return;
    }
    QivKestoExPlaybackInfo* parent = c->playback;
    QivKestoExSeqTrackItem* source = c->track;
    QivKestoExSequenceItem* owner = c->current_sequence;
    QivKestoExKcbSynthRow row{};
    if (parent == nullptr || source == nullptr || qivKestoExKcb_GetSynthRow(c->cue_sheet, c->item_index, &row) == 0)
        return;
    const std::uint32_t target = TransitionTargetItem(row);

    if (QivKestoExPlaybackInfo* child = TransitionChildOf(parent, source)) {
        auto* root = static_cast<QivKestoExSequenceInfo*>(child->sequence);
        QivKestoExSequenceItem* s = root != nullptr ? root->items_head : nullptr;
        QivKestoExSeqTrackItem* track = s != nullptr ? s->tracks_head : nullptr;
        if (track == nullptr) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2015091703:Track resources can not be found.");
            return;
        }
        QivKestoCueEngineContext inner = *c;
        inner.playback = child;
        inner.sequence_root = root;
        inner.current_sequence = s;
        inner.track = track;
        inner.parameter_block = nullptr;
        inner.taken_blocks = nullptr;
        TransitionStartTarget(&inner, s, target);
        qivKestoCue_ReleaseParameterBlocks(&inner);
        TransitionFadeTo(static_cast<QivKestoExFaderHn>(parent->data_fader), qivKestoExPlaybackId_FromInfo(child),
                         true);
        return;
    }
    if (parent->depth >= kTransitionMaxDepth) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2013112803:Data hierarchy overflow.");
        return;
    }
    if (qivKestoExSequencer_HasQueuedItems() != 0)
        qivKestoCue_CommitVoiceRequests(c, owner);

    // With beat sync, a switch between tracks waits for the next sync beat;
    // the new track is held silent until then.
    auto* beatSync = static_cast<QivKestoExBeatSyncInfoObj*>(parent->beat_sync_head);
    QivKestoExBeatSyncJob* job = nullptr;
    bool hold = false;
    if (parent->children.count > 0 && beatSync != nullptr) {
        job = qivKestoExBeatSync_AllocateJob();
        for (QivKestoExPlaybackInfo* other = parent->children.head; job != nullptr && other != nullptr;
             other = other->child_node.next)
            hold = hold || (other->transition_source != 0 && other->stop_requested == 0);
    }

    QivKestoExPlaybackInfo* child = qivKestoExPlaybackInfo_AllocateChild(parent, QIVKESTOEX_PLAYBACK_KIND_TRANSITION);
    QivKestoExSeqPlaylistItem* link = child != nullptr ? qivKestoExSequencer_AllocatePlaylistItem() : nullptr;
    if (link == nullptr) {
        if (child != nullptr)
            qivKestoExPlaybackInfo_Free(child);
        if (job != nullptr)
            qivKestoExBeatSync_FreeJob(job);
        return;
    }
    child->transition_source = kTransitionChild;
    child->transition_parent = parent;
    child->data_kind = parent->data_kind;
    child->cue_sheet = parent->cue_sheet;
    child->cue_id = parent->cue_id;
    child->cue_name = parent->cue_name;
    child->cue_index = parent->cue_index;
    child->cue_sheet_guid = parent->cue_sheet_guid;
    TransitionOwnParameters(child, parent->parameters);
    qivKestoLog_WritePlaybackId(child, parent);

    QivKestoCueEngineContext inner = *c;
    inner.playback = child;
    inner.current_sequence = nullptr;
    inner.sequence_root = nullptr;
    inner.parameter_block = nullptr;
    inner.taken_blocks = nullptr;
    QivKestoExSequenceItem* s = qivKestoCue_MakeSequence(&inner);
    if (s == nullptr) {
        qivKestoExSequencer_FreePlaylistItem(link);
        qivKestoExPlaybackInfo_Free(child);
        if (job != nullptr)
            qivKestoExBeatSync_FreeJob(job);
        return;
    }
    // The child's sounds follow the source track's parameters.
    if (child->parameters != nullptr && child->parameters != parent->parameters && source->parameters != nullptr) {
        qivKestoSoundParameter_SetOwner(child->parameters, source->parameters);
        qivKestoSoundParameter_SetChild(child->parameters, source->parameters);
    }
    link->kind = QIVKESTOEX_SEQ_ITEM_SEQUENCE;
    link->id = static_cast<std::int32_t>(s->id);
    link->voice = s;
    link->owner = source;
    qivKestoExSequencer_AppendToTrack(source, link);

    if (qivKestoCue_ApplySetupStream(&inner, s->parameters, QIVKESTOEX_KCB_TABLE_SYNTH_COMMAND, row.commandIndex,
                                     QIVKESTO_COMMAND_MODE_LEVEL) == 0) {
        s->stopped = 1;
        qivKestoSeqTrack_Remove(source, link);
        qivKestoExSequencer_FreePlaylistItem(link);
        if (job != nullptr)
            qivKestoExBeatSync_FreeJob(job);
        return;
    }
    s->sequence_index = c->item_index;
    if (c->start_offset_us > 0) {
        s->start_offset_us = c->start_offset_us;
        s->seeking = 1;
    }

    QivKestoExSeqTrackItem* track = qivKestoExSequencer_AllocateTrackItem();
    if (track == nullptr) {
        s->stopped = 1;
        if (job != nullptr)
            qivKestoExBeatSync_FreeJob(job);
        return;
    }
    qivKestoSeqTrack_Reset(track);
    // No cursor: the source track runs the commands, this one holds the sound.
    track->stream_start = source->stream_start;
    track->track_number = 0;
    track->depth = child->depth;
    track->state = 0;
    if (track->parameters != nullptr && s->parameters != nullptr)
        qivKestoSoundParameter_SetOwner(track->parameters, s->parameters);
    qivKestoExSequencer_AddTrack(s, track);
    inner.previous_track = source;
    inner.track = track;
    inner.current_sequence = s;
    inner.track_number = 0;

    auto* fader = static_cast<QivKestoExFaderHn>(parent->data_fader);
    if (fader != nullptr)
        qivKestoExPlaybackInfo_SetPauseFlags(child, QIVKESTOEX_PAUSE_HELD, true);
    TransitionStartTarget(&inner, s, target);
    qivKestoCue_ReleaseParameterBlocks(&inner);

    const QivKestoExPlaybackId childId = qivKestoExPlaybackId_FromInfo(child);
    if (job != nullptr) {
        TransitionEnsureJobServices();
        job->kind = QIVKESTOEX_BEAT_SYNC_JOB_TRACK_TRANSITION;
        job->playback_id = childId;
        job->second_playback_id = qivKestoExPlaybackId_FromInfo(parent);
        job->data = source;
        if (hold) {
            qivKestoExPlaybackInfo_SetParameter(child, QIVKESTOEX_FADER_VOLUME_PARAMETER, 0.0F);
            qivKestoExPlaybackInfo_SetPauseFlags(child, QIVKESTOEX_PAUSE_PREPARED, true);
        }
        qivKestoExBeatSync_AddJob(beatSync, job);
    } else {
        TransitionFadeTo(fader, childId, true);
        if (beatSync != nullptr)
            beatSync->transition_track = source;
        TransitionNotify(parent, source);
    }
    TransitionWriteTrackStart(parent, source);
}

bool qivKestoCue_TransitionWaitsForPlayer(const QivKestoCueTransitionPlayerState& state)
{
    constexpr std::int32_t kLoopUntilStopped = -2;
    constexpr std::int32_t kLoopWithoutEnd = -3;
    if (state.played < static_cast<std::int64_t>(state.sampleLimit))
        return false;
    return state.dataEnd ? state.loopLimit == kLoopUntilStopped : state.loopLimit != kLoopWithoutEnd;
}

void qivKestoSeqTrack_Retrigger(QivKestoExSeqTrackItem* track, QivKestoExSequenceItem* s)
{
    QivKestoExPlaybackInfo* playback = s->playback;
    if (playback == nullptr || playback->stop_requested != 0 || track->pending_item == -1)
        return;
    if (track->waiting != 0) {
        if (track->items_head != nullptr)
            return;
        track->waiting = 0;
    }
    if (track->selector_label == QIVKESTO_NO_SELECTOR_LABEL ||
        qivKestoCue_IsSelectorLabelSet(playback, track->selector_label) == 0)
        return;
    std::int32_t playing = 0;
    for (QivKestoExSeqTrackItem* other = s->tracks_head; other != nullptr; other = other->next)
        for (QivKestoExSeqPlaylistItem* item = other != track ? other->items_head : nullptr; item != nullptr;
             item = item->next)
            playing += item->kind == QIVKESTOEX_SEQ_ITEM_SEQUENCE ? 1 : 0;
    // Only a switch away from another playing track starts this one again.
    if (playing == 0)
        return;
    track->waiting = 1;
    // Coming back to this track drops a switch that still waits for its beat.
    if (TransitionChildOf(playback, track) != nullptr)
        for (auto* info = static_cast<QivKestoExBeatSyncInfoObj*>(playback->beat_sync_head); info != nullptr;
             info = info->next)
            qivKestoExBeatSync_CancelTransitionJobs(info);
    // The start learns which target plays now (the low and high halves of
    // its id), unless it is this track's own or a switch is still queued.
    auto* sync = static_cast<QivKestoExBeatSyncInfoObj*>(playback->beat_sync_head);
    auto* playingTrack = sync != nullptr ? static_cast<QivKestoExSeqTrackItem*>(sync->transition_track) : nullptr;
    if (sync != nullptr && sync->jobs.count == 0 && playingTrack != nullptr && playingTrack != track &&
        track->parameters != nullptr)
        if (const QivKestoExPlaybackInfo* target = TransitionChildOf(playback, playingTrack)) {
            const auto id = static_cast<std::uint64_t>(qivKestoExPlaybackId_FromInfo(target));
            qivKestoSoundParameter_SetInt(track->parameters, kTransitionTargetLow,
                                          static_cast<std::int32_t>(id & 0xFFFFFFFFU));
            qivKestoSoundParameter_SetInt(track->parameters, kTransitionTargetHigh, static_cast<std::int32_t>(id >> 32));
        }
    QivKestoCueEngineContext c;
    qivKestoCue_InitContext(&c);
    c.cue_sheet = s->cue_sheet;
    c.playback = playback;
    c.track = track;
    c.track_number = track->track_number;
    c.item_index = static_cast<std::uint16_t>(track->pending_item);
    c.start_offset_us = track->pending_offset_us;
    std::memcpy(c.rack_ids, track->rack_ids, sizeof c.rack_ids);
    if (playback->player != nullptr)
        c.rng = qivKestoExPlayer_GetRng(playback->player);
    qivKestoCue_StartItemFromTrack(&c, s, static_cast<std::int32_t>(track->pending_item_type), 0);
    qivKestoCue_ReleaseParameterBlocks(&c);
}

void qivKestoCue_InstallTrackTransition()
{
    static const bool done = [] {
        const QivKestoExSeqTrackHooks* current = qivKestoExSequencer_GetTrackHooks();
        g_transition.trackHooks = current != nullptr ? *current : QivKestoExSeqTrackHooks{};
        QivKestoExSeqTrackHooks hooks = g_transition.trackHooks;
        hooks.run = TransitionRunTrack;
        hooks.quiet = TransitionQuietTrack;
        hooks.settled = TransitionTrackSettled;
        qivKestoExSequencer_SetTrackHooks(&hooks);
        QivKestoExSeqItemServices services = *qivKestoSeqItem_GetServices();
        if (services.sequenceExists == nullptr)
            services.sequenceExists = TransitionSequenceExists;
        if (services.stopSequence == nullptr)
            services.stopSequence = TransitionStopSequence;
        qivKestoSeqItem_SetServices(&services);
        TransitionEnsureJobServices();
        return true;
    }();
    (void)done;
}
