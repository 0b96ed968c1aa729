#include "profiler/core/LogRowTexts.h"
#include "profiler/core/LogVocabulary.h"
#include "profiler/core/PlaybackManager.h"
#include "profiler/objects/CommandRecord.h"
#include "profiler/objects/ParameterTable.h"
#include "profiler/objects/generated/Commands.h"
#include "profiler/window/ViewItems.h"

#include <optional>
#include <string>

namespace Qivx::Zel2::Profiler {

namespace {

namespace O = Objects;

// Codes a record names when it stands for a monitor command.
constexpr std::uint32_t kFirstMonitorCode = 2001;
constexpr std::uint32_t kLastMonitorCode = 2543;

std::uint32_t RecordCode(const O::CommandBaseObject& object)
{
    const std::uint8_t* record = object.GetRecord();
    return record == nullptr ? 0 : (std::uint32_t(record[16]) << 8) | record[17];
}

bool Found(const PlaybackInfo& info) { return info.kind != 0; }

class RowMaker {
public:
    RowMaker(ItemConversionHost& host, const O::CommandBaseObjectPtr& object, std::vector<TextLogItemPtr>& rows)
        : host_(host), pool_(host.GetStringPool()), object_(object), rows_(rows),
          playbacks_(host.GetPlaybackManager())
    {
        const std::uint32_t code = object->GetCommandId();
        item_ = ItemTypeOf(code);
        action_ = ActionTypeOf(code);
    }

    void Make();

private:
    TextLogItem& Row(std::int32_t kind, TextId name = 0)
    {
        auto row = std::make_unique<TextLogItem>();
        row->object = object_;
        row->itemType = item_;
        row->actionType = action_;
        row->valueKind = kind;
        row->name = name;
        row->logId = object_->GetLogId();
        row->sequence = sequence_++;
        row->time = host_.ToRelativeTime(object_->GetTimeStamp());
        rows_.push_back(std::move(row));
        return *rows_.back();
    }
    TextLogItem& Typed(std::uint8_t item, std::uint8_t action, std::int32_t kind, TextId name = 0)
    {
        TextLogItem& row = Row(kind, name);
        row.itemType = item;
        row.actionType = action;
        return row;
    }
    template <typename T>
    void Valued(std::int32_t kind, TextId name, const T& value)
    {
        Row(kind, name).value.Set(value);
    }
    template <typename T>
    void Status(std::uint8_t item, std::int32_t kind, const T& value)
    {
        Typed(item, kLogActionUpdateValue, kind).value.Set(value);
    }

    TextId Text(std::string_view text) { return pool_.Intern(text); }
    TextId Player(std::uint64_t handle) { return pool_.PlayerLabel(handle); }
    TextId PlaybackName(std::uint32_t id) { return pool_.PlaybackLabel(id); }
    TextId VoiceName(std::uint64_t voiceId) { return pool_.VoiceLabel(static_cast<std::uint32_t>(voiceId)); }
    template <typename T>
    const T& As() const
    {
        return static_cast<const T&>(*object_);
    }

    bool FilteredOut(int kind, std::string_view name) const { return host_.IsFilteredOut(kind, std::string(name)); }
    PlaybackInfo RecordOfPlayback(std::uint64_t playbackId) const
    {
        return playbacks_ ? *playbacks_->FindPlaybackRecord(playbackId) : PlaybackInfo{};
    }
    // The playback a record of this log id refers to.
    PlaybackInfo RecordOfLog() const
    {
        return playbacks_ ? playbacks_->GetPlaybackInfoByLogId(object_->GetLogId()) : PlaybackInfo{};
    }
    PlaybackInfo RecordOfVoice(std::uint64_t voiceKey) const
    {
        return playbacks_ ? playbacks_->GetPlaybackInfoBySource(voiceKey) : PlaybackInfo{};
    }
    // The value text the log core makes of a call's arguments.
    TextId CoreValueText() const
    {
        const std::vector<LogRow> rows = RecordRows(*object_, {playbacks_.get(), nullptr});
        return rows.empty() ? 0 : pool_.Intern(rows.front().value);
    }
    void PlaybackIdRows();
    void Unmapped();

