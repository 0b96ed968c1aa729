#include "runtime/playback/cue/QivKestoExSequence.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "runtime/base/QivErr.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/command/QivKestoExCommandStream.h"
#include "runtime/playback/cue/QivKestoExCueEngine.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExSoundPlayer.h"
#include "runtime/playback/cue/QivKestoExSynthStart.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTween.h"
#include "runtime/voice/QivKestoExApiLock.h"

namespace {

constexpr std::int32_t kSeqPlayPreparing = 1;
constexpr std::int32_t kSeqPlayPlaying = 2;
constexpr std::int32_t kSeqReasonDuration = 67;
constexpr std::uint32_t kSeqConditionFormat = 0x01400100U;
constexpr std::uint32_t kSeqUnset = 0x7FFFFFFFU;
constexpr std::int32_t kSeqFadeParameter = 151;
constexpr std::int32_t kSeqReasonFadedOut = 69;

QivKestoSequenceConditionAction g_seqConditionAction = nullptr;
QivKestoSequenceBlockStarter g_seqBlockStarter = nullptr;

bool SeqIsVoiceKind(std::int32_t kind)
{
    return kind == QIVKESTOEX_SEQ_ITEM_VOICE || kind == QIVKESTOEX_SEQ_ITEM_GENERATED ||
           kind == QIVKESTOEX_SEQ_ITEM_MIDI_VOICE;
}

bool SeqVoiceAlive(const QivKestoExSeqPlaylistItem* item)
{
    const auto* sp = static_cast<const KestoSoundPlayer*>(item->voice);
    if (sp == nullptr || item->delivered < 0)
        return false;
    const std::int32_t status = qivKestoSoundPlayer_GetPlaybackStatus(sp, static_cast<std::int32_t>(item->delivered));
    return status == kSeqPlayPreparing || status == kSeqPlayPlaying;
}

void SeqStopVoice(QivKestoExSeqPlaylistItem* item, std::int32_t reason)
{
    auto* sp = static_cast<KestoSoundPlayer*>(item->voice);
    if (sp != nullptr && item->delivered >= 0)
        qivKestoSoundPlayer_StopElements(sp, static_cast<std::int32_t>(item->delivered), reason);
}

// Without the track module: voice items leave when their voices end or
// their duration runs out; other items stay while the track runs.
void SeqDefaultAge(QivKestoExSeqTrackItem* track, std::int64_t elapsed)
{
    QivKestoExSeqPlaylistItem* previous = nullptr;
    for (QivKestoExSeqPlaylistItem* item = track->items_head; item != nullptr;) {
        QivKestoExSeqPlaylistItem* next = item->next;
        bool keep = true;
        if (SeqIsVoiceKind(item->kind)) {
            keep = SeqVoiceAlive(item);
            if (keep && item->duration_us > 0) {
                item->duration_us -= elapsed;
                if (item->duration_us <= 0)
                    SeqStopVoice(item, kSeqReasonDuration);
            }
        } else {
            keep = track->state != 0;
        }
        if (keep) {
            previous = item;
        } else {
            if (previous != nullptr)
                previous->next = next;
            else
                track->items_head = next;
            if (track->items_tail == item)
                track->items_tail = previous;
            --track->item_count;
            qivKestoExSequencer_FreePlaylistItem(item);
        }
        item = next;
    }
    track->active = 0;
}

void SeqDefaultStopAll(QivKestoExSeqTrackItem* track, std::int32_t reason)
{
    track->state = 0;
    track->pending_item = -1;
    for (QivKestoExSeqPlaylistItem* item = track->items_head; item != nullptr; item = item->next)
        if (SeqIsVoiceKind(item->kind))
            SeqStopVoice(item, reason);
}

std::int32_t SeqTrackAlive(QivKestoExSeqTrackItem* track)
{
    const QivKestoExSeqTrackHooks* hooks = qivKestoExSequencer_GetTrackHooks();
    if (hooks->is_alive != nullptr)
        return hooks->is_alive(track);
    if (track->state == 1 || track->state == 2)
        return track->stream_start != nullptr || track->item_count > 0 ? 1 : 0;
    return track->item_count > 0 || track->pending_item != -1 ? 1 : 0;
}

void SeqStopTrack(QivKestoExSeqTrackItem* track, std::int32_t reason)
{
    const QivKestoExSeqTrackHooks* hooks = qivKestoExSequencer_GetTrackHooks();
    if (hooks->stop_all != nullptr)
        hooks->stop_all(track, reason);
    else
        SeqDefaultStopAll(track, reason);
}

// Reads the value a comparison compares: a TAVEN control for ids from
// 0x10000 on, else the parameter, or its default when unset.
float SeqParameterValue(KestoSoundParameter* set, std::int32_t id)
{
    if (id >= 0x10000) {
        const std::int32_t entry = set != nullptr ? qivKestoSoundParameter_FindControl(set, id) : -1;
        if (entry < 0)
            return 0.0F;
        const std::uint32_t raw = qivKestoSoundParameter_GetRaw(set, id);
        float value = 0.0F;
        std::memcpy(&value, &raw, sizeof value);
        return raw == kSeqUnset ? 0.0F : value;
    }
    std::uint32_t raw = set != nullptr ? qivKestoSoundParameter_GetRaw(set, id) : kSeqUnset;
    if (raw == kSeqUnset)
        raw = qivKestoSoundParameter_GetDefault(id);
    float value = 0.0F;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

std::int32_t SeqEvaluateRange(QivKestoExKcbObj* kcb, KestoSoundParameter* set, std::uint16_t start,
                              std::uint16_t count)
{
    if (count == 0)
        return 0;
    std::int32_t total = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        QivKestoExKcbComparison c{};
        // A comparison index beyond the table counts as false.
        const bool found = qivKestoExKcb_GetComparison(kcb, start + i, &c) != 0;
        const std::int32_t id = qivKestoSoundParameter_MapPublicId(c.parameter);
        const std::int32_t result =
            found && id >= 0 ? qivKestoSequence_Compare(SeqParameterValue(set, id), c.threshold, c.op) : 0;
        if (i == 0)
            total = result;
        else
            total = c.combine == 1 ? (total | result) : (total & result);
    }
    return total;
}

bool SeqIsBlockOf(const QivKestoExSequenceItem* container, const QivKestoExSequenceItem* s)
{
    if (container == nullptr || container->kind == 0)
        return false;
    for (const QivKestoExSequenceItem* block = container->children_head; block != nullptr; block = block->next)
        if (block == s)
            return true;
    return false;
}

// A block brings its condition range with it; a sequence's is the watch
// range of its row.
std::int32_t SeqRunConditions(QivKestoExSequenceItem* s, bool isBlock)
{
    if (s->cue_sheet == nullptr || s->stopping != 0 ||
        qivKestoExKcb_GetFormatVersion(s->cue_sheet) < kSeqConditionFormat)
        return 0;
    std::uint16_t start = s->condition_start;
    std::uint16_t conditions = s->condition_count;
    if (!isBlock && conditions == 0 && s->item_type == QIVKESTO_ITEM_SEQUENCE && s->sequence_index != 0xFFFF) {
        QivKestoExKcbSequenceRow row{};
        if (qivKestoExKcb_GetSequenceRow(s->cue_sheet, s->sequence_index, &row) != 0) {
            start = row.watchActionStart;
            conditions = row.watchActionCount;
        }
    }
    const std::int32_t count = conditions < 4 ? conditions : 4;
    for (std::int32_t i = 0; i < count; ++i) {
        QivKestoExKcbCondition c{};
        if (qivKestoExKcb_GetCondition(s->cue_sheet, start + i, &c) == 0)
            continue;
        const std::int32_t now = SeqEvaluateRange(s->cue_sheet, s->parameters, c.comparisonStart, c.comparisonCount);
        const std::int32_t reset =
            SeqEvaluateRange(s->cue_sheet, s->parameters, c.resetComparisonStart, c.resetComparisonCount);
        if (qivKestoSequence_StepCondition(&s->condition_states[i], c.type, now, reset) != 0 &&
            g_seqConditionAction != nullptr)
            g_seqConditionAction(s, start + i);
    }
    return count;
}

// The cue context of a step, made when a track first needs it: most steps
// of a playing sequence run only quiet tracks.
struct SeqStepContext {
    explicit SeqStepContext(QivKestoExSequenceItem* s) : sequence(s) {}

