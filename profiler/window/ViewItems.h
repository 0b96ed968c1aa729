#pragma once
// The small items the panes draw instead of command objects, and what the
// converters that make them read of the view manager. Names are ids of the
// view manager's string pool.
#include "profiler/objects/CommandBaseObject.h"
#include "profiler/objects/CommandFieldTypes.h"
#include "profiler/objects/ParameterValue.h"
#include "profiler/timeline/StringPool.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Qivx::Zel2::Profiler {

class PlaybackManager;

// Two relative times in microseconds (first, second); all ones means none
// or an open end.
using TimeRange = std::pair<std::uint64_t, std::uint64_t>;

inline constexpr std::uint64_t kOpenTime = ~std::uint64_t(0);

// How an item's 16 value bytes are read.
enum ItemValueKind : std::int32_t {
    kValueNone = 0,
    kValueFloat = 2,
    kValueInt = 3,
    kValueCount = 4,
    kValueBusLevels = 7,
    kValueText = 6,
    kValueBytes = 8,
    kValueFlag = 9,
};

struct ItemValue {
    std::array<std::uint8_t, 16> bytes{};

    template <typename T>
    void Set(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 16);
        bytes.fill(0);
        std::memcpy(bytes.data(), &value, sizeof(T));
    }
    template <typename T>
    T Get() const
    {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 16);
        T value;
        std::memcpy(&value, bytes.data(), sizeof(T));
        return value;
    }
};

struct ViewItemBase {
    Objects::CommandBaseObjectPtr object;
    std::uint8_t itemType = 0;
    std::uint8_t actionType = 0;
    std::uint64_t time = 0;
    std::uint64_t endTime = kOpenTime;
    TextId name = 0;
    ItemValue value;
    std::int32_t valueKind = kValueNone;
};

struct TextLogItem : ViewItemBase {
    std::uint64_t logId = 0;
    // The row's number within its object, from 0.
    std::uint8_t sequence = 0;
};
using TextLogItemPtr = std::unique_ptr<TextLogItem>;

struct MeterLogItem : ViewItemBase {
    Objects::ChannelLevels channelLevels;
    float integrated = 0.0F;
    float momentary = 0.0F;
    float shortTerm = 0.0F;
    std::uint8_t busNumber = 0xFF;
    std::uint8_t channelCount = 0xFF;
};

struct LocationLogItem {
    Objects::CommandBaseObjectPtr object;
    std::uint64_t time = 0;
    std::uint64_t endTime = kOpenTime;
    // 0: no item.
    std::uint8_t itemType = 0;
    std::uint8_t actionType = 0;
    Objects::Vector3 position{};
    Objects::Vector3 forward{};
    Objects::Vector3 upward{};
    std::uint64_t handle = 0;
    std::uint64_t playbackKey = 0;
    std::uint64_t voiceKey = 0;
};

// What the converters read of the view manager. They run on the panes'
// loader threads as well as on the GUI thread, so an implementation answers
// these from any thread (the pool locks itself; the streaming memory is
// atomic).
class ItemConversionHost {
public:
    virtual ~ItemConversionHost() = default;
    virtual StringPool& GetStringPool() = 0;
    virtual std::uint64_t ToRelativeTime(std::uint64_t time) const = 0;
    virtual TimeRange ToRelativeRange(TimeRange range) const = 0;
    virtual const TimeRange* GetCurrentRange() const = 0;
    virtual std::shared_ptr<PlaybackManager> GetPlaybackManager() const = 0;
    virtual std::string GetCategoryName(int id) const = 0;
    virtual bool IsFilteredOut(int itemKind, const std::string& name) const = 0;
    // False, keeping the stored rate, when `mbps` is within a float epsilon
    // of it.
    virtual bool SetLastStreamingMbps(float mbps) = 0;
};

// The item and action types whose rows are made (true: made).
struct TextLogTypeFilter {
    std::array<bool, 256> itemTypes{};
    std::array<bool, 256> actionTypes{};
};

std::vector<TextLogItemPtr> ConvertToTextLogItems(ItemConversionHost& host,
                                                  std::vector<Objects::CommandBaseObjectPtr> objects);
std::vector<TextLogItemPtr> ConvertToTextLogItems(ItemConversionHost& host,
                                                  std::vector<Objects::CommandBaseObjectPtr> objects,
                                                  const TextLogTypeFilter& filter);
// The rows of one object, appended to `rows`.
void AppendTextLogItems(ItemConversionHost& host, const Objects::CommandBaseObjectPtr& object,
                        std::vector<TextLogItemPtr>& rows);

std::vector<MeterLogItem> ConvertToMeterLogItems(ItemConversionHost& host, const Objects::CommandBaseObjectPtr& object);
std::vector<MeterLogItem> ConvertToMeterLogItems(ItemConversionHost& host,
                                                 std::vector<Objects::CommandBaseObjectPtr> objects);
std::vector<ViewItemBase> ConvertToViewItems(ItemConversionHost& host, const Objects::CommandBaseObjectPtr& object);
std::vector<ViewItemBase> ConvertToViewItems(ItemConversionHost& host,
                                             std::vector<Objects::CommandBaseObjectPtr> objects);
std::vector<LocationLogItem> ConvertToLocationItems(ItemConversionHost& host,
                                                    std::vector<Objects::CommandBaseObjectPtr> objects);

} // namespace Qivx::Zel2::Profiler