    ItemConversionHost& host_;
    StringPool& pool_;
    const O::CommandBaseObjectPtr& object_;
    std::vector<TextLogItemPtr>& rows_;
    std::shared_ptr<PlaybackManager> playbacks_;
    std::uint8_t item_ = 0;
    std::uint8_t action_ = 0;
    std::uint8_t sequence_ = 0;
};

void RowMaker::PlaybackIdRows()
{
    const auto& id = As<O::ExPlaybackId>();
    if (FilteredOut(item_, id.cueName))
        return;
    const PlaybackInfo record = RecordOfPlayback(id.playbackIdUnique64);
    if (!Found(record))
        return;
    const TimeRange* current = host_.GetCurrentRange();
    if (current != nullptr && host_.ToRelativeTime(record.startTime) < current->first)
        return;
    if (record.isChild != 0) {
        const PlaybackInfo parent = RecordOfPlayback(record.parentId);
        if (Found(parent) && parent.endTime == kNoValue)
            Valued(kValueText, Text(parent.cueName), PlaybackName(parent.id));
    }
    if (record.filteredOut != 0)
        return;
    TextLogItem& row = Row(kValueText, Text(id.cueName));
    row.value.Set(PlaybackName(id.playbackId));
    const TimeRange span = host_.ToRelativeRange({record.startTime, record.endTime});
    row.time = span.first;
    row.endTime = span.second;
}

void RowMaker::Unmapped()
{
    const std::uint32_t code = RecordCode(*object_);
    if (code >= kFirstMonitorCode && code <= kLastMonitorCode) {
        TextLogItem& row =
            Typed(kLogItemUnsupported, kLogActionNoDisplay, kValueText, Text(O::CommandName(std::int32_t(code - 2000))));
        row.value.Set(Text("Unsupported Log"));
    } else {
        Typed(kLogItemUnknown, kLogActionNoDisplay, kValueNone, Text("Unknown Log"));
    }
}

void RowMaker::Make()
{
    switch (object_->GetCommandId()) {
    case 26: {
        const TextId player = Player(As<O::ExPlayerObject>().playerHn);
        Valued(kValueText, player, player);
        return;
    }
    case 27: case 213: case 214: case 28: case 215: case 216:
        Row(kValueNone, pool_.TweenLabel(As<O::ExTweenBase>().tweenHn));
        return;
    case 56: case 57: case 205:
        Row(kValueNone, PlaybackName(As<O::ExPlaybackIdObject>().playbackId));
        return;
    case 34: Row(kValueNone, pool_.ListenerLabel(As<O::Ex3dListenerObject>().listenerHn)); return;
    case 85: {
        const std::uint64_t handle = As<O::Ex3dListenerObject>().listenerHn;
        if (handle != 0)
            Row(kValueNone, pool_.ListenerLabel(handle));
        return;
    }
    case 46: {
        const std::string_view name = As<O::ExKcb_Release>().kcbName;
        if (!FilteredOut(kLogItemCueSheet, name))
            Row(kValueNone, Text(name));
        return;
    }
    case 48: case 49: case 50: case 51: case 81: case 495:
        Row(kValueNone, Player(As<O::ExPlayerObject>().playerHn));
        return;
    case 52: case 53: Row(kValueNone, PlaybackName(As<O::ExPlaybackIdObject>().playbackId)); return;
    case 54: {
        const auto& pause = As<O::ExPlayer_Pause>();
        Valued(kValueInt, Player(pause.playerHn), std::int32_t(pause.sw));
        return;
    }
    case 55: {
        const auto& resume = As<O::ExPlayer_Resume>();
        Valued(kValueFlag, Player(resume.playerHn), std::int32_t(resume.resumeMode));
        return;
    }
    case 59: {
        const auto& free = As<O::ExPlaybackIdObject>();
        const PlaybackInfo record = RecordOfPlayback(free.playbackIdUnique64);
        const TimeRange* current = host_.GetCurrentRange();
        if (Found(record) && record.filteredOut == 0 && record.isChild == 0 &&
            (current == nullptr || host_.ToRelativeTime(record.startTime) <= current->second))
            Valued(kValueText, Text(record.cueName), PlaybackName(free.playbackId));
        return;
    }
    case 60: {
        const std::string_view text = As<O::ErrorCommand>().errorString;
        if (text.empty() || (text.front() != 'E' && text.front() != 'W'))
            return;
        const bool error = text.front() == 'E';
        TextLogItem& row = Typed(error ? kLogItemError : kLogItemWarning, action_, kValueText,
                                 Text(error ? "Error Log" : "Warning Log"));
        row.value.Set(Text(text));
        return;
    }
    case 71: {
        const auto& set = As<O::ExPlayer_SetCueId>();
        Valued(kValueInt, Player(set.playerHn), std::int32_t(set.cueId));
        return;
    }
    case 73: {
        const auto& set = As<O::ExPlayer_SetCueIndex>();
        Valued(kValueInt, Player(set.playerHn), std::int32_t(set.cueIndex));
        return;
    }
    case 72: {
        const auto& set = As<O::ExPlayer_SetCueName>();
        Valued(kValueText, Player(set.playerHn), Text(set.cueName));
        return;
    }
    case 77: {
        const auto& set = As<O::ExPlayer_SetWaveId>();
        Valued(kValueText, Player(set.playerHn), pool_.WaveBankLabel(set.kwbHn, set.waveId));
        return;
    }
    case 74: case 75: case 76:
        Valued(kValueText, Player(As<O::ExPlayerObject>().playerHn), CoreValueText());
        return;
    case 80: Row(kValueNone, pool_.HandleLabel(As<O::ExVoicePoolHn>().voicePoolHn)); return;
    case 86: PlaybackIdRows(); return;
    case 112: {
        const auto& kcb = As<O::ExKcbHn>();
        if (!FilteredOut(kLogItemCueSheet, kcb.kcbName))
            Valued(kValueCount, Text(kcb.kcbName), std::int32_t(kcb.size));
        return;
    }
    case 114:
        Typed(kLogItemVoice, kLogActionCancelByVoiceLimitation, kValueNone,
              Text(std::to_string(As<O::PlayerPoolPlayerInfo>().playerPoolPlayerInfoId)));
        return;
    case 117: case 119: {
        const PlaybackInfo record = RecordOfLog();
        const std::uint32_t id = object_->GetCommandId() == 117 ? As<O::ExCategory_CancelCuePlayback>().playbackId
                                                                 : As<O::ExCue_CancelCuePlayback>().playbackId;
        if (Found(record) && record.filteredOut == 0)
            Valued(kValueText, Text(record.cueName), PlaybackName(id));
        return;
    }
    case 118: {
        const PlaybackInfo record = RecordOfLog();
        if (Found(record) && record.filteredOut == 0 && record.isChild == 0)
            Valued(kValueText, Text(record.cueName), PlaybackName(As<O::ExCue_StopByLimit>().playbackId));
        return;
    }
    case 123: case 124: {
        const auto& count = As<O::ExCategory_NumPlaybackCues>();
        Valued(kValueInt, pool_.InternIdName(count.index, host_.GetCategoryName(count.index)),
               std::int32_t(count.numAllPlaybacksForKavun));
        return;
    }
    case 125: {
        const auto& volume = As<O::SoundVoice_Volume>();
        if (Found(RecordOfVoice(volume.soundVoiceIdUnique64)))
            Valued(kValueFloat, 0, volume.volume);
        return;
    }
    case 126: case 151: case 152: case 153: {
        // The four classes lead with the same two ids.
        const std::uint64_t voice = object_->GetCommandId() == 126 ? As<O::SoundVoice_FreeVoice>().soundVoiceIdUnique64
                                    : object_->GetCommandId() == 151
                                        ? As<O::SoundVoice_KillByLimit>().soundVoiceIdUnique64
                                    : object_->GetCommandId() == 152
                                        ? As<O::SoundVoice_Virtualize>().soundVoiceIdUnique64
                                        : As<O::SoundVoice_UnVirtualize>().soundVoiceIdUnique64;
        const PlaybackInfo record = RecordOfVoice(voice);
        if (Found(record) && record.filteredOut == 0)
            Row(kValueNone, VoiceName(voice));
        return;
    }
    case 131: {
        const auto& allocate = As<O::SoundVoice_Allocate>();
        const PlaybackInfo record = RecordOfVoice(allocate.soundVoiceIdUnique64);
        if (Found(record) && record.filteredOut == 0)
            Valued(kValueText, VoiceName(allocate.soundVoiceIdUnique64),
                   allocate.sourceHn != 0 ? pool_.SourceLabel(allocate.sourceHn) : TextId(0));
        return;
    }
    case 138: {
        const auto& load = As<O::CpuLoadAndUseVoicesObject>();
        Status(kLogItemCpuLoad, kValueFloat, load.cpuLoad);
        Status(kLogItemVoiceCount, kValueCount, load.numUsedVoices);
        Status(kLogItemAverageServerTime, kValueFloat, load.averageServerTime);
        Status(kLogItemAverageServerInterval, kValueFloat, load.averageServerInterval);
        Status(kLogItemPeakServerTime, kValueFloat, load.maxServerTime);
        Status(kLogItemPeakServerInterval, kValueFloat, load.maxServerInterval);
        return;
    }
    case 141: Typed(kLogItemStartLogging, kLogActionNoDisplay, kValueText).value.Set(Text("Start Logging")); return;
    case 143: {
        const auto& update = As<O::Ex3dSourceUpdate>();
        Valued(kValueBytes, pool_.SourceLabel(update.sourceHn), update.posVectorPosition);
        return;
    }
    case 144: {
        const auto& update = As<O::Ex3dListenerUpdate>();
        const TextId listener = pool_.ListenerLabel(update.listenerHn);
        Valued(kValueBytes, listener, update.posVectorPosition);
        Typed(item_, kLogActionOrientationUpdate, kValueBytes, listener).value.Set(update.posVectorForward);
        return;
    }
    case 149: Valued(kValueText, Text("User Log"), Text(As<O::UserLog>().userLog)); return;
    case 150: {
        const auto& config = As<O::ExCategoryConfig>();
        Row(kValueNone, pool_.InternIdName(config.index, config.categoryName));
        return;
    }
    case 155: case 191: {
        const auto& loudness = As<O::LoudnessInfo>();
        Status(kLogItemLoudnessIntegrated, kValueFloat, loudness.integratedValue);
        Status(kLogItemLoudnessMomentary, kValueFloat, loudness.momentaryValue);
        Status(kLogItemLoudnessShortTerm, kValueFloat, loudness.shortTermValue);
        return;
    }
    case 156: {
        const auto& streaming = As<O::StreamingInfo>();
        Status(kLogItemStreamingVoiceCount, kValueInt, std::int32_t(streaming.numUsedVoices));
        if (host_.SetLastStreamingMbps(streaming.totalBps))
            Status(kLogItemStreamingTotalMbps, kValueFloat, streaming.totalBps);
        return;
    }
    case 157: {
        const auto& pool = As<O::PlayerPool_NumVoices>();
        Valued(kValueInt, pool_.HandleLabel(pool.voicePoolHn), std::int32_t(pool.numUsedVoices));
        return;
    }
    case 163: case 192: Row(kValueText); return;
    case 164: {
        const auto& control = As<O::ExPlayer_TavenControlValue>();
        Row(kValueNone, pool_.InternNumberedName(control.tavenControlId, control.tavenControlName));
        return;
    }
    case 168: Row(kValueNone, Text(As<O::ExGameVariableConfig>().gameVariableName)); return;
    case 169: Valued(kValueFloat, 0, As<O::SetGameVariable>().gameVariable); return;
    case 193: Row(kValueNone, Text("Config")); return;
    case 194: case 195: Valued(kValueCount, 0, As<O::KsrRackBase>().rackId); return;
    case 202: {
        const auto& set = As<O::ExPlayerParameter_SetParameterFloat32>();
        Valued(kValueText, Player(set.playerHn), pool_.FloatParameterLabel(set.paramId, set.paramFloat32));
        return;
    }
    case 203: {
        const auto& set = As<O::ExPlayerParameter_SetParameterSint32>();
        Valued(kValueText, Player(set.playerHn), pool_.IntParameterLabel(set.paramId, set.paramSint32));
        return;
    }
    case 204: {
        const auto& set = As<O::ExPlayerParameter_SetParameterUint32>();
        Valued(kValueText, Player(set.playerHn), pool_.IntParameterLabel(set.paramId, set.paramUint32));
        return;
    }
    case 207: Row(kValueNone, Text(std::to_string(As<O::ChangesIgnored>().modifiedParam))); return;
    case 212: {
        const auto& attach = As<O::ExPlayer_AttachTween>();
        Valued(kValueText, Player(attach.playerHn), pool_.TweenLabel(attach.tweenHn));
        return;
    }
    case 496: Row(kValueNone, Player(As<O::ExPlayer_SetNextBlockIndex>().playerHn)); return;
    default: Unmapped(); return;
    }
}

} // namespace

void AppendTextLogItems(ItemConversionHost& host, const Objects::CommandBaseObjectPtr& object,
                        std::vector<TextLogItemPtr>& rows)
{
    if (object)
        RowMaker(host, object, rows).Make();
}

std::vector<TextLogItemPtr> ConvertToTextLogItems(ItemConversionHost& host,
                                                  std::vector<Objects::CommandBaseObjectPtr> objects)
{
    std::vector<TextLogItemPtr> rows;
    rows.reserve(objects.size());
    for (const Objects::CommandBaseObjectPtr& object : objects)
        AppendTextLogItems(host, object, rows);
    return rows;
}

std::vector<TextLogItemPtr> ConvertToTextLogItems(ItemConversionHost& host,
                                                  std::vector<Objects::CommandBaseObjectPtr> objects,
                                                  const TextLogTypeFilter& filter)
{
    std::vector<TextLogItemPtr> rows;
    rows.reserve(objects.size());
    for (const Objects::CommandBaseObjectPtr& object : objects) {
        if (!object)
            continue;
        const std::uint32_t code = object->GetCommandId();
        if (filter.itemTypes[ItemTypeOf(code)] && filter.actionTypes[ActionTypeOf(code)])
            AppendTextLogItems(host, object, rows);
    }
    return rows;
}

} // namespace Qivx::Zel2::Profiler
