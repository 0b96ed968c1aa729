#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/cue/QivKestoExCueEngine.h"
#include "runtime/playback/parameter/QivKestoExCueParameter.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/cue/QivKestoExSequence.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "tests/runtime/CueRender.h"
#include "tests/runtime/DecodedSound.h"
#include "tests/runtime/SampleKcf.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/LogCapture.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/playback/SyntheticCueSheet.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

namespace {

using QivTest::IntColumn;
using QivTest::TextColumn;
using QivTest::Column;
using QivTest::AsBlob;
using QivTest::WriteTable;

constexpr std::uint64_t kEncodeWave = 20;
constexpr int kFrames = 9600;

// Cues: "wave" (id 100, a waveform in the memory bank), types 0, 4 and 10,
// "streamed" (a waveform of the stream bank "Stream", never attached).
std::vector<std::uint8_t> WaveCueSheet(const std::vector<std::vector<std::int16_t>>& input)
{
    const std::vector<std::uint64_t> ids = {100, 101, 102, 103, 104};
    const std::vector<std::uint64_t> types = {1, 0, 4, 10, 1};
    const std::vector<std::uint64_t> refs = {0, 0, 0, 0, 1};
    const std::vector<std::uint64_t> indexes = {0, 1, 2, 3, 4};
    const std::vector<std::uint8_t> kwb = MakeKwb({3}, {MakeWav16(2, 48000, input)});
    std::vector<Column> header = {TextColumn("Name", {"Cues"}), IntColumn("Version", QIVUTF_TYPE_U32, {0x01420000})};
    const auto add = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        header.push_back(QivTest::DataColumn(name, {AsBlob(bytes)}));
    };
    add("CueTable", WriteTable("Cue", {IntColumn("CueId", QIVUTF_TYPE_U32, ids),
                                       IntColumn("ReferenceType", QIVUTF_TYPE_U8, types),
                                       IntColumn("ReferenceIndex", QIVUTF_TYPE_U16, refs)},
                               5));
    add("CueNameTable",
        WriteTable("CueName", {TextColumn("CueName", {"wave", "none", "four", "ten", "streamed"}),
                               IntColumn("CueIndex", QIVUTF_TYPE_U16, indexes)},
                   5));
    add("WaveformTable", WriteTable("Waveform", {IntColumn("MemoryKwbId", QIVUTF_TYPE_U16, {3, 0}),
                                                 IntColumn("EncodeType", QIVUTF_TYPE_U8, {kEncodeWave, kEncodeWave}),
                                                 IntColumn("Streaming", QIVUTF_TYPE_U8, {0, 1}),
                                                 IntColumn("NumChannels", QIVUTF_TYPE_U8, {2, 2}),
                                                 IntColumn("LoopFlag", QIVUTF_TYPE_U8, {0, 0}),
                                                 IntColumn("SamplingRate", QIVUTF_TYPE_U32, {48000, 48000}),
                                                 IntColumn("NumSamples", QIVUTF_TYPE_U32, {kFrames, kFrames}),
                                                 IntColumn("StreamKwbPortNo", QIVUTF_TYPE_U16, {0, 0}),
                                                 IntColumn("StreamKwbId", QIVUTF_TYPE_U16, {0, 0})},
                                     2));
    add("KwbFile", kwb);
    add("StreamKwbHash", WriteTable("StreamKwb", {TextColumn("Name", {"Stream"})}, 1));
    return WriteCueSheetHeader(header);
}

class QivKestoExCueEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        output_ = std::make_unique<CaptureOutput>(2);
        QivKestoExConfig config = OfflineHarness::Config();
        config.max_virtual_voices = 8;
        config.max_sequences = 4;
        ASSERT_TRUE(harness_.StartLibrary(config));
        bytes_ = WaveCueSheet(Ramp(2, kFrames, 5));
        const auto size = static_cast<std::int64_t>(bytes_.size());
        work_.assign(static_cast<std::size_t>(qivKestoExKcb_CalculateWorkSize(bytes_.data(), size)), 0);
        kcb_ = qivKestoExKcb_LoadKcbData(bytes_.data(), size, nullptr, nullptr, work_.data(),
                                         static_cast<std::int32_t>(work_.size()));
        ASSERT_NE(kcb_, nullptr);
    }

    void TearDown() override
    {
        qivKestoCue_SetVoiceRequest(nullptr);
        if (kcb_ != nullptr)
            qivKestoExKcb_Release(kcb_);
        harness_.StopLibrary();
        output_.reset();
        EXPECT_EQ(harness_.BlocksHeld(), 0);
    }

    // A player with real wave voices to play the cue sheet's waveform.
    static QivKestoExPlayerHn WaveCuePlayer()
    {
        QivKestoExWaveVoicePoolConfig pool;
        pool.num_voices = 2;
        pool.player_config.max_sampling_rate = 48000;
        pool.player_config.streaming_flag = 1;
        if (qivKestoExVoicePool_AllocateWaveVoicePool(&pool, nullptr, 0) == nullptr)
            return nullptr;
        return qivKestoExPlayer_Create(nullptr, nullptr, 0);
    }

    OfflineHarness harness_;
    std::unique_ptr<CaptureOutput> output_;
    std::vector<std::uint8_t> bytes_;
    std::vector<unsigned char> work_;
    QivKestoExKcbHn kcb_ = nullptr;
};

