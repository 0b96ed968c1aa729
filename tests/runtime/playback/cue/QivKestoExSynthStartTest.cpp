#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/cue/QivKestoExCueEngine.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/playback/cue/QivKestoExSynthSelect.h"
#include "runtime/playback/cue/QivKestoExSynthStart.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/playback/SyntheticCueSheet.h"

namespace {

using QivTest::AsBlob;
using QivTest::Column;
using QivTest::DataColumn;
using QivTest::IntColumn;
using QivTest::TextColumn;
using QivTest::WriteTable;

std::string SynthStartBe16(const std::vector<std::uint16_t>& values)
{
    std::string bytes;
    for (std::uint16_t value : values) {
        bytes.push_back(static_cast<char>(value >> 8));
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// Cue 0: a sequential synth of waveforms 0, 1, 2. Cue 1: a sequence of one
// track that starts waveform 2 after 480 ticks and then waveform 1.
const std::string kSynthStartWaitEvents = std::string("\x07\xD6\x04\x00\x00\x01\xE0", 7) +
                                          std::string("\x07\xD0\x04\x00\x01\x00\x02", 7) +
                                          std::string("\x00\x00\x00", 3);

std::vector<std::uint8_t> SynthStartSheet(const std::string& events = kSynthStartWaitEvents)
{
    std::vector<Column> header = {TextColumn("Name", {"Starts"}),
                                  IntColumn("Version", QIVUTF_TYPE_U32, {0x01420000})};
    const auto add = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        header.push_back(DataColumn(name, {AsBlob(bytes)}));
    };
    add("CueTable", WriteTable("Cue", {IntColumn("CueId", QIVUTF_TYPE_U32, {1, 2}),
                                       IntColumn("ReferenceType", QIVUTF_TYPE_U8, {2, 3}),
                                       IntColumn("ReferenceIndex", QIVUTF_TYPE_U16, {0, 0})},
                               2));
    add("WaveformTable", WriteTable("Waveform", {IntColumn("MemoryKwbId", QIVUTF_TYPE_U16, {0, 1, 2}),
                                                 IntColumn("Streaming", QIVUTF_TYPE_U8, {0, 0, 0}),
                                                 IntColumn("NumChannels", QIVUTF_TYPE_U8, {1, 1, 1}),
                                                 IntColumn("SamplingRate", QIVUTF_TYPE_U32, {48000, 48000, 48000}),
                                                 IntColumn("NumSamples", QIVUTF_TYPE_U32, {4800, 4800, 4800})},
                                     3));
    add("SynthTable", WriteTable("Synth", {IntColumn("Type", QIVUTF_TYPE_U8, {QIVKESTO_SELECT_SEQUENTIAL}),
                                           DataColumn("ReferenceItems", {SynthStartBe16({1, 0, 1, 1, 1, 2})}),
                                           IntColumn("ControlWorkArea1", QIVUTF_TYPE_U16, {0xFFFF}),
                                           IntColumn("CommandIndex", QIVUTF_TYPE_U16, {0xFFFF}),
                                           IntColumn("ParameterPallet", QIVUTF_TYPE_U16, {0xFFFF})},
                               1));
    add("SequenceTable", WriteTable("Sequence", {IntColumn("Type", QIVUTF_TYPE_U8, {QIVKESTO_SELECT_POLYPHONIC}),
                                                 IntColumn("NumTracks", QIVUTF_TYPE_U16, {1}),
                                                 DataColumn("TrackIndex", {SynthStartBe16({0})}),
                                                 IntColumn("CommandIndex", QIVUTF_TYPE_U16, {0xFFFF}),
                                                 IntColumn("ParameterPallet", QIVUTF_TYPE_U16, {0xFFFF})},
                                     1));
    add("TrackTable", WriteTable("Track", {IntColumn("EventIndex", QIVUTF_TYPE_U16, {0}),
                                           IntColumn("CommandIndex", QIVUTF_TYPE_U16, {0xFFFF}),
                                           IntColumn("ParameterPallet", QIVUTF_TYPE_U16, {0xFFFF})},
                               1));
    add("TrackEventTable", WriteTable("TrackEvent", {DataColumn("Command", {events})}, 1));
    return WriteCueSheetHeader(header);
}

std::vector<std::int32_t> g_synthStartWaves;
std::vector<std::int64_t> g_synthStartPositions;

std::int32_t SynthStartRecord(std::int32_t kind, void* record, QivKestoExPlaybackInfo*)
{
    if (kind == QIVKESTO_VOICE_REQUEST_WAVEFORM)
    {
        const auto* request = static_cast<const QivKestoCueWaveformRequest*>(record);
        g_synthStartWaves.push_back(request->item_index);
        // Where the voice starts, in microseconds of the default rack.
        g_synthStartPositions.push_back(request->parameters != nullptr
                                            ? qivKestoExSequencer_GetCurrentTime() +
                                                  qivKestoSoundParameter_GetStartDelay(request->parameters)
                                            : -1);
    }
    return kind == QIVKESTO_VOICE_REQUEST_COMMIT ? 0 : static_cast<std::int32_t>(g_synthStartWaves.size());
}

class QivKestoExSynthStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness_.StartLibrary(OfflineHarness::Config()));
        Ready();
    }
    void Ready()
    {
        Load();
        g_synthStartWaves.clear();
        g_synthStartPositions.clear();
        qivKestoCue_SetVoiceRequest(SynthStartRecord);
    }
    void TearDown() override
    {
        qivKestoCue_SetVoiceRequest(nullptr);
        qivKestoExKcb_Release(kcb_);
        if (platform_)
            harness_.StopPlatform();
        else
            harness_.StopLibrary();
    }
    void Load(const std::string& events = kSynthStartWaitEvents)
    {
        if (kcb_ != nullptr)
            qivKestoExKcb_Release(kcb_);
        bytes_ = SynthStartSheet(events);
        const auto size = static_cast<std::int64_t>(bytes_.size());
        work_.assign(static_cast<std::size_t>(qivKestoExKcb_CalculateWorkSize(bytes_.data(), size)), 0);
        kcb_ = qivKestoExKcb_LoadKcbData(bytes_.data(), size, nullptr, nullptr, work_.data(),
                                         static_cast<std::int32_t>(work_.size()));
        ASSERT_NE(kcb_, nullptr);
    }
    void Start(std::int32_t itemType)
    {
        QivKestoCueEngineContext context;
        qivKestoCue_InitContext(&context);
        context.cue_sheet = kcb_;
        context.playback = &playback_;
        context.item_index = 0;
        qivKestoCue_StartItem(itemType, &context);
        qivKestoCue_ReleaseParameterBlocks(&context);
    }

    OfflineHarness harness_;
    std::vector<std::uint8_t> bytes_;
    std::vector<unsigned char> work_;
    QivKestoExKcbHn kcb_ = nullptr;
    QivKestoExPlaybackInfo playback_{};
    bool platform_ = false;
};

