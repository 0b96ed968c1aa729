#include "profiler/window/TimelineItems.h"

#include "profiler/core/LogVocabulary.h"
#include "profiler/core/PlaybackManager.h"
#include "profiler/objects/generated/Commands.h"

#include <memory>
#include <string_view>
#include <utility>

namespace Qivx::Zel2::Profiler {

namespace {

namespace O = Objects;

bool KnownRecord(const PlaybackInfo& info) { return info.kind != 0; }
bool ShownRecord(const PlaybackInfo& info) { return KnownRecord(info) && info.filteredOut == 0; }

class TimelineItemMaker {
public:
    TimelineItemMaker(ItemConversionHost& host, const O::CommandBaseObjectPtr& object)
        : host_(host), pool_(host.GetStringPool()), object_(object), playbacks_(host.GetPlaybackManager())
    {
    }

    std::vector<TimelineLogItem> Make();

private:
    template <typename T>
    const T& As() const
    {
        return static_cast<const T&>(*object_);
    }
    PlaybackInfo RecordOfPlayback(std::uint64_t playbackId) const
    {
        return playbacks_ ? *playbacks_->FindPlaybackRecord(playbackId) : PlaybackInfo{};
    }
    PlaybackInfo RecordOfLog() const
    {
        return playbacks_ ? playbacks_->GetPlaybackInfoByLogId(object_->GetLogId()) : PlaybackInfo{};
    }
    PlaybackInfo RecordOfVoice(std::uint64_t voiceKey) const
    {
        return playbacks_ ? playbacks_->GetPlaybackInfoBySource(voiceKey) : PlaybackInfo{};
    }

    // A point at the object's own time; the end stays open.
    TimelineLogItem& Point(std::uint8_t type, std::uint8_t action, TextId name)
    {
        TimelineLogItem& item = New(type, action, name);
        item.time = host_.ToRelativeTime(object_->GetTimeStamp());
        return item;
    }
    // A point whose end is its start.
    TimelineLogItem& Instant(std::uint8_t type, std::uint8_t action, TextId name)
    {
        TimelineLogItem& item = New(type, action, name);
        const std::uint64_t at = object_->GetTimeStamp();
        const TimeRange span = host_.ToRelativeRange({at, at});
        item.time = span.first;
        item.endTime = span.second;
        return item;
    }
    // The whole life of a playback or voice as far as the book knows it.
    TimelineLogItem& Span(std::uint8_t type, std::uint8_t action, TextId name, const PlaybackInfo& record)
    {
        TimelineLogItem& item = New(type, action, name);
        const TimeRange span = host_.ToRelativeRange({record.startTime, record.endTime});
        item.time = span.first;
        item.endTime = span.second;
        item.cueNameId = pool_.Intern(std::string_view(record.cueName));
        item.cueSheetNameId = pool_.Intern(std::string_view(record.cueSheetName));
        item.playerHandle = record.ownerHandle;
        item.playbackId = record.playbackId;
        return item;
    }
    TimelineLogItem& New(std::uint8_t type, std::uint8_t action, TextId name)
    {
        TimelineLogItem& item = items_.emplace_back();
        item.object = object_;
        item.itemType = type;
        item.actionType = action;
        item.name = name;
        return item;
    }
    void Player(std::uint8_t action, std::uint64_t handle)
    {
        Point(kLogItemPlayer, action, pool_.PlayerLabel(handle)).playerHandle = handle;
    }
    void Error();
    void Voice(std::uint8_t action, std::uint64_t voiceKey);

