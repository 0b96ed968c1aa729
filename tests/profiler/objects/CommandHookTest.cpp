// The classes whose constructors do more than take one parameter per field.
#include "profiler/objects/CommandFactory.h"
#include "profiler/objects/generated/Commands.h"
#include "tests/profiler/objects/ParameterIds.h"
#include "tests/profiler/objects/RecordBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace Qivx::Zel2::Profiler::Objects;
using QivProfilerTest::RecordBuilder;

template <typename T>
std::shared_ptr<const T> MakeAs(const RecordBuilder& builder)
{
    const std::vector<std::uint8_t> bytes = builder.Bytes();
    auto object = std::dynamic_pointer_cast<const T>(CommandFactory::Create(bytes.data(), bytes.size()));
    EXPECT_NE(object, nullptr);
    return object;
}

using namespace QivProfilerTest::Id;

} // namespace

TEST(CommandHookTest, PerformanceTimesAreMillisecondsAndStreamingRatesMegabits)
{
    const auto cpu = MakeAs<CpuLoadAndUseVoicesObject>(
        RecordBuilder(2138)
            .Float(kCpuLoad, 12.5F)
            .U32(kNumUsedVoices, 70000)
            .U32(kAverageServerTime, 1500)
            .U32(kAverageServerInterval, 16667)
            .U32(kMaxServerTime, 0)
            .U32(kMaxServerInterval, 40000));
    EXPECT_EQ(cpu->cpuLoad, 12.5F);
    EXPECT_EQ(cpu->numUsedVoices, 70000);
    EXPECT_EQ(cpu->averageServerTime, 1.5F);
    EXPECT_FLOAT_EQ(cpu->averageServerInterval, 16.667F);
    EXPECT_EQ(cpu->maxServerTime, 0.0F);
    EXPECT_EQ(cpu->maxServerInterval, 40.0F);

    const auto streaming = MakeAs<StreamingInfo>(RecordBuilder(2156).U32(kNumUsedVoices, 3).Float(kTotalBps, 2500000.0F));
    EXPECT_FLOAT_EQ(streaming->totalBps, 2.5F);
    EXPECT_EQ(streaming->numUsedVoices, 3U);
    // A pool's voice count is kept modulo 65536.
    EXPECT_EQ(MakeAs<PlayerPool_NumVoices>(RecordBuilder(2157).U32(kNumUsedVoices, 70000))->numUsedVoices, 4464U);
}

TEST(CommandHookTest, ACueSheetHandleOwnsItsNameUnderKeysThreeAndFive)
{
    const auto named = MakeAs<ExKcbHn>(RecordBuilder(2112).Text(kKcbName, "BGM").U32(kNumCues, 12));
    EXPECT_EQ(named->namesByKey, (NamesByKey{{3, "BGM"}, {5, "BGM"}}));
    EXPECT_NE(named->namesByKey.at(3).data(), named->kcbName.data());
    EXPECT_EQ(named->size, -1);
    EXPECT_EQ(MakeAs<ExKcbHn>(RecordBuilder(2112))->namesByKey, (NamesByKey{{3, ""}, {5, ""}}));
}

TEST(CommandHookTest, BindersFollowTheOrderOfTheirParameters)
{
    struct Case {
        const char* name;
        RecordBuilder record;
        std::uint64_t first;
        std::uint64_t second;
    };
    const Case cases[] = {
        {"two in order", RecordBuilder(2044).Handle(kFsBinderHn, 11).Handle(kFsBinderHn, 22), 11, 22},
        {"a third is ignored",
         RecordBuilder(2044).Handle(kFsBinderHn, 11).Handle(kFsBinderHn, 22).Handle(kFsBinderHn, 33), 11, 22},
        {"473 before the first 56", RecordBuilder(2044).Handle(kKcbBinderHn, 7).Handle(kFsBinderHn, 11), 11, 0},
        {"473 after it", RecordBuilder(2044).Handle(kFsBinderHn, 11).Handle(kKcbBinderHn, 7), 7, 0},
        {"474 after the second 56",
         RecordBuilder(2044).Handle(kFsBinderHn, 11).Handle(kFsBinderHn, 22).Handle(kKwbBinderHn, 8), 11, 8},
    };
    for (const Case& c : cases) {
        const auto load = MakeAs<ExKcbLoadKcbFile>(c.record);
        EXPECT_EQ(load->fsBinderHn1, c.first) << c.name;
        EXPECT_EQ(load->fsBinderHn2, c.second) << c.name;
    }
    // Loads by id know no 473 or 474.
    const auto byId = MakeAs<ExKcbLoadKcbFileById>(
        RecordBuilder(2045).Handle(kKcbBinderHn, 7).Handle(kFsBinderHn, 11).U32(kKcbId, 0x00010002).Handle(kFsBinderHn, 22));
    EXPECT_EQ(byId->fsBinderHn1, 11U);
    EXPECT_EQ(byId->fsBinderHn2, 22U);
    EXPECT_EQ(byId->kcbId, 2U);
}