    QivKestoExSequenceItem* sequence;
    // Filled by Get alone.
    QivKestoCueEngineContext context;
    bool made = false;

    QivKestoCueEngineContext* Get()
    {
        if (!made) {
            qivKestoCue_InitContext(&context);
            context.cue_sheet = sequence->cue_sheet;
            context.playback = sequence->playback;
            context.current_sequence = sequence;
            context.origin = QIVKESTO_CUE_ORIGIN_COMMAND;
            made = true;
        }
        return &context;
    }
};

std::int64_t SeqRunTracks(QivKestoExSequenceItem* s, SeqStepContext& step, std::int64_t elapsed)
{
    const QivKestoExSeqTrackHooks* hooks = qivKestoExSequencer_GetTrackHooks();
    std::int64_t first = elapsed;
    bool isFirst = true;
    for (QivKestoExSeqTrackItem* track = s->tracks_head; track != nullptr; track = track->next) {
        std::int64_t result = elapsed;
        if (hooks->quiet == nullptr || hooks->quiet(track, s, elapsed) == 0) {
            QivKestoCueEngineContext* context = step.Get();
            context->track = track;
            result = hooks->run != nullptr ? hooks->run(track, s, context, elapsed) : elapsed;
            context->track = nullptr;
        }
        if (hooks->age != nullptr)
            hooks->age(track, s, result);
        else
            SeqDefaultAge(track, result);
        if (isFirst)
            first = result;
        isFirst = false;
    }
    return first;
}

bool SeqPlaybackPaused(const QivKestoExSequenceItem* s)
{
    return s->playback != nullptr && s->playback->pause_flags != 0;
}

void SeqReleaseTracks(QivKestoExSequenceItem* s, bool all)
{
    QivKestoExSeqTrackItem* previous = nullptr;
    for (QivKestoExSeqTrackItem* track = s->tracks_head; track != nullptr;) {
        QivKestoExSeqTrackItem* next = track->next;
        if (!all && SeqTrackAlive(track) != 0) {
            previous = track;
        } else {
            if (previous != nullptr)
                previous->next = next;
            else
                s->tracks_head = next;
            if (s->tracks_tail == track)
                s->tracks_tail = previous;
            --s->track_count;
            track->active = 0;
            qivKestoExSequencer_FreeTrackItem(track, s->playback);
        }
        track = next;
    }
}

void SeqLeaveCategories(QivKestoExPlaybackInfo* playback)
{
    if (playback == nullptr || (playback->pause_flags & QIVKESTOEX_PAUSE_RELEASES_CATEGORIES) != 0)
        return;
    qivKestoExPlaybackInfo_RemoveFromCategories(playback);
    qivKestoExPlaybackInfo_ReleaseCategoryNotification(playback);
}

void SeqStepChildren(QivKestoExSequenceItem* s)
{
    QivKestoExSequenceItem* previous = nullptr;
    for (QivKestoExSequenceItem* child = s->children_head; child != nullptr;) {
        QivKestoExSequenceItem* next = child->next;
        std::int64_t elapsed = 0;
        if (s->stopped != 0 && child->stopped == 0)
            qivKestoSequence_Mark(child, 0, s->stop_reason);
        const std::int32_t alive = child->kind != 0 ? qivKestoBlockContainer_Step(child, child, &elapsed)
                                                    : qivKestoSequence_Step(child, nullptr, &elapsed);
        if (alive != 0) {
            previous = child;
        } else {
            if (previous != nullptr)
                previous->next = next;
            else
                s->children_head = next;
            if (s->children_tail == child)
                s->children_tail = previous;
            --s->child_count;
            child->next = nullptr;
            qivKestoExSequencer_FreeAnyItem(child);
        }
        child = next;
    }
}

void SeqSetStopTimers(QivKestoExSequenceItem* s, std::int64_t time)
{
    for (QivKestoExSeqTrackItem* track = s->tracks_head; track != nullptr; track = track->next)
        if (track->transition_role != 1)
            track->stop_timer_us = time;
    for (QivKestoExSequenceItem* child = s->children_head; child != nullptr; child = child->next)
        SeqSetStopTimers(child, time);
}

void SeqSetFadeNow(QivKestoExSequenceItem* s, float value)
{
    // Duration 0 writes the value and ends a fade still running.
    if (s->parameters != nullptr)
        qivKestoSoundParameter_StartTransition(s->parameters, kSeqFadeParameter, value, 0, 0, 1.0F);
}

void SeqFadeTo(QivKestoExSequenceItem* s, float value, std::uint32_t timeMs, std::int32_t curveType, float strength)
{
    if (s->parameters != nullptr)
        qivKestoSoundParameter_StartTransition(s->parameters, kSeqFadeParameter, value, timeMs, curveType, strength);
}

// Once the fade parameter has settled: a mute pauses the playback, a fade
// out stops it.
// A playback scheduled to start at a rack-0 sample past `edge`.
bool SeqStartsBeyond(const QivKestoExPlaybackInfo* playback, double edge)
{
    return playback != nullptr && playback->start_settings > 0 && static_cast<double>(playback->start_settings) > edge;
}

// The clock of a playing sequence at a step: the look-ahead moves on by the
// server period times the prepare ratio; the advance, at the sequence's
// speed, is returned.
// The sequence clock's step: the elapsed time of this step, and the
// look-ahead it keeps.
std::int64_t SeqAdvanceTime(QivKestoExSequenceItem* s, std::int64_t now, double windowUs)
{
    const double exact = windowUs + s->carried_fraction;
    // Truncation is the floor of what is not negative, without the call.
    std::int64_t elapsed =
        exact >= 0.0 ? static_cast<std::int64_t>(exact) : static_cast<std::int64_t>(std::floor(exact));
    s->carried_fraction = exact - static_cast<double>(elapsed);
    if (s->lookahead_reference_us != 0) {
        const std::int64_t ahead = s->lookahead_reference_us - now;
        elapsed -= ahead;
        s->lookahead_offset_us = static_cast<std::int32_t>(ahead);
    } else {
        s->lookahead_reference_us = now;
        s->lookahead_offset_us = 0;
    }
    if (elapsed < 0)
        elapsed = 0;
    s->lookahead_reference_us += elapsed;
    return static_cast<std::int64_t>(static_cast<double>(elapsed) * static_cast<double>(s->speed));
}

std::int64_t SeqAdvanceClock(QivKestoExSequenceItem* s, std::int64_t now, double windowUs)
{
    const std::int64_t advance = SeqAdvanceTime(s, now, windowUs);
    // A start delay holds back every sound the sequence starts; a start
    // position would be read by the voices as a seek into their waveform.
    if (s->parameters != nullptr)
        qivKestoSoundParameter_SetStartDelay(
            s->parameters, static_cast<std::int32_t>(std::clamp<std::int64_t>(s->start_delay_us, 0, INT32_MAX)));
    if (s->parameters != nullptr && s->time_taven != 0xFFFF)
        qivKestoSoundParameter_SetControl(s->parameters, s->time_taven + 0x20000,
                                          static_cast<float>(s->position_us / 1000), 1);
    return advance;
}

// The step of a settled sequence moves only its clock. What the full step
// stores in its parameters stands: the start delay was stored by the step
// that found it settled (not paused, so its clock ran), only a first step
// changes it, and nothing else writes it but the set's creation; a settled
// sequence has no time-driven TAVEN.
std::int64_t SeqAdvanceSettled(QivKestoExSequenceItem* s, std::int64_t now, double windowUs)
{
    const std::int64_t advance = SeqAdvanceTime(s, now, windowUs);
    s->position_us += advance;
    return advance;
}

// What a plain sequence holds of itself (the queue of voice requests is the
// sequencer's).
bool SeqHoldsPlain(const QivKestoExSequenceItem* s)
{
    return s->stopped == 0 && s->stopping == 0 && s->paused == 0 && !SeqPlaybackPaused(s) && s->seeking == 0 &&
           s->children_head == nullptr && s->tracks_head != nullptr && s->fade_state == QIVKESTO_SEQUENCE_FADE_NONE &&
           s->start_offset_us == 0 && s->time_taven == 0xFFFF && s->sequence_type != 8;
}

// A plain sequence (no block, child, fade, condition, time TAVEN or start
// offset, neither paused nor stopping, no voice request waiting), as a step
// leaves it settled.
bool SeqIsPlain(const QivKestoExSequenceItem* s)
{
    return SeqHoldsPlain(s) && qivKestoExSequencer_HasQueuedItems() == 0;
}

// A plain sequence whose tracks all tell they are settled (quiet, aged alike
// and alive): its step runs no command and ages nothing, so it only moves its
// clock and position. Each track keeps what it was found with.
bool SeqMarkSettled(QivKestoExSequenceItem* s, std::uint64_t mark)
{
    const QivKestoExSeqTrackHooks* hooks = qivKestoExSequencer_GetTrackHooks();
    if (!SeqIsPlain(s) || hooks->settled == nullptr)
        return false;
    for (const QivKestoExSeqTrackItem* track = s->tracks_head; track != nullptr; track = track->next)
        if (hooks->settled(track, s) == 0)
            return false;
    for (QivKestoExSeqTrackItem* track = s->tracks_head; track != nullptr; track = track->next) {
        track->settled_mark = mark;
        track->settled_head = track->items_head;
        track->settled_tail = track->items_tail;
        track->settled_count = track->item_count;
        track->settled_state = track->state;
        track->settled_pending = track->pending_item;
    }
    return true;
}

// Still as the marking step found it: what a track's settledness reads
// beyond what moves the change count or the complex infos' count is its
// state, stop timer, time TAVEN, instrument, pending item and items.
bool SeqTracksStaySettled(const QivKestoExSequenceItem* s, std::uint64_t mark)
{
    for (const QivKestoExSeqTrackItem* track = s->tracks_head; track != nullptr; track = track->next)
        if (track->settled_mark != mark || track->state != track->settled_state ||
            track->pending_item != track->settled_pending || track->items_head != track->settled_head ||
            track->items_tail != track->settled_tail || track->item_count != track->settled_count ||
            track->stop_timer_us != QIVKESTOEX_SEQ_NEVER || track->time_taven != 0xFFFF ||
            track->instrument_voice != nullptr)
            return false;
    return true;
}

bool SeqStaysSettled(const QivKestoExSequenceItem* s, std::uint64_t mark)
{
    return SeqIsPlain(s) && SeqTracksStaySettled(s, mark);
}

void SeqCompleteFade(QivKestoExSequenceItem* s)
{
    if (s->fade_state == QIVKESTO_SEQUENCE_FADE_NONE ||
        qivKestoSoundParameter_GetTransitionState(s->parameters, kSeqFadeParameter) != 0)
        return;
    if (s->playback != nullptr) {
        if (s->fade_state == QIVKESTO_SEQUENCE_FADE_MUTING)
            qivKestoExPlaybackInfo_SetPauseFlags(s->playback, QIVKESTOEX_PAUSE_BY_APPLICATION, true);
        else if (s->fade_state == QIVKESTO_SEQUENCE_FADE_OUT)
            qivKestoExPlaybackInfo_Stop(s->playback, kSeqReasonFadedOut);
    }
    s->fade_state = QIVKESTO_SEQUENCE_FADE_NONE;
}

// Parameters that playback moves itself (fade level, mute and its level)
// and that a refresh from the data keeps.
constexpr std::int32_t kSeqKeptParameters[] = {kSeqFadeParameter, 182, 183};

void SeqClearValues(KestoSoundParameter* set)
{
    std::uint32_t kept[std::size(kSeqKeptParameters)];
    for (std::size_t i = 0; i < std::size(kSeqKeptParameters); ++i)
        kept[i] = qivKestoSoundParameter_GetRaw(set, kSeqKeptParameters[i]);
    qivKestoSoundParameter_FreeGroups(set);
    set->bus_send_count = 0;
    for (std::int32_t& field : set->fields)
        field = static_cast<std::int32_t>(kSeqUnset);
    for (std::size_t i = 0; i < std::size(kSeqKeptParameters); ++i)
        if (kept[i] != kSeqUnset)
            qivKestoSoundParameter_SetValue(set, kSeqKeptParameters[i], kept[i], -1);
    qivKestoSoundParameter_MarkAllChanged(set);
}

void SeqRefreshParameters(QivKestoExSequenceItem* s)
{
    QivKestoExKcbSequenceRow row{};
    if (s->parameters == nullptr || qivKestoExKcb_GetSequenceRow(s->cue_sheet, s->sequence_index, &row) == 0)
        return;
    QivKestoCueEngineContext c;
    qivKestoCue_InitContext(&c);
    // Without the playback: the streams' categories, limits and labels were
    // counted at the start and must not be counted twice.
    c.cue_sheet = s->cue_sheet;
    c.current_sequence = s;
    c.origin = QIVKESTO_CUE_ORIGIN_COMMAND;
    SeqClearValues(s->parameters);
    KestoSoundParameter* own = s->parameters;
    qivKestoCue_ApplySetupStream(&c, own, QIVKESTOEX_KCB_TABLE_SEQ_PARAMETER_PALLET, row.parameterPallet,
                                 QIVKESTO_COMMAND_MODE_LEVEL);
    qivKestoCue_ApplySetupStream(&c, own, QIVKESTOEX_KCB_TABLE_SEQ_COMMAND, row.commandIndex,
                                 QIVKESTO_COMMAND_MODE_LEVEL);
    for (QivKestoExSeqTrackItem* track = s->tracks_head; track != nullptr; track = track->next) {
        // Track numbers are positions in the row's track list; action tracks
        // come from another table and keep what they have.
        const std::uint32_t at = 2U * track->track_number;
        const QivKestoExKcbBytes& list = row.trackIndexes;
        QivKestoExKcbTrackRow trackRow{};
        if (track->action_target != nullptr || track->parameters == nullptr || list.data == nullptr ||
            at + 2 > list.size ||
            qivKestoExKcb_GetTrackRow(s->cue_sheet, (list.data[at] << 8) | list.data[at + 1], &trackRow) == 0)
            continue;
        SeqClearValues(track->parameters);
        c.current_track = &track->command;
        qivKestoCue_ApplySetupStream(&c, track->parameters, QIVKESTOEX_KCB_TABLE_TRACK_COMMAND, trackRow.commandIndex,
                                     QIVKESTO_COMMAND_MODE_TRACK);
        qivKestoCue_ApplySetupStream(&c, track->parameters, QIVKESTOEX_KCB_TABLE_TRACK_PARAMETER_PALLET,
                                     trackRow.parameterPallet, QIVKESTO_COMMAND_MODE_LEVEL);
        c.current_track = nullptr;
    }
    qivKestoCue_ReleaseParameterBlocks(&c);
}

// The block that was left: stopped at once, at the end of the jump offset,
// or left to finish by its previous-block behaviour.
void SeqEndOldBlock(QivKestoExSequenceItem* s, std::int64_t offset)
{
    switch (s->previous_block_behaviour) {
    case 0:
        if (offset > 0) {
            SeqSetStopTimers(s, offset);
            qivKestoSequence_Mark(s, 1, 'G');
        } else {
            qivKestoSequence_Mark(s, 1, '+');
        }
        break;
    case 1:
        qivKestoSequence_Mark(s, 2, ',');
        break;
    default:
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2011100410:Not support type of previous behavior when block jump(%d)",
                       s->previous_block_behaviour);
        break;
    }
}

} // namespace

