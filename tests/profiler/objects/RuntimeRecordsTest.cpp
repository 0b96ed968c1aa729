// Records the runtime itself writes while the monitor logs in process, read
// back as command objects.
#include "profiler/objects/CommandFactory.h"
#include "profiler/objects/generated/Commands.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/QivKestoEx3d.h"
#include "runtime/playback/QivKestoExPlaybackControl.h"
#include "runtime/playback/QivKestoExPlayer.h"
#include "runtime/playback/QivKestoExPlayerStart.h"
#include "tests/profiler/OfflineCueSheet.h"
#include "tests/profiler/RuntimeRecordMix.h"
#include "tests/runtime/LogCapture.h"
#include "tests/runtime/OfflineHarness.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace Qivx::Zel2::Profiler::Objects;

template <typename T>
std::vector<const T*> All(const std::vector<CommandBaseObjectPtr>& objects)
{
    std::vector<const T*> found;
    for (const CommandBaseObjectPtr& o : objects)
        if (const auto* t = dynamic_cast<const T*>(o.get()))
            found.push_back(t);
    return found;
}

std::uint64_t HandleOf(const void* handle) { return reinterpret_cast<std::uintptr_t>(handle); }

} // namespace

TEST(RuntimeRecordsTest, ARuntimeSessionReadsBackAsObjectsOfTheClassesItsCodesName)
{
    QivProfilerTest::OfflineCueSheet sheet(4);
    OfflineHarness& harness = sheet.Harness();
    QivKestoExKcbHn kcb = sheet.Kcb();
    ASSERT_NE(kcb, nullptr);
    ASSERT_NE(qivKestoEx_IsInitialized(), 0);
    // The title as looped PCM in the sheet's memory bank: it plays until stopped.
    QivKestoExKcbCueRow cue{};
    ASSERT_EQ(qivKestoExKcb_GetCueRow(kcb, qivKestoExKcb_GetCueIndexByName(kcb, "TitleLoop"), &cue), 1);

    std::vector<std::uint8_t> bytes;
    QivKestoExPlayerHn player = nullptr;
    QivKestoEx3dSourceHn source = nullptr;
    QivKestoExPlaybackId playback = 0;
    {
        LogCapture log(0xFFFFFFFFU);
        player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        ASSERT_NE(player, nullptr);
        qivKestoExPlayer_SetCueId(player, kcb, static_cast<std::int32_t>(cue.cueId));
        playback = qivKestoExPlayer_Start(player);
        ASSERT_NE(playback, QIVKESTOEX_INVALID_PLAYBACK_ID);
        harness.Execute(4);
        // The players' part of the state dump that opens a logging session,
        // which reports each playback's ids.
        qivKestoLog_DumpPlayers();
        const QivKestoEx3dSourceConfig sourceConfig{0, 0};
        source = qivKestoEx3dSource_Create(&sourceConfig, nullptr, 0);
        ASSERT_NE(source, nullptr);
        const QivKestoExVector position{1.0F, 2.0F, -3.0F};
        qivKestoEx3dSource_SetPosition(source, &position);
        qivKestoEx3dSource_Update(source);
        QivProfilerTest::WritePerformanceSample(1, 3.5, 2);
        qivKestoExPlayback_Stop(playback);
        harness.Execute(4);
        bytes = QivTest::DrainMonitorSendBuffer();
    }

    // The records as their headers lay them out, read here on their own.
    std::vector<std::uint16_t> codes;
    for (std::size_t at = 0; at + 32 <= bytes.size(); at += QivTest::ReadBigEndian(&bytes[at], 4))
        codes.push_back(static_cast<std::uint16_t>(QivTest::ReadBigEndian(&bytes[at + 16], 2)));
    ASSERT_GT(codes.size(), 8U);

    testing::internal::CaptureStderr();
    const std::vector<CommandBaseObjectPtr> objects = CommandFactory::CreateList(bytes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(objects.size(), codes.size());
    const CommandFactory::CreatorTable& creators = CommandFactory::Creators();
    std::map<std::uint32_t, int> seen;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const std::uint32_t index = codes[i] - 2000U;
        const bool typed = index < CommandFactory::kNumSlots && creators[index] != nullptr;
        EXPECT_EQ(objects[i]->GetCommandId(), typed ? index : 0U) << i;
        EXPECT_EQ(objects[i]->GetLogId(), objects[0]->GetLogId() + i) << "log ids count up one per record";
        // Only the classes that drop their list once their fields are taken
        // show an empty one.
        if (index != 143 && index != 118 && index != 119) {
            EXPECT_FALSE(objects[i]->GetParameters().empty()) << index;
        }
        ++seen[index];
    }
    for (const std::uint32_t index : {48U, 71U, 81U, 86U, 131U, 138U, 143U, 52U})
        EXPECT_GT(seen[index], 0) << "no record of command " << index;

    // The dump repeats the player's records.
    const auto cueSets = All<ExPlayer_SetCueId>(objects);
    ASSERT_FALSE(cueSets.empty());
    for (const ExPlayer_SetCueId* set : cueSets) {
        EXPECT_EQ(set->playerHn, HandleOf(player));
        EXPECT_EQ(set->cueId, cue.cueId);
        EXPECT_EQ(set->kcbHn, HandleOf(kcb));
    }
    const auto starts = All<ExPlayer_Start>(objects);
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts[0]->playerHn, HandleOf(player));
    const auto ids = All<ExPlaybackId>(objects);
    ASSERT_EQ(ids.size(), 1U);
    EXPECT_EQ(ids[0]->playbackId, playback);
    EXPECT_EQ(ids[0]->playerHn, HandleOf(player));
    EXPECT_EQ(ids[0]->parentPlaybackId, QIVKESTOEX_INVALID_PLAYBACK_ID);
    const auto stops = All<ExPlayback_Stop>(objects);
    ASSERT_EQ(stops.size(), 1U);
    EXPECT_EQ(stops[0]->playbackId, playback);
    EXPECT_EQ(stops[0]->playbackIdUnique64, ids[0]->playbackIdUnique64);
    const auto voices = All<SoundVoice_Allocate>(objects);
    ASSERT_FALSE(voices.empty());
    EXPECT_EQ(voices[0]->playbackIdUnique64, ids[0]->playbackIdUnique64);
    const auto updates = All<Ex3dSourceUpdate>(objects);
    ASSERT_EQ(updates.size(), 1U);
    EXPECT_EQ(updates[0]->sourceHn, HandleOf(source));
    EXPECT_EQ(updates[0]->posVectorPosition, (Vector3{1.0F, 2.0F, -3.0F}));
    const auto performance = All<CpuLoadAndUseVoicesObject>(objects);
    ASSERT_EQ(performance.size(), 1U);
    EXPECT_EQ(performance[0]->cpuLoad, 3.5F);
    EXPECT_EQ(performance[0]->numUsedVoices, 2);
    EXPECT_EQ(performance[0]->averageServerTime, 1.5F);
    EXPECT_EQ(performance[0]->maxServerInterval, 17.0F);

    qivKestoEx3dSource_Destroy(source);
    qivKestoExPlayer_Destroy(player);
}