TEST(CommandHookTest, APlaybackIdFlagsItsAllocatingModules)
{
    struct Case {
        std::vector<std::uint8_t> modules;
        bool is2, is3, is4;
    };
    for (const Case& c : {Case{{4}, false, false, true}, Case{{1}, false, false, false}, Case{{0}, false, false, false},
                          Case{{2, 3}, true, true, false}, Case{{}, false, false, false}}) {
        RecordBuilder record(2086);
        for (const std::uint8_t m : c.modules)
            record.U8(kAllocateModule, m);
        const auto id = MakeAs<ExPlaybackId>(record);
        EXPECT_EQ(id->allocateModuleIs2, c.is2);
        EXPECT_EQ(id->allocateModuleIs3, c.is3);
        EXPECT_EQ(id->allocateModuleIs4, c.is4);
        EXPECT_EQ(id->playbackAllocateModule, c.modules.empty() ? 0 : c.modules.back());
        EXPECT_EQ(id->parentPlaybackId, 0xFFFFFFFFU);
        EXPECT_EQ(id->playbackIdUnique64, 0U);
    }
}

TEST(CommandHookTest, RackConfigurationsTakeEnumerationsFromIntegersWithRendererTypeOne)
{
    const auto none = MakeAs<KsrRackConfig>(RecordBuilder(2193));
    EXPECT_EQ(none->soundRendererType, 1);
    EXPECT_EQ(none->rackId, 0);
    EXPECT_EQ(none->rackId2, 0);

    const auto zero = MakeAs<KsrRackConfig>(RecordBuilder(2193).U8(kSoundRendererType, 0).U32(kRackId, 3));
    EXPECT_EQ(zero->soundRendererType, 0);
    EXPECT_EQ(zero->rackId, 3);
    EXPECT_EQ(zero->rackId2, 3);
    // Between the two renderer-type parameters the later wins; a 4-byte
    // mapping is taken as it is.
    const auto both = MakeAs<KsrRackConfig>(
        RecordBuilder(2193).U32(kSoundRendererTyoe, 4).U8(kSoundRendererType, 2).U32(kSpeakerMapping, 0xFFFFFFFF));
    EXPECT_EQ(both->soundRendererType, 2);
    EXPECT_EQ(both->speakerMapping, -1);
    const auto initialize =
        MakeAs<KsrInitialize>(RecordBuilder(2520).U8(kSoundRendererType, 2).U32(kSoundRendererTyoe, 1).Float(kServerFrequency, 60.0F));
    EXPECT_EQ(initialize->soundRendererTyoe, 1U);
    EXPECT_EQ(initialize->serverFrequency, 60.0F);
    EXPECT_EQ(MakeAs<KsrInitialize>(RecordBuilder(2520).U8(kSoundRendererType, 2))->soundRendererTyoe, 0U);
}

TEST(CommandHookTest, ASourceUpdateKeepsItsFieldsAndDropsItsList)
{
    const std::vector<std::uint8_t> bytes = RecordBuilder(2143)
                                                .Handle(kSourceHn, 5)
                                                .Vector(kPosition, 1, 2, 3)
                                                .Handle(kSourceHn, 6)
                                                .Vector(kVelocity, -1, 0, 0.5F)
                                                .Handle(kRegionHn, 9)
                                                .LogId(44)
                                                .Bytes();
    const auto update = std::dynamic_pointer_cast<const Ex3dSourceUpdate>(CommandFactory::Create(bytes.data(), bytes.size()));
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->sourceHn, 5U);
    EXPECT_EQ(update->posVectorPosition, (Vector3{1, 2, 3}));
    EXPECT_EQ(update->posVectorVelocity, (Vector3{-1, 0, 0.5F}));
    EXPECT_EQ(update->posVectorCone, Vector3{});
    EXPECT_EQ(update->regionHn, 9U);
    EXPECT_EQ(update->GetLogId(), 44U);
    EXPECT_TRUE(update->GetParameters().empty());
    EXPECT_EQ(update->GetParameters().capacity(), 0U);
    EXPECT_EQ(std::memcmp(update->GetRecord(), bytes.data(), bytes.size()), 0);

    const auto stop = MakeAs<ExCue_StopByLimit>(RecordBuilder(2118).U32(kPlaybackId, 8));
    EXPECT_TRUE(stop->GetParameters().empty());
    EXPECT_EQ(stop->playbackId, 8U);
    EXPECT_EQ(stop->causePlaybackId, 0xFFFFFFFFU);
    EXPECT_EQ(stop->voiceStopReason, 0x7FFFFFFEU);
    EXPECT_TRUE(MakeAs<ExCue_CancelCuePlayback>(RecordBuilder(2119).U32(kPlaybackId, 8))->GetParameters().empty());
    // The listener update keeps its list.
    const auto listener = MakeAs<Ex3dListenerUpdate>(RecordBuilder(2144).Handle(kListenerHn, 1).Handle(kListenerHn, 2).Vector(kForward, 0, 0, 1));
    EXPECT_EQ(listener->listenerHn, 2U);
    EXPECT_EQ(listener->posVectorForward, (Vector3{0, 0, 1}));
    EXPECT_EQ(listener->GetParameters().size(), 3U);
    EXPECT_EQ(MakeAs<Ex3dListenerSetPosition>(RecordBuilder(2348).Handle(kListenerHn, 1).Handle(kListenerHn, 2))->listenerHn, 1U);
}