void qivKestoSequence_SetBlockStarter(QivKestoSequenceBlockStarter starter) { g_seqBlockStarter = starter; }

void qivKestoSequence_SetConditionAction(QivKestoSequenceConditionAction action) { g_seqConditionAction = action; }

QivKestoSequenceConditionAction qivKestoSequence_GetConditionAction() { return g_seqConditionAction; }

void qivKestoSequence_Reset(QivKestoExSequenceItem* s)
{
    const std::uint32_t id = s->id;
    const std::uint32_t generation = s->generation;
    void* parameterArea = s->parameter_area;
    void* tavenArea = s->taven_area;
    *s = QivKestoExSequenceItem{};
    s->id = id;
    s->generation = generation;
    s->parameter_area = parameterArea;
    s->taven_area = tavenArea;
    s->position_us = -1;
    s->sequence_index = 0xFFFF;
    s->time_taven = 0xFFFF;
    s->speed = 1.0F;
    s->block_indexes[0] = s->block_indexes[1] = -1;
}

std::int32_t qivKestoSequence_Compare(float value, float threshold, std::uint8_t op)
{
    switch (op) {
    case 0:
        return value > threshold ? 1 : 0;
    case 1:
        return value >= threshold ? 1 : 0;
    case 2:
        return value == threshold ? 1 : 0;
    case 3:
        return value < threshold ? 1 : 0;
    case 4:
        return value <= threshold ? 1 : 0;
    default:
        return 0;
    }
}

