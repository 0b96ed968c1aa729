#include "runtime/playback/cue/QivKestoExSynthStart.h"

#include <cstring>

#include "runtime/base/QivErr.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/mixer/QivKestoExOutputPort.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/command/QivKestoExCommandStream.h"
#include "runtime/playback/cue/QivKestoExCueEngine.h"
#include "runtime/playback/category/QivKestoExCueLimit.h"
#include "runtime/playback/player/QivKestoExPlaybackCancel.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerParameter.h"
#include "runtime/playback/cue/QivKestoExSelectorLabel.h"
#include "runtime/playback/cue/QivKestoExSequence.h"
#include "runtime/playback/command/QivKestoExSequenceCommand.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/playback/player/QivKestoExSoundPlayer.h"
#include "runtime/playback/cue/QivKestoExSynthSelect.h"
#include "runtime/playback/cue/QivKestoExTrackItem.h"
#include "runtime/playback/cue/QivKestoExTrackTransition.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"

namespace {

constexpr std::int32_t kSynthStartPlayPreparing = 1;
constexpr std::int32_t kSynthStartPlayPlaying = 2;
constexpr std::int32_t kSynthStartEndOfSequence = 49;

std::int32_t SynthStartLabelIsSet(void* user, std::uint16_t labelIndex);

// The sequence whose tracks age, for timers that fire meanwhile.
QivKestoExSequenceItem* g_synthStartAgeing = nullptr;
QivKestoExTrackKindHooks g_synthStartKinds{};
QivKestoCueBlockEndFunc g_synthStartBlockEnd = nullptr;

QivKestoExRngHn SynthStartRng(const QivKestoCueEngineContext* c)
{
    return c->rng != nullptr ? c->rng : qivKestoEx_GetRng();
}

// Runs a set-up stream of a command table row on a parameter set; false
// when the stream refused the start.
bool SynthStartApply(QivKestoCueEngineContext* c, KestoSoundParameter* set, std::int32_t table, std::int32_t row,
                     std::int32_t mode)
{
    QivKestoExKcbBytes bytes{};
    if (set == nullptr || row == 0xFFFF || qivKestoExKcb_GetCommandStream(c->cue_sheet, table, row, &bytes) == 0 ||
        bytes.size == 0)
        return true;
    // Loading keeps the cue sheet's bytes writable, so time stamps may go back.
    const QivKestoExCommandBytes stream{bytes.data, bytes.size, const_cast<std::uint8_t*>(bytes.data)};
    QivKestoExCueLimitRecord record{};
    std::int32_t go = 1;
    qivKestoExParameterCommand_Apply(set, &stream, c, &record, mode, &go);
    return go != 0;
}

// --- Track hooks ---------------------------------------------------------------

std::int32_t SynthStartVoicePlaying(void*, QivKestoExSeqPlaylistItem* item)
{
    const auto* player = static_cast<const KestoSoundPlayer*>(item->voice);
    if (player == nullptr || item->delivered < 0)
        return 0;
    const std::int32_t status = qivKestoSoundPlayer_GetPlaybackStatus(player, static_cast<std::int32_t>(item->delivered));
    return status == kSynthStartPlayPreparing || status == kSynthStartPlayPlaying ? 1 : 0;
}

void SynthStartStopVoice(void*, QivKestoExSeqPlaylistItem* item, std::int32_t reason, std::int32_t)
{
    auto* player = static_cast<KestoSoundPlayer*>(item->voice);
    if (player != nullptr && item->delivered >= 0)
        qivKestoSoundPlayer_StopElements(player, static_cast<std::int32_t>(item->delivered), reason);
}

// The cue engine places starts on the default rack from the sequence's
// start time, sample-accurately, and delays other starts from now; the
// interpreter's offsets count from the current step.
std::uint64_t SynthStartOffset(const QivKestoCueEngineContext* c, const QivKestoExSequenceItem* s,
                               std::int64_t stepOffsetUs)
{
    bool defaultRack = s != nullptr;
    for (std::int32_t i = 0; defaultRack && i < QIVKESTO_CUE_RACK_IDS && c->rack_ids[i] != 0xFF; ++i)
        defaultRack = c->rack_ids[i] == 0;
    for (std::int32_t i = 0; defaultRack && i < QIVKESTO_CUE_OUTPUT_PORTS && c->output_ports[i] != nullptr; ++i)
        defaultRack = qivKestoExOutputPort_GetRackId(static_cast<QivKestoExOutputPortHn>(c->output_ports[i])) == 0;
    std::int64_t offset = stepOffsetUs;
    if (defaultRack)
        offset += qivKestoExSequencer_GetCurrentTime() - s->start_time_us;
    return static_cast<std::uint64_t>(offset > 0 ? offset : 0);
}

void SynthStartTimerItem(void*, QivKestoExSeqTrackItem* track, std::uint32_t item, std::int64_t offsetUs)
{
    QivKestoExSequenceItem* s = g_synthStartAgeing;
    if (s == nullptr)
        return;
    QivKestoCueEngineContext c;
    qivKestoCue_InitContext(&c);
    c.cue_sheet = s->cue_sheet;
    c.playback = s->playback;
    c.track = track;
    c.track_number = track->track_number;
    c.item_index = static_cast<std::uint16_t>(item);
    qivKestoCue_TakeOutputRouting(&c, track);
    if (c.playback != nullptr && c.playback->player != nullptr)
        c.rng = qivKestoExPlayer_GetRng(c.playback->player);
    qivKestoCue_StartItemFromTrack(&c, s, static_cast<std::int32_t>(item >> 16), SynthStartOffset(&c, s, offsetUs));
    qivKestoCue_ReleaseParameterBlocks(&c);
}

struct SynthStartRun {
    QivKestoExSequenceItem* sequence;
    QivKestoCueEngineContext* context;
};

void SynthStartSound(void* user, QivKestoExSeqTrackItem* track, const QivKestoExSeqSoundStart* start)
{
    auto* run = static_cast<SynthStartRun*>(user);
    QivKestoCueEngineContext* c = run->context;
    c->item_index = start->index;
    c->track = track;
    c->track_number = track->track_number;
    c->duration_us = start->durationUs;
    c->note_number = start->note;
    c->velocity = start->velocity;
    c->program_number = static_cast<std::uint16_t>(start->program);
    const std::int64_t seek = c->start_offset_us;
    c->start_offset_us = start->seekUs;
    qivKestoCue_StartItemFromTrack(c, run->sequence, start->type, SynthStartOffset(c, run->sequence, start->offsetUs));
    c->start_offset_us = seek;
    c->duration_us = 0;
}

void SynthStartEndSequence(void* user, QivKestoExSeqTrackItem*)
{
    auto* run = static_cast<SynthStartRun*>(user);
    if (qivKestoExSequencer_HasQueuedItems() != 0)
        qivKestoCue_CommitVoiceRequests(run->context, run->sequence);
    QivKestoExSequenceItem* s = run->sequence;
    if (s->stopped == 0 && s->looping == 0) {
        s->stopped = 1;
        s->stop_reason = kSynthStartEndOfSequence;
    }
}

const char* SynthStartString(void* user, std::uint16_t index)
{
    return qivKestoExKcb_GetString(static_cast<SynthStartRun*>(user)->sequence->cue_sheet, index);
}

// The other track kinds' commands, with the run's context and sequence.
void SynthStartKindHooks(QivKestoExSeqCommandHooks& hooks)
{
    if (g_synthStartKinds.action != nullptr)
        hooks.action = [](void* user, QivKestoExSeqTrackItem* t, std::uint16_t code, const std::uint8_t* payload,
                          std::uint32_t length) {
            auto* run = static_cast<SynthStartRun*>(user);
            g_synthStartKinds.action(run->context, run->sequence, t, code, payload, length);
        };
    if (g_synthStartKinds.instrumentNote != nullptr)
        hooks.instrumentNote = [](void* user, QivKestoExSeqTrackItem* t, std::uint16_t code, const char* name,
                                  std::uint8_t value, std::uint8_t control) {
            auto* run = static_cast<SynthStartRun*>(user);
            g_synthStartKinds.instrumentNote(run->context, run->sequence, t, code, name, value, control);
        };
    if (g_synthStartKinds.instrumentEvent != nullptr)
        hooks.instrumentEvent = [](void* user, QivKestoExSeqTrackItem* t, std::int32_t kind) {
            auto* run = static_cast<SynthStartRun*>(user);
            g_synthStartKinds.instrumentEvent(run->context, run->sequence, t, kind);
        };
    if (g_synthStartKinds.midiBroadcast != nullptr)
        hooks.midiBroadcast = [](void* user, QivKestoExSeqTrackItem* t, std::uint8_t channel,
                                 const std::uint8_t* block, std::uint32_t length) {
            auto* run = static_cast<SynthStartRun*>(user);
            g_synthStartKinds.midiBroadcast(run->context, run->sequence, t, channel, block, length);
        };
}

// A track past its last command, with no time-driven TAVEN and no stop
// timer, runs no command: its run would only note the elapsed time.
std::int32_t SynthStartQuietTrack(QivKestoExSeqTrackItem* track, QivKestoExSequenceItem*, std::int64_t elapsedUs)
{
    if (track->state == 1 || track->state == 2 || track->time_taven != 0xFFFF ||
        track->stop_timer_us != QIVKESTOEX_SEQ_NEVER)
        return 0;
    track->user[0] = static_cast<std::uint64_t>(elapsedUs);
    return 1;
}

std::int64_t SynthStartRunTrack(QivKestoExSeqTrackItem* track, QivKestoExSequenceItem* s, QivKestoCueEngineContext* c,
                                std::int64_t elapsedUs)
{
    // What the track was given, for ageing after the commands.
    track->user[0] = static_cast<std::uint64_t>(elapsedUs);
    qivKestoCue_TakeOutputRouting(c, track);
    SynthStartRun run{s, c};
    QivKestoExSeqCommandHooks hooks{};
    hooks.user = &run;
    hooks.startSound = SynthStartSound;
    hooks.endSequence = SynthStartEndSequence;
    hooks.blockEnd = [](void* user, QivKestoExSeqTrackItem* t) {
        auto* r = static_cast<SynthStartRun*>(user);
        if (g_synthStartBlockEnd != nullptr)
            g_synthStartBlockEnd(t, r->sequence, r->context);
    };
    hooks.string = SynthStartString;
    hooks.labelIsSet = [](void* user, std::uint16_t labelIndex) {
        return SynthStartLabelIsSet(static_cast<SynthStartRun*>(user)->context, labelIndex);
    };
    SynthStartKindHooks(hooks);
    QivKestoExSeqCommandStep step{};
    step.elapsedUs = elapsedUs;
    step.firstTrack = track == s->tracks_head ? 1 : 0;
    step.seek = s->seeking;
    step.pendingStartOffsetUs = &c->start_offset_us;
    step.lookAheadUs = s->lookahead_offset_us;
    step.speed = s->speed > 0.0F ? s->speed : 1.0F;
    step.sequenceTimeUs = s->position_us < 0 ? 0 : s->position_us;
    step.sequencePositionUs = step.sequenceTimeUs;
    step.serverPeriodUs = qivKestoExSequencer_GetServerPeriod();
    // A first track at a transition waits for the block jump, which no
    // block sequence makes here.
    step.mayStartSounds = track->transition_role == 1 ? 0 : 1;
    step.rng = SynthStartRng(c);
    step.player = s->playback != nullptr ? s->playback->player : nullptr;
    step.playbackId = s->playback_id;
    step.hooks = &hooks;
    return qivKestoSeqTrack_ExecuteCommands(track, &step);
}

// The ageing of a finished track whose items are all sounds without a
// duration only asks whether each still plays: while no complex was taken,
// freed or moved on and the items are the same, every answer is the same.
// The mark in the track's interpreter words: 1 the count + 1 (0 none), 2 to
// 4 the item list it found.
constexpr std::size_t kAgedMark = 1;

bool SynthStartAgedAlike(const QivKestoExSeqTrackItem* track, std::uint64_t generation)
{
    return track->user[kAgedMark] == generation + 1 &&
           track->user[kAgedMark + 1] == reinterpret_cast<std::uintptr_t>(track->items_head) &&
           track->user[kAgedMark + 2] == reinterpret_cast<std::uintptr_t>(track->items_tail) &&
           track->user[kAgedMark + 3] == static_cast<std::uint64_t>(track->item_count);
}

void SynthStartMarkAged(QivKestoExSeqTrackItem* track, std::uint64_t generation)
{
    bool settled = track->state != 1 && track->state != 2;
    for (const QivKestoExSeqPlaylistItem* item = track->items_head; settled && item != nullptr; item = item->next)
        settled = (item->kind == QIVKESTOEX_SEQ_ITEM_VOICE || item->kind == QIVKESTOEX_SEQ_ITEM_GENERATED ||
                   item->kind == QIVKESTOEX_SEQ_ITEM_MIDI_VOICE) &&
                  item->duration_us <= 0;
    track->user[kAgedMark] = settled ? generation + 1 : 0;
    track->user[kAgedMark + 1] = reinterpret_cast<std::uintptr_t>(track->items_head);
    track->user[kAgedMark + 2] = reinterpret_cast<std::uintptr_t>(track->items_tail);
    track->user[kAgedMark + 3] = static_cast<std::uint64_t>(track->item_count);
}

// Quiet for any elapsed time (as SynthStartQuietTrack), aged alike and
// alive (as qivKestoSeqTrack_IsAlive finds a track without an instrument).
std::int32_t SynthStartTrackSettled(const QivKestoExSeqTrackItem* track, const QivKestoExSequenceItem*)
{
    return track->state != 1 && track->state != 2 && track->time_taven == 0xFFFF &&
                   track->stop_timer_us == QIVKESTOEX_SEQ_NEVER && track->instrument_voice == nullptr &&
                   (track->items_head != nullptr || track->pending_item != -1) &&
                   SynthStartAgedAlike(track, qivKestoComplexInfo_GetGeneration())
               ? 1
               : 0;
}

void SynthStartAgeTrack(QivKestoExSeqTrackItem* track, QivKestoExSequenceItem* s, std::int64_t)
{
    const std::uint64_t generation = qivKestoComplexInfo_GetGeneration();
    if (track->state != 1 && track->state != 2 && SynthStartAgedAlike(track, generation)) {
        track->user[0] = 0;
        return;
    }
    g_synthStartAgeing = s;
    QivKestoExRngHn rng = s->playback != nullptr && s->playback->player != nullptr
                              ? qivKestoExPlayer_GetRng(s->playback->player)
                              : qivKestoEx_GetRng();
    const QivKestoExSeqAgeStep step{static_cast<std::int64_t>(track->user[0]), s->lookahead_offset_us, rng};
    qivKestoSeqTrack_AgeItems(track, &step);
    track->user[0] = 0;
    g_synthStartAgeing = nullptr;
    // Read before the walk: a change it made leaves the mark behind.
    SynthStartMarkAged(track, generation);
}

void SynthStartStopTrack(QivKestoExSeqTrackItem* track, std::int32_t reason)
{
    qivKestoSeqTrack_StopAll(track, reason, 0);
}

// --- Starts ------------------------------------------------------------------

struct SynthStartWalk {
    QivKestoCueEngineContext* context;
    QivKestoExSequenceItem* sequence;
    bool synth;
    std::int32_t started;
    std::int32_t type;
};

// Selections that choose among tracks tell the player which one played.
void SynthStartNotifyTrack(const SynthStartWalk& walk, std::int32_t number)
{
    const bool notifies = walk.synth ? walk.type >= QIVKESTO_SELECT_SEQUENTIAL && walk.type <= QIVKESTO_SELECT_COMBO_SEQUENTIAL
                                     : walk.type >= QIVKESTO_SELECT_SEQUENTIAL && walk.type <= QIVKESTO_SELECT_SWITCH_SELECTOR;
    QivKestoExPlaybackInfo* playback = walk.context->playback;
    if (!notifies || playback == nullptr || playback->player == nullptr ||
        playback->player->trackInfoCallback == nullptr)
        return;
    const QivKestoExPlaybackTrackInfo info{static_cast<std::uint32_t>(qivKestoExPlaybackId_FromInfo(playback)),
                                           walk.type, number};
    playback->player->trackInfoCallback(playback->player->trackInfoUser, &info);
}

QivKestoExSeqTrackItem* SynthStartMakeTrack(SynthStartWalk& walk, std::int32_t number)
{
    QivKestoExSeqTrackItem* track = qivKestoExSequencer_AllocateTrackItem();
    if (track == nullptr)
        return nullptr;
    const std::int32_t busy = track->state;
    qivKestoSeqTrack_Reset(track);
    track->state = busy;
    track->track_number = static_cast<std::uint16_t>(number);
    track->depth = walk.context->playback != nullptr ? walk.context->playback->depth : 0;
    std::memcpy(track->rack_ids, walk.context->rack_ids, sizeof track->rack_ids);
    if (track->parameters != nullptr && walk.sequence->parameters != nullptr)
        qivKestoSoundParameter_SetOwner(track->parameters, walk.sequence->parameters);
    return track;
}

void SynthStartSequenceTrack(void* user, std::int32_t number, std::uint32_t entry)
{
    auto& walk = *static_cast<SynthStartWalk*>(user);
    QivKestoCueEngineContext* c = walk.context;
    QivKestoExKcbTrackRow row{};
    // A track index beyond the track table starts nothing.
    if (qivKestoExKcb_GetTrackRow(c->cue_sheet, static_cast<std::int32_t>(entry), &row) == 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2012082701:Could not find specified cue. (Track index %d)",
                       static_cast<std::int64_t>(entry));
        return;
    }
    QivKestoExSeqTrackItem* track = SynthStartMakeTrack(walk, number);
    if (track == nullptr)
        return;
    QivKestoExKcbBytes events{};
    if (row.eventIndex != 0xFFFF &&
        qivKestoExKcb_GetCommandStream(c->cue_sheet, QIVKESTOEX_KCB_TABLE_TRACK_EVENT, row.eventIndex, &events) != 0 &&
        events.size != 0) {
        track->stream_start = track->stream_cursor = events.data;
        track->stream_end = events.data + events.size;
    }
    track->command_index = row.commandIndex;
    track->time_balance_us = 0;
    track->state = 1;
    QivKestoExCommandTrackItem* before = c->current_track;
    c->current_track = &track->command;
    // The label a track's set-up names is the track's own.
    const std::uint32_t label = c->selector_label;
    c->selector_label = QIVKESTO_NO_SELECTOR_LABEL;
    const bool set = SynthStartApply(c, track->parameters, QIVKESTOEX_KCB_TABLE_TRACK_COMMAND, row.commandIndex,
                                     QIVKESTO_COMMAND_MODE_TRACK) &&
                     SynthStartApply(c, track->parameters, QIVKESTOEX_KCB_TABLE_TRACK_PARAMETER_PALLET,
                                     row.parameterPallet, QIVKESTO_COMMAND_MODE_LEVEL);
    track->selector_label = c->selector_label;
    c->selector_label = label;
    c->current_track = before;
    if (!set) {
        qivKestoExSequencer_FreeTrackItem(track, c->playback);
        return;
    }
    qivKestoExSequencer_AddTrack(walk.sequence, track);
    if (g_synthStartKinds.trackAdded != nullptr)
        g_synthStartKinds.trackAdded(c, walk.sequence, track, &row);
    ++walk.started;
    SynthStartNotifyTrack(walk, number);
}