TEST(CommandHookTest, BaseHandlesKeepTheFirstOccurrenceAndOwnFieldsTheLast)
{
    struct Case {
        std::uint16_t code;
        std::uint64_t playerHn;
    };
    for (const Case& c : {Case{2050, 1}, Case{2048, 1}, Case{2074, 2}, Case{2075, 2}, Case{2071, 2}, Case{2086, 2}}) {
        RecordBuilder record(c.code);
        record.Handle(kPlayerHn, 1).Handle(kPlayerHn, 2).U32(kPlaybackId, 10).U32(kPlaybackId, 20).Handle(kBuffer, 3);
        const std::vector<std::uint8_t> bytes = record.Bytes();
        const CommandBaseObjectPtr object = CommandFactory::Create(bytes.data(), bytes.size());
        std::uint64_t player = 0;
        if (const auto* base = dynamic_cast<const ExPlayerObject*>(object.get()))
            player = base->playerHn;
        else if (const auto* cue = dynamic_cast<const ExPlayer_SetCueId*>(object.get()))
            player = cue->playerHn;
        else if (const auto* id = dynamic_cast<const ExPlaybackId*>(object.get()))
            player = id->playerHn;
        EXPECT_EQ(player, c.playerHn) << c.code;
    }
    EXPECT_EQ(MakeAs<ExPlayer_Start>(RecordBuilder(2048).U32(kPlaybackId, 10).U32(kPlaybackId, 20))->playbackId, 10U);
    EXPECT_EQ(MakeAs<ExPlayer_StartAsync>(RecordBuilder(2495).U32(kPlaybackId, 10))->playbackId, 0U);
    EXPECT_EQ(MakeAs<ExPlayer_SetData>(RecordBuilder(2074).Handle(kBuffer, 3))->buffer, 3U);
    EXPECT_EQ(MakeAs<ErrorCommand>(RecordBuilder(2060).Text(kErrorString, "one").Text(kErrorString, "two"))->errorString,
              "one");
}

TEST(CommandHookTest, AnIgnoredChangeTagsHowItNamedItsParameterAndValue)
{
    const auto named = MakeAs<ChangesIgnored>(RecordBuilder(2207).Text(kParamName, "volume").Float(kParamFloat32, 0.5F));
    EXPECT_EQ(named->targetKind, 2U);
    EXPECT_STREQ(named->target.name, "volume");
    EXPECT_EQ(named->target.name[6], '\0');
    EXPECT_EQ(named->target.name[511], '\0');
    EXPECT_EQ(named->valueKind, 1U);
    EXPECT_EQ(named->value.real, 0.5F);

    const auto indexed = MakeAs<ChangesIgnored>(RecordBuilder(2207).U32(kParamId, 3).U32(kParamIndex, 7).U32(kParamSint32, 0xFFFFFFFE));
    EXPECT_EQ(indexed->targetKind, 3U);
    EXPECT_EQ(indexed->target.number, 7U);
    EXPECT_EQ(indexed->valueKind, 3U);
    EXPECT_EQ(indexed->value.signedValue, -2);

    // A name after a number ends where the name does; a name longer than the
    // area is cut to 511 characters and its NUL.
    const auto after = MakeAs<ChangesIgnored>(RecordBuilder(2207).U32(kParamId, 0x41424344).Text(kParamName, "ab"));
    EXPECT_STREQ(after->target.name, "ab");
    const auto longName = MakeAs<ChangesIgnored>(RecordBuilder(2207).Text(kParamName, std::string(700, 'x')));
    EXPECT_EQ(std::string(longName->target.name), std::string(511, 'x'));
    // A name of no bytes at all (not even its NUL) after a number.
    const auto empty = MakeAs<ChangesIgnored>(RecordBuilder(2207).U32(kParamId, 0x41424344).TextBytes(kParamName, 0, ""));
    EXPECT_EQ(empty->targetKind, 2U);
    EXPECT_STREQ(empty->target.name, "");

    const auto none = MakeAs<ChangesIgnored>(RecordBuilder(2207).U32(260, 1).U32(261, 2));
    EXPECT_EQ(none->targetKind, 0U);
    EXPECT_EQ(none->valueKind, 0U);
    EXPECT_EQ(none->target.number, 0U);
}