std::int32_t qivKestoSequence_EvaluateComparisons(const QivKestoSequenceComparison* list, std::int32_t count)
{
    std::int32_t total = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t r = qivKestoSequence_Compare(list[i].value, list[i].threshold, list[i].op);
        total = i == 0 ? r : (list[i].combine == 1 ? (total | r) : (total & r));
    }
    return total;
}

std::int32_t qivKestoSequence_StepCondition(std::uint8_t* state, std::uint8_t type, std::int32_t comparisonTrue,
                                            std::int32_t resetTrue)
{
    if (*state != 0) {
        // Re-arms once its own list is false again, or for type 0 when its
        // reset list holds.
        if ((type != 0 && comparisonTrue == 0) || (type == 0 && resetTrue != 0))
            *state = 0;
        return 0;
    }
    if (comparisonTrue == 0)
        return 0;
    *state = 1;
    return 1;
}

QivKestoSequenceJump qivKestoSequence_EvaluateJump(std::uint8_t timing, std::uint8_t transitionType,
                                                   std::int16_t beatCount, std::uint32_t blockLengthUs,
                                                   std::int64_t position, std::int64_t elapsed,
                                                   std::int32_t lookaheadOffset, std::uint8_t beatIndexed)
{
    QivKestoSequenceJump out{};
    if (timing == 2) {
        out.jump = 1;
        out.offset_us = elapsed;
        return out;
    }
    if (timing != 1) {
        out.block_end = 1;
        return out;
    }
    if (beatCount <= 0) {
        out.jump = 1;
        out.offset_us = elapsed;
        return out;
    }
    const std::int64_t beats = beatCount;
    std::int64_t length = static_cast<std::int64_t>(blockLengthUs) / beats;
    if (length < 1)
        length = 1;
    const std::int64_t end = position + elapsed;
    if (transitionType != 1 && end > length * (beats - 1))
        out.block_end = 1;
    if (position / length >= end / length)
        return out;
    out.jump = 1;
    out.offset_us = lookaheadOffset - end % length + elapsed;
    out.beat_index = beatIndexed == 1 ? static_cast<std::int32_t>(end / length) : 0;
    return out;
}