void SynthStartChild(void* user, std::int32_t number, std::uint32_t entry)
{
    auto& walk = *static_cast<SynthStartWalk*>(user);
    QivKestoExSeqTrackItem* track = SynthStartMakeTrack(walk, number);
    if (track == nullptr)
        return;
    track->state = 0;
    qivKestoExSequencer_AddTrack(walk.sequence, track);
    QivKestoCueEngineContext inner = *walk.context;
    inner.parameter_block = nullptr;
    inner.taken_blocks = nullptr;
    inner.current_sequence = walk.sequence;
    inner.track = track;
    inner.track_number = static_cast<std::uint16_t>(number);
    inner.item_index = static_cast<std::uint16_t>(entry);
    inner.origin = QIVKESTO_CUE_ORIGIN_SYNTH_CHILD;
    qivKestoCue_StartItem(static_cast<std::int32_t>(entry >> 16), &inner);
    if (qivKestoExSequencer_HasQueuedItems() != 0)
        qivKestoCue_CommitVoiceRequests(&inner, walk.sequence);
    qivKestoCue_ReleaseParameterBlocks(&inner);
    walk.context->started_voices += inner.started_voices;
    ++walk.started;
    SynthStartNotifyTrack(walk, number);
}

// The selector warnings name the cue as the player selected it.
struct SynthStartSelectorWarning {
    const char* byName;
    const char* byId;
    const char* byIndex;
};

