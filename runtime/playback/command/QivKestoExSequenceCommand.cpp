#include "runtime/playback/command/QivKestoExSequenceCommand.h"

#include <algorithm>
#include <cmath>

#include "runtime/base/QivErr.h"
#include "runtime/codec/QivKestoCodecBytes.h"
#include "runtime/playback/cue/QivKestoExSequencerEvent.h"
#include "runtime/playback/cue/QivKestoExTrackItem.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/voice/QivKestoCore.h"

using QivKestoCodecBytes::Be16;
using QivKestoCodecBytes::Be32;

namespace {

constexpr std::int32_t kSeqCmdParamVolume = 0;
constexpr std::int32_t kSeqCmdParamPitch = 3;
constexpr std::int32_t kSeqCmdParamPanAngle = 5;
constexpr std::int32_t kSeqCmdTavenControlBase = 0x20000;
constexpr std::uint16_t kSeqCmdNoIndex = 0xFFFF;
constexpr std::uint16_t kSeqCmdControllerBase = 9472;

// Shared by the tracks of one step, so they all take the same position.
std::uint16_t g_seqCmdStartPositionIndex = 0;

struct SeqCmdTimerList {
    QivKestoExSeqPlaylistItem* head = nullptr;
};

bool SeqCmdControllerListed(std::int32_t cc)
{
    static constexpr std::int32_t ranges[][2] = {{0, 2},   {4, 8},   {10, 13}, {16, 19}, {32, 34},
                                                 {36, 40}, {42, 45}, {48, 51}, {64, 84}, {91, 101}};
    for (const auto& range : ranges) {
        if (cc >= range[0] && cc <= range[1])
            return true;
    }
    return false;
}

void SeqCmdSetFloat(QivKestoExSeqTrackItem* track, std::int32_t id, float value)
{
    if (track->parameters != nullptr)
        qivKestoSoundParameter_SetFloat(track->parameters, id, value);
}

// The running state of one call.
class SeqCmdRun {
public:
    SeqCmdRun(QivKestoExSeqTrackItem* track, QivKestoExSeqCommandStep* step)
        : track_(track), step_(step), hooks_(step->hooks != nullptr ? *step->hooks : QivKestoExSeqCommandHooks{})
    {
        pending_ = step->pendingStartOffsetUs != nullptr ? *step->pendingStartOffsetUs : 0;
        seekCounter_ = pending_;
        seeking_ = step->seek != 0 && seekCounter_ >= 1;
        result_ = step->elapsedUs;
    }

    std::int64_t Run();

private:
    bool Execute(std::uint16_t code, const std::uint8_t* record, const std::uint8_t* payload, std::uint32_t length);
    void Finish() { track_->state = 3; }
    void Wait(std::int64_t us)
    {
        track_->time_balance_us -= us;
        seekCounter_ = std::max<std::int64_t>(seekCounter_ - us, 0);
    }
    void Jump(std::int64_t us)
    {
        if (pending_ != 0)
            return;
        track_->time_balance_us += us;
        result_ += us;
        seekCounter_ += us;
        seekStart_ += us;
        seeking_ = true;
    }
    void StartPosition(std::uint16_t code, const std::uint8_t* payload, std::uint32_t length);
    void LoopEnd(std::uint16_t id, std::int64_t lengthUs);
    void Timer(std::uint16_t code, const std::uint8_t* payload);
    void ArmTimer(std::uint32_t item, std::uint16_t id);
    void StartSound(std::uint16_t code, const std::uint8_t* payload);
    void NoteOff(std::uint8_t note);
    void SequencerEvent(std::uint32_t id, const char* name);
    QivKestoExSeqPlaylistItem* FindPending(std::int32_t kind, std::uint16_t id) const
    {
        for (QivKestoExSeqPlaylistItem* at = timers_.head; at != nullptr; at = at->next) {
            if (at->kind == kind && at->id == id)
                return at;
        }
        return nullptr;
    }
    void ReleasePending()
    {
        while (QivKestoExSeqPlaylistItem* item = timers_.head) {
            timers_.head = item->next;
            qivKestoSeqItem_Release(item);
        }
    }
    std::int64_t Behind(std::int64_t from) const
    {
        const std::int64_t behind = step_->elapsedUs - from - track_->time_balance_us;
        if (seeking_ || behind <= 0)
            return 0;
        const double speed = step_->speed > 0.0F ? double(step_->speed) : 1.0;
        return static_cast<std::int64_t>(double(behind) / speed);
    }