std::int32_t qivKestoSequence_BlockStartReason(QivKestoExSequenceItem* s, std::int32_t leaveRepetition)
{
    if (leaveRepetition != 0)
        s->block_repeat_counter = 0;
    if (s->block_repeat_counter > 0)
        return 11;
    std::int32_t reason = 9;
    switch (s->transition_type) {
    case 0:
        reason = 10;
        break;
    case 2:
        reason = 1;
        break;
    case 3:
        reason = 2;
        break;
    case 4:
        reason = 3;
        break;
    case 5:
        reason = 4;
        break;
    default:
        break;
    }
    return reason == 9 && s->block_timing != 0 ? 0 : reason;
}

void qivKestoSequence_Mark(QivKestoExSequenceItem* s, std::int32_t mode, std::int32_t reason)
{
    if (mode < 2)
        s->stopped = 1;
    if (mode == 1 || mode == 2)
        s->stopping = 1;
    s->stop_reason = static_cast<std::uint8_t>(reason);
    for (QivKestoExSeqTrackItem* track = s->tracks_head; track != nullptr; track = track->next)
        if (mode < 2)
            SeqStopTrack(track, reason);
    for (QivKestoExSequenceItem* child = s->children_head; child != nullptr; child = child->next)
        qivKestoSequence_Mark(child, mode, reason);
}