constexpr SynthStartSelectorWarning kSynthStartNoLabel{
    "W2013122001:This cue(name:%s) need selector information. Please set selector information to player.",
    "W2013122000:This cue(id:%d) need selector information. Please set selector information to player.",
    "W2013122002:This cue(index:%d) need selector information. Please set selector information to player."};
constexpr SynthStartSelectorWarning kSynthStartNoTransitionLabel{
    "W2016010601:This cue(name:%s) need selector information. Please set selector information to player.",
    "W2016010600:This cue(id:%d) need selector information. Please set selector information to player.",
    "W2016010602:This cue(index:%d) need selector information. Please set selector information to player."};
constexpr SynthStartSelectorWarning kSynthStartNoKcfSelector{
    "W2018121301:The KCF does not have the selector information that Cue(name:%s) needs.",
    "W2018121300:The KCF does not have the selector information that Cue(id:%d) needs.",
    "W2018121302:The KCF does not have the selector information that Cue(index:%d) needs."};

void SynthStartWarnSelector(QivKestoCueEngineContext* c, const SynthStartSelectorWarning& warning)
{
    const QivKestoExPlayerDataSelection* selection =
        c->playback != nullptr && c->playback->player != nullptr ? &c->playback->player->selection : nullptr;
    if (selection != nullptr && selection->kind == QIVKESTOEXPLAYER_DATA_CUE_NAME)
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, warning.byName,
                       reinterpret_cast<std::intptr_t>(selection->text != nullptr ? selection->text : ""));
    else if (selection != nullptr && selection->kind == QIVKESTOEXPLAYER_DATA_CUE_ID)
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, warning.byId, selection->value);
    else
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, warning.byIndex, selection != nullptr ? selection->value : c->item_index);
}