    QivKestoExSeqTrackItem* track_;
    QivKestoExSeqCommandStep* step_;
    QivKestoExSeqCommandHooks hooks_;
    std::int64_t pending_ = 0;
    std::int64_t seekCounter_ = 0;
    std::int64_t seekStart_ = 0;
    std::int64_t result_ = 0;
    bool seeking_ = false;
    bool stop_ = false;
    // Balance at the last loop-back of this call: a body that waits for
    // nothing would otherwise loop for ever inside one step.
    std::int64_t balanceAtJump_ = INT64_MIN;
    SeqCmdTimerList timers_;
};

std::int64_t SeqCmdRun::Run()
{
    QivKestoExSeqTrackItem& t = *track_;
    // Block 4: the time-driven TAVEN follows the sequence position.
    if (t.time_taven != 0xFFFF && t.parameters != nullptr) {
        const double position =
            double(step_->speed) * double(step_->serverPeriodUs) + double(step_->sequencePositionUs);
        qivKestoSoundParameter_SetControl(t.parameters, t.time_taven + kSeqCmdTavenControlBase,
                                          static_cast<float>(position * 0.001), 0);
    }
    if (t.stop_timer_us != QIVKESTOEX_SEQ_NEVER) {
        t.stop_timer_us -= step_->elapsedUs;
        if (t.stop_timer_us <= 0) {
            qivKestoSeqTrack_StopItems(track_, 73);
            t.stop_timer_us = QIVKESTOEX_SEQ_NEVER;
        }
    }
    if (t.state != 1 && t.state != 2)
        return result_;
    if (t.stop_requested != 0) {
        qivKestoSeqTrack_StopItems(track_, 51);
        Finish();
        return result_;
    }
    t.time_balance_us += step_->elapsedUs;
    while (!stop_ && t.time_balance_us >= 0 && (t.state == 1 || t.state == 2)) {
        const std::uint8_t* record = t.stream_cursor;
        // Every read is checked against the stream's end: a stream cut
        // inside a command ends the track as its end command would.
        if (record == nullptr || t.stream_end == nullptr || record > t.stream_end || t.stream_end - record < 3) {
            Finish();
            break;
        }
        const std::uint16_t code = static_cast<std::uint16_t>(Be16(record));
        const std::uint32_t length = record[2];
        const std::uint8_t* payload = record + 3;
        if (std::uint64_t(t.stream_end - payload) < length) {
            Finish();
            break;
        }
        t.stream_cursor = payload + length;
        if (!Execute(code, record, payload, length)) {
            Finish();
            break;
        }
        if (seekCounter_ < 1)
            seeking_ = false;
    }
    ReleasePending();
    return result_;
}

// False when the payload is too short for the command's operands.
bool SeqCmdRun::Execute(std::uint16_t code, const std::uint8_t* record, const std::uint8_t* payload,
                        std::uint32_t length)
{
    auto need = [length](std::uint32_t bytes) { return length >= bytes; };
    QivKestoExSeqTrackItem& t = *track_;
    switch (code) {
    case 0: Finish(); stop_ = true; return true;
    case 98:
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2023041700:This sequence command is currently not supported. "
                                             "Contact technical support if you have problems with its operation.");
        return true;
    case 994:
    case 995:
    case 996:
    case 998: StartPosition(code, payload, length); return true;
    case 997:
    case 999: {
        if (!need(code == 997 ? 6 : 4))
            return false;
        const std::int64_t us = std::int64_t(Be32(payload)) * 1000 + (code == 997 ? Be16(payload + 4) : 0);
        Jump(us);
        return true;
    }
    case 1201:
        for (std::uint32_t at = 0; at + 4 <= length; at += 4) {
            const std::uint16_t id = static_cast<std::uint16_t>(Be16(payload + at));
            const auto count = static_cast<std::int16_t>(Be16(payload + at + 2));
            if (count == 0 || qivKestoSeqTrack_FindItem(track_, QIVKESTOEX_SEQ_ITEM_LOOP, id) != nullptr)
                continue;
            QivKestoExSeqPlaylistItem* loop = qivKestoSeqItem_Allocate(track_, QIVKESTOEX_SEQ_ITEM_LOOP);
            if (loop == nullptr)
                continue;
            loop->id = id;
            loop->count_or_delay = count;
            loop->position = record;
            qivKestoSeqTrack_Append(track_, loop);
        }
        return true;
    case 1199:
        if (!need(8))
            return false;
        LoopEnd(static_cast<std::uint16_t>(Be16(payload)), std::int64_t(Be32(payload + 2)) * 1000 + Be16(payload + 6));
        return true;
    case 1200:
        if (!need(6))
            return false;
        LoopEnd(static_cast<std::uint16_t>(Be16(payload)), std::int64_t(Be32(payload + 2)) * 1000);
        return true;
    case 1250: SequencerEvent(0, nullptr); return true;
    case 1251:
        if (!need(4))
            return false;
        SequencerEvent(Be32(payload), nullptr);
        return true;
    case 1252:
    case 1253: {
        const std::uint32_t at = code == 1253 ? 4 : 0;
        if (!need(at + 2))
            return false;
        const auto index = static_cast<std::uint16_t>(Be16(payload + at));
        const char* name =
            index != kSeqCmdNoIndex && hooks_.string != nullptr ? hooks_.string(hooks_.user, index) : nullptr;
        SequencerEvent(code == 1253 ? Be32(payload) : 0, name);
        return true;
    }
    case 1989:
    case 1990:
    case 1991:
        if (!need(code == 1989 ? 8 : 6))
            return false;
        Timer(code, payload);
        return true;
    case 2003:
        if (!need(6))
            return false;
        ArmTimer(Be32(payload), static_cast<std::uint16_t>(Be16(payload + 4)));
        return true;
    case 2000:
    case 2004:
    case 9217:
        if (!need(code == 2004 ? 8 : (code == 2000 ? 4 : 2)))
            return false;
        StartSound(code, payload);
        return true;
    case 2001:
        if (!need(4))
            return false;
        Wait(std::int64_t(Be32(payload)) * 1000);
        return true;
    case 2005:
        if (!need(2))
            return false;
        Wait(static_cast<std::int16_t>(Be16(payload)));
        return true;
    case 2006:
        if (!need(4))
            return false;
        // A track without a tick rate has no tick length; the wait is empty.
        if (t.ticks_per_quarter != 0)
            Wait(static_cast<std::int64_t>(double(Be32(payload)) / double(t.ticks_per_quarter) *
                                           double(t.us_per_quarter)));
        return true;
    case 3999:
        if (hooks_.stopCounting != nullptr)
            hooks_.stopCounting(hooks_.user, track_);
        return true;
    case 4000:
        if (hooks_.endSequence != nullptr)
            hooks_.endSequence(hooks_.user, track_);
        qivKestoSeqTrack_StopItems(track_, 49);
        Finish();
        stop_ = true;
        return true;
    case 4050:
        if (hooks_.blockEnd != nullptr)
            hooks_.blockEnd(hooks_.user, track_);
        return true;
    case 7099:
    case 7106:
        if (!seeking_ && t.action_target != nullptr && hooks_.action != nullptr)
            hooks_.action(hooks_.user, track_, code, payload, length);
        return true;
    case 7100:
    case 7101:
    case 7108:
    case 7109:
        if (!seeking_ && hooks_.action != nullptr)
            hooks_.action(hooks_.user, track_, code, payload, length);
        return true;
    case 7102:
    case 7103:
    case 7104:
    case 7105:
    case 7107:
    case 7110:
    case 7111:
    case 7112:
    case 7113:
    case 7114:
    case 7115:
    case 7116:
    case 7117:
        if (hooks_.action != nullptr)
            hooks_.action(hooks_.user, track_, code, payload, length);
        return true;
    case 8000: qivKesto_CallSequenceCommandCallback(code, payload, t.time_balance_us); return true;
    case 8001:
    case 8002:
    case 9816:
    case 9593: return true;
    case 8003:
    case 8004:
    case 8005:
    case 8006: {
        const bool withValue = code == 8004 || code == 8006;
        if (!need(withValue ? 4 : 2))
            return false;
        if (seeking_ || hooks_.instrumentNote == nullptr)
            return true;
        const auto index = static_cast<std::uint16_t>(Be16(payload));
        const char* name = hooks_.string != nullptr ? hooks_.string(hooks_.user, index) : nullptr;
        hooks_.instrumentNote(hooks_.user, track_, code, name, withValue ? payload[2] : 0, withValue ? payload[3] : 0);
        return true;
    }
    case 9000:
    case 9001:
        if (hooks_.instrumentEvent != nullptr)
            hooks_.instrumentEvent(hooks_.user, track_, code == 9000 ? 1 : 2);
        return true;
    case 9216:
        if (!need(2))
            return false;
        NoteOff(payload[0]);
        return true;
    case 9220:
        if (!need(1))
            return false;
        t.program_number = payload[0];
        return true;
    case 9222: {
        if (!need(2))
            return false;
        const auto value = static_cast<std::int32_t>(std::min<std::uint32_t>(Be16(payload), 16383));
        SeqCmdSetFloat(track_, kSeqCmdParamPitch,
                       static_cast<float>(value - 8192) * 0.012207031F * static_cast<float>(t.pitch_bend_range));
        return true;
    }
    case 9255:
        t.midi_volume = 127;
        t.midi_expression = 127;
        t.pitch_bend_range = 2;
        t.midi_channel = 0;
        t.us_per_quarter = 500000;
        t.ticks_per_quarter = 480;
        return true;
    case 9264:
        if (!need(1))
            return false;
        t.pitch_bend_range = std::min<std::uint8_t>(payload[0], 12);
        return true;
    case 9592:
        qivKestoSeqTrack_StopAllNow(track_, 76);
        t.state = 2;
        return true;
    case 9595:
        qivKestoSeqTrack_StopItems(track_, 75);
        t.state = 2;
        return true;
    case 9809:
        if (!need(4))
            return false;
        t.us_per_quarter = Be32(payload);
        return true;
    case 9856:
        if (!need(1))
            return false;
        if (!seeking_ && t.action_target != nullptr && hooks_.midiBroadcast != nullptr)
            hooks_.midiBroadcast(hooks_.user, track_, payload[0], payload + 1, length - 1);
        return true;
    default: break;
    }
    if (code >= kSeqCmdControllerBase && SeqCmdControllerListed(code - kSeqCmdControllerBase)) {
        if (!need(1))
            return false;
        qivKestoSeqTrack_ControlChange(track_, code, payload, payload + length);
        return true;
    }
    qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2010012501:Not support command(%d)", code);
    return true;
}

