#include "profiler/core/LogVocabulary.h"
#include "profiler/objects/generated/Commands.h"
#include "profiler/window/ViewItems.h"
#include "tests/profiler/window/FakeConversionHost.h"
#include "tests/profiler/window/WindowRecords.h"

#include <gtest/gtest.h>

namespace Qivx::Zel2::Profiler {
namespace {

namespace O = Objects;
using QivProfilerTest::FakeConversionHost;
using QivProfilerTest::MakeCommand;

std::shared_ptr<O::LoudnessInfoWithRackId> Loudness(std::int32_t rackId)
{
    auto object = MakeCommand<O::LoudnessInfoWithRackId>(191, 1, 3000);
    object->rackId = rackId;
    object->integratedValue = -23.0F;
    object->momentaryValue = -20.0F;
    object->shortTermValue = -21.0F;
    return object;
}

template <typename T>
std::shared_ptr<T> Bus(std::uint32_t index, std::uint8_t channels)
{
    auto object = MakeCommand<T>(index, 2, 3000);
    object->busNo = 0;
    object->busName = "MasterOut";
    object->numCh = channels;
    object->channelLevels.assign(channels, O::ChannelLevel{0.5F, 0.25F, 0.75F});
    return object;
}

TEST(MeterLogItems, LoudnessOfTheMainRackOnly)
{
    FakeConversionHost host;
    const std::vector<MeterLogItem> items = ConvertToMeterLogItems(host, O::CommandBaseObjectPtr(Loudness(0)));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].itemType, kLogItemLoudnessIntegrated);
    EXPECT_EQ(items[0].actionType, kLogActionUpdateValue);
    EXPECT_EQ(items[0].time, 2000u);
    EXPECT_EQ(items[0].value.Get<float>(), -23.0F);
    EXPECT_EQ(items[0].momentary, -20.0F);
    EXPECT_EQ(items[0].shortTerm, -21.0F);
    EXPECT_EQ(items[0].busNumber, 0xFF);
    EXPECT_TRUE(ConvertToMeterLogItems(host, O::CommandBaseObjectPtr(Loudness(3))).empty());
}

TEST(MeterLogItems, BusReportsInTheirTwoForms)
{
    FakeConversionHost host;
    const auto plainEmpty = ConvertToMeterLogItems(host, O::CommandBaseObjectPtr(Bus<O::KsrBusAnalyzeInfoAllCh>(163, 0)));
    ASSERT_EQ(plainEmpty.size(), 1u);
    EXPECT_TRUE(plainEmpty[0].channelLevels.empty());
    EXPECT_TRUE(
        ConvertToMeterLogItems(host, O::CommandBaseObjectPtr(Bus<O::KsrBusAnalyzeInfoAllChWithRackId>(192, 0))).empty());
    auto other = Bus<O::KsrBusAnalyzeInfoAllChWithRackId>(192, 2);
    other->rackId = 1;
    EXPECT_TRUE(ConvertToMeterLogItems(host, O::CommandBaseObjectPtr(other)).empty());

    const auto items =
        ConvertToMeterLogItems(host, {Bus<O::KsrBusAnalyzeInfoAllChWithRackId>(192, 2), nullptr, Loudness(0)});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].itemType, kLogItemBusPeaksAndRms);
    EXPECT_EQ(items[0].valueKind, kValueBusLevels);
    EXPECT_EQ(host.pool.GetText(items[0].name), "MasterOut");
    EXPECT_EQ(items[0].channelCount, 2);
    EXPECT_EQ(items[0].channelLevels, O::ChannelLevels(2, O::ChannelLevel{0.5F, 0.25F, 0.75F}));
    EXPECT_EQ(items[1].itemType, kLogItemLoudnessIntegrated);
}

TEST(ViewItems, ValuesOfStatusRecords)
{
    FakeConversionHost host;
    host.categories[2] = "SE";
    auto load = MakeCommand<O::CpuLoadAndUseVoicesObject>(138, 1, 2000);
    load->numUsedVoices = 9;
    auto cues = MakeCommand<O::ExCategory_IncrementNumPlaybackCues>(123, 2, 2000);
    cues->index = 2;
    cues->numAllPlaybacksForKavun = 4;
    auto streaming = MakeCommand<O::StreamingInfo>(156, 3, 2000);
    streaming->totalBps = 1.5F;
    const std::vector<ViewItemBase> items = ConvertToViewItems(host, {load, cues, streaming, Loudness(0)});
    std::vector<int> types;
    for (const ViewItemBase& item : items) {
        types.push_back(item.itemType);
        EXPECT_EQ(item.actionType, kLogActionUpdateValue);
        EXPECT_EQ(item.endTime, kOpenTime);
    }
    EXPECT_EQ(types, (std::vector<int>{13, 14, 15, 16, 17, 18, 19, 23, 24}));
    EXPECT_EQ(items[1].valueKind, kValueInt);
    EXPECT_EQ(items[1].value.Get<std::int32_t>(), 9);
    EXPECT_EQ(host.pool.GetText(items[6].name), "SE");
    EXPECT_EQ(items[6].value.Get<std::int32_t>(), 4);
    EXPECT_EQ(items[8].value.Get<float>(), 1.5F);
}

TEST(LocationItems, SourcesListenersAndVoices)
{
    FakeConversionHost host;
    auto source = MakeCommand<O::Ex3dSourceUpdate>(143, 1, 2000);
    source->sourceHn = 0x5;
    source->posVectorPosition = {1.0F, 2.0F, 3.0F};
    auto listener = MakeCommand<O::Ex3dListenerUpdate>(144, 2, 2000);
    listener->listenerHn = 0x6;
    listener->posVectorUpward = {0.0F, 1.0F, 0.0F};
    auto allocate = MakeCommand<O::SoundVoice_Allocate>(131, 3, 2000);
    allocate->playbackIdUnique64 = 0x100;
    allocate->soundVoiceIdUnique64 = 0x77;
    allocate->result3dPos = true;
    // No playback record holds the voice, so it gives no item.
    const std::vector<LocationLogItem> items = ConvertToLocationItems(host, {source, allocate, nullptr, listener});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].itemType, kLogItemSource3d);
    EXPECT_EQ(items[0].actionType, kLogActionLocationUpdate);
    EXPECT_EQ(items[0].handle, 0x5u);
    EXPECT_EQ(items[0].position, (O::Vector3{1.0F, 2.0F, 3.0F}));
    EXPECT_EQ(items[1].itemType, kLogItemListener);
    EXPECT_EQ(items[1].upward, (O::Vector3{0.0F, 1.0F, 0.0F}));
}

} // namespace
} // namespace Qivx::Zel2::Profiler