// True when the sequence plays no track; a selector sequence then says what
// it lacks. A selector-transition sequence sets up every track but plays
// none while no track's label is set.
bool SynthStartNothingChosen(QivKestoCueEngineContext* c, const QivKestoExSequenceItem* s, std::int32_t type,
                             std::int32_t started)
{
    if (type == QIVKESTO_SELECT_TRANSITION_BY_SELECTOR) {
        if (started == 0)
            SynthStartWarnSelector(c, kSynthStartNoKcfSelector);
        else if (qivKestoCue_HasTrackWithSetLabel(c->playback, s) == 0)
            SynthStartWarnSelector(c, kSynthStartNoTransitionLabel);
        else
            return false;
        return true;
    }
    if (started != 0)
        return false;
    if (type == QIVKESTO_SELECT_SWITCH_SELECTOR)
        SynthStartWarnSelector(c, kSynthStartNoLabel);
    return true;
}

QivKestoExSequenceItem* SynthStartSequenceOf(QivKestoCueEngineContext* c, std::uint16_t index)
{
    QivKestoExSequenceItem* s = qivKestoCue_MakeSequence(c);
    if (s == nullptr)
        return nullptr;
    s->sequence_index = index;
    if (c->start_offset_us > 0) {
        s->start_offset_us = c->start_offset_us;
        s->seeking = 1;
    }
    return s;
}

