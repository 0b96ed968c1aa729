#include "runtime/playback/cue/QivKestoExTrackItem.h"

#include <algorithm>
#include <iterator>

namespace {

QivKestoExSeqItemServices g_trackItemServices{};

bool TrackItemIsVoice(std::int32_t kind)
{
    return kind == QIVKESTOEX_SEQ_ITEM_VOICE || kind == QIVKESTOEX_SEQ_ITEM_GENERATED ||
           kind == QIVKESTOEX_SEQ_ITEM_MIDI_VOICE;
}

bool TrackItemVoicePlays(QivKestoExSeqPlaylistItem* item)
{
    const auto& s = g_trackItemServices;
    return s.voiceIsPlaying != nullptr && s.voiceIsPlaying(s.user, item) != 0;
}

bool TrackItemSequenceExists(QivKestoExSeqPlaylistItem* item)
{
    const auto& s = g_trackItemServices;
    return s.sequenceExists != nullptr && s.sequenceExists(s.user, item) != 0;
}

void TrackItemStartSound(QivKestoExSeqPlaylistItem* item, std::int64_t offsetUs)
{
    const auto& s = g_trackItemServices;
    if (s.startItem != nullptr)
        s.startItem(s.user, item->owner, item->item, std::max<std::int64_t>(offsetUs, 0));
}

std::int32_t TrackItemDraw(QivKestoExRngHn rng, std::int32_t high)
{
    if (high <= 0)
        return 0;
    return std::clamp(qivKestoRandom_GetRange(rng, 0, high), 0, high);
}

// Ages one timer; true when it is done and must be removed.
bool TrackItemAgeTimer(QivKestoExSeqPlaylistItem* item, const QivKestoExSeqAgeStep& step)
{
    const std::int64_t t = step.elapsedUs;
    if (item->count_or_delay >= t) {
        item->count_or_delay -= t;
        return false;
    }
    const std::int64_t before = item->count_or_delay;
    if (item->kind == QIVKESTOEX_SEQ_ITEM_RANDOM_DELAY) {
        TrackItemStartSound(item, step.lookAheadUs + before);
        return true;
    }
    const std::int32_t countBefore = item->repeat_count;
    const bool repeats = item->interval_ms != 0 && countBefore != 0;
    if (repeats) {
        // Added to what was left, so firings stay on the interval grid.
        item->count_or_delay += std::int64_t(item->interval_ms) * 1000;
        if (item->repeat_count > 0)
            --item->repeat_count;
    }
    if (item->random_range_ms != 0) {
        QivKestoExSeqPlaylistItem* delayed = qivKestoSeqItem_Allocate(item->owner, QIVKESTOEX_SEQ_ITEM_RANDOM_DELAY);
        if (delayed != nullptr) {
            delayed->id = item->id;
            delayed->item = item->item;
            delayed->count_or_delay =
                before + std::int64_t(TrackItemDraw(step.rng, static_cast<std::int32_t>(item->random_range_ms))) * 1000;
            qivKestoSeqTrack_Append(item->owner, delayed);
        }
    } else {
        TrackItemStartSound(item, before + step.lookAheadUs);
    }
    if (!repeats)
        return true;
    item->count_or_delay -= t;
    return false;
}

} // namespace

void qivKestoSeqItem_SetServices(const QivKestoExSeqItemServices* services)
{
    g_trackItemServices = services != nullptr ? *services : QivKestoExSeqItemServices{};
}

const QivKestoExSeqItemServices* qivKestoSeqItem_GetServices()
{
    return &g_trackItemServices;
}

