#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/mixer/QivKestoExOutputPort.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/cue/QivKestoExCueEngine.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/playback/SequenceTrackSupport.h"
#include "tests/runtime/playback/SyntheticCueSheet.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

// A track that starts its waveform some time after its sequence began: the
// voice is held back that long and then plays the waveform from its first
// sample.
namespace {

using QivTest::B0;
using QivTest::B1;
using QivTest::B2;
using QivTest::B3;
using QivTest::CommandBytes;
using QivTest::IntColumn;
using QivTest::DataColumn;
using QivTest::WriteTable;

constexpr std::int32_t kOffsetTestFrames = 4800;

// Cue 1: a sequence of one track that waits `waitMs`, then starts the mono
// waveform of the memory bank.
std::vector<std::pair<const char*, std::vector<std::uint8_t>>> OffsetTables(std::uint32_t waitMs,
                                                                            const std::vector<std::uint8_t>& kwb)
{
    CommandBytes commands;
    if (waitMs > 0)
        commands.Add(2001, {B3(waitMs), B2(waitMs), B1(waitMs), B0(waitMs)});
    commands.Add(2000, {0, 1, 0, 0}).Add(0);
    const std::string events(commands.Bytes().begin(), commands.Bytes().end());
    return {
        {"CueTable", WriteTable("Cue", {IntColumn("CueId", QIVUTF_TYPE_U32, {1}),
                                        IntColumn("ReferenceType", QIVUTF_TYPE_U8, {3}),
                                        IntColumn("ReferenceIndex", QIVUTF_TYPE_U16, {0})},
                                1)},
        {"WaveformTable", QivTest::MemoryPcmWaveformTable(0, 1, 48000, kOffsetTestFrames)},
        {"SequenceTable", WriteTable("Sequence", {IntColumn("Type", QIVUTF_TYPE_U8, {0}),
                                                  IntColumn("NumTracks", QIVUTF_TYPE_U16, {1}),
                                                  DataColumn("TrackIndex", {std::string("\x00\x00", 2)}),
                                                  IntColumn("CommandIndex", QIVUTF_TYPE_U16, {0xFFFF}),
                                                  IntColumn("ParameterPallet", QIVUTF_TYPE_U16, {0xFFFF})},
                                     1)},
        {"TrackTable", WriteTable("Track", {IntColumn("EventIndex", QIVUTF_TYPE_U16, {0}),
                                            IntColumn("CommandIndex", QIVUTF_TYPE_U16, {0xFFFF}),
                                            IntColumn("ParameterPallet", QIVUTF_TYPE_U16, {0xFFFF})},
                                  1)},
        {"TrackEventTable", WriteTable("TrackEvent", {DataColumn("Command", {events})}, 1)},
        {"KwbFile", kwb},
    };
}

class QivKestoExTrackStartOffsetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        input_ = Ramp(1, kOffsetTestFrames, 5);
        kwb_ = MakeKwb({0}, {MakeWav16(1, 48000, input_)});
    }

    void TearDown() override { Stop(); }

    void Stop()
    {
        if (player_ != nullptr)
            qivKestoExPlayer_Destroy(player_);
        player_ = nullptr;
        if (port_ != nullptr)
            qivKestoExOutputPort_Destroy(port_);
        port_ = nullptr;
        sheet_.reset();
        if (running_)
            harness_.StopPlatform();
        running_ = false;
    }

    // Sends the player's voices to an output port of the rack that feeds
    // the device, not the default rack.
    void UseAPortOfAnotherRack()
    {
        QivKestoExOutputPortConfig config;
        config.name = "other";
        port_ = qivKestoExOutputPort_Create(&config, nullptr, 0);
        ASSERT_NE(port_, nullptr);
        const std::int32_t rack = qivKestoKsr_GetUnderlyingOutputRackId();
        ASSERT_NE(rack, 0);
        qivKestoExOutputPort_SetKsrRackId(port_, rack);
        ASSERT_EQ(qivKestoExOutputPort_GetRackId(port_), rack);
        qivKestoExPlayer_AddOutputPort(player_, port_);
        // Whatever still played on the default rack would be silent.
        qivKsrBusMixer_SetBusVolume(qivKestoExKsrRack_GetHandle(0), 0, 0.0F);
    }

    void Start(std::uint32_t waitMs)
    {
        QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
        harness_.StartPlatform(&config);
        running_ = true;
        ASSERT_EQ(qivKestoEx_IsInitialized(), 1);
        QivKestoExWaveVoicePoolConfig pool;
        pool.num_voices = 2;
        ASSERT_NE(qivKestoExVoicePool_AllocateWaveVoicePool(&pool, nullptr, 0), nullptr);
        sheet_ = std::make_unique<QivTest::SyntheticCueSheet>("Offsets", OffsetTables(waitMs, kwb_));
        ASSERT_NE(sheet_->Get(), nullptr);
        player_ = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        ASSERT_NE(player_, nullptr);
        qivKestoExPlayer_SetCueId(player_, sheet_->Get(), 1);
    }

    // Channel 0 of the output from the first sample of the start's frame;
    // `started` sees the playback before its first step.
    std::vector<float> Render(const std::function<void(QivKestoExPlaybackInfo*)>& started = {})
    {
        harness_.Execute(2);
        const auto out = static_cast<std::size_t>(harness_.Device().GetChannels());
        std::vector<float> frames(48000 * out);
        while (harness_.Device().Take(frames.data(), 48000) > 0) {
        }
        const QivKestoExPlaybackId id = qivKestoExPlayer_Start(player_);
        EXPECT_NE(id, QIVKESTOEX_INVALID_PLAYBACK_ID);
        if (started)
            started(qivKestoExPlaybackId_GetInfo(id));
        std::vector<float> rendered;
        for (int step = 0; step < 30; ++step) {
            harness_.Execute(1);
            const std::int32_t got = harness_.Device().Take(frames.data(), 48000);
            for (std::int32_t f = 0; f < got; ++f)
                rendered.push_back(frames[static_cast<std::size_t>(f) * out]);
        }
        return rendered;
    }

    OfflineHarness harness_;
    bool running_ = false;
    std::vector<std::vector<std::int16_t>> input_;
    std::vector<std::uint8_t> kwb_;
    std::unique_ptr<QivTest::SyntheticCueSheet> sheet_;
    QivKestoExPlayerHn player_ = nullptr;
    QivKestoExOutputPortHn port_ = nullptr;
};