// A selector label of the cue sheet's list is set when the player holds it,
// or the playback's set-up added it.
std::int32_t SynthStartLabelIsSet(void* user, std::uint16_t labelIndex)
{
    const auto* c = static_cast<const QivKestoCueEngineContext*>(user);
    const char* selector = nullptr;
    const char* label = nullptr;
    std::int32_t selectorIndex = -1;
    std::int32_t labelNumber = -1;
    if (qivKestoExKcb_GetSelectorLabelRef(c->cue_sheet, labelIndex, &selector, &label) == 0 ||
        qivKestoExKcf_FindSelectorLabel(selector, label, &selectorIndex, &labelNumber) == 0 || selectorIndex < 0 ||
        labelNumber < 0)
        return 0;
    const auto wanted = static_cast<std::uint32_t>(selectorIndex) << 16 | static_cast<std::uint32_t>(labelNumber);
    for (std::int32_t i = 0; i < c->selector_label_count && i < 8; ++i) {
        if (c->selector_labels[i] == wanted)
            return 1;
    }
    const QivKestoExPlayerParameter* store =
        c->playback != nullptr && c->playback->player != nullptr ? c->playback->player->parameter : nullptr;
    for (std::int32_t i = 0; store != nullptr && i < store->selectorLabelCount; ++i) {
        if (store->selectorLabels[i] == wanted)
            return 1;
    }
    return 0;
}