void qivKestoSeqTrack_Reset(QivKestoExSeqTrackItem* track)
{
    if (track == nullptr)
        return;
    const auto& s = g_trackItemServices;
    // The TAVEN list and the parameter area belong to the pool record.
    for (std::int32_t i = 0; track->taven_ids != nullptr && i < track->taven_count; ++i)
        track->taven_ids[i] = -1;
    track->taven_count = 0;
    // Without a destroy service the set stays with the pool record, which
    // releases it itself.
    if (track->parameters != nullptr && s.destroyParameters != nullptr) {
        s.destroyParameters(s.user, track);
        track->parameters = nullptr;
    }
    if (track->instrument_player_id != -1 && track->instrument_player != nullptr && s.releaseInstrument != nullptr)
        s.releaseInstrument(s.user, track, QIVKESTO_STOP_INSTRUMENT_IDLE);
    track->beat_sync = nullptr;
    // An action track owns its target record.
    qivKestoExSequencer_FreeActionTargetItem(static_cast<QivKestoExSeqActionTargetItem*>(track->action_target));
    track->action_target = nullptr;
    track->instrument_player = nullptr;
    track->instrument_player_id = -1;
    track->instrument_voice = nullptr;
    track->stream_start = track->stream_cursor = track->stream_end = nullptr;
    track->items_head = track->items_tail = nullptr;
    track->item_count = 0;
    track->state = 0;
    track->pending_offset_us = 0;
    track->stop_timer_us = QIVKESTOEX_SEQ_NEVER;
    track->time_balance_us = 0;
    track->command_index = 0xFFFF;
    track->selector_label = 0xFFFFFFFF;
    track->track_number = 0;
    track->depth = 0;
    track->time_taven = 0xFFFF;
    track->pending_item = -1;
    std::fill(std::begin(track->rack_ids), std::end(track->rack_ids), std::uint8_t{0xFF});
    track->output_port_name = nullptr;
    track->stop_requested = track->transition_role = track->auto_modulation = track->waiting = 0;
    track->midi_volume = 127;
    track->midi_expression = 127;
    track->pitch_bend_range = 2;
    track->midi_channel = 0;
    track->us_per_quarter = 500000;
    track->ticks_per_quarter = 480;
    track->program_number = 0;
    track->row_refs[0] = track->row_refs[1] = -1;
    track->extra_ids[0] = track->extra_ids[1] = -1;
    track->mute_mask = 0;
}

std::int32_t qivKestoSeqTrack_AddTaven(QivKestoExSeqTrackItem* track, std::int16_t tavenId, std::int32_t capacity)
{
    if (track == nullptr || track->taven_ids == nullptr)
        return 0;
    for (std::int32_t i = 0; i < track->taven_count; ++i) {
        if (track->taven_ids[i] == tavenId)
            return 1;
    }
    if (track->taven_count >= capacity)
        return 0;
    track->taven_ids[track->taven_count++] = tavenId;
    return 1;
}

QivKestoExSeqPlaylistItem* qivKestoSeqItem_Allocate(QivKestoExSeqTrackItem* owner, std::int32_t kind)
{
    const auto& s = g_trackItemServices;
    QivKestoExSeqPlaylistItem* item = s.allocate != nullptr ? s.allocate(s.user) : nullptr;
    if (item == nullptr)
        return nullptr;
    // The pool has cleared the record already.
    item->kind = kind;
    item->owner = owner;
    return item;
}

void qivKestoSeqTrack_Append(QivKestoExSeqTrackItem* track, QivKestoExSeqPlaylistItem* item)
{
    if (track == nullptr || item == nullptr)
        return;
    item->next = nullptr;
    item->owner = track;
    if (track->items_tail != nullptr)
        track->items_tail->next = item;
    else
        track->items_head = item;
    track->items_tail = item;
    ++track->item_count;
}

void qivKestoSeqTrack_Remove(QivKestoExSeqTrackItem* track, QivKestoExSeqPlaylistItem* item)
{
    if (track == nullptr || item == nullptr)
        return;
    QivKestoExSeqPlaylistItem* previous = nullptr;
    for (QivKestoExSeqPlaylistItem* at = track->items_head; at != nullptr; previous = at, at = at->next) {
        if (at != item)
            continue;
        (previous != nullptr ? previous->next : track->items_head) = at->next;
        if (track->items_tail == at)
            track->items_tail = previous;
        --track->item_count;
        at->next = nullptr;
        return;
    }
}

void qivKestoSeqItem_Release(QivKestoExSeqPlaylistItem* item)
{
    const auto& s = g_trackItemServices;
    if (item != nullptr && s.release != nullptr)
        s.release(s.user, item);
}