void qivKestoSequence_StopAll(QivKestoExSequenceItem* s, std::int32_t reason)
{
    for (QivKestoExSeqTrackItem* track = s->tracks_head; track != nullptr; track = track->next)
        SeqStopTrack(track, reason);
    SeqReleaseTracks(s, true);
    while (QivKestoExSequenceItem* child = s->children_head) {
        s->children_head = child->next;
        qivKestoSequence_StopAll(child, reason);
        qivKestoExSequencer_FreeAnyItem(child);
    }
    s->children_tail = nullptr;
    s->child_count = 0;
    s->stopped = 1;
}

std::int32_t qivKestoSequence_FindPlaybackTime(const QivKestoExSequenceItem* s, std::int64_t* timeMs)
{
    if (s->kind != 0)
        return s->current_block != nullptr ? qivKestoSequence_FindPlaybackTime(s->current_block, timeMs) : 0;
    *timeMs = s->position_us < 0 ? 0 : (s->position_us + s->block_start_time_us) / 1000;
    return s->lookahead_offset_us;
}

// Run for nearly every playing sequence in every frame: its checks are
// compiled into it.
[[gnu::flatten]] bool qivKestoSequence_StepSettled(QivKestoExSequenceItem* s, const QivKestoSequenceFrame& frame,
                                                   std::int64_t* elapsedOut)
{
    if (s->settled_changes == 0)
        return false;
    // One beyond the look-ahead waits in the full step.
    if (SeqStartsBeyond(s->playback, frame.lookaheadEdge))
        return false;
    const std::uint64_t changes = qivKestoEx_GetChangeCount();
    if (s->settled_changes != changes + 1 || s->settled_generation != qivKestoComplexInfo_GetGeneration() ||
        !SeqHoldsPlain(s) || !SeqTracksStaySettled(s, changes + 1))
        return false;
    *elapsedOut = SeqAdvanceSettled(s, frame.now, frame.windowUs);
    return true;
}