QivKestoExSelectInput SynthStartInput(QivKestoCueEngineContext* c)
{
    QivKestoExSelectInput input{};
    input.rng = SynthStartRng(c);
    input.forcedTrack = c->forced_track;
    input.switchValue = c->switch_value;
    input.combo.loopBackIndex = c->combo_loop_back_index;
    input.combo.intervalMs = c->combo_interval;
    input.labelIsSet = SynthStartLabelIsSet;
    input.labelUser = c;
    return input;
}

void SynthStartSequenceItem(QivKestoCueEngineContext* c)
{
    const std::uint16_t index = c->item_index;
    QivKestoExKcbSequenceRow row{};
    if (qivKestoExKcb_GetSequenceRow(c->cue_sheet, index, &row) == 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2012082701:Could not find specified cue. (Sequence index %d)", index);
        return;
    }
    QivKestoExSequenceItem* s = SynthStartSequenceOf(c, index);
    if (s == nullptr)
        return;
    const std::int32_t mode = c->current_sequence == nullptr ? QIVKESTO_COMMAND_MODE_CUE : QIVKESTO_COMMAND_MODE_LEVEL;
    if (!SynthStartApply(c, s->parameters, QIVKESTOEX_KCB_TABLE_SEQ_PARAMETER_PALLET, row.parameterPallet,
                         QIVKESTO_COMMAND_MODE_LEVEL)) {
        s->stopped = 1;
        return;
    }
    if (mode == QIVKESTO_COMMAND_MODE_CUE)
        qivKestoCueLimit_RequestCueSheetLimit(c);
    if (!SynthStartApply(c, s->parameters, QIVKESTOEX_KCB_TABLE_SEQ_COMMAND, row.commandIndex, mode) ||
        qivKestoCueLimit_RegisterCueSheetLimit(c) == 0) {
        c->register_cue_limit = 0;
        s->stopped = 1;
        return;
    }
    if (c->sequence_restart == 1) {
        s->looping = 1;
        c->sequence_restart = 0;
    }
    s->sequence_type = row.type;
    s->default_track_selection = c->value_116;
    if (row.type == QIVKESTO_SELECT_TRANSITION_BY_SELECTOR)
        qivKestoCue_PrepareTransitionSequence(c, s);
    const std::uint16_t forced = c->forced_track;
    QivKestoExSelectInput input = SynthStartInput(c);
    QivKestoCueEngineContext inner = *c;
    inner.current_sequence = s;
    if (g_synthStartKinds.setUpBefore != nullptr)
        g_synthStartKinds.setUpBefore(&inner, s, &row);
    SynthStartWalk walk{&inner, s, false, 0, row.type};
    const QivKestoExChoiceResult result =
        qivKestoCue_SelectRow(c->cue_sheet, QIVKESTOEX_KCB_TABLE_SEQUENCE, index, &input, SynthStartSequenceTrack, &walk);
    if (g_synthStartKinds.setUpAfter != nullptr)
        g_synthStartKinds.setUpAfter(&inner, s, &row);
    if (result.forced != 0) {
        s->forced_track_start = 1;
        if (s->looping == 0)
            c->forced_track = 0xFFFF;
    } else {
        c->forced_track = forced;
    }
    if (row.numTracks != 0 && SynthStartNothingChosen(c, s, row.type, walk.started))
        qivKestoExPlaybackCancel_NoTrack(c->playback,
                                         row.type == QIVKESTO_SELECT_SWITCH || row.type == QIVKESTO_SELECT_SWITCH_SELECTOR);
}