void SeqCmdRun::StartPosition(std::uint16_t code, const std::uint8_t* payload, std::uint32_t length)
{
    const std::uint32_t width = code == 994 ? 8 : (code == 995 ? 6 : 4);
    if (length < 4)
        return;
    // Entries past the payload are not there: the count is cut to what fits.
    const std::uint32_t count = std::min<std::uint32_t>(Be16(payload), (length - 4) / width);
    const std::uint16_t last = static_cast<std::uint16_t>(Be16(payload + 2));
    const bool hasLast = last != kSeqCmdNoIndex;
    if (count == 0)
        return;
    if (step_->firstTrack != 0) {
        const std::int32_t high = std::int32_t(count) - 1 - (hasLast ? 1 : 0);
        std::int32_t drawn = high < 0 ? 0 : qivKestoRandom_GetRange(step_->rng, 0, high);
        g_seqCmdStartPositionIndex = static_cast<std::uint16_t>(std::clamp(drawn, 0, std::max(high, 0)));
    }
    std::uint32_t index = g_seqCmdStartPositionIndex;
    const std::uint8_t* taken = nullptr;
    bool bySelector = false;
    for (std::uint32_t j = 0; j < count; ++j) {
        const std::uint8_t* entry = payload + 4 + j * width;
        if (code == 994 && !bySelector && hooks_.labelIsSet != nullptr &&
            hooks_.labelIsSet(hooks_.user, static_cast<std::uint16_t>(Be16(entry))) != 0) {
            taken = entry;
            bySelector = true;
            continue;
        }
        if (taken != nullptr)
            continue;
        if (hasLast && j == last)
            ++index;
        if (index == j)
            taken = entry;
    }
    // Track streams lie in the loaded cue sheet, which loading keeps
    // writable, so the draw is remembered in the command itself.
    auto* field = const_cast<std::uint8_t*>(payload + 2);
    field[0] = static_cast<std::uint8_t>(index >> 8);
    field[1] = static_cast<std::uint8_t>(index);
    if (taken == nullptr)
        return;
    const std::uint8_t* ms = code == 994 ? taken + 2 : taken;
    Jump(std::int64_t(Be32(ms)) * 1000);
}