std::int32_t qivKestoSequence_Step(QivKestoExSequenceItem* s, QivKestoExSequenceItem* root, std::int64_t* elapsedOut)
{
    *elapsedOut = 0;
    if (qivKestoSequence_IsBeyondLookahead(s->playback) != 0)
        return 1;
    const std::int64_t now = qivKestoExSequencer_GetCurrentTime();
    qivKestoExSequencer_ClearStartedCount();
    // Read before the step: a change it makes leaves its mark behind.
    const std::uint64_t changes = qivKestoEx_GetChangeCount();
    const std::uint64_t generation = qivKestoComplexInfo_GetGeneration();
    if (root == nullptr && s->settled_changes == changes + 1 && s->settled_generation == generation &&
        SeqStaysSettled(s, changes + 1)) {
        *elapsedOut = SeqAdvanceSettled(s, now, qivKestoExSequencer_GetStepWindowUs());
        return 1;
    }
    s->settled_changes = 0;
    // The clock may still read 0 at a second step: the start time cannot
    // tell the first one.
    const bool firstStep = s->stepped == 0;
    s->stepped = 1;
    const bool isBlock = SeqIsBlockOf(root, s);
    if (firstStep) {
        if (s->position_us == -1) {
            s->start_time_us = now;
            qivKestoExSequencer_NoteLayoutChange();
            s->position_us = 0;
        } else {
            // A preset position is a start offset; a negative one a delay.
            *elapsedOut += s->position_us;
            s->start_delay_us = -s->position_us;
            s->start_time_us = now;
            qivKestoExSequencer_NoteLayoutChange();
            s->position_us = 0;
        }
    }
    std::int64_t advance = 0;
    // The settled steps after this one leave its parameter stores standing.
    bool clockRan = false;
    const std::int32_t conditions = s->stopped == 0 ? SeqRunConditions(s, isBlock) : 0;
    if (SeqPlaybackPaused(s) || s->paused != 0) {
        s->lookahead_reference_us = 0;
    } else {
        advance = SeqAdvanceClock(s, now, qivKestoExSequencer_GetStepWindowUs());
        clockRan = true;
        *elapsedOut += advance;
    }

    bool jumped = false;
    if (root != nullptr && root->current_block == s && s->stopping == 0 && s->stopped == 0) {
        const QivKestoSequenceJump jump =
            qivKestoSequence_EvaluateJump(s->block_timing, s->transition_type, s->beat_count, s->block_length_us,
                                          s->position_us, advance, s->lookahead_offset_us, s->beat_indexed_start);
        if (jump.jump != 0 && g_seqBlockStarter != nullptr &&
            g_seqBlockStarter(root, s, -jump.offset_us, jump.beat_index) != 0) {
            jumped = true;
            SeqEndOldBlock(s, jump.offset_us);
        }
    }
    bool ranCommands = jumped;
    if (!jumped && s->stopped == 0) {
        SeqStepContext step(s);
        const std::int64_t result = SeqRunTracks(s, step, advance);
        ranCommands = step.made;
        s->position_us += result;
        if (s->start_offset_us != 0 && s->position_us >= s->start_offset_us)
            s->start_offset_us = 0;
        if (qivKestoExSequencer_HasQueuedItems() != 0)
            qivKestoCue_CommitVoiceRequests(step.Get(), s);
        if (step.made)
            qivKestoCue_ReleaseParameterBlocks(&step.context);
    } else if (s->stopped != 0) {
        for (QivKestoExSeqTrackItem* track = s->tracks_head; track != nullptr; track = track->next) {
            const QivKestoExSeqTrackHooks* hooks = qivKestoExSequencer_GetTrackHooks();
            if (hooks->age != nullptr)
                hooks->age(track, s, advance);
            else
                SeqDefaultAge(track, advance);
        }
    }

    SeqStepChildren(s);
    if (s->sequence_type == 8) {
        std::int32_t events = 0;
        for (QivKestoExSeqTrackItem* track = s->tracks_head; track != nullptr; track = track->next)
            events += track->item_count;
        if (events == 0)
            SeqReleaseTracks(s, true);
    } else {
        SeqReleaseTracks(s, false);
    }
    if (s->tracks_head == nullptr && s->children_head == nullptr) {
        if (s->looping == 0 || s->stopped != 0) {
            // A playback that ends before any frame counted it would keep
            // its place in its categories until it is freed.
            if (firstStep && s->child == 0 && !isBlock)
                SeqLeaveCategories(s->playback);
            return 0;
        }
        // A looping sequence starts over from its first position.
        s->position_us = 0;
        s->start_time_us = now;
        qivKestoExSequencer_NoteLayoutChange();
        s->block_start_time_us = 0;
    }
    SeqCompleteFade(s);
    s->seeking = 0;
    // A step that ran nothing and left the sequence settled is the step of
    // every frame after it until something changes.
    if (root == nullptr && !firstStep && !ranCommands && conditions == 0 && clockRan &&
        SeqMarkSettled(s, changes + 1)) {
        s->settled_changes = changes + 1;
        s->settled_generation = generation;
    }
    return 1;
}

