#include "runtime/playback/QivKestoExTrackItem.h"

#include <algorithm>
#include <iterator>

namespace {

QivKestoExSeqItemServices g_trackItemServices{};

bool TrackItemIsVoice(std::int32_t kind)
{
    return kind == QIVKESTO_SEQ_ITEM_WAVEFORM || kind == QIVKESTO_SEQ_ITEM_GENERATED ||
           kind == QIVKESTO_SEQ_ITEM_MIDI_WAVEFORM;
}

bool TrackItemVoicePlays(QivKestoExSeqItem* item)
{
    const auto& s = g_trackItemServices;
    return s.voiceIsPlaying != nullptr && s.voiceIsPlaying(s.user, item) != 0;
}

bool TrackItemSequenceExists(QivKestoExSeqItem* item)
{
    const auto& s = g_trackItemServices;
    return s.sequenceExists != nullptr && s.sequenceExists(s.user, item) != 0;
}

void TrackItemStartSound(QivKestoExSeqItem* item, std::int64_t offsetUs)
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
bool TrackItemAgeTimer(QivKestoExSeqItem* item, const QivKestoExSeqAgeStep& step)
{
    const std::int64_t t = step.elapsedUs;
    if (item->delayUs >= t) {
        item->delayUs -= t;
        return false;
    }
    const std::int64_t before = item->delayUs;
    if (item->kind == QIVKESTO_SEQ_ITEM_RANDOM_DELAY) {
        TrackItemStartSound(item, step.lookAheadUs + before);
        return true;
    }
    const std::int32_t countBefore = item->repeatCount;
    const bool repeats = item->intervalMs != 0 && countBefore != 0;
    if (repeats) {
        // Added to what was left, so firings stay on the interval grid.
        item->delayUs += std::int64_t(item->intervalMs) * 1000;
        if (item->repeatCount > 0)
            --item->repeatCount;
    }
    if (item->randomRangeMs != 0) {
        QivKestoExSeqItem* delayed = qivKestoSeqItem_Allocate(item->owner, QIVKESTO_SEQ_ITEM_RANDOM_DELAY);
        if (delayed != nullptr) {
            delayed->id = item->id;
            delayed->item = item->item;
            delayed->delayUs =
                before + std::int64_t(TrackItemDraw(step.rng, static_cast<std::int32_t>(item->randomRangeMs))) * 1000;
            qivKestoSeqTrack_Append(item->owner, delayed);
        }
    } else {
        TrackItemStartSound(item, before + step.lookAheadUs);
    }
    if (!repeats)
        return true;
    item->delayUs -= t;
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

void qivKestoSeqTrack_Bind(QivKestoExSeqTrack* track, QivKestoExSeqAutoModulation* autoModulations,
                           std::int16_t* tavenIds, std::int32_t tavenCapacity)
{
    if (track == nullptr)
        return;
    *track = QivKestoExSeqTrack{};
    track->autoModulations = autoModulations;
    track->tavenIds = tavenIds;
    track->tavenCapacity = autoModulations != nullptr && tavenIds != nullptr ? tavenCapacity : 0;
    qivKestoSeqTrack_Reset(track);
}

void qivKestoSeqTrack_Reset(QivKestoExSeqTrack* track)
{
    if (track == nullptr)
        return;
    const auto& s = g_trackItemServices;
    for (std::int32_t i = 0; i < track->tavenCapacity; ++i) {
        track->autoModulations[i] = QivKestoExSeqAutoModulation{0, 0, -1};
        track->tavenIds[i] = -1;
    }
    track->tavenCount = 0;
    if (track->parameters != nullptr && s.destroyParameters != nullptr)
        s.destroyParameters(s.user, track);
    if (track->instrumentPlayerId != -1 && track->instrumentSoundPlayer != nullptr && s.releaseInstrument != nullptr)
        s.releaseInstrument(s.user, track, QIVKESTO_STOP_INSTRUMENT_IDLE);
    track->parameters = nullptr;
    track->beatSync = nullptr;
    track->actionTarget = nullptr;
    track->instrumentSoundPlayer = nullptr;
    track->instrumentPlayerId = -1;
    track->instrumentVoice = nullptr;
    track->commandStart = track->commandEnd = track->cursor = nullptr;
    track->commandWritable = 0;
    track->head = track->tail = nullptr;
    track->itemCount = 0;
    track->state = 0;
    track->pendingStartOffsetUs = 0;
    track->stopTimerUs = QIVKESTO_SEQ_NEVER;
    track->balanceUs = 0;
    track->commandIndex = 0xFFFFFFFF;
    track->selectorLabel = 0xFFFFFFFF;
    track->trackNumber = 0;
    track->depth = 0;
    track->timeTaven = 0xFFFF;
    track->pendingItem = -1;
    std::fill(std::begin(track->rackIds), std::end(track->rackIds), std::uint8_t{0xFF});
    track->outputPortName = nullptr;
    track->stopRequested = track->transitionRole = track->autoModulationFlag = track->waiting = 0;
    track->midiVolume = 127;
    track->midiExpression = 127;
    track->pitchBendRange = 2;
    track->midiChannel = 0;
    track->usPerQuarter = 500000;
    track->ticksPerQuarter = 480;
    track->program = 0;
    track->rowReferences[0] = track->rowReferences[1] = -1;
    track->ids[0] = track->ids[1] = -1;
    track->nextInSequence = nullptr;
}

std::int32_t qivKestoSeqTrack_AddTaven(QivKestoExSeqTrack* track, std::int16_t tavenId)
{
    if (track == nullptr)
        return 0;
    for (std::int32_t i = 0; i < track->tavenCount; ++i) {
        if (track->tavenIds[i] == tavenId)
            return 1;
    }
    if (track->tavenCount >= track->tavenCapacity)
        return 0;
    track->tavenIds[track->tavenCount++] = tavenId;
    return 1;
}

QivKestoExSeqItem* qivKestoSeqItem_Allocate(QivKestoExSeqTrack* owner, std::int32_t kind)
{
    const auto& s = g_trackItemServices;
    QivKestoExSeqItem* item = s.allocate != nullptr ? s.allocate(s.user) : nullptr;
    if (item == nullptr)
        return nullptr;
    *item = QivKestoExSeqItem{};
    item->kind = kind;
    item->voiceId = -1;
    item->owner = owner;
    return item;
}

void qivKestoSeqTrack_Append(QivKestoExSeqTrack* track, QivKestoExSeqItem* item)
{
    if (track == nullptr || item == nullptr)
        return;
    item->next = nullptr;
    item->owner = track;
    if (track->tail != nullptr)
        track->tail->next = item;
    else
        track->head = item;
    track->tail = item;
    ++track->itemCount;
}

void qivKestoSeqTrack_Remove(QivKestoExSeqTrack* track, QivKestoExSeqItem* item)
{
    if (track == nullptr || item == nullptr)
        return;
    QivKestoExSeqItem* previous = nullptr;
    for (QivKestoExSeqItem* at = track->head; at != nullptr; previous = at, at = at->next) {
        if (at != item)
            continue;
        (previous != nullptr ? previous->next : track->head) = at->next;
        if (track->tail == at)
            track->tail = previous;
        --track->itemCount;
        at->next = nullptr;
        return;
    }
}

void qivKestoSeqItem_Release(QivKestoExSeqItem* item)
{
    const auto& s = g_trackItemServices;
    if (item != nullptr && s.release != nullptr)
        s.release(s.user, item);
}

QivKestoExSeqItem* qivKestoSeqTrack_FindItem(const QivKestoExSeqTrack* track, std::int32_t kind, std::int32_t id)
{
    for (QivKestoExSeqItem* at = track != nullptr ? track->head : nullptr; at != nullptr; at = at->next) {
        if (at->kind == kind && at->id == id)
            return at;
    }
    return nullptr;
}

void qivKestoSeqTrack_AgeItems(QivKestoExSeqTrack* track, const QivKestoExSeqAgeStep* step)
{
    if (track == nullptr || step == nullptr)
        return;
    const std::int64_t t = step->elapsedUs;
    QivKestoExSeqItem* next = nullptr;
    for (QivKestoExSeqItem* item = track->head; item != nullptr; item = next) {
        next = item->next;
        bool remove = false;
        switch (item->kind) {
        case QIVKESTO_SEQ_ITEM_WAVEFORM:
        case QIVKESTO_SEQ_ITEM_GENERATED:
        case QIVKESTO_SEQ_ITEM_MIDI_WAVEFORM:
        case QIVKESTO_SEQ_ITEM_SEQUENCE:
        case QIVKESTO_SEQ_ITEM_BLOCK_SEQUENCE: {
            const bool alive = TrackItemIsVoice(item->kind) ? TrackItemVoicePlays(item) : TrackItemSequenceExists(item);
            if (!alive) {
                remove = true;
            } else if (item->remainingUs > 0) {
                item->remainingUs -= t;
                if (item->remainingUs <= 0) {
                    // Ends through its own stop, which releases it.
                    item->remainingUs = 0;
                    qivKestoSeqItem_Stop(item, QIVKESTO_STOP_DURATION_END);
                }
            }
            break;
        }
        case QIVKESTO_SEQ_ITEM_TIMER:
        case QIVKESTO_SEQ_ITEM_RANDOM_DELAY:
            remove = TrackItemAgeTimer(item, *step);
            // A random delay queued by this firing is aged in this walk too.
            next = item->next;
            break;
        case QIVKESTO_SEQ_ITEM_INSTRUMENT: {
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

void qivKestoSeqItem_Stop(QivKestoExSeqItem* item, std::int32_t reason)
{
    if (item == nullptr)
        return;
    const auto& s = g_trackItemServices;
    switch (item->kind) {
    case QIVKESTO_SEQ_ITEM_WAVEFORM:
    case QIVKESTO_SEQ_ITEM_GENERATED:
    case QIVKESTO_SEQ_ITEM_MIDI_WAVEFORM:
        if (item->elementStop != 0) {
            if (s.releaseElement != nullptr)
                s.releaseElement(s.user, item);
        } else if (s.stopVoice != nullptr) {
            s.stopVoice(s.user, item, reason, 0);
        }
        break;
    case QIVKESTO_SEQ_ITEM_INSTRUMENT:
        if (s.stopVoice != nullptr)
            s.stopVoice(s.user, item, reason, 0);
        break;
    case QIVKESTO_SEQ_ITEM_LOOP:
    case QIVKESTO_SEQ_ITEM_TIMER:
    case QIVKESTO_SEQ_ITEM_RANDOM_DELAY:
        if (reason != QIVKESTO_STOP_KEEP_TIMERS) {
            qivKestoSeqTrack_Remove(item->owner, item);
            qivKestoSeqItem_Release(item);
        }
        break;
    case QIVKESTO_SEQ_ITEM_SEQUENCE:
    case QIVKESTO_SEQ_ITEM_BLOCK_SEQUENCE:
        if (s.stopSequence != nullptr)
            s.stopSequence(s.user, item, reason, 0);
        break;
    default: break;
    }
}

void qivKestoSeqItem_StopNow(QivKestoExSeqItem* item, std::int32_t reason)
{
    if (item == nullptr)
        return;
    const auto& s = g_trackItemServices;
    if (TrackItemIsVoice(item->kind) || item->kind == QIVKESTO_SEQ_ITEM_INSTRUMENT) {
        if (s.stopVoice != nullptr)
            s.stopVoice(s.user, item, reason, 1);
    } else if (item->kind == QIVKESTO_SEQ_ITEM_SEQUENCE || item->kind == QIVKESTO_SEQ_ITEM_BLOCK_SEQUENCE) {
        if (s.stopSequence != nullptr)
            s.stopSequence(s.user, item, reason, 1);
    }
}

void qivKestoSeqTrack_StopItems(QivKestoExSeqTrack* track, std::int32_t reason)
{
    QivKestoExSeqItem* next = nullptr;
    for (QivKestoExSeqItem* item = track != nullptr ? track->head : nullptr; item != nullptr; item = next) {
        next = item->next;
        qivKestoSeqItem_Stop(item, reason);
    }
}

void qivKestoSeqTrack_StopAll(QivKestoExSeqTrack* track, std::int32_t reason, std::int32_t type)
{
    if (track == nullptr)
        return;
    track->state = 0;
    track->pendingItem = -1;
    if (type == 2 || (type == 1 && track->transitionRole == 1) || reason == 71 || reason == 72)
        return;
    qivKestoSeqTrack_StopItems(track, reason);
}

void qivKestoSeqTrack_StopAllNow(QivKestoExSeqTrack* track, std::int32_t reason)
{
    if (track == nullptr)
        return;
    track->state = 0;
    while (QivKestoExSeqItem* item = track->head) {
        qivKestoSeqItem_StopNow(item, reason);
        qivKestoSeqTrack_Remove(track, item);
        qivKestoSeqItem_Release(item);
    }
}

std::int32_t qivKestoSeqTrack_CountVoices(const QivKestoExSeqTrack* track)
{
    const auto& s = g_trackItemServices;
    std::int32_t count = 0;
    for (QivKestoExSeqItem* item = track != nullptr ? track->head : nullptr; item != nullptr; item = item->next) {
        if (TrackItemIsVoice(item->kind))
            ++count;
        else if (item->kind == QIVKESTO_SEQ_ITEM_SEQUENCE && s.sequenceVoiceCount != nullptr)
            count += s.sequenceVoiceCount(s.user, item);
    }
    return count;
}

std::int32_t qivKestoSeqTrack_IsSounding(const QivKestoExSeqTrack* track)
{
    for (QivKestoExSeqItem* item = track != nullptr ? track->head : nullptr; item != nullptr; item = item->next) {
        if (TrackItemIsVoice(item->kind) ? TrackItemVoicePlays(item)
                                         : ((item->kind == QIVKESTO_SEQ_ITEM_SEQUENCE ||
                                             item->kind == QIVKESTO_SEQ_ITEM_BLOCK_SEQUENCE) &&
                                            TrackItemSequenceExists(item)))
            return 1;
    }
    return 0;
}

std::int32_t qivKestoSeqTrack_IsAlive(QivKestoExSeqTrack* track)
{
    if (track == nullptr)
        return 0;
    if (track->state == 1 || track->state == 2)
        return 1;
    const auto& s = g_trackItemServices;
    if (track->instrumentVoice != nullptr) {
        if (s.instrumentIsPlaying != nullptr && s.instrumentIsPlaying(s.user, track) != 0)
            return 1;
        if (s.releaseInstrument != nullptr && track->instrumentPlayerId != -1)
            s.releaseInstrument(s.user, track, QIVKESTO_STOP_INSTRUMENT_IDLE);
        track->instrumentPlayerId = -1;
        return 0;
    }
    return track->head != nullptr || track->pendingItem != -1 ? 1 : 0;
}

void* qivKestoSeqTrack_GetBeatSync(const QivKestoExSeqTrack* track)
{
    return track != nullptr ? track->beatSync : nullptr;
}