    ItemConversionHost& host_;
    StringPool& pool_;
    const O::CommandBaseObjectPtr& object_;
    std::shared_ptr<PlaybackManager> playbacks_;
    std::vector<TimelineLogItem> items_;
};

void TimelineItemMaker::Error()
{
    const std::string_view text = As<O::ErrorCommand>().errorString;
    if (text.empty() || (text.front() != 'E' && text.front() != 'W'))
        return;
    Point(text.front() == 'E' ? kLogItemError : kLogItemWarning, kLogActionNone, pool_.Intern(text));
}

void TimelineItemMaker::Voice(std::uint8_t action, std::uint64_t voiceKey)
{
    const PlaybackInfo record = RecordOfVoice(voiceKey);
    if (!ShownRecord(record))
        return;
    TimelineLogItem& item = Span(kLogItemVoice, action, pool_.VoiceLabel(static_cast<std::uint32_t>(voiceKey)), record);
    item.voiceId = voiceKey;
}

std::vector<TimelineLogItem> TimelineItemMaker::Make()
{
    items_.reserve(8);
    switch (object_->GetCommandId()) {
    case 26: Player(kLogActionDestroy, As<O::ExPlayerObject>().playerHn); break;
    case 81: Player(kLogActionCreate, As<O::ExPlayerObject>().playerHn); break;
    case 59: {
        const PlaybackInfo record = RecordOfPlayback(As<O::ExPlaybackIdObject>().playbackIdUnique64);
        if (KnownRecord(record))
            Span(kLogItemCue, kLogActionStop, pool_.Intern(std::string_view(record.cueName)), record);
        break;
    }
    case 60: Error(); break;
    case 86: {
        const PlaybackInfo record = RecordOfPlayback(As<O::ExPlaybackId>().playbackIdUnique64);
        if (ShownRecord(record))
            Span(kLogItemCue, kLogActionPlay, pool_.Intern(std::string_view(record.cueName)), record);
        break;
    }
    case 112: {
        const auto& kcb = As<O::ExKcbHn>();
        TimelineLogItem& item = Point(kLogItemCueSheet, kLogActionCreate, pool_.Intern(kcb.kcbName));
        item.valueKind = kValueCount;
        item.value.Set(std::int32_t(kcb.size));
        item.cueSheetNameId = item.name;
        break;
    }
    case 117: case 118: case 119: {
        const PlaybackInfo record = RecordOfLog();
        if (!ShownRecord(record) || (object_->GetCommandId() == 118 && record.isChild != 0))
            break;
        const std::uint8_t action = object_->GetCommandId() == 118 ? kLogActionStopByLimitation
                                                                    : kLogActionCancelByLimitation;
        Span(kLogItemCue, action, pool_.Intern(std::string_view(record.cueName)), record);
        break;
    }
    case 125: {
        const auto& volume = As<O::SoundVoice_Volume>();
        const PlaybackInfo record = RecordOfVoice(volume.soundVoiceIdUnique64);
        if (!ShownRecord(record))
            break;
        TimelineLogItem& item = Instant(kLogItemVoice, kLogActionUpdateVolume,
                                        pool_.VoiceLabel(static_cast<std::uint32_t>(volume.soundVoiceIdUnique64)));
        item.valueKind = kValueFloat;
        item.value.Set(volume.volume);
        item.voiceId = volume.soundVoiceIdUnique64;
        item.playbackId = record.playbackId;
        item.playerHandle = record.ownerHandle;
        break;
    }
    case 126: Voice(kLogActionStop, As<O::SoundVoice_FreeVoice>().soundVoiceIdUnique64); break;
    case 131: {
        const auto& allocate = As<O::SoundVoice_Allocate>();
        if (ShownRecord(RecordOfPlayback(allocate.playbackIdUnique64)))
            Voice(kLogActionPlay, allocate.soundVoiceIdUnique64);
        break;
    }
    case 149: Point(kLogItemUserLog, kLogActionNone, pool_.Intern(As<O::UserLog>().userLog)); break;
    case 151: {
        const auto& kill = As<O::SoundVoice_KillByLimit>();
        const PlaybackInfo record = RecordOfVoice(kill.soundVoiceIdUnique64);
        if (!ShownRecord(record))
            break;
        TimelineLogItem& item = Instant(kLogItemVoice, kLogActionKillByVoiceLimitation,
                                        pool_.VoiceLabel(static_cast<std::uint32_t>(kill.soundVoiceIdUnique64)));
        item.cueNameId = pool_.Intern(std::string_view(record.cueName));
        item.cueSheetNameId = pool_.Intern(std::string_view(record.cueSheetName));
        item.playerHandle = record.ownerHandle;
        item.playbackId = record.playbackId;
        item.voiceId = kill.soundVoiceIdUnique64;
        break;
    }
    case 152: Voice(kLogActionVirtualize, As<O::SoundVoice_Virtualize>().soundVoiceIdUnique64); break;
    case 153: Voice(kLogActionUnVirtualize, As<O::SoundVoice_UnVirtualize>().soundVoiceIdUnique64); break;
    case 164: {
        const auto& control = As<O::ExPlayer_TavenControlValue>();
        // Under the control's number as the text log keeps it: the id names
        // kind holds the categories' names, whose numbers are others.
        TimelineLogItem& item = Point(kLogItemPlayer, kLogActionSetTavenControlValue,
                                      pool_.InternNumberedName(control.tavenControlId, control.tavenControlName));
        item.valueKind = kValueFloat;
        item.value.Set(control.tavenControlValue);
        item.playerHandle = control.playerHn;
        break;
    }
    default: break;
    }
    return std::move(items_);
}

} // namespace

std::vector<TimelineLogItem> ConvertToTimelineLogItems(ItemConversionHost& host,
                                                       const Objects::CommandBaseObjectPtr& object)
{
    if (!object)
        return {};
    return TimelineItemMaker(host, object).Make();
}

void ConvertToTimelineLogItems(ItemConversionHost& host, std::vector<Objects::CommandBaseObjectPtr> objects,
                               std::vector<TimelineLogItem>& items)
{
    items.reserve(items.size() + objects.size());
    for (const Objects::CommandBaseObjectPtr& object : objects)
        for (TimelineLogItem& item : ConvertToTimelineLogItems(host, object))
            items.push_back(std::move(item));
}

} // namespace Qivx::Zel2::Profiler