std::int32_t qivKestoBlockContainer_Step(QivKestoExSequenceItem* container, QivKestoExSequenceItem* root,
                                         std::int64_t* elapsedOut)
{
    (void)root;
    *elapsedOut = 0;
    static bool warned = false;
    QivKestoExSequenceItem* previous = nullptr;
    for (QivKestoExSequenceItem* block = container->children_head; block != nullptr;) {
        if (container->stopped != 0 && block->stopped == 0)
            qivKestoSequence_Mark(block, 0, container->stop_reason);
        std::int64_t elapsed = 0;
        const std::int32_t alive = qivKestoSequence_Step(block, container, &elapsed);
        // A block switch during the step appends the next block: it starts
        // in this step too.
        QivKestoExSequenceItem* next = block->next;
        if (block == container->current_block)
            *elapsedOut = elapsed;
        if (alive != 0) {
            previous = block;
        } else {
            if (previous != nullptr)
                previous->next = next;
            else
                container->children_head = next;
            if (container->children_tail == block)
                container->children_tail = previous;
            --container->child_count;
            block->next = nullptr;
            if (block == container->current_block) {
                if (container->child_count > 0 && container->stopping == 0 && container->stopped == 0 && !warned) {
                    warned = true;
                    qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                                  "W2012021700:Some sounds are still playing when current block was gone.");
                }
                container->current_block = nullptr;
            }
            qivKestoExSequencer_FreeAnyItem(block);
        }
        block = next;
    }
    return container->children_head != nullptr ? 1 : 0;
}

double qivKestoSequence_GetLookaheadEdge()
{
    const double windowSamples = qivKestoExSequencer_GetStepWindowUs() *
                                 static_cast<double>(qivKestoExSequencer_GetRackSamplingRate()) / 1e6;
    return static_cast<double>(qivKestoExSequencer_GetRackSampleCount()) + windowSamples;
}

std::int32_t qivKestoSequence_IsBeyondLookahead(const QivKestoExPlaybackInfo* playback)
{
    return SeqStartsBeyond(playback, qivKestoSequence_GetLookaheadEdge()) ? 1 : 0;
}

void qivKestoSequence_RequestPause(QivKestoExSequenceItem* s, std::int32_t pause)
{
    if (s->kind != 0) {
        for (QivKestoExSequenceItem* block = s->children_head; block != nullptr; block = block->next)
            qivKestoSequence_RequestPause(block, pause);
        return;
    }
    if (pause != 0) {
        SeqSetFadeNow(s, 0.0F);
        return;
    }
    // A resume brings the level back only where no fade holds it down.
    if (s->fade_state == QIVKESTO_SEQUENCE_FADE_NONE) {
        SeqSetFadeNow(s, 1.0F);
    } else if (s->fade_state == QIVKESTO_SEQUENCE_FADE_MUTING) {
        SeqSetFadeNow(s, 1.0F);
        s->fade_state = QIVKESTO_SEQUENCE_FADE_UNMUTING;
    }
}

void qivKestoSequence_RequestMuteFade(QivKestoExSequenceItem* s, std::int32_t on, std::uint32_t timeMs,
                                      std::int32_t curveType, float curveStrength)
{
    if (s->kind != 0) {
        for (QivKestoExSequenceItem* block = s->children_head; block != nullptr; block = block->next)
            qivKestoSequence_RequestMuteFade(block, on, timeMs, curveType, curveStrength);
        return;
    }
    if (on != 0) {
        if (s->fade_state == QIVKESTO_SEQUENCE_FADE_MUTING)
            return;
        if (s->fade_state == QIVKESTO_SEQUENCE_FADE_OUT) {
            SeqSetFadeNow(s, 0.0F);
            return;
        }
        SeqFadeTo(s, 0.0F, timeMs, curveType, curveStrength);
        s->fade_state = QIVKESTO_SEQUENCE_FADE_MUTING;
        return;
    }
    if (s->fade_state == QIVKESTO_SEQUENCE_FADE_UNMUTING || s->fade_state == QIVKESTO_SEQUENCE_FADE_OUT)
        return;
    SeqFadeTo(s, 1.0F, timeMs, curveType, curveStrength);
    s->fade_state = QIVKESTO_SEQUENCE_FADE_UNMUTING;
}

void qivKestoSequence_RequestFadeOut(QivKestoExSequenceItem* s, std::uint32_t timeMs, std::int32_t curveType,
                                     float curveStrength)
{
    if (s->kind != 0) {
        for (QivKestoExSequenceItem* block = s->children_head; block != nullptr; block = block->next)
            qivKestoSequence_RequestFadeOut(block, timeMs, curveType, curveStrength);
        return;
    }
    if (s->fade_state == QIVKESTO_SEQUENCE_FADE_OUT)
        return;
    SeqFadeTo(s, 0.0F, timeMs, curveType, curveStrength);
    s->fade_state = QIVKESTO_SEQUENCE_FADE_OUT;
}

void qivKestoSequence_Refresh(QivKestoExSequenceItem* s, QivKestoExKcbObj* cueSheet, std::uint16_t sequenceIndex)
{
    if (s->kind == 0 && s->item_type == QIVKESTO_ITEM_SEQUENCE && s->cue_sheet != nullptr && s->cue_sheet == cueSheet &&
        s->sequence_index != 0xFFFF && (sequenceIndex == 0xFFFF || s->sequence_index == sequenceIndex))
        SeqRefreshParameters(s);
    for (QivKestoExSequenceItem* child = s->children_head; child != nullptr; child = child->next)
        qivKestoSequence_Refresh(child, cueSheet, sequenceIndex);
}