QivKestoExSeqPlaylistItem* qivKestoSeqTrack_FindItem(const QivKestoExSeqTrackItem* track, std::int32_t kind, std::int32_t id)
{
    for (QivKestoExSeqPlaylistItem* at = track != nullptr ? track->items_head : nullptr; at != nullptr; at = at->next) {
        if (at->kind == kind && at->id == id)
            return at;
    }
    return nullptr;
}

void qivKestoSeqTrack_AgeItems(QivKestoExSeqTrackItem* track, const QivKestoExSeqAgeStep* step)
{
    if (track == nullptr || step == nullptr)
        return;
    const std::int64_t t = step->elapsedUs;
    QivKestoExSeqPlaylistItem* next = nullptr;
    for (QivKestoExSeqPlaylistItem* item = track->items_head; item != nullptr; item = next) {
        next = item->next;
        bool remove = false;
        switch (item->kind) {
        case QIVKESTOEX_SEQ_ITEM_VOICE:
        case QIVKESTOEX_SEQ_ITEM_GENERATED:
        case QIVKESTOEX_SEQ_ITEM_MIDI_VOICE:
        case QIVKESTOEX_SEQ_ITEM_SEQUENCE:
        case QIVKESTOEX_SEQ_ITEM_BLOCK_SEQUENCE: {
            const bool alive = TrackItemIsVoice(item->kind) ? TrackItemVoicePlays(item) : TrackItemSequenceExists(item);
            if (!alive) {
                remove = true;
            } else if (item->duration_us > 0) {
                item->duration_us -= t;
                if (item->duration_us <= 0) {
                    // Ends through its own stop, which releases it.
                    item->duration_us = 0;
                    qivKestoSeqItem_Stop(item, QIVKESTO_STOP_DURATION_END);
                }
            }
            break;
        }
        case QIVKESTOEX_SEQ_ITEM_TIMER:
        case QIVKESTOEX_SEQ_ITEM_RANDOM_DELAY:
            remove = TrackItemAgeTimer(item, *step);
            // A random delay queued by this firing is aged in this walk too.
            next = item->next;
            break;
        case QIVKESTOEX_SEQ_ITEM_INSTRUMENT: {
            const auto& s = g_trackItemServices;
            remove = s.instrumentIsPlaying == nullptr || s.instrumentIsPlaying(s.user, track) == 0;
            break;
        }
        default: remove = track->state == 0; break;
        }
        if (remove) {
            qivKestoSeqTrack_Remove(track, item);
            qivKestoSeqItem_Release(item);
        }
    }
}

void qivKestoSeqItem_Stop(QivKestoExSeqPlaylistItem* item, std::int32_t reason)
{
    if (item == nullptr)
        return;
    const auto& s = g_trackItemServices;
    switch (item->kind) {
    case QIVKESTOEX_SEQ_ITEM_VOICE:
    case QIVKESTOEX_SEQ_ITEM_GENERATED:
    case QIVKESTOEX_SEQ_ITEM_MIDI_VOICE:
        if (item->element_stop != 0) {
            if (s.releaseElement != nullptr)
                s.releaseElement(s.user, item);
        } else if (s.stopVoice != nullptr) {
            s.stopVoice(s.user, item, reason, 0);
        }
        break;
    case QIVKESTOEX_SEQ_ITEM_INSTRUMENT:
        if (s.stopVoice != nullptr)
            s.stopVoice(s.user, item, reason, 0);
        break;
    case QIVKESTOEX_SEQ_ITEM_LOOP:
    case QIVKESTOEX_SEQ_ITEM_TIMER:
    case QIVKESTOEX_SEQ_ITEM_RANDOM_DELAY:
        if (reason != QIVKESTO_STOP_KEEP_TIMERS) {
            qivKestoSeqTrack_Remove(item->owner, item);
            qivKestoSeqItem_Release(item);
        }
        break;
    case QIVKESTOEX_SEQ_ITEM_SEQUENCE:
    case QIVKESTOEX_SEQ_ITEM_BLOCK_SEQUENCE:
        if (s.stopSequence != nullptr)
            s.stopSequence(s.user, item, reason, 0);
        break;
    default: break;
    }
}