struct RecordedRequest {
    std::int32_t kind;
    std::int32_t rack;
    void* port;
    std::int64_t start_position;
    std::int32_t start_delay_us;
};
std::vector<RecordedRequest> g_requests;

std::int32_t RecordingVoiceRequest(std::int32_t kind, void* record, QivKestoExPlaybackInfo*)
{
    RecordedRequest r{kind, -2, nullptr, -1, -1};
    if (kind == QIVKESTO_VOICE_REQUEST_WAVEFORM) {
        const auto* w = static_cast<const QivKestoCueWaveformRequest*>(record);
        r.rack = w->rack_id;
        r.port = w->output_port;
        r.start_position = w->parameters != nullptr ? qivKestoSoundParameter_GetStartPosition(w->parameters) : -1;
        r.start_delay_us = w->parameters != nullptr ? qivKestoSoundParameter_GetStartDelay(w->parameters) : -1;
    }
    g_requests.push_back(r);
    return static_cast<std::int32_t>(g_requests.size());
}

TEST_F(QivKestoExCueEngineTest, SelectionsResolveByIdNameAndIndexOrReportWhatIsMissing)
{
    struct Case {
        std::int32_t kind;
        std::int32_t value;
        const char* text;
        std::int32_t result;
        std::int32_t index;
        const char* error;
    };
    const Case cases[] = {
        {QIVKESTOEXPLAYER_DATA_CUE_ID, 104, nullptr, 1, 4, nullptr},
        {QIVKESTOEXPLAYER_DATA_CUE_ID, 999, nullptr, 0, -1, "E2009121700"},
        {QIVKESTOEXPLAYER_DATA_CUE_NAME, 0, "four", 1, 2, nullptr},
        {QIVKESTOEXPLAYER_DATA_CUE_NAME, 0, "nope", 0, -1, "E2009121701"},
        {QIVKESTOEXPLAYER_DATA_CUE_INDEX, 4, nullptr, 1, 4, nullptr},
        {QIVKESTOEXPLAYER_DATA_CUE_INDEX, 5, nullptr, 0, -1, "E2009121702"},
        {QIVKESTOEXPLAYER_DATA_SEQUENCE_INDEX, 0, nullptr, 0, -1, "E2022012802"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error != nullptr ? c.error : "found");
        ErrorCapture errors;
        const QivKestoExPlayerDataSelection selection{c.kind, kcb_, c.value, c.text};
        QivKestoExKcbObj* kcb = nullptr;
        std::int32_t index = -7;
        EXPECT_EQ(qivKestoCue_ResolveSelection(&selection, &kcb, &index), c.result);
        EXPECT_EQ(index, c.index);
        const std::vector<std::string> expected =
            c.error != nullptr ? std::vector<std::string>{c.error} : std::vector<std::string>{};
        EXPECT_EQ(errors.Ids(), expected);
    }
    EXPECT_EQ(qivKestoCue_IsWaveformCue(kcb_, 0), 1);
    EXPECT_EQ(qivKestoCue_IsWaveformCue(kcb_, 2), 0);
    EXPECT_EQ(qivKestoCue_GetItemGuid(kcb_, 0), nullptr);
}