void SeqCmdRun::LoopEnd(std::uint16_t id, std::int64_t lengthUs)
{
    QivKestoExSeqPlaylistItem* loop = qivKestoSeqTrack_FindItem(track_, QIVKESTOEX_SEQ_ITEM_LOOP, id);
    if (loop == nullptr)
        return;
    if (loop->count_or_delay == 0 || seeking_) {
        qivKestoSeqTrack_Remove(track_, loop);
        qivKestoSeqItem_Release(loop);
        return;
    }
    if (balanceAtJump_ == track_->time_balance_us) {
        // Nothing in the body takes time: go on with the next step.
        track_->stream_cursor = loop->position;
        stop_ = true;
        return;
    }
    balanceAtJump_ = track_->time_balance_us;
    result_ -= lengthUs;
    if (track_->time_taven != 0xFFFF && track_->parameters != nullptr)
        qivKestoSoundParameter_SetControl(track_->parameters, track_->time_taven + kSeqCmdTavenControlBase,
                                          static_cast<float>(double(step_->sequencePositionUs + result_) * 0.001), 0);
    track_->stream_cursor = loop->position;
    if (loop->count_or_delay > 0) {
        --loop->count_or_delay;
        if (step_->firstTrack != 0 && hooks_.loopInfo != nullptr) {
            const std::int64_t position =
                (step_->blockOffsetUs + step_->sequencePositionUs + result_ - track_->time_balance_us) / 1000;
            hooks_.loopInfo(hooks_.user, track_, id, static_cast<std::int32_t>(loop->count_or_delay), position);
        }
    }
}