void qivKestoSeqItem_StopNow(QivKestoExSeqPlaylistItem* item, std::int32_t reason)
{
    if (item == nullptr)
        return;
    const auto& s = g_trackItemServices;
    if (TrackItemIsVoice(item->kind) || item->kind == QIVKESTOEX_SEQ_ITEM_INSTRUMENT) {
        if (s.stopVoice != nullptr)
            s.stopVoice(s.user, item, reason, 1);
    } else if (item->kind == QIVKESTOEX_SEQ_ITEM_SEQUENCE || item->kind == QIVKESTOEX_SEQ_ITEM_BLOCK_SEQUENCE) {
        if (s.stopSequence != nullptr)
            s.stopSequence(s.user, item, reason, 1);
    }
}

void qivKestoSeqTrack_StopItems(QivKestoExSeqTrackItem* track, std::int32_t reason)
{
    QivKestoExSeqPlaylistItem* next = nullptr;
    for (QivKestoExSeqPlaylistItem* item = track != nullptr ? track->items_head : nullptr; item != nullptr; item = next) {
        next = item->next;
        qivKestoSeqItem_Stop(item, reason);
    }
}

void qivKestoSeqTrack_StopAll(QivKestoExSeqTrackItem* track, std::int32_t reason, std::int32_t type)
{
    if (track == nullptr)
        return;
    track->state = 0;
    track->pending_item = -1;
    if (type == 2 || (type == 1 && track->transition_role == 1) || reason == 71 || reason == 72)
        return;
    qivKestoSeqTrack_StopItems(track, reason);
}

void qivKestoSeqTrack_StopAllNow(QivKestoExSeqTrackItem* track, std::int32_t reason)
{
    if (track == nullptr)
        return;
    track->state = 0;
    while (QivKestoExSeqPlaylistItem* item = track->items_head) {
        qivKestoSeqItem_StopNow(item, reason);
        qivKestoSeqTrack_Remove(track, item);
        qivKestoSeqItem_Release(item);
    }
}

std::int32_t qivKestoSeqTrack_CountVoices(const QivKestoExSeqTrackItem* track)
{
    const auto& s = g_trackItemServices;
    std::int32_t count = 0;
    for (QivKestoExSeqPlaylistItem* item = track != nullptr ? track->items_head : nullptr; item != nullptr; item = item->next) {
        if (TrackItemIsVoice(item->kind))
            ++count;
        else if (item->kind == QIVKESTOEX_SEQ_ITEM_SEQUENCE && s.sequenceVoiceCount != nullptr)
            count += s.sequenceVoiceCount(s.user, item);
    }
    return count;
}

std::int32_t qivKestoSeqTrack_IsSounding(const QivKestoExSeqTrackItem* track)
{
    for (QivKestoExSeqPlaylistItem* item = track != nullptr ? track->items_head : nullptr; item != nullptr; item = item->next) {
        if (TrackItemIsVoice(item->kind) ? TrackItemVoicePlays(item)
                                         : ((item->kind == QIVKESTOEX_SEQ_ITEM_SEQUENCE ||
                                             item->kind == QIVKESTOEX_SEQ_ITEM_BLOCK_SEQUENCE) &&
                                            TrackItemSequenceExists(item)))
            return 1;
    }
    return 0;
}

std::int32_t qivKestoSeqTrack_IsAlive(QivKestoExSeqTrackItem* track)
{
    if (track == nullptr)
        return 0;
    if (track->state == 1 || track->state == 2)
        return 1;
    const auto& s = g_trackItemServices;
    if (track->instrument_voice != nullptr) {
        if (s.instrumentIsPlaying != nullptr && s.instrumentIsPlaying(s.user, track) != 0)
            return 1;
        if (s.releaseInstrument != nullptr && track->instrument_player_id != -1)
            s.releaseInstrument(s.user, track, QIVKESTO_STOP_INSTRUMENT_IDLE);
        track->instrument_player_id = -1;
        return 0;
    }
    return track->items_head != nullptr || track->pending_item != -1 ? 1 : 0;
}

void* qivKestoSeqTrack_GetBeatSync(const QivKestoExSeqTrackItem* track)
{
    return track != nullptr ? track->beat_sync : nullptr;
}
