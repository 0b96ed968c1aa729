#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <vector>

#include "runtime/playback/command/QivKestoExSequenceCommand.h"
#include "runtime/playback/cue/QivKestoExTrackItem.h"

// A track with playlist items from a small pool, and stand-in voices and
// starts, for tests of track items and of the command interpreter.
namespace QivTest {

// Command records: a big-endian code, the payload length and the payload.
class CommandBytes {
public:
    CommandBytes& Add(std::uint16_t code, std::initializer_list<std::uint8_t> payload = {})
    {
        bytes_.push_back(static_cast<std::uint8_t>(code >> 8));
        bytes_.push_back(static_cast<std::uint8_t>(code));
        bytes_.push_back(static_cast<std::uint8_t>(payload.size()));
        bytes_.insert(bytes_.end(), payload);
        return *this;
    }
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

inline std::uint8_t B3(std::uint32_t v) { return static_cast<std::uint8_t>(v >> 24); }
inline std::uint8_t B2(std::uint32_t v) { return static_cast<std::uint8_t>(v >> 16); }
inline std::uint8_t B1(std::uint32_t v) { return static_cast<std::uint8_t>(v >> 8); }
inline std::uint8_t B0(std::uint32_t v) { return static_cast<std::uint8_t>(v); }

class SequenceTrackRig {
public:
    struct Start {
        std::int64_t atUs; // the step's start time + the start offset
        std::uint32_t item;
        std::int64_t durationUs;
        std::int64_t seekUs;
    };
    struct Stop {
        std::int32_t kind;
        std::int32_t reason;
        std::int32_t now;
    };

    SequenceTrackRig()
    {
        items_.resize(32);
        for (auto& item : items_)
            free_.push_back(&item);
        QivKestoExSeqItemServices services{};
        services.user = this;
        services.allocate = [](void* user) -> QivKestoExSeqPlaylistItem* {
            auto* rig = static_cast<SequenceTrackRig*>(user);
            if (rig->free_.empty())
                return nullptr;
            QivKestoExSeqPlaylistItem* item = rig->free_.back();
            rig->free_.pop_back();
            *item = QivKestoExSeqPlaylistItem{};
            item->voice_id = -1;
            return item;
        };
        services.release = [](void* user, QivKestoExSeqPlaylistItem* item) {
            static_cast<SequenceTrackRig*>(user)->free_.push_back(item);
        };
        services.voiceIsPlaying = [](void* user, QivKestoExSeqPlaylistItem* item) {
            return static_cast<SequenceTrackRig*>(user)->ended_.count(item) == 0 ? 1 : 0;
        };
        services.stopVoice = [](void* user, QivKestoExSeqPlaylistItem* item, std::int32_t reason, std::int32_t now) {
            static_cast<SequenceTrackRig*>(user)->stops_.push_back({item->kind, reason, now});
        };
        services.startItem = [](void* user, QivKestoExSeqTrackItem*, std::uint32_t item, std::int64_t offsetUs) {
            auto* rig = static_cast<SequenceTrackRig*>(user);
            rig->starts_.push_back({rig->nowUs_ + offsetUs, item, 0, 0});
        };
        saved_ = *qivKestoSeqItem_GetServices();
        qivKestoSeqItem_SetServices(&services);

        hooks_.user = this;
        hooks_.startSound = [](void* user, QivKestoExSeqTrackItem*, const QivKestoExSeqSoundStart* start) {
            auto* rig = static_cast<SequenceTrackRig*>(user);
            rig->starts_.push_back({rig->nowUs_ + start->offsetUs,
                                    std::uint32_t(start->type) << 16 | start->index, start->durationUs,
                                    start->seekUs});
        };

        track_ = QivKestoExSeqTrackItem{};
        track_.taven_ids = tavens_;
        qivKestoSeqTrack_Reset(&track_);
    }
    ~SequenceTrackRig() { qivKestoSeqItem_SetServices(&saved_); }
    SequenceTrackRig(const SequenceTrackRig&) = delete;
    SequenceTrackRig& operator=(const SequenceTrackRig&) = delete;

    // Points the track at the commands and sets it running.
    void Load(std::vector<std::uint8_t>& bytes)
    {
        track_.stream_start = track_.stream_cursor = bytes.data();
        track_.stream_end = bytes.data() + bytes.size();
        track_.state = 1;
        track_.time_balance_us = 0;
    }
    QivKestoExSeqCommandStep StepOf(std::int64_t elapsedUs)
    {
        QivKestoExSeqCommandStep step{};
        step.elapsedUs = elapsedUs;
        step.firstTrack = 1;
        step.speed = 1.0F;
        step.mayStartSounds = 1;
        step.pendingStartOffsetUs = &pending_;
        step.sequenceTimeUs = nowUs_;
        step.sequencePositionUs = nowUs_;
        step.hooks = &hooks_;
        step.rng = rng_;
        return step;
    }
    // One server step of the track: its commands, then its items age.
    std::int64_t Step(std::int64_t elapsedUs)
    {
        QivKestoExSeqCommandStep step = StepOf(elapsedUs);
        const std::int64_t moved = qivKestoSeqTrack_ExecuteCommands(&track_, &step);
        const QivKestoExSeqAgeStep age{elapsedUs, 0, rng_};
        qivKestoSeqTrack_AgeItems(&track_, &age);
        nowUs_ += elapsedUs;
        return moved;
    }
    QivKestoExSeqPlaylistItem* Add(std::int32_t kind, std::int32_t id = 0)
    {
        QivKestoExSeqPlaylistItem* item = qivKestoSeqItem_Allocate(&track_, kind);
        item->id = id;
        qivKestoSeqTrack_Append(&track_, item);
        return item;
    }
    std::vector<std::int32_t> Kinds() const
    {
        std::vector<std::int32_t> kinds;
        for (auto* at = track_.items_head; at != nullptr; at = at->next)
            kinds.push_back(at->kind);
        return kinds;
    }

    QivKestoExSeqTrackItem track_{};
    std::int16_t tavens_[4] = {};
    QivKestoExSeqItemServices saved_{};
    QivKestoExSeqCommandHooks hooks_{};
    std::int64_t pending_ = 0;
    std::int64_t nowUs_ = 0;
    QivKestoExRngHn rng_ = nullptr;
    std::vector<Start> starts_;
    std::vector<Stop> stops_;
    std::set<QivKestoExSeqPlaylistItem*> ended_;
    std::vector<QivKestoExSeqPlaylistItem> items_;
    std::vector<QivKestoExSeqPlaylistItem*> free_;
};

} // namespace QivTest
