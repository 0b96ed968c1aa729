#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/components/NotifyEventArgs.h"
#include "framework/objects/Selka2Variant.h"
#include "project/core/KfCoreEventMask.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

// Every core event starts with a code whose meaning the sender defines.
class KfCoreEventArgs : public Core::INotifyEventArgs {
public:
    explicit KfCoreEventArgs(int code) : code_(code) {}
    int GetCode() const { return code_; }
    // The bit of the event's kind in a component's core-event mask, so that
    // a broadcast finds the kind's handler without trying each kind; 0 for
    // a bare core event, which no kind's handler takes.
    virtual std::uint32_t GetKindBit() const { return 0; }

private:
    int code_;
};

// Two texts, a list of text pairs and a flag carried by a common event.
struct KfEventTextRecord {
    KfEventTextRecord() = default;
    KfEventTextRecord(std::string first, std::string second) : firstText(std::move(first)), secondText(std::move(second)) {}

    std::string firstText;
    std::string secondText;
    std::vector<std::pair<std::string, std::string>> pairs;
    unsigned char flag = 0;
};

class KfCommonEventArgs : public KfCoreEventArgs {
public:
    std::uint32_t GetKindBit() const override { return kCoreEventCommon; }
    KfCommonEventArgs(int code, Selka::Selka2Object* payload) : KfCoreEventArgs(code), payload_(payload) {}
    // Takes the record's texts, pairs and flag over, leaving it empty.
    KfCommonEventArgs(int code, Selka::Selka2Object* payload, KfEventTextRecord& record);
    // Values for the receivers, without an object.
    KfCommonEventArgs(int code, std::vector<Selka::Selka2Variant> values)
        : KfCoreEventArgs(code), payload_(nullptr), values_(std::move(values))
    {
    }

    // The object the event is about; not owned, may be null.
    Selka::Selka2Object* GetPayload() const { return payload_; }
    const KfEventTextRecord& GetRecord() const { return record_; }
    const std::vector<Selka::Selka2Variant>& GetValues() const { return values_; }

private:
    Selka::Selka2Object* payload_;
    KfEventTextRecord record_;
    std::vector<Selka::Selka2Variant> values_;
};

// A log line: the code is its level (2 not shown on the console, 3 warning,
// 4 error).
class KfSendLogsEventArgs : public KfCoreEventArgs {
public:
    std::uint32_t GetKindBit() const override { return kCoreEventSendLogs; }
    KfSendLogsEventArgs(int level, std::string text) : KfCoreEventArgs(level), text_(std::move(text)) {}
    int GetLevel() const { return GetCode(); }
    const std::string& GetText() const { return text_; }

private:
    std::string text_;
};

class KfProgressEventArgs : public KfCoreEventArgs {
public:
    std::uint32_t GetKindBit() const override { return kCoreEventProgress; }
    KfProgressEventArgs(int code, std::string message, int first = 0, int second = 0, int third = 0)
        : KfCoreEventArgs(code), message_(std::move(message)), counters_{first, second, third}
    {
    }
    const std::string& GetMessage() const { return message_; }
    int GetCounter(int index) const { return counters_[index]; }

private:
    std::string message_;
    int counters_[3];
};

class KfScriptEventArgs : public KfCoreEventArgs {
public:
    std::uint32_t GetKindBit() const override { return kCoreEventScript; }
    explicit KfScriptEventArgs(int code) : KfCoreEventArgs(code) {}
    KfScriptEventArgs(int code, std::string text) : KfCoreEventArgs(code), text_(std::move(text)) {}
    // The text goes to the second text (an address, with a port as number).
    KfScriptEventArgs(int code, std::string secondText, int number)
        : KfCoreEventArgs(code), secondText_(std::move(secondText)), number_(number)
    {
    }
    const std::string& GetText() const { return text_; }
    const std::string& GetSecondText() const { return secondText_; }
    int GetNumber() const { return number_; }

private:
    std::string text_;
    std::string secondText_;
    int number_ = 0;
};

// A question to the components; a handler may set the answer, which the
// sender reads after the broadcast.
class KfVersionControlEventArgs : public KfCoreEventArgs {
public:
    std::uint32_t GetKindBit() const override { return kCoreEventVersionControl; }
    explicit KfVersionControlEventArgs(int code, Selka::Selka2Object* payload = nullptr)
        : KfCoreEventArgs(code), payload_(payload)
    {
    }
    KfVersionControlEventArgs(int code, std::string first, std::string second, Selka::Selka2Object* payload)
        : KfCoreEventArgs(code), payload_(payload), firstText_(std::move(first)), secondText_(std::move(second))
    {
    }
    bool GetAnswer() const { return answer_ != 0; }
    void SetAnswer(bool answer) { answer_ = answer ? 1 : 0; }
    int GetNumber() const { return number_; }
    Selka::Selka2Object* GetPayload() const { return payload_; }
    const std::string& GetFirstText() const { return firstText_; }
    const std::string& GetSecondText() const { return secondText_; }
    // A component that did the work itself marks the event handled and
    // sets the result, 0 for done; the sender then leaves the file alone.
    bool IsHandled() const { return handled_; }
    void SetHandled(bool handled) { handled_ = handled; }
    int GetResult() const { return result_; }
    void SetResult(int result) { result_ = result; }

private:
    unsigned char answer_ = 0;
    bool handled_ = false;
    int result_ = 1;
    int number_ = 1;
    Selka::Selka2Object* payload_;
    std::string firstText_;
    std::string secondText_;
};