TEST_F(QivKestoExCueEngineTest, ItemTypesWithoutAStartAndAnUnattachedStreamBankStartNothing)
{
    g_requests.clear();
    qivKestoCue_SetVoiceRequest(RecordingVoiceRequest);
    QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
    ASSERT_NE(player, nullptr);
    for (const char* name : {"none", "four", "ten"}) {
        SCOPED_TRACE(name);
        qivKestoExPlayer_SetCueName(player, kcb_, name);
        EXPECT_EQ(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
    }
    EXPECT_TRUE(g_requests.empty());
    ErrorCapture errors;
    qivKestoExPlayer_SetCueName(player, kcb_, "streamed");
    qivKestoExPlayer_Start(player);
    qivKestoExPlayer_Start(player);
    EXPECT_EQ(errors.Count("W2010053100"), 2) << "once per start";
    EXPECT_TRUE(g_requests.empty());
    harness_.Execute(2);
    EXPECT_EQ(qivKestoExSequencer_GetNumFreeSequenceItems(), 12);
    EXPECT_EQ(qivKestoExSequencer_GetNumFreeSequenceInfos(), 12);
    qivKestoExPlayer_Destroy(player);
}

TEST_F(QivKestoExCueEngineTest, AWaveformMakesOneVoicePerOutput)
{
    g_requests.clear();
    qivKestoCue_SetVoiceRequest(RecordingVoiceRequest);
    QivKestoExPlaybackInfo playback{};
    int ports[3] = {};
    struct Case {
        int portCount;
        std::vector<std::uint8_t> racks;
        std::vector<std::int32_t> expectedRacks;
    };
    const Case cases[] = {{3, {}, {-1, -1, -1}}, {0, {}, {0}}, {0, {2, 1}, {2, 1}}};
    for (const Case& c : cases) {
        g_requests.clear();
        QivKestoCueEngineContext context;
        qivKestoCue_InitContext(&context);
        context.cue_sheet = kcb_;
        context.playback = &playback;
        context.origin = QIVKESTO_CUE_ORIGIN_COMMAND;
        context.item_index = 0;
        for (int i = 0; i < c.portCount; ++i)
            context.output_ports[i] = &ports[i];
        for (std::size_t i = 0; i < c.racks.size(); ++i)
            context.rack_ids[i] = c.racks[i];
        qivKestoCue_StartItem(QIVKESTO_ITEM_WAVEFORM, &context);
        qivKestoCue_ReleaseParameterBlocks(&context);
        ASSERT_EQ(g_requests.size(), c.expectedRacks.size());
        for (std::size_t i = 0; i < g_requests.size(); ++i) {
            EXPECT_EQ(g_requests[i].rack, c.expectedRacks[i]);
            EXPECT_EQ(g_requests[i].port, c.portCount > 0 ? static_cast<void*>(&ports[i]) : nullptr);
        }
    }
    EXPECT_EQ(qivKestoCueParameterPool_GetNumFreeParameters(), qivKestoCueParameterPool_GetNumParameters());
}

TEST_F(QivKestoExCueEngineTest, OffsetsOnTheDefaultRackStartOnTheirExactSample)
{
    g_requests.clear();
    qivKestoCue_SetVoiceRequest(RecordingVoiceRequest);
    QivKestoExPlaybackInfo playback{};
    QivKestoExSequenceItem* sequence = qivKestoExSequencer_AllocateSequenceItem(kcb_, nullptr);
    ASSERT_NE(sequence, nullptr);
    const std::int64_t now = qivKestoExSequencer_GetCurrentTime();
    sequence->start_time_us = now + 1000000;
    struct Case {
        std::uint64_t offset;
        std::int64_t fixedStart; // samples, 0 none
        std::int32_t delay;
    };
    // With a fixed start the delay counts from its sample, else from the
    // rack's time of the step; neither seeks into the waveform.
    const std::int64_t fixed = (now + 1000000) * 48000 / 1000000;
    const Case cases[] = {{500000, 0, 1500000}, {1000000, 0, 2000000}, {500000, fixed, 500000}, {1000000, fixed, 1000000}};
    for (const Case& c : cases) {
        QivKestoCueEngineContext context;
        qivKestoCue_InitContext(&context);
        context.cue_sheet = kcb_;
        context.playback = &playback;
        context.item_index = 0;
        context.absolute_start_time = c.fixedStart;
        qivKestoCue_StartItemFromTrack(&context, sequence, QIVKESTO_ITEM_WAVEFORM, c.offset);
        qivKestoCue_ReleaseParameterBlocks(&context);
    }
    ASSERT_EQ(g_requests.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(g_requests[i].start_delay_us, cases[i].delay) << i;
        EXPECT_EQ(g_requests[i].start_position, -1) << i;
    }
    qivKestoExSequencer_FreeSequenceItem(sequence);
}

TEST_F(QivKestoExCueEngineTest, SequencerPoolsHandOutWhatTheConfigurationAllows)
{
    std::vector<QivKestoExSequenceItem*> items;
    for (int i = 0; i < 12; ++i) {
        items.push_back(qivKestoExSequencer_AllocateSequenceItem(kcb_, nullptr));
        ASSERT_NE(items.back(), nullptr);
    }
    {
        ErrorCapture errors;
        EXPECT_EQ(qivKestoExSequencer_AllocateSequenceItem(kcb_, nullptr), nullptr);
        EXPECT_EQ(errors.Ids(), std::vector<std::string>{"W2012092602"});
    }
    QivKestoExSequenceItem* third = items[3];
    ASSERT_EQ(qivKestoExSequencer_GetSequenceItem(0x10003), third);
    qivKestoExSequencer_FreeSequenceItem(third);
    EXPECT_EQ(qivKestoExSequencer_GetSequenceItem(0x10003), nullptr);
    EXPECT_EQ(qivKestoExSequencer_GetSequenceItem(0x00003), nullptr);
    EXPECT_EQ(qivKestoExSequencer_GetSequenceItem(0x1000C), nullptr);
    EXPECT_EQ(qivKestoExSequencer_AllocateSequenceItem(kcb_, nullptr), third);
    EXPECT_EQ(qivKestoExSequencer_GetSequenceItem(0x10003), third);
    for (QivKestoExSequenceItem* item : items)
        qivKestoExSequencer_FreeSequenceItem(item);
    EXPECT_EQ(qivKestoExSequencer_GetNumFreeSequenceItems(), 12);

    // Committed A then B are delivered newest first.
    QivKestoExSeqTrackItem* track = qivKestoExSequencer_AllocateTrackItem();
    ASSERT_NE(track, nullptr);
    QivKestoExSeqPlaylistItem* a = qivKestoExSequencer_AllocatePlaylistItem();
    QivKestoExSeqPlaylistItem* b = qivKestoExSequencer_AllocatePlaylistItem();
    a->owner = track;
    b->owner = track;
    qivKestoExSequencer_QueuePlaylistItem(a);
    qivKestoExSequencer_QueuePlaylistItem(b);
    qivKestoExSequencer_CommitPlaylistItems();
    qivKestoExSequencer_DeliverPlaylistItems(42);
    ASSERT_EQ(track->item_count, 2);
    EXPECT_EQ(track->items_head, b);
    EXPECT_EQ(track->items_head->next, a);
    EXPECT_EQ(a->delivered, 42);
    track->active = 0;
    qivKestoExSequencer_FreeTrackItem(track, nullptr);
    EXPECT_EQ(qivKestoExSequencer_GetNumFreePlaylistItems(), qivKestoExSequencer_GetNumTrackItems());
}

TEST_F(QivKestoExCueEngineTest, AnEndedSequenceIsFreedInItsStepAndALoopingOneStartsOver)
{
    const std::int32_t infos = qivKestoExSequencer_GetNumFreeSequenceInfos();
    QivKestoExSequenceInfo* ending = qivKestoExSequencer_AllocateSequenceInfo(nullptr);
    QivKestoExSequenceInfo* looping = qivKestoExSequencer_AllocateSequenceInfo(nullptr);
    ASSERT_NE(ending, nullptr);
    ASSERT_NE(looping, nullptr);
    qivKestoExSequencer_AddItem(ending, qivKestoExSequencer_AllocateSequenceItem(kcb_, nullptr));
    QivKestoExSequenceItem* loop = qivKestoExSequencer_AllocateSequenceItem(kcb_, nullptr);
    loop->looping = 1;
    qivKestoExSequencer_AddItem(looping, loop);
    qivKestoExSequencer_StartSequenceInfo(ending);
    qivKestoExSequencer_StartSequenceInfo(looping);
    for (int i = 0; i < 3; ++i) {
        qivKestoExSequencer_ExecuteServerStep();
        EXPECT_EQ(loop->position_us, 0) << "restarts at 0 with no tracks left";
    }
    EXPECT_EQ(qivKestoExSequencer_GetNumFreeSequenceInfos(), infos - 1);
    EXPECT_EQ(qivKestoExSequencer_GetFirstRunning(), looping);
    loop->looping = 0;
    qivKestoExSequencer_ExecuteServerStep();
    EXPECT_EQ(qivKestoExSequencer_GetNumFreeSequenceInfos(), infos);
    EXPECT_EQ(qivKestoExSequencer_GetNumFreeSequenceItems(), 12);
}

TEST_F(QivKestoExCueEngineTest, ACueStartedWhileLoggingNamesItsPlaybackOnce)
{
    QivKestoExPlayerHn player = WaveCuePlayer();
    ASSERT_NE(player, nullptr);
    qivKestoExPlayer_SetCueId(player, kcb_, 100);
    {
        LogCapture log(0xFFFFFFFFU);
        const QivKestoExPlaybackId id = qivKestoExPlayer_Start(player);
        ASSERT_NE(id, QIVKESTOEX_INVALID_PLAYBACK_ID);
        harness_.Execute(2);
        const std::vector<LogCapture::PlaybackIdRecord> records = log.TakePlaybackIds();
        ASSERT_EQ(records.size(), 1U);
        EXPECT_EQ(records[0].playbackId, id);
        EXPECT_EQ(records[0].parentPlaybackId, QIVKESTOEX_INVALID_PLAYBACK_ID);
        EXPECT_EQ(records[0].cueName, "wave");
        EXPECT_EQ(records[0].kcbName, qivKestoExKcb_GetName(kcb_));
        qivKestoExPlayer_Stop(player);
        harness_.Execute(2);
    }
    qivKestoExPlayer_Destroy(player);
}

TEST_F(QivKestoExCueEngineTest, AWaveformCueRendersThroughAnImplicitSequenceUntilStopped)
{
    QivKestoExPlayerHn player = WaveCuePlayer();
    ASSERT_NE(player, nullptr);
    qivKestoExPlayer_SetCueId(player, kcb_, 100);
    const QivKestoExPlaybackId id = qivKestoExPlayer_Start(player);
    ASSERT_NE(id, QIVKESTOEX_INVALID_PLAYBACK_ID);
    QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->sequence, nullptr) << "a cue-level waveform plays through a sequence";
    auto* root = static_cast<QivKestoExSequenceInfo*>(info->sequence);
    ASSERT_EQ(root->item_count, 1);
    ASSERT_EQ(root->items_head->track_count, 1);
    EXPECT_EQ(root->items_head->tracks_head->item_count, 1);
    harness_.Execute(3);
    EXPECT_EQ(qivKestoExPlayer_GetStatus(player), QIVKESTOEXPLAYER_STATUS_PLAYING);
    qivKestoExPlayer_Stop(player);
    for (int i = 0; i < 120 && qivKestoExSequencer_GetFirstRunning() != nullptr; ++i)
        harness_.Execute(1);
    EXPECT_EQ(qivKestoExSequencer_GetFirstRunning(), nullptr) << "stopping the cue ends its sequence";
    EXPECT_EQ(qivKestoExSequencer_GetNumFreeSequenceItems(), 12);
    qivKestoExPlayer_Destroy(player);
}