// With the platform running the default rack's clock moves, so sequences step.
class QivKestoExSynthStartPlatformTest : public QivKestoExSynthStartTest {
protected:
    void SetUp() override
    {
        const QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
        harness_.StartPlatform(&config);
        ASSERT_NE(qivKestoEx_IsInitialized(), 0);
        platform_ = true;
        Ready();
    }
    void Render(std::int32_t frames)
    {
        std::vector<float> block(48000 * 8);
        for (std::int32_t i = 0; i < frames; ++i) {
            harness_.Execute(1);
            while (harness_.Device().Take(block.data(), 48000) > 0) {
            }
        }
    }
};

TEST_F(QivKestoExSynthStartTest, SequentialSynthStartsItsChildrenInTurnUntilLoadedAgain)
{
    std::vector<std::int32_t> notified;
    // Only the notification of the player is looked at here.
    QivKestoExPlayerObj player{};
    player.trackInfoCallback = [](void* user, const void* info) {
        const auto* track = static_cast<const QivKestoExPlaybackTrackInfo*>(info);
        EXPECT_EQ(track->selectionType, QIVKESTO_SELECT_SEQUENTIAL);
        static_cast<std::vector<std::int32_t>*>(user)->push_back(track->trackNumber);
    };
    player.trackInfoUser = &notified;
    playback_.player = &player;
    for (int start = 0; start < 4; ++start)
        Start(QIVKESTO_ITEM_SYNTH);
    playback_.player = nullptr;
    EXPECT_EQ(g_synthStartWaves, (std::vector<std::int32_t>{0, 1, 2, 0}));
    EXPECT_EQ(notified, (std::vector<std::int32_t>{0, 1, 2, 0}));
    Load();
    g_synthStartWaves.clear();
    Start(QIVKESTO_ITEM_SYNTH);
    EXPECT_EQ(g_synthStartWaves, (std::vector<std::int32_t>{0}));
}

TEST_F(QivKestoExSynthStartPlatformTest, SequenceTrackRunsItsCommandsInTheSequencerStep)
{
    ErrorCapture errors;
    QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
    ASSERT_NE(player, nullptr);
    qivKestoExPlayer_SetCueId(player, kcb_, 2);
    const QivKestoExPlaybackId id = qivKestoExPlayer_Start(player);
    QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id);
    ASSERT_NE(info, nullptr);
    auto* root = static_cast<QivKestoExSequenceInfo*>(info->sequence);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->item_count, 1);
    EXPECT_EQ(root->items_head->track_count, 1);
    EXPECT_EQ(errors.Count("W2012082701"), 0);
    Render(10);
    EXPECT_TRUE(g_synthStartWaves.empty()) << "the wait has not passed yet";
    Render(60);
    EXPECT_EQ(g_synthStartWaves, (std::vector<std::int32_t>{2}));
    qivKestoExPlayer_Destroy(player);
}

TEST_F(QivKestoExSynthStartPlatformTest, RepeatingTimerStartsOnExactSamples)
{
    // 1989: 500 ms, timer 1, count 2; 2003: waveform 0 on timer 1.
    Load(std::string("\x07\xC5\x08\x00\x00\x01\xF4\x00\x01\x00\x02", 11) +
         std::string("\x07\xD3\x06\x00\x01\x00\x00\x00\x01", 9) + std::string("\x00\x00\x00", 3));
    QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
    ASSERT_NE(player, nullptr);
    qivKestoExPlayer_SetCueId(player, kcb_, 2);
    const QivKestoExPlaybackId id = qivKestoExPlayer_Start(player);
    QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id);
    ASSERT_NE(info, nullptr);
    Render(1);
    auto* root = static_cast<QivKestoExSequenceInfo*>(info->sequence);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->items_head, nullptr);
    const std::int64_t start = root->items_head->start_time_us;
    Render(89);
    // The first firing is due at the sequence's start, so it starts at once.
    EXPECT_EQ(g_synthStartPositions, (std::vector<std::int64_t>{start, start + 500000, start + 1000000}));
    qivKestoExPlayer_Destroy(player);
}

} // namespace