void SeqCmdRun::Timer(std::uint16_t code, const std::uint8_t* payload)
{
    const std::uint32_t value = Be32(payload);
    const auto id = static_cast<std::uint16_t>(Be16(payload + 4));
    if (code == 1991) {
        if (QivKestoExSeqPlaylistItem* timer = FindPending(QIVKESTOEX_SEQ_ITEM_TIMER, id)) {
            timer->random_range_ms = value;
            return;
        }
        QivKestoExSeqPlaylistItem* delayed = qivKestoSeqItem_Allocate(track_, QIVKESTOEX_SEQ_ITEM_RANDOM_DELAY);
        if (delayed == nullptr)
            return;
        delayed->id = id;
        delayed->random_range_ms = value;
        const std::int32_t high = static_cast<std::int32_t>(std::min<std::uint32_t>(value, INT32_MAX));
        delayed->count_or_delay = std::int64_t(std::clamp(qivKestoRandom_GetRange(step_->rng, 0, high), 0, high)) * 1000;
        delayed->next = timers_.head;
        timers_.head = delayed;
        return;
    }
    if (QivKestoExSeqPlaylistItem* delayed = FindPending(QIVKESTOEX_SEQ_ITEM_RANDOM_DELAY, id)) {
        delayed->kind = QIVKESTOEX_SEQ_ITEM_TIMER;
        delayed->interval_ms = value;
        delayed->repeat_count = code == 1989 ? static_cast<std::int16_t>(Be16(payload + 6)) : -1;
        delayed->count_or_delay = std::int64_t(value) * 1000;
        return;
    }
    QivKestoExSeqPlaylistItem* timer = qivKestoSeqItem_Allocate(track_, QIVKESTOEX_SEQ_ITEM_TIMER);
    if (timer == nullptr)
        return;
    timer->id = id;
    timer->interval_ms = value;
    timer->repeat_count = code == 1989 ? static_cast<std::int16_t>(Be16(payload + 6)) : -1;
    timer->count_or_delay = step_->lookAheadUs + Behind(0);
    timer->next = timers_.head;
    timers_.head = timer;
}

void SeqCmdRun::ArmTimer(std::uint32_t item, std::uint16_t id)
{
    QivKestoExSeqPlaylistItem* timer = FindPending(QIVKESTOEX_SEQ_ITEM_TIMER, id);
    if (timer == nullptr)
        timer = FindPending(QIVKESTOEX_SEQ_ITEM_RANDOM_DELAY, id);
    if (timer == nullptr)
        return;
    timer->item = item;
    if (timer->kind == QIVKESTOEX_SEQ_ITEM_TIMER) {
        if (seeking_ && timer->interval_ms != 0) {
            const std::int64_t balanceMs = std::max<std::int64_t>(track_->time_balance_us, 0) / 1000;
            const std::int64_t n = (balanceMs + timer->interval_ms - 1) / timer->interval_ms;
            if (timer->repeat_count > 0)
                timer->repeat_count = static_cast<std::int32_t>(std::max<std::int64_t>(timer->repeat_count - n, 0));
            timer->count_or_delay = std::int64_t(timer->interval_ms) * n * 1000 + result_ - track_->time_balance_us;
        } else {
            timer->count_or_delay = 0;
        }
    }
    QivKestoExSeqPlaylistItem** link = &timers_.head;
    while (*link != timer)
        link = &(*link)->next;
    *link = timer->next;
    qivKestoSeqTrack_Append(track_, timer);
}