TEST(QivKestoExCueRenderTest, AWaveformCueRendersAsItsWaveformFromTheStartFrame)
{
    const auto input = Ramp(2, kFrames, 5);
    for (const auto& cue : {QivTest::CueRenderSelection{QivTest::CueRenderSelection::By::Name, "wave", 0},
                            QivTest::CueRenderSelection{QivTest::CueRenderSelection::By::Id, "", 100}}) {
        OfflineHarness harness;
        QivTest::CueRenderRequest request;
        request.kcb = WaveCueSheet(input);
        request.cue = cue;
        request.server_frames = 40;
        // Named for this process, as other runs of the tests may render beside it.
        request.wav_path = ::testing::TempDir() + "cue_render-" + std::to_string(::getpid()) + ".wav";
        const QivTest::CueRenderResult result = QivTest::RenderCue(harness, request);
        ASSERT_TRUE(result.started) << ::testing::PrintToString(result.errors);
        const auto out = static_cast<std::size_t>(result.channels);
        ASSERT_GE(out, 2u);
        std::size_t first = 0;
        while (first < result.frames.size() && result.frames[first] == 0.0F)
            ++first;
        first -= first % out;
        ASSERT_LT(first + kFrames * out, result.frames.size()) << ::testing::PrintToString(result.errors);
        for (std::size_t f = 0; f < kFrames; ++f)
            for (std::size_t c = 0; c < out; ++c)
                ASSERT_EQ(result.frames[first + f * out + c],
                          c < 2 ? static_cast<float>(input[c][f]) / 32768.0F : 0.0F)
                    << "frame " << f << " channel " << c;
        EXPECT_EQ(result.frames[first + kFrames * out], 0.0F);
        EXPECT_TRUE(result.written);
        std::ifstream in(request.wav_path, std::ios::binary);
        const std::vector<std::uint8_t> wav{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_EQ(wav.size(), 44 + result.frames.size() * 2);
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        EXPECT_EQ(wav[22], out) << "every channel of the device";
        std::remove(request.wav_path.c_str());
        EXPECT_EQ(harness.BlocksHeld(), 0);
    }
}

TEST(QivKestoExSequenceTimingTest, BlocksJumpOnBeatBoundaries)
{
    struct Case {
        std::uint8_t timing;
        std::uint8_t transition;
        std::int16_t beats;
        std::int64_t position;
        std::int64_t elapsed;
        std::uint8_t jump;
        std::uint8_t blockEnd;
        std::int64_t offset;
    };
    // Look-ahead offset 30,000 µs throughout; a beat of 4 in 2,000,000 µs is
    // 500,000 µs.
    const Case cases[] = {
        {1, 1, 4, 450000, 100000, 1, 0, 30000 - 50000 + 100000},
        {1, 1, 4, 100000, 100000, 0, 0, 0},
        {1, 0, 4, 1450000, 100000, 1, 1, 30000 - 50000 + 100000},
        {1, 0, 4, 1300000, 100000, 0, 0, 0},
        {1, 1, 0, 100000, 100000, 1, 0, 100000},
        {2, 1, 4, 100000, 100000, 1, 0, 100000},
        {0, 1, 4, 450000, 100000, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.timing) << "/" << c.position);
        const QivKestoSequenceJump j =
            qivKestoSequence_EvaluateJump(c.timing, c.transition, c.beats, 2000000, c.position, c.elapsed, 30000, 0);
        EXPECT_EQ(j.jump, c.jump);
        EXPECT_EQ(j.block_end, c.blockEnd);
        if (c.jump != 0) {
            EXPECT_EQ(j.offset_us, c.offset);
        }
    }
    EXPECT_EQ(qivKestoSequence_EvaluateJump(1, 1, 4, 2000000, 450000, 100000, 0, 1).beat_index, 1);
}