void SynthStartSynthItem(QivKestoCueEngineContext* c)
{
    if (qivKestoCue_IsTransitionTarget(c) != 0) {
        qivKestoCue_StartTrackTransition(c);
        return;
    }
    const std::uint16_t index = c->item_index;
    QivKestoExKcbSynthRow row{};
    if (qivKestoExKcb_GetSynthRow(c->cue_sheet, index, &row) == 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2012082701:Could not find specified cue. (Synth index %d)", index);
        return;
    }
    QivKestoExSequenceItem* s = SynthStartSequenceOf(c, index);
    if (s == nullptr)
        return;
    const std::int32_t mode = c->current_sequence == nullptr ? QIVKESTO_COMMAND_MODE_CUE : QIVKESTO_COMMAND_MODE_LEVEL;
    if (!SynthStartApply(c, s->parameters, QIVKESTOEX_KCB_TABLE_SYNTH_PARAMETER_PALLET, row.parameterPallet,
                         QIVKESTO_COMMAND_MODE_LEVEL) ||
        !SynthStartApply(c, s->parameters, QIVKESTOEX_KCB_TABLE_SYNTH_COMMAND, row.commandIndex, mode)) {
        s->stopped = 1;
        return;
    }
    if (row.referenceItems.size < 4) {
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2012082702:The synth has no track.(CueName:%s)",
                       reinterpret_cast<std::intptr_t>(c->cue_name != nullptr ? c->cue_name : ""));
        s->stopped = 1;
        return;
    }
    QivKestoExSelectInput input = SynthStartInput(c);
    input.forcedTrack = 0xFFFF;
    QivKestoCueEngineContext inner = *c;
    inner.current_sequence = s;
    SynthStartWalk walk{&inner, s, true, 0, row.type};
    qivKestoCue_SelectRow(c->cue_sheet, QIVKESTOEX_KCB_TABLE_SYNTH, index, &input, SynthStartChild, &walk);
    c->started_voices = inner.started_voices;
    if (walk.started == 0)
        qivKestoExPlaybackCancel_NothingStarted(c->playback);
    if (qivKestoExSequencer_HasQueuedItems() != 0)
        qivKestoCue_CommitVoiceRequests(c, s);
}

} // namespace