TEST(RuntimeRecordsTest, AMixOfTheRuntimesRecordsDecodesWhole)
{
    constexpr std::size_t kCount = 12000;
    const std::vector<std::uint8_t> bytes = QivProfilerTest::WriteRuntimeRecordMix(kCount);
    const std::vector<CommandBaseObjectPtr> objects = CommandFactory::CreateList(bytes);
    ASSERT_EQ(objects.size(), kCount);
    std::size_t decoded = 0;
    for (std::size_t i = 0; i < kCount; ++i) {
        const CommandBaseObject& o = *objects[i];
        EXPECT_EQ(o.GetLogId(), i);
        // What each record spends on its items, from its entries alone.
        std::size_t itemBytes = kRecordHeaderSize;
        for (const ParameterEntry& entry : o.GetParameters())
            itemBytes += GetEncodedSize(entry);
        if (o.GetCommandId() != 143) {
            EXPECT_EQ((itemBytes + 7) / 8 * 8, RecordLength(o.GetRecord())) << i;
        }
        decoded += dynamic_cast<const CpuLoadAndUseVoicesObject*>(&o) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(decoded, kCount / 6);
    const auto* voice = dynamic_cast<const SoundVoice_FreeVoice*>(objects[3].get());
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->soundVoiceIdUnique64, 5000003U);
    EXPECT_EQ(voice->voiceStopReason, 3);
    const auto* update = dynamic_cast<const Ex3dSourceUpdate*>(objects[5].get());
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->posVectorPosition, (Vector3{5.0F, 1.5F, -2.0F}));
    EXPECT_EQ(update->maxAngleTavenDelta, 0.25F);
}