TEST(QivKestoExSequenceTimingTest, AConditionFiresOnceAndAgainOnlyAfterItReArmed)
{
    std::uint8_t state = 0;
    std::vector<int> fired;
    for (float value : {0.3F, 0.5F, 0.5F, 0.2F, 0.5F}) {
        const std::int32_t now = qivKestoSequence_Compare(value, 0.5F, 2);
        fired.push_back(qivKestoSequence_StepCondition(&state, 1, now, 0));
    }
    EXPECT_EQ(fired, (std::vector<int>{0, 1, 0, 0, 1}));
    // Type 0 re-arms on its reset list only.
    state = 0;
    EXPECT_EQ(qivKestoSequence_StepCondition(&state, 0, 1, 0), 1);
    EXPECT_EQ(qivKestoSequence_StepCondition(&state, 0, 0, 0), 0);
    EXPECT_EQ(qivKestoSequence_StepCondition(&state, 0, 1, 0), 0);
    EXPECT_EQ(qivKestoSequence_StepCondition(&state, 0, 0, 1), 0);
    EXPECT_EQ(qivKestoSequence_StepCondition(&state, 0, 1, 0), 1);

    const QivKestoSequenceComparison orList[] = {{0.1F, 0.5F, 0, 0}, {0.7F, 0.5F, 1, 1}};
    const QivKestoSequenceComparison andList[] = {{0.1F, 0.5F, 3, 0}, {0.7F, 0.5F, 1, 0}, {0.7F, 0.5F, 9, 0}};
    EXPECT_EQ(qivKestoSequence_EvaluateComparisons(orList, 2), 1);
    EXPECT_EQ(qivKestoSequence_EvaluateComparisons(andList, 3), 0) << "an unknown operator is false";
    EXPECT_EQ(qivKestoSequence_EvaluateComparisons(andList, 2), 1);
    EXPECT_EQ(qivKestoSequence_EvaluateComparisons(andList, 0), 0) << "an empty list is false";
}