void qivKestoCue_SetTrackKindHooks(const QivKestoExTrackKindHooks* hooks)
{
    g_synthStartKinds = hooks != nullptr ? *hooks : QivKestoExTrackKindHooks{};
}

std::int32_t qivKestoCue_ApplySetupStream(QivKestoCueEngineContext* context, KestoSoundParameter* set,
                                          std::int32_t table, std::int32_t row, std::int32_t mode)
{
    return SynthStartApply(context, set, table, row, mode) ? 1 : 0;
}

std::int32_t qivKestoCue_StartTrackRow(QivKestoCueEngineContext* context, QivKestoExSequenceItem* sequence,
                                       std::int32_t number, std::uint32_t trackRow)
{
    SynthStartWalk walk{context, sequence, false, 0, QIVKESTO_SELECT_POLYPHONIC};
    SynthStartSequenceTrack(&walk, number, trackRow);
    return walk.started;
}

void qivKestoCue_SetBlockEndHandler(QivKestoCueBlockEndFunc handler) { g_synthStartBlockEnd = handler; }

void qivKestoCue_InstallSynthStart()
{
    static const bool done = [] {
        qivKestoCue_SetItemStarter(QIVKESTO_ITEM_SYNTH, SynthStartSynthItem);
        qivKestoCue_SetItemStarter(QIVKESTO_ITEM_SEQUENCE, SynthStartSequenceItem);
        QivKestoExSeqTrackHooks hooks{};
        hooks.run = SynthStartRunTrack;
        hooks.quiet = SynthStartQuietTrack;
        hooks.age = SynthStartAgeTrack;
        hooks.settled = SynthStartTrackSettled;
        hooks.is_alive = qivKestoSeqTrack_IsAlive;
        hooks.stop_all = SynthStartStopTrack;
        qivKestoExSequencer_SetTrackHooks(&hooks);
        QivKestoExSeqItemServices services{};
        services.allocate = [](void*) { return qivKestoExSequencer_AllocatePlaylistItem(); };
        services.release = [](void*, QivKestoExSeqPlaylistItem* item) { qivKestoExSequencer_FreePlaylistItem(item); };
        services.voiceIsPlaying = SynthStartVoicePlaying;
        services.stopVoice = SynthStartStopVoice;
        services.startItem = SynthStartTimerItem;
        qivKestoSeqItem_SetServices(&services);
        return true;
    }();
    (void)done;
}