class KfPreviewEventArgs : public KfCoreEventArgs {
public:
    std::uint32_t GetKindBit() const override { return kCoreEventPreview; }
    // A TAVEN control with auto modulation and its current value (0 to 1).
    struct TavenAutomodurationInfo {
        Selka::Selka2Object* taven = nullptr;
        float value = 0.0F;
    };

    // One playback the previewer reported: its id, status and time, the
    // cue's object id, the player, and the track mutes (track, state),
    // loops (24 bytes each: id, position, remaining) and playing tracks.
    struct PlaybackRecord {
        std::int32_t playbackId = 0;
        std::int32_t status = 0;
        std::int64_t time = 0;
        std::uint8_t guid[16] = {};
        std::int32_t playerId = 0;
        std::vector<std::pair<std::int32_t, std::int32_t>> trackMutes;
        std::vector<std::array<std::uint8_t, 24>> loops;
        std::vector<std::uint16_t> playingTracks;
    };

    explicit KfPreviewEventArgs(int code) : KfCoreEventArgs(code) {}
    KfPreviewEventArgs(int code, void* data) : KfCoreEventArgs(code), data_(data) {}
    KfPreviewEventArgs(int code, Selka::Selka2Object* target) : KfCoreEventArgs(code), target_(target) {}
    // An effect parameter changed: the effect's build object and the value.
    KfPreviewEventArgs(int code, void* effect, int value) : KfCoreEventArgs(code), effect_(effect), value_(value) {}
    // Takes the list over.
    KfPreviewEventArgs(int code, std::vector<Selka::Selka2Object*>&& objects)
        : KfCoreEventArgs(code), objects_(std::move(objects))
    {
    }
    int GetNumber() const { return number_; }
    void* GetData() const { return data_; }
    Selka::Selka2Object* GetTarget() const { return target_; }
    void* GetEffect() const { return effect_; }
    int GetValue() const { return value_; }
    void SetValue(int value) { value_ = value; }
    const std::vector<Selka::Selka2Object*>& GetObjects() const { return objects_; }
    // Answers the preview writes back before the broadcast returns: a cue's
    // playback status (4 while nobody answered) and whether a request
    // succeeded.
    int GetPlaybackStatus() const { return playbackStatus_; }
    void SetPlaybackStatus(int status) { playbackStatus_ = status; }
    bool GetResult() const { return result_; }
    void SetResult(bool result) { result_ = result; }

    // The payload slots whose meaning depends on the code.
    std::vector<Selka::Selka2Variant> values;
    std::int64_t word = 0;
    std::int32_t intValue = 0;
    std::int32_t playerId = 0;
    std::int32_t amount = 100;
    float vector1[3] = {};
    float vector2[3] = {};
    float vector3[3] = {};
    std::int32_t param1 = 0;
    std::int32_t param2 = 0;
    float param3 = 0.0F;
    std::int32_t param4 = 0;
    std::vector<TavenAutomodurationInfo> tavenAutomodurations;
    std::vector<PlaybackRecord> records;
    std::int32_t inValue = 0;
    std::int32_t outValue = 0;
    std::string text;
    std::int64_t word2 = 0;

private:
    int playbackStatus_ = 4;
    bool result_ = false;
    int number_ = 100;
    void* data_ = nullptr;
    Selka::Selka2Object* target_ = nullptr;
    void* effect_ = nullptr;
    int value_ = 0;
    std::vector<Selka::Selka2Object*> objects_;
};

// Kinds routed by the core manager whose contents belong to their senders.
class KfDebugEventArgs : public KfCoreEventArgs {
public:
    std::uint32_t GetKindBit() const override { return kCoreEventDebug; }
    using KfCoreEventArgs::KfCoreEventArgs;
};
class KfViewEventArgs : public KfCoreEventArgs {
public:
    std::uint32_t GetKindBit() const override { return kCoreEventViewLayout; }
    using KfCoreEventArgs::KfCoreEventArgs;
};
class KfOoToolSettingsMessageEventArgs : public KfCoreEventArgs {
public:
    std::uint32_t GetKindBit() const override { return kCoreEventToolSettingsMessage; }
    using KfCoreEventArgs::KfCoreEventArgs;
};
class KfChangePaneEventArgs : public KfCoreEventArgs {
public:
    std::uint32_t GetKindBit() const override { return kCoreEventChangePane; }
    using KfCoreEventArgs::KfCoreEventArgs;
};
class KfQuickHelpEventArgs : public KfCoreEventArgs {
public:
    std::uint32_t GetKindBit() const override { return kCoreEventQuickHelp; }
    using KfCoreEventArgs::KfCoreEventArgs;
};
class KfProfilerEventArgs : public KfCoreEventArgs {
public:
    std::uint32_t GetKindBit() const override { return kCoreEventProfiler; }
    using KfCoreEventArgs::KfCoreEventArgs;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
