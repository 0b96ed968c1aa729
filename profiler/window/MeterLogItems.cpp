#include "profiler/core/LogVocabulary.h"
#include "profiler/core/PlaybackManager.h"
#include "profiler/objects/generated/Commands.h"
#include "profiler/window/ViewItems.h"

namespace Qivx::Zel2::Profiler {

namespace {

namespace O = Objects;

template <typename Item>
Item Stamped(ItemConversionHost& host, const O::CommandBaseObjectPtr& object, std::uint8_t itemType)
{
    Item item;
    item.object = object;
    item.itemType = itemType;
    item.actionType = kLogActionUpdateValue;
    item.time = host.ToRelativeTime(object->GetTimeStamp());
    return item;
}

template <typename Item, typename T>
Item Valued(ItemConversionHost& host, const O::CommandBaseObjectPtr& object, std::uint8_t itemType,
            std::int32_t kind, const T& value, TextId name = 0)
{
    Item item = Stamped<Item>(host, object, itemType);
    item.valueKind = kind;
    item.value.Set(value);
    item.name = name;
    return item;
}

void AppendMeterItems(ItemConversionHost& host, const O::CommandBaseObjectPtr& object, std::vector<MeterLogItem>& items)
{
    if (!object)
        return;
    const std::uint32_t code = object->GetCommandId();
    if (code == 155 || (code == 191 && static_cast<const O::LoudnessInfoWithRackId&>(*object).rackId == 0)) {
        const auto& loudness = static_cast<const O::LoudnessInfo&>(*object);
        MeterLogItem item =
            Valued<MeterLogItem>(host, object, kLogItemLoudnessIntegrated, kValueFloat, loudness.integratedValue);
        item.integrated = loudness.integratedValue;
        item.momentary = loudness.momentaryValue;
        item.shortTerm = loudness.shortTermValue;
        items.push_back(std::move(item));
        return;
    }
    if (code == 163 || code == 192) {
        const auto& bus = static_cast<const O::KsrBusAnalyzeInfoAllCh&>(*object);
        if (code == 192 && (static_cast<const O::KsrBusAnalyzeInfoAllChWithRackId&>(bus).rackId != 0 || bus.numCh == 0))
            return;
        MeterLogItem item = Stamped<MeterLogItem>(host, object, kLogItemBusPeaksAndRms);
        item.valueKind = kValueBusLevels;
        item.name = host.GetStringPool().InternByteNumberedName(bus.busNo, bus.busName);
        item.busNumber = bus.busNo;
        item.channelCount = bus.numCh;
        item.channelLevels = bus.channelLevels;
        items.push_back(std::move(item));
    }
}

void AppendViewItems(ItemConversionHost& host, const O::CommandBaseObjectPtr& object, std::vector<ViewItemBase>& items)
{
    if (!object)
        return;
    StringPool& pool = host.GetStringPool();
    switch (object->GetCommandId()) {
    case 123:
    case 124: {
        const auto& count = static_cast<const O::ExCategory_NumPlaybackCues&>(*object);
        items.push_back(Valued<ViewItemBase>(host, object, kLogItemCueCountInCategory, kValueInt,
                                             std::int32_t(count.numAllPlaybacksForKavun),
                                             pool.InternIdName(count.index, host.GetCategoryName(count.index))));
        return;
    }
    case 138: {
        const auto& load = static_cast<const O::CpuLoadAndUseVoicesObject&>(*object);
        items.push_back(Valued<ViewItemBase>(host, object, kLogItemCpuLoad, kValueFloat, load.cpuLoad));
        items.push_back(Valued<ViewItemBase>(host, object, kLogItemVoiceCount, kValueInt, load.numUsedVoices));
        items.push_back(Valued<ViewItemBase>(host, object, kLogItemAverageServerTime, kValueFloat, load.averageServerTime));
        items.push_back(
            Valued<ViewItemBase>(host, object, kLogItemAverageServerInterval, kValueFloat, load.averageServerInterval));
        items.push_back(Valued<ViewItemBase>(host, object, kLogItemPeakServerTime, kValueFloat, load.maxServerTime));
        items.push_back(Valued<ViewItemBase>(host, object, kLogItemPeakServerInterval, kValueFloat, load.maxServerInterval));
        return;
    }
    case 150: {
        const auto& config = static_cast<const O::ExCategoryConfig&>(*object);
        items.push_back(Valued<ViewItemBase>(host, object, kLogItemCueCountInCategory, kValueInt, std::int32_t(0),
                                             pool.InternIdName(config.index, host.GetCategoryName(config.index))));
        return;
    }
    case 156: {
        const auto& streaming = static_cast<const O::StreamingInfo&>(*object);
        items.push_back(Valued<ViewItemBase>(host, object, kLogItemStreamingVoiceCount, kValueInt,
                                             std::int32_t(streaming.numUsedVoices)));
        items.push_back(Valued<ViewItemBase>(host, object, kLogItemStreamingTotalMbps, kValueFloat, streaming.totalBps));
        return;
    }
    case 157: {
        const auto& voices = static_cast<const O::PlayerPool_NumVoices&>(*object);
        items.push_back(Valued<ViewItemBase>(host, object, kLogItemVoiceCountPerVoicePool, kValueInt,
                                             std::int32_t(voices.numUsedVoices),
                                             pool.HandleLabel(voices.voicePoolHn)));
        return;
    }
    case 169:
        items.push_back(Valued<ViewItemBase>(host, object, kLogItemGameVariable, kValueFloat,
                                             static_cast<const O::SetGameVariable&>(*object).gameVariable));
        return;
    default: return;
    }
}

LocationLogItem LocationItem(ItemConversionHost& host, const O::CommandBaseObjectPtr& object)
{
    LocationLogItem item;
    item.object = object;
    item.time = host.ToRelativeTime(object->GetTimeStamp());
    const std::shared_ptr<PlaybackManager> playbacks = host.GetPlaybackManager();
    const auto voiceRecord = [&](std::uint64_t voiceKey) {
        return playbacks ? playbacks->GetPlaybackInfoBySource(voiceKey) : PlaybackInfo{};
    };
    const auto span = [&](const PlaybackInfo& record) {
        const TimeRange range = host.ToRelativeRange({record.startTime, record.endTime});
        item.time = range.first;
        item.endTime = range.second;
    };
    switch (object->GetCommandId()) {
    case 85:
        item.itemType = kLogItemListener;
        item.actionType = kLogActionCreate;
        item.handle = static_cast<const O::Ex3dListenerObject&>(*object).listenerHn;
        break;
    case 126: {
        const auto& free = static_cast<const O::SoundVoice_FreeVoice&>(*object);
        const PlaybackInfo record = voiceRecord(free.soundVoiceIdUnique64);
        if (record.kind == 0)
            break;
        item.itemType = kLogItemVoice;
        item.actionType = kLogActionDestroy;
        item.handle = record.sourceHandle;
        span(record);
        item.playbackKey = free.playbackIdUnique64;
        item.voiceKey = free.soundVoiceIdUnique64;
        break;
    }
    case 131: {
        const auto& allocate = static_cast<const O::SoundVoice_Allocate&>(*object);
        const PlaybackInfo record = voiceRecord(allocate.soundVoiceIdUnique64);
        if (record.kind == 0 || !allocate.result3dPos)
            break;
        item.itemType = kLogItemVoice;
        item.actionType = kLogActionCreate;
        item.handle = allocate.sourceHn;
        span(record);
        item.playbackKey = allocate.playbackIdUnique64;
        item.voiceKey = allocate.soundVoiceIdUnique64;
        break;
    }
    case 143: {
        const auto& update = static_cast<const O::Ex3dSourceUpdate&>(*object);
        item.itemType = kLogItemSource3d;
        item.actionType = kLogActionLocationUpdate;
        item.handle = update.sourceHn;
        item.position = update.posVectorPosition;
        break;
    }
    case 144: {
        const auto& update = static_cast<const O::Ex3dListenerUpdate&>(*object);
        item.itemType = kLogItemListener;
        item.actionType = kLogActionLocationUpdate;
        item.handle = update.listenerHn;
        item.position = update.posVectorPosition;
        item.forward = update.posVectorForward;
        item.upward = update.posVectorUpward;
        break;
    }
    default: break;
    }
    return item;
}

} // namespace

std::vector<MeterLogItem> ConvertToMeterLogItems(ItemConversionHost& host, const Objects::CommandBaseObjectPtr& object)
{
    std::vector<MeterLogItem> items;
    items.reserve(8);
    AppendMeterItems(host, object, items);
    return items;
}

std::vector<MeterLogItem> ConvertToMeterLogItems(ItemConversionHost& host, std::vector<Objects::CommandBaseObjectPtr> objects)
{
    std::vector<MeterLogItem> items;
    for (const Objects::CommandBaseObjectPtr& object : objects)
        AppendMeterItems(host, object, items);
    return items;
}

std::vector<ViewItemBase> ConvertToViewItems(ItemConversionHost& host, const Objects::CommandBaseObjectPtr& object)
{
    std::vector<ViewItemBase> items;
    items.reserve(8);
    AppendViewItems(host, object, items);
    return items;
}

std::vector<ViewItemBase> ConvertToViewItems(ItemConversionHost& host, std::vector<Objects::CommandBaseObjectPtr> objects)
{
    std::vector<ViewItemBase> items;
    for (const Objects::CommandBaseObjectPtr& object : objects)
        AppendViewItems(host, object, items);
    return items;
}

std::vector<LocationLogItem> ConvertToLocationItems(ItemConversionHost& host,
                                                    std::vector<Objects::CommandBaseObjectPtr> objects)
{
    std::vector<LocationLogItem> items;
    for (const Objects::CommandBaseObjectPtr& object : objects) {
        if (!object)
            continue;
        LocationLogItem item = LocationItem(host, object);
        if (item.itemType != 0)
            items.push_back(std::move(item));
    }
    return items;
}

} // namespace Qivx::Zel2::Profiler