TEST_F(QivKestoExTrackStartOffsetTest, AWaveformStartedLaterInTheSequenceBeginsOnItsSampleFromItsFirstSample)
{
    struct Case {
        std::uint32_t waitMs;
        std::size_t firstSample;
    };
    for (const Case c : {Case{0, 0}, Case{5, 240}}) {
        SCOPED_TRACE(testing::Message() << "wait " << c.waitMs << " ms");
        Start(c.waitMs);
        const std::vector<float> rendered = Render();
        ASSERT_GE(rendered.size(), c.firstSample + kOffsetTestFrames);
        for (std::size_t f = 0; f < c.firstSample; ++f)
            ASSERT_EQ(rendered[f], 0.0F) << "frame " << f;
        for (std::size_t f = 0; f < static_cast<std::size_t>(kOffsetTestFrames); ++f)
            ASSERT_EQ(rendered[c.firstSample + f], static_cast<float>(input_[0][f]) / 32768.0F) << "frame " << f;
        Stop();
    }
}

TEST_F(QivKestoExTrackStartOffsetTest, OnAPortOfAnotherRackTheOffsetDelaysTheWaveformAndSkipsNothing)
{
    // That rack's output reaches the device along another path than the
    // default rack's: where its sound begins is compared between a start at
    // once and one 5 ms into the sequence.
    std::vector<std::size_t> onsets;
    for (const std::uint32_t waitMs : {0U, 5U}) {
        SCOPED_TRACE(testing::Message() << "wait " << waitMs << " ms");
        Start(waitMs);
        UseAPortOfAnotherRack();
        const std::vector<float> rendered = Render();
        const auto sounding = [](float v) { return v != 0.0F; };
        const auto first = std::find_if(rendered.begin(), rendered.end(), sounding);
        ASSERT_NE(first, rendered.end()) << "nothing rendered";
        const auto firstInput = std::find_if(input_[0].begin(), input_[0].end(), [](std::int16_t v) { return v != 0; });
        const std::size_t onset = static_cast<std::size_t>(first - rendered.begin()) -
                                  static_cast<std::size_t>(firstInput - input_[0].begin());
        ASSERT_GE(rendered.size(), onset + kOffsetTestFrames);
        for (std::size_t f = 0; f < static_cast<std::size_t>(kOffsetTestFrames); ++f)
            ASSERT_EQ(rendered[onset + f], static_cast<float>(input_[0][f]) / 32768.0F) << "frame " << f;
        onsets.push_back(onset);
        Stop();
    }
    EXPECT_EQ(onsets[1] - onsets[0], 240u);
}

TEST_F(QivKestoExTrackStartOffsetTest, ASequenceStartedWithADelayHoldsItsWaveformBackAndSkipsNothing)
{
    // A block that starts on a later beat begins with a negative position:
    // its sounds wait that long, they are not sought into.
    Start(0);
    const std::vector<float> rendered = Render([](QivKestoExPlaybackInfo* info) {
        ASSERT_NE(info, nullptr);
        auto* root = static_cast<QivKestoExSequenceInfo*>(info->sequence);
        ASSERT_NE(root, nullptr);
        ASSERT_NE(root->items_head, nullptr);
        ASSERT_EQ(root->items_head->position_us, -1) << "already stepped";
        root->items_head->position_us = -5000;
    });
    ASSERT_GE(rendered.size(), 240u + kOffsetTestFrames);
    for (std::size_t f = 0; f < 240; ++f)
        ASSERT_EQ(rendered[f], 0.0F) << "frame " << f;
    for (std::size_t f = 0; f < static_cast<std::size_t>(kOffsetTestFrames); ++f)
        ASSERT_EQ(rendered[240 + f], static_cast<float>(input_[0][f]) / 32768.0F) << "frame " << f;
}

std::vector<std::int32_t> g_offsetTestDelays;

std::int32_t OffsetTestRecordRequest(std::int32_t kind, void* record, QivKestoExPlaybackInfo*)
{
    if (kind == QIVKESTO_VOICE_REQUEST_WAVEFORM) {
        const auto* request = static_cast<const QivKestoCueWaveformRequest*>(record);
        g_offsetTestDelays.push_back(qivKestoSoundParameter_GetStartDelay(request->parameters));
    }
    return kind == QIVKESTO_VOICE_REQUEST_COMMIT ? 0 : static_cast<std::int32_t>(g_offsetTestDelays.size());
}

TEST_F(QivKestoExTrackStartOffsetTest, OffTheDefaultRackTheOffsetIsAStartDelayNotASeek)
{
    Start(5);
    g_offsetTestDelays.clear();
    qivKestoCue_SetVoiceRequest(OffsetTestRecordRequest);
    qivKestoExPlayer_SetKsrRackId(player_, 3);
    ASSERT_NE(qivKestoExPlayer_Start(player_), QIVKESTOEX_INVALID_PLAYBACK_ID);
    harness_.Execute(3);
    qivKestoCue_SetVoiceRequest(nullptr);
    EXPECT_EQ(g_offsetTestDelays, std::vector<std::int32_t>{5000});
}

}  // namespace