TEST(CommandHookTest, BusLevelsFillChannelsByTheirOccurrenceWithinTheChannelCount)
{
    RecordBuilder grouped(2163);
    grouped.U8(kNumCh, 2).Float(kPeakLevel, 0.1F).Float(kPeakLevel, 0.2F).Float(kRmsLevel, 0.3F).Float(kRmsLevel, 0.4F);
    grouped.Float(kPeakHoldLevel, 0.5F).Float(kPeakHoldLevel, 0.6F);
    RecordBuilder interleaved(2192);
    interleaved.U8(kNumCh, 2).U32(kRackId, 4);
    interleaved.Float(kPeakLevel, 0.1F).Float(kRmsLevel, 0.3F).Float(kPeakHoldLevel, 0.5F);
    interleaved.Float(kPeakLevel, 0.2F).Float(kRmsLevel, 0.4F).Float(kPeakHoldLevel, 0.6F).Float(kPeakLevel, 0.9F);
    const ChannelLevels expected{{0.1F, 0.3F, 0.5F}, {0.2F, 0.4F, 0.6F}};
    EXPECT_EQ(MakeAs<KsrBusAnalyzeInfoAllCh>(grouped)->channelLevels, expected);
    const auto withRack = MakeAs<KsrBusAnalyzeInfoAllChWithRackId>(interleaved);
    EXPECT_EQ(withRack->channelLevels, expected);
    EXPECT_EQ(withRack->rackId, 4);
    // Levels before the channel count have no channel to go to.
    const auto early = MakeAs<KsrBusAnalyzeInfoAllCh>(RecordBuilder(2163).Float(kPeakLevel, 0.7F).U8(kNumCh, 1).Float(kPeakLevel, 0.8F));
    EXPECT_EQ(early->channelLevels, (ChannelLevels{{0.0F, 0.0F, 0.0F}}));
}

TEST(CommandHookTest, VoicePoolConfigurationsNameTheirKind)
{
    struct Case {
        std::uint16_t code;
        const char* name;
    };
    for (const Case& c : {Case{2092, "Standard"}, Case{2093, "ZEL"}, Case{2095, "XPA"}, Case{2096, "XPA MX"},
                          Case{2097, "Wave"}, Case{2098, "Raw PCM"}}) {
        const auto config = MakeAs<ExVoicePool_ConfigBase>(RecordBuilder(c.code).U8(kSoundRendererType, 1).U32(kSoundRendererTyoe, 5));
        EXPECT_STREQ(config->GetVoicePoolTypeName(), c.name);
        EXPECT_EQ(config->soundRendererType, 5);
    }
    const std::vector<std::uint8_t> bytes = RecordBuilder(2092).Bytes();
    EXPECT_STREQ(ExVoicePool_ConfigBase(bytes.data(), bytes.size()).GetVoicePoolTypeName(), "Unknown");
    EXPECT_EQ(ExVoicePool_ConfigBase(bytes.data(), bytes.size()).GetCommandId(), 0U);
    // The pool release is also a pool handle.
    EXPECT_NE(MakeAs<ExVoicePoolHn>(RecordBuilder(2024)), nullptr);
}

TEST(CommandHookTest, ATypeTwelveArrayReplacesTheItemsOfAnArrayField)
{
    const std::vector<std::uint8_t> bytes = RecordBuilder(2000).Array(kAngleArray, {7, 8, 9}).Array(kKsrRackIdArray, {1}).Bytes();
    const ParameterList list = ParseParameters(bytes.data(), bytes.size());
    Array32 items{1, 2, 3, 4, 5};
    TakeParameterArray(list[0], items);
    EXPECT_EQ(items, (Array32{7, 8, 9}));
    // Type 10 is not taken this way.
    TakeParameterArray(list[1], items);
    EXPECT_EQ(items, (Array32{7, 8, 9}));
}