TEST(QivKestoExCueRenderTest, EveryCueOfTheSampleCueSheetsStartsAndStepsWithoutFailure)
{
    const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
    const std::string root = fixtures != nullptr ? fixtures : "../fixtures";
    int started = 0;
    for (const char* name : {"BGM-newest.kcb", "ForestSE-newest.kcb", "HeroLines-newest.kcb", "BGM-1.30.kcb"}) {
        std::ifstream in(root + "/kcb/" + name, std::ios::binary);
        const std::vector<std::uint8_t> kcb{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_FALSE(kcb.empty()) << name;
        for (std::int32_t cue = 0; cue < 16; ++cue) {
            SCOPED_TRACE(::testing::Message() << name << " cue " << cue);
            OfflineHarness harness;
            QivTest::CueRenderRequest request;
            request.kcf = QivTest::ReadSampleKcf();
            request.kcb = kcb;
            request.cue = QivTest::CueRenderSelection{QivTest::CueRenderSelection::By::Index, "", cue};
            request.server_frames = 30;
            const QivTest::CueRenderResult result = QivTest::RenderCue(harness, request);
            EXPECT_EQ(harness.BlocksHeld(), 0);
            const bool pastEnd = std::find(result.errors.begin(), result.errors.end(), "E2010040103") !=
                                 result.errors.end();
            if (pastEnd)
                break;
            started += result.started ? 1 : 0;
            // BGM's memory bank holds its encoded materials: its cues played
            // from memory decode like the others.
            std::vector<std::string> failures;
            for (const std::string& id : result.errors)
                if (id.front() == 'E')
                    failures.push_back(id);
            EXPECT_EQ(failures, std::vector<std::string>{}) << ::testing::PrintToString(result.errors);
        }
    }
    EXPECT_GT(started, 0);
}

// A waveform's content of a cue sheet's memory bank and its rate.
struct BankContent {
    std::vector<std::uint8_t> bytes;
    std::int32_t rate = 0;
};

BankContent ReadBankContent(const std::vector<std::uint8_t>& kcbBytes, std::int32_t waveform)
{
    BankContent found;
    OfflineHarness harness;
    const QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    harness.StartPlatform(&config);
    std::vector<std::uint8_t> bytes = kcbBytes;
    const auto size = static_cast<std::int64_t>(bytes.size());
    std::vector<unsigned char> work(
        static_cast<std::size_t>(std::max(qivKestoExKcb_CalculateWorkSize(bytes.data(), size), 0)));
    QivKestoExKcbHn kcb = qivKestoExKcb_LoadKcbData(bytes.data(), size, nullptr, nullptr, work.data(),
                                                    static_cast<std::int32_t>(work.size()));
    QivKestoExKcbWaveformRow row{};
    const void* data = nullptr;
    std::int64_t length = 0;
    if (kcb != nullptr && qivKestoExKcb_GetWaveformRow(kcb, waveform, &row) != 0 &&
        qivKestoKwb_GetContentById(qivKestoExKcb_GetMemoryBank(kcb), row.memoryKwbId, &data, &length) != 0) {
        const auto* first = static_cast<const std::uint8_t*>(data);
        found.bytes.assign(first, first + length);
        found.rate = static_cast<std::int32_t>(row.samplingRate);
    }
    if (kcb != nullptr)
        qivKestoExKcb_Release(kcb);
    harness.StopPlatform();
    return found;
}

TEST(QivKestoExCueRenderTest, TheSampleCuesPlayedFromMemoryRenderTheirDecodedMaterial)
{
    const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
    std::ifstream in(std::string(fixtures != nullptr ? fixtures : "../fixtures") + "/kcb/BGM-newest.kcb",
                     std::ios::binary);
    const std::vector<std::uint8_t> kcb{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(kcb.empty());
    struct Case {
        const char* cue;
        std::int32_t waveform;
        bool loops; // over samples 1024 to 4096
    };
    // The title in memory as ZEL, as PCM and as looped PCM; each sounds from
    // the first sample of the start's frame. Without a configuration the
    // playback sends to bus 0 at full level.
    for (const Case& c : {Case{"TitleMemory", 2, false}, Case{"TitlePcm", 3, false}, Case{"TitleLoop", 4, true}}) {
        SCOPED_TRACE(c.cue);
        const BankContent content = ReadBankContent(kcb, c.waveform);
        ASSERT_GT(content.bytes.size(), 64u);
        const bool zel = content.bytes[0] == 0x80 && content.bytes[1] == 0x00;
        CodecDriveOptions options;
        options.maxChannels = 1;
        options.ignoreLoop = !c.loops;
        options.sampleCap = 16000;
        const std::vector<float> expected = QivTest::DecodeToRackRate(
            Codec(zel ? QIVKESTO_CODEC_TYPE_ZEL : QIVKESTO_CODEC_TYPE_WAVE), content.bytes, content.rate, options);
        ASSERT_GT(expected.size(), 10000u);

        OfflineHarness harness;
        QivTest::CueRenderRequest request;
        request.kcb = kcb;
        request.cue = QivTest::CueRenderSelection{QivTest::CueRenderSelection::By::Name, c.cue, 0};
        request.server_frames = 30;
        const QivTest::CueRenderResult result = QivTest::RenderCue(harness, request);
        ASSERT_TRUE(result.started) << ::testing::PrintToString(result.errors);
        std::vector<float> got;
        for (std::size_t f = 0; f < result.frames.size(); f += static_cast<std::size_t>(result.channels))
            got.push_back(result.frames[f]);
        ASSERT_EQ(got.size(), 30u * 800u);
        const std::size_t count = c.loops ? got.size() : expected.size();
        EXPECT_GE(QivTest::SignalToDifference(got, 0, expected, count), 90.0);
    }
}

TEST_F(QivKestoExCueEngineTest, ATrackThatCutsKeepsItsLoopsAheadOfTheNewSound)
{
    g_requests.clear();
    qivKestoCue_SetVoiceRequest(RecordingVoiceRequest);
    QivKestoExPlaybackInfo playback{};
    QivKestoExSequenceItem* sequence = qivKestoExSequencer_AllocateSequenceItem(kcb_, nullptr);
    QivKestoExSeqTrackItem* track = qivKestoExSequencer_AllocateTrackItem();
    ASSERT_NE(sequence, nullptr);
    ASSERT_NE(track, nullptr);
    qivKestoExSequencer_AddTrack(sequence, track);
    track->cuts_previous = 1;
    QivKestoExSeqPlaylistItem* loop = qivKestoExSequencer_AllocatePlaylistItem();
    loop->kind = QIVKESTOEX_SEQ_ITEM_LOOP;
    qivKestoExSequencer_AppendToTrack(track, loop);
    QivKestoCueEngineContext context;
    qivKestoCue_InitContext(&context);
    context.cue_sheet = kcb_;
    context.playback = &playback;
    context.track = track;
    context.item_index = 0;
    qivKestoCue_StartItemFromTrack(&context, sequence, QIVKESTO_ITEM_WAVEFORM, 0);
    qivKestoCue_ReleaseParameterBlocks(&context);
    ASSERT_EQ(g_requests.size(), 2u) << "the voice and its commit";
    ASSERT_EQ(track->item_count, 2);
    EXPECT_EQ(track->items_head, loop);
    EXPECT_EQ(track->items_head->next->kind, QIVKESTOEX_SEQ_ITEM_VOICE);
    EXPECT_EQ(track->items_tail, track->items_head->next);
    track->active = 0;
    qivKestoExSequencer_FreeSequenceItem(sequence);
    EXPECT_EQ(qivKestoExSequencer_GetNumFreePlaylistItems(), qivKestoExSequencer_GetNumTrackItems());
}

std::int32_t CountRegistered(void* user, QivKestoExKcbHn)
{
    ++*static_cast<int*>(user);
    return 1;
}

int RegisteredCueSheets()
{
    int count = 0;
    qivKestoExKcb_ForEachRegistered(CountRegistered, &count);
    return count;
}

TEST_F(QivKestoExCueEngineTest, ASequenceOfAReleasedCueSheetEndsWithoutReadingIt)
{
    const int before = RegisteredCueSheets();
    auto other = QivTest::SyntheticCueSheet::WithCues("Other", {1}, {"one"});
    ASSERT_NE(other->Get(), nullptr);
    QivKestoExSequenceInfo* info = qivKestoExSequencer_AllocateSequenceInfo(nullptr);
    QivKestoExSequenceItem* looping = qivKestoExSequencer_AllocateSequenceItem(other->Get(), nullptr);
    ASSERT_NE(looping, nullptr);
    looping->looping = 1;
    qivKestoExSequencer_AddItem(info, looping);
    qivKestoExSequencer_StartSequenceInfo(info);
    qivKestoExSequencer_ExecuteServerStep();
    ASSERT_EQ(qivKestoExSequencer_GetFirstRunning(), info) << "a looping sequence keeps running";
    other.reset();
    EXPECT_EQ(RegisteredCueSheets(), before) << "nothing else held it";
    qivKestoExSequencer_ExecuteServerStep();
    EXPECT_EQ(qivKestoExSequencer_GetFirstRunning(), nullptr) << "what played from it stops";
    EXPECT_EQ(qivKestoExSequencer_GetNumFreeSequenceItems(), 12);

    // The same when the release is announced.
    info = qivKestoExSequencer_AllocateSequenceInfo(nullptr);
    looping = qivKestoExSequencer_AllocateSequenceItem(kcb_, nullptr);
    looping->looping = 1;
    qivKestoExSequencer_AddItem(info, looping);
    qivKestoExSequencer_StartSequenceInfo(info);
    qivKestoExSequencer_NotifyCueSheet(kcb_, 0);
    EXPECT_EQ(looping->cue_sheet, nullptr);
    qivKestoExSequencer_ExecuteServerStep();
    EXPECT_EQ(qivKestoExSequencer_GetFirstRunning(), nullptr);
}

TEST_F(QivKestoExCueEngineTest, ASequenceOutlivingItsPlayerForgetsItsVoices)
{
    QivKestoExPlayerHn player = WaveCuePlayer();
    ASSERT_NE(player, nullptr);
    qivKestoExPlayer_SetCueName(player, kcb_, "wave");
    ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
    harness_.Execute(2);
    ASSERT_NE(qivKestoExSequencer_GetFirstRunning(), nullptr);
    qivKestoExPlayer_Destroy(player);
    harness_.Execute(2);
    EXPECT_EQ(qivKestoExSequencer_GetFirstRunning(), nullptr);
    EXPECT_EQ(qivKestoExSequencer_GetNumFreeSequenceItems(), 12);
}

}  // namespace