void SeqCmdRun::StartSound(std::uint16_t code, const std::uint8_t* payload)
{
    if (step_->mayStartSounds == 0)
        return;
    QivKestoExSeqSoundStart start{};
    start.seekUs = seekCounter_;
    start.offsetUs = std::max<std::int64_t>(step_->lookAheadUs + Behind(seekStart_), 0);
    if (code == 9217) {
        if (seeking_)
            return;
        start.type = 12;
        start.note = payload[0];
        start.velocity = payload[1];
        start.program = track_->program_number;
    } else {
        start.type = static_cast<std::uint16_t>(Be16(payload));
        start.index = static_cast<std::uint16_t>(Be16(payload + 2));
    }
    if (code == 2004) {
        std::int64_t lengthUs = std::int64_t(Be32(payload + 4)) * 1000;
        if (seeking_) {
            if (lengthUs <= seekCounter_)
                return;
            lengthUs -= seekCounter_;
        }
        start.durationUs = std::min<std::int64_t>(lengthUs, INT32_MAX);
    }
    if (hooks_.startSound != nullptr)
        hooks_.startSound(hooks_.user, track_, &start);
}

void SeqCmdRun::NoteOff(std::uint8_t note)
{
    QivKestoExSeqPlaylistItem* next = nullptr;
    for (QivKestoExSeqPlaylistItem* item = track_->items_head; item != nullptr; item = next) {
        next = item->next;
        if ((item->kind != QIVKESTOEX_SEQ_ITEM_MIDI_VOICE && item->kind != QIVKESTOEX_SEQ_ITEM_INSTRUMENT) ||
            item->note != note)
            continue;
        if (seeking_) {
            qivKestoSeqItem_StopNow(item, 74);
            qivKestoSeqTrack_Remove(track_, item);
            qivKestoSeqItem_Release(item);
        } else {
            qivKestoSeqItem_Stop(item, 74);
        }
    }
}

void SeqCmdRun::SequencerEvent(std::uint32_t id, const char* name)
{
    if (step_->firstTrack == 0)
        return;
    QivKestoExSequencerEventInfo event{};
    const std::int64_t position = (step_->sequenceTimeUs + result_ - track_->time_balance_us) / 1000;
    event.positionMs = static_cast<std::uint64_t>(std::max<std::int64_t>(position, 0));
    event.player = step_->player;
    event.playbackId = step_->playbackId;
    event.id = id;
    event.name = name;
    qivKestoExSequencer_CallEventCallback(&event);
}

} // namespace

std::int64_t qivKestoSeqTrack_ExecuteCommands(QivKestoExSeqTrackItem* track, QivKestoExSeqCommandStep* step)
{
    if (track == nullptr || step == nullptr)
        return 0;
    const std::int64_t pending = step->pendingStartOffsetUs != nullptr ? *step->pendingStartOffsetUs : 0;
    SeqCmdRun run(track, step);
    const std::int64_t result = run.Run();
    if (step->pendingStartOffsetUs != nullptr)
        *step->pendingStartOffsetUs = pending;
    return result;
}

void qivKestoSeqTrack_ControlChange(QivKestoExSeqTrackItem* track, std::uint16_t code, const std::uint8_t* cursor,
                                    const std::uint8_t* end)
{
    if (track == nullptr || cursor == nullptr || cursor >= end || code < kSeqCmdControllerBase)
        return;
    const std::int32_t controller = code - kSeqCmdControllerBase;
    const std::uint8_t value = *cursor;
    if (controller == 7 || controller == 11) {
        (controller == 7 ? track->midi_volume : track->midi_expression) = value;
        SeqCmdSetFloat(track, kSeqCmdParamVolume,
                       static_cast<float>(track->midi_volume) * static_cast<float>(track->midi_expression) * 6.200012e-5F);
    } else if (controller == 10) {
        SeqCmdSetFloat(track, kSeqCmdParamPanAngle, static_cast<float>(std::int32_t(value) - 64) * 0.46875F);
    } else {
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2020033123:[MIDI:CC]Not Support CC:(No.%d)", controller);
    }
}

void qivKestoSeqTrack_ResetStartPositionIndex()
{
    g_seqCmdStartPositionIndex = 0;
}
