#include <gtest/gtest.h>

#include "runtime/log/QivKestoLog.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/player/QivKestoExComplexInfo.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/player/QivKestoExSoundPlayer.h"
#include "runtime/playback/player/QivKestoSound.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoKwb.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/LogCapture.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/playback/SyntheticCueSheet.h"
#include "tests/runtime/voice/VoiceTestSupport.h"
#include "tests/support/Patience.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::int32_t kFormatWave = 5;

class QivKestoExPlayerStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        output_ = std::make_unique<CaptureOutput>(2);
        QivKestoExConfig config = OfflineHarness::Config();
        config.max_virtual_voices = 4;
        ASSERT_TRUE(harness_.StartLibrary(config));
        QivKestoExWaveVoicePoolConfig pool;
        pool.num_voices = 4;
        pool.player_config.max_sampling_rate = 48000;
        pool.player_config.streaming_flag = 1;
        ASSERT_NE(qivKestoExVoicePool_AllocateWaveVoicePool(&pool, nullptr, 0), nullptr);
        wavPath_ = WriteTempFile("player_start.wav", MakeWav16(2, 48000, Ramp(2, 4800, 9)));
        // Long enough for the pause test: the capturing voice takes packets
        // as fast as the player decodes them.
        kwb_ = MakeKwb({7}, {MakeWav16(2, 48000, Ramp(2, 4 * 48000, 9))});
        bank_ = qivKestoKwb_CreateOnMemory(kwb_.data(), static_cast<std::int64_t>(kwb_.size()), nullptr, 0);
        ASSERT_NE(bank_, nullptr);
    }

    void TearDown() override
    {
        harness_.StopLibrary();
        qivKestoKwb_Destroy(bank_);
        output_.reset();
        EXPECT_EQ(harness_.BlocksHeld(), 0);
    }

    QivKestoExPlayerHn MakePlayer(std::int32_t pathSlots = 1)
    {
        QivKestoExPlayerConfig config;
        config.max_path = 256;
        config.max_path_strings = pathSlots;
        QivKestoExPlayerHn player = qivKestoExPlayer_Create(&config, nullptr, 0);
        EXPECT_NE(player, nullptr);
        return player;
    }

    // A player of the WAVE content of the in-memory bank. The selection is
    // the one a note start makes, written here as that start would.
    QivKestoExPlayerHn WavePlayer()
    {
        QivKestoExPlayerHn player = MakePlayer();
        player->selection = QivKestoExPlayerDataSelection{QIVKESTOEXPLAYER_DATA_BANK_WAVE, bank_, 7, nullptr};
        qivKestoExPlayer_SetFormat(player, kFormatWave);
        qivKestoExPlayer_SetNumChannels(player, 2);
        qivKestoExPlayer_SetSamplingRate(player, 48000);
        return player;
    }

    // Runs server frames until the status is reached, at most `limit`.
    bool RunUntil(QivKestoExPlayerHn player, std::int32_t status, std::int32_t limit = 600)
    {
        for (std::int32_t i = 0; i < limit; ++i) {
            if (qivKestoExPlayer_GetStatus(player) == status)
                return true;
            harness_.Execute(1);
        }
        return qivKestoExPlayer_GetStatus(player) == status;
    }

    OfflineHarness harness_;
    std::unique_ptr<CaptureOutput> output_;
    std::string wavPath_;
    std::vector<std::uint8_t> kwb_;
    QivKestoKwbHn bank_ = nullptr;
};

} // namespace

TEST_F(QivKestoExPlayerStartTest, APlayedWaveGoesFromPreparingToPlayingToPlayEnd)
{
    QivKestoExPlayerHn player = WavePlayer();
    const QivKestoExPlaybackId id = qivKestoExPlayer_Start(player);
    ASSERT_NE(id, QIVKESTOEX_INVALID_PLAYBACK_ID);
    EXPECT_EQ(qivKestoExPlayer_GetStatus(player), QIVKESTOEXPLAYER_STATUS_PREP);
    EXPECT_EQ(qivKestoExPlayback_GetStatus(id), QIVKESTOEX_PLAYBACK_STATUS_PREPARING);
    ASSERT_TRUE(RunUntil(player, QIVKESTOEXPLAYER_STATUS_PLAYING));
    EXPECT_EQ(qivKestoExPlayer_GetListOf(player), 1);
    std::int64_t samples = 0;
    std::int32_t rate = 0;
    EXPECT_EQ(qivKestoExPlayback_GetNumPlayedSamples(id, &samples, &rate), 1);
    EXPECT_EQ(rate, 48000);
    ASSERT_TRUE(RunUntil(player, QIVKESTOEXPLAYER_STATUS_PLAYEND));
    harness_.Execute(1);
    EXPECT_EQ(qivKestoExPlayer_GetListOf(player), 0);
    // The ended playback's id finds nothing.
    EXPECT_EQ(qivKestoExPlayback_GetStatus(id), QIVKESTOEX_PLAYBACK_STATUS_REMOVED);
    EXPECT_EQ(qivKestoExPlayback_GetTime(id), -1);
    EXPECT_EQ(qivKestoExPlayback_GetNumPlayedSamples(id, &samples, &rate), 0);
    EXPECT_EQ(samples, -1);
    EXPECT_EQ(rate, -1);
    qivKestoExPlayer_Destroy(player);
}

TEST_F(QivKestoExPlayerStartTest, StartErrorsGiveNoPlayback)
{
    ErrorCapture errors;
    QivKestoExPlayerHn empty = MakePlayer();
    EXPECT_EQ(qivKestoExPlayer_Start(empty), QIVKESTOEX_INVALID_PLAYBACK_ID);
    EXPECT_EQ(errors.Count("W2010021604"), 1);

    // A note that the cue sheet does not know names the sheet, program and
    // note, and gives its playback info back.
    {
        QivTest::SyntheticCueSheet sheet("Drums", {});
        ASSERT_NE(sheet.Get(), nullptr);
        QivKestoExPlayerHn notes = MakePlayer();
        qivKestoExPlayer_SetNote(notes, sheet.Get(), 3, 60);
        EXPECT_EQ(qivKestoExPlayer_Start(notes), QIVKESTOEX_INVALID_PLAYBACK_ID);
        ASSERT_EQ(errors.Count("E2023021401AP"), 1);
        EXPECT_NE(errors.Messages().back().find("'Drums/3/60'"), std::string::npos) << errors.Messages().back();
        qivKestoExPlayer_Destroy(notes);
    }

    // Four playback infos: a fifth start steps the server once and fails.
    QivKestoExPlayerHn player = WavePlayer();
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID) << i;
    EXPECT_EQ(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
    EXPECT_EQ(errors.Count("W2013051610"), 1);

    // Destroying a playing player stops it (reason 60); it is in neither
    // list after.
    static std::vector<std::string> lines;
    lines.clear();
    qivKestoLog_AddLogCallback([](void*, const char* line) { lines.emplace_back(line); }, nullptr, 4);
    qivKestoExPlayer_Destroy(player);
    qivKestoLog_RemoveLogCallbacks();
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& line : lines)
        EXPECT_EQ(line.substr(line.rfind(',') + 2), "60") << line;
    EXPECT_EQ(qivKestoExPlayer_GetListCount(0) + qivKestoExPlayer_GetListCount(1), 1);
    EXPECT_EQ(qivKestoSound_CountVoicesInUse(), 0);

    // The only path slot is still read by the playing file.
    QivKestoExPlayerHn file = MakePlayer();
    qivKestoExPlayer_SetFile(file, nullptr, wavPath_.c_str());
    qivKestoExPlayer_SetFormat(file, kFormatWave);
    ASSERT_NE(qivKestoExPlayer_Start(file), QIVKESTOEX_INVALID_PLAYBACK_ID);
    qivKestoExPlayer_SetFile(file, nullptr, wavPath_.c_str());
    EXPECT_EQ(errors.Count("E2010021551"), 1);
    qivKestoExPlayer_Destroy(file);

    // A start asked from another thread reads as preparing until it ran.
    qivKestoExPlayer_RequestStart(empty, nullptr);
    EXPECT_EQ(qivKestoExPlayer_GetStatus(empty), QIVKESTOEXPLAYER_STATUS_PREP);
    qivKestoExPlayer_Destroy(empty);
}

TEST_F(QivKestoExPlayerStartTest, SoundRequestsCollectElementsAndStartThemAsOneSound)
{
    QivKestoExPlayerHn player = WavePlayer();
    const QivKestoExPlaybackId id = qivKestoExPlayer_Start(player);
    ASSERT_NE(id, QIVKESTOEX_INVALID_PLAYBACK_ID);
    QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id);
    ASSERT_NE(info, nullptr);
    auto* sp = static_cast<KestoSoundPlayer*>(qivKestoExPlaybackInfo_GetSoundPlayer(info));
    ASSERT_NE(sp, nullptr);

    QivKestoExSoundRequest request{};
    request.group = 65535;
    EXPECT_EQ(qivKestoExPlayer_HandleSoundRequest(QIVKESTOEX_SOUND_REQUEST_DATA, &request, info), -1);
    EXPECT_EQ(qivKestoExPlayer_HandleSoundRequest(9, &request, info), -1);
    const unsigned char description[40] = {1, 2, 3};
    request.data_description = description;
    request.source = &request;
    // Each kind of element answers its index in the list.
    EXPECT_EQ(qivKestoExPlayer_HandleSoundRequest(QIVKESTOEX_SOUND_REQUEST_DATA, &request, info), 0);
    EXPECT_EQ(qivKestoExPlayer_HandleSoundRequest(QIVKESTOEX_SOUND_REQUEST_SOURCE_OBJECT, &request, info), 1);
    EXPECT_EQ(qivKestoExPlayer_HandleSoundRequest(QIVKESTOEX_SOUND_REQUEST_SOURCE_HANDLE, &request, info), 2);
    EXPECT_EQ(request.sound_player, sp);
    EXPECT_EQ(qivKestoSoundPlayer_GetNumElements(sp), 3);
    qivKestoSoundPlayer_ClearElements(sp);

    // A waveform of the bank, started as a second sound of the playback.
    std::int32_t codec = 0;
    while (codec < 25 && qivKestoExPlayer_CodecToFormatBit(codec) != qivKestoExPlayer_FormatToBit(kFormatWave))
        ++codec;
    ASSERT_LT(codec, 25);
    request = QivKestoExSoundRequest{};
    request.group = 65535;
    request.memory_bank = bank_;
    request.memory_wave_id = 7;
    request.codec = codec;
    request.channels = 2;
    request.sampling_rate = 48000;
    EXPECT_EQ(qivKestoExPlayer_HandleSoundRequest(QIVKESTOEX_SOUND_REQUEST_BANK_WAVE, &request, info), 0);
    request.streaming_type = 7;
    EXPECT_EQ(qivKestoExPlayer_HandleSoundRequest(QIVKESTOEX_SOUND_REQUEST_BANK_WAVE, &request, info), -1);
    EXPECT_GE(qivKestoExPlayer_HandleSoundRequest(QIVKESTOEX_SOUND_REQUEST_START, &request, info), 0);
    EXPECT_EQ(qivKestoSoundPlayer_GetNumElements(sp), 0);
    EXPECT_EQ(qivKestoSound_CountVoicesInUse(), 2);
    qivKestoExPlayer_StopWithoutReleaseTime(player);
    harness_.Execute(2);
    EXPECT_EQ(qivKestoSound_CountVoicesInUse(), 0);
    qivKestoExPlayer_Destroy(player);
}

TEST_F(QivKestoExPlayerStartTest, APlayingVoiceRelogsItsAllocationAsItHappened)
{
    QivKestoExPlayerHn player = WavePlayer();
    ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
    const std::uint64_t allocated = harness_.NowUs();
    ASSERT_TRUE(RunUntil(player, QIVKESTOEXPLAYER_STATUS_PLAYING));
    harness_.Execute(3);

    // The dump repeats the voice's allocation as it happened.
    std::vector<LogCapture::Record> first;
    std::vector<LogCapture::Record> second;
    {
        LogCapture log(1U << 2, true);
        for (const LogCapture::Record& r : log.TakeRecords())
            if (r.apiId == 131)
                first.push_back(r);
        qivKestoLog_DumpPlayers();
        for (const LogCapture::Record& r : log.TakeRecords())
            if (r.apiId == 131)
                second.push_back(r);
    }
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].timeStamp, allocated);
    EXPECT_EQ(second, first);

    qivKestoExPlayer_Destroy(player);
}

TEST_F(QivKestoExPlayerStartTest, PauseHoldsPlaybacksAndNewStartsOfAPausedPlayer)
{
    QivKestoExPlayerHn player = WavePlayer();
    const QivKestoExPlaybackId first = qivKestoExPlayer_Start(player);
    ASSERT_TRUE(RunUntil(player, QIVKESTOEXPLAYER_STATUS_PLAYING));
    harness_.Execute(3);
    qivKestoExPlayer_Pause(player, 1);
    harness_.Execute(1);
    const std::int64_t pausedAt = qivKestoExPlayback_GetTime(first);
    harness_.Execute(10);
    EXPECT_EQ(qivKestoExPlayback_GetTime(first), pausedAt);

    const QivKestoExPlaybackId second = qivKestoExPlayer_Start(player);
    ASSERT_NE(second, QIVKESTOEX_INVALID_PLAYBACK_ID);
    harness_.Execute(10);
    EXPECT_LE(qivKestoExPlayback_GetTime(second), 0);

    qivKestoExPlayer_Pause(player, 0);
    harness_.Execute(6);
    EXPECT_GT(qivKestoExPlayback_GetTime(first), pausedAt);
    EXPECT_GT(qivKestoExPlayback_GetTime(second), 0);
    qivKestoExPlayer_Destroy(player);
}

TEST_F(QivKestoExPlayerStartTest, FirstComplexInfoIsFoundInTheFirstChildHoldingASound)
{
    QivKestoExPlayerHn player = WavePlayer();
    const QivKestoExPlaybackId id = qivKestoExPlayer_Start(player);
    ASSERT_TRUE(RunUntil(player, QIVKESTOEXPLAYER_STATUS_PLAYING));
    QivKestoExPlaybackInfo* root = qivKestoExPlaybackId_GetInfo(id);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->sounds_head, nullptr);
    KestoComplexInfo* complex = qivKestoComplexInfo_GetById(root->sounds_head->complex_info_id);
    ASSERT_NE(complex, nullptr);
    EXPECT_EQ(qivKestoExPlayback_GetFirstComplexInfo(id), complex);

    // The sound moves to the second of two children; the first has none.
    QivKestoExPlaybackInfo* empty = qivKestoExPlaybackInfo_AllocateChild(root, 0);
    QivKestoExPlaybackInfo* holder = qivKestoExPlaybackInfo_AllocateChild(root, 0);
    ASSERT_NE(holder, nullptr);
    std::swap(holder->sounds_head, root->sounds_head);
    std::swap(holder->sounds_tail, root->sounds_tail);
    std::swap(holder->sound_count, root->sound_count);
    EXPECT_EQ(qivKestoExPlayback_GetFirstComplexInfo(id), complex);
    EXPECT_EQ(qivKestoExPlayback_GetFirstComplexInfo(qivKestoExPlaybackId_FromInfo(empty)), nullptr);
    EXPECT_EQ(qivKestoExPlayback_GetFirstComplexInfo(QIVKESTOEX_INVALID_PLAYBACK_ID), nullptr);
    qivKestoExPlayer_Destroy(player);
}

TEST_F(QivKestoExPlayerStartTest, StopWithReleaseRunsOnceAndUnknownIdsChangeNothing)
{
    QivKestoExPlayerHn player = WavePlayer();
    const QivKestoExPlaybackId id = qivKestoExPlayer_Start(player);
    ASSERT_TRUE(RunUntil(player, QIVKESTOEXPLAYER_STATUS_PLAYING));
    qivKestoExPlayback_Stop(id);
    QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->stop_requested, 1);
    // The second stop finds the request set and gives nothing new.
    qivKestoExPlayer_Stop(player);
    ASSERT_TRUE(RunUntil(player, QIVKESTOEXPLAYER_STATUS_STOP));
    EXPECT_EQ(qivKestoExPlayback_GetStatus(id), QIVKESTOEX_PLAYBACK_STATUS_REMOVED);

    const QivKestoExPlaybackId unknown = 0x00050003U;
    ErrorCapture errors;
    qivKestoExPlayback_Pause(unknown, 1);
    EXPECT_EQ(qivKestoExPlayback_GetStatus(unknown), 3);
    EXPECT_EQ(qivKestoExPlayback_GetTime(unknown), -1);
    std::int64_t samples = 0;
    std::int32_t rate = 0;
    EXPECT_EQ(qivKestoExPlayback_GetNumPlayedSamples(unknown, &samples, &rate), 0);
    EXPECT_EQ(samples, -1);
    EXPECT_TRUE(errors.Messages().empty());
    qivKestoExPlayer_Destroy(player);
}

namespace {

// Plays a 16-bit stereo WAV through a player on rack 0 of the offline
// device, chosen by `select`, and checks every rendered frame after the
// voice's start latency against the input times the player's volume.
void ExpectAudibleWave(const std::function<void(QivKestoExPlayerHn, const std::vector<std::uint8_t>&)>& select,
                       const std::function<void()>& release)
{
    const auto input = Ramp(2, 9600, 11);
    const auto wav = MakeWav16(2, 48000, input);
    OfflineHarness harness;
    QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    config.kesto_ex.max_virtual_voices = 4;
    harness.StartPlatform(&config);
    ASSERT_EQ(qivKestoEx_IsInitialized(), 1);
    QivKestoExWaveVoicePoolConfig poolConfig;
    poolConfig.num_voices = 2;
    poolConfig.player_config.streaming_flag = 1;
    ASSERT_NE(qivKestoExVoicePool_AllocateWaveVoicePool(&poolConfig, nullptr, 0), nullptr);
    QivKestoExPlayerConfig playerConfig;
    playerConfig.max_path = 256;
    playerConfig.max_path_strings = 1;
    QivKestoExPlayerHn player = qivKestoExPlayer_Create(&playerConfig, nullptr, 0);
    ASSERT_NE(player, nullptr);
    select(player, wav);
    qivKestoExPlayer_SetFormat(player, kFormatWave);
    qivKestoExPlayer_SetNumChannels(player, 2);
    qivKestoExPlayer_SetSamplingRate(player, 48000);
    qivKestoExPlayer_SetVolume(player, 0.5F);
    harness.Execute(2);
    const auto out = static_cast<std::size_t>(harness.Device().GetChannels());
    ASSERT_GE(out, 2u);
    std::vector<float> frames(48000 * out);
    while (harness.Device().Take(frames.data(), 48000) > 0) {
    }
    ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
    // A file is read on the loader's own thread: steps go on, with short
    // pauses while it reads, until the sound has played out. The wait for
    // the loader is bounded by wall time, the playing by a step count.
    std::vector<float> rendered;
    const auto deadline = std::chrono::steady_clock::now() + QivTest::kPatience;
    for (int played = 0; played < 2000 && qivKestoExPlayer_GetStatus(player) != QIVKESTOEXPLAYER_STATUS_PLAYEND &&
                         std::chrono::steady_clock::now() < deadline;) {
        harness.Execute(1);
        const std::int32_t got = harness.Device().Take(frames.data(), 48000);
        rendered.insert(rendered.end(), frames.begin(), frames.begin() + got * static_cast<std::ptrdiff_t>(out));
        if (qivKestoExPlayer_GetStatus(player) == QIVKESTOEXPLAYER_STATUS_PREP)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else
            ++played;
    }
    for (int step = 0; step < 4; ++step) {
        harness.Execute(1);
        const std::int32_t got = harness.Device().Take(frames.data(), 48000);
        rendered.insert(rendered.end(), frames.begin(), frames.begin() + got * static_cast<std::ptrdiff_t>(out));
    }
    EXPECT_EQ(qivKestoExPlayer_GetStatus(player), QIVKESTOEXPLAYER_STATUS_PLAYEND);
    std::size_t first = 0;
    while (first < rendered.size() && rendered[first] == 0.0F)
        ++first;
    first -= first % out;
    ASSERT_LT(first + 9600 * out, rendered.size());
    for (std::size_t f = 0; f < 9600; ++f)
        for (std::size_t c = 0; c < out; ++c)
            ASSERT_EQ(rendered[first + f * out + c], c < 2 ? static_cast<float>(input[c][f]) / 32768.0F * 0.5F : 0.0F)
                << "frame " << f << " channel " << c;
    EXPECT_EQ(rendered[first + 9600 * out], 0.0F);
    qivKestoExPlayer_Destroy(player);
    harness.StopPlatform();
    release();
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

} // namespace

TEST(QivKestoExPlayerAudibleTest, AWaveGivenAsDataPlaysOnRackZeroTimesThePlayersVolume)
{
    QivKestoKwbHn bank = nullptr;
    std::vector<std::uint8_t> kwb;
    ExpectAudibleWave([&](QivKestoExPlayerHn player, const std::vector<std::uint8_t>& wav) {
        kwb = MakeKwb({3}, {wav});
        bank = qivKestoKwb_CreateOnMemory(kwb.data(), static_cast<std::int64_t>(kwb.size()), nullptr, 0);
        ASSERT_NE(bank, nullptr);
        player->selection = QivKestoExPlayerDataSelection{QIVKESTOEXPLAYER_DATA_BANK_WAVE, bank, 3, nullptr};
    }, [&] { qivKestoKwb_Destroy(bank); });
}

TEST(QivKestoExPlayerAudibleTest, AWaveGivenAsAFilePlaysOnRackZeroTimesThePlayersVolume)
{
    std::string path;
    ExpectAudibleWave([&](QivKestoExPlayerHn player, const std::vector<std::uint8_t>& wav) {
        path = WriteTempFile("audible_as_file.wav", wav);
        qivKestoExPlayer_SetFile(player, nullptr, path.c_str());
    }, [&] { std::remove(path.c_str()); });
}

namespace {

bool AllVoicesIdle()
{
    qivKesto_EnterServerLock();
    bool idle = true;
    for (QivKestoVoicePoolHn pool = qivKestoVoicePool_First(); pool != nullptr; pool = qivKestoVoicePool_Next(pool))
        for (std::int32_t i = 0; i < qivKestoVoicePool_GetNumVoices(pool); ++i) {
            const std::int32_t status = qivKestoPlayer_GetStatus(qivKestoVoicePool_GetVoice(pool, i)->player);
            idle = idle && (status == QIVKESTO_PLAYER_STATUS_STOP || status == QIVKESTO_PLAYER_STATUS_PLAYEND);
        }
    qivKesto_LeaveServerLock();
    return idle;
}

} // namespace

TEST(QivKestoExPlayerConcurrencyTest, StartsAndStopsFromSeveralThreadsWhileTheServerRuns)
{
    const auto kwb = MakeKwb({1}, {MakeWav16(1, 48000, Ramp(1, 4800, 12))});
    {
        OfflineHarness harness;
        auto output = std::make_unique<CaptureOutput>(2);
        QivKestoExConfig config = OfflineHarness::Config();
        config.thread_model = QIVKESTOEX_THREAD_MODEL_MULTI;
        config.max_virtual_voices = 16;
        ASSERT_TRUE(harness.StartLibrary(config));
        QivKestoExWaveVoicePoolConfig poolConfig;
        poolConfig.num_voices = 4;
        ASSERT_NE(qivKestoExVoicePool_AllocateWaveVoicePool(&poolConfig, nullptr, 0), nullptr);
        QivKestoKwbHn bank = qivKestoKwb_CreateOnMemory(kwb.data(), static_cast<std::int64_t>(kwb.size()), nullptr, 0);
        ASSERT_NE(bank, nullptr);
        std::vector<QivKestoExPlayerHn> players;
        for (int t = 0; t < 3; ++t) {
            QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
            ASSERT_NE(player, nullptr);
            player->selection = QivKestoExPlayerDataSelection{QIVKESTOEXPLAYER_DATA_BANK_WAVE, bank, 1, nullptr};
            qivKestoExPlayer_SetFormat(player, kFormatWave);
            qivKestoExPlayer_SetNumChannels(player, 1);
            qivKestoExPlayer_SetSamplingRate(player, 48000);
            players.push_back(player);
        }
        std::vector<std::thread> threads;
        for (QivKestoExPlayerHn player : players) {
            threads.emplace_back([player] {
                for (int i = 0; i < 60; ++i) {
                    const QivKestoExPlaybackId id = qivKestoExPlayer_Start(player);
                    qivKestoExPlayer_Pause(player, i % 2);
                    (void)qivKestoExPlayback_GetStatus(id);
                    (void)qivKestoExPlayback_GetTime(id);
                    switch (i % 3) {
                    case 0: qivKestoExPlayer_Stop(player); break;
                    case 1: qivKestoExPlayer_StopWithoutReleaseTime(player); break;
                    default: qivKestoExPlayback_Stop(id); break;
                    }
                }
                qivKestoExPlayer_Pause(player, 0);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (QivKestoExPlayerHn player : players)
            qivKestoExPlayer_StopWithoutReleaseTime(player);
        EXPECT_EQ(qivKestoSound_CountVoicesInUse(), 0);
        // The server thread stops the voices' players; finalisation then
        // meets idle voices only.
        const auto deadline = std::chrono::steady_clock::now() + QivTest::kPatience;
        while (!AllVoicesIdle() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        for (QivKestoExPlayerHn player : players)
            qivKestoExPlayer_Destroy(player);
        harness.StopLibrary();
        qivKestoKwb_Destroy(bank);
        output.reset();
        EXPECT_EQ(harness.BlocksHeld(), 0);
    }
}

TEST_F(QivKestoExPlayerStartTest, TheStateDumpRepeatsEachPlayersCreationRecords)
{
    QivKestoExPlayerHn first = MakePlayer();
    harness_.Execute(3);
    QivKestoExPlayerHn second = WavePlayer();
    const std::uint64_t secondCreated = harness_.NowUs();
    harness_.Execute(3);
    std::vector<LogCapture::Record> dumped;
    std::vector<LogCapture::Record> again;
    {
        // Player creation records (category 5) and player records (1).
        LogCapture log((1U << 4) | 1U, true);
        dumped = log.TakeRecords();
        qivKestoLog_DumpPlayers();
        again = log.TakeRecords();
    }
    std::vector<LogCapture::Record> creations;
    for (const LogCapture::Record& r : dumped)
        if (r.apiId == 81)
            creations.push_back(r);
    ASSERT_EQ(creations.size(), 2u);
    EXPECT_EQ(creations[0].timeStamp, 1000000u);
    EXPECT_EQ(creations[1].timeStamp, secondCreated);
    EXPECT_NE(creations[0].timeStamp, harness_.NowUs());
    EXPECT_EQ(creations[0].threadId, creations[1].threadId);
    // Everything the dump writes comes from stored data: a second dump is
    // the same record for record.
    std::vector<LogCapture::Record> firstDump;
    for (const LogCapture::Record& r : dumped)
        if (r.apiId == 25 || r.apiId == 105 || r.apiId == 81 || r.apiId == 536 || r.apiId == 197 || r.apiId == 198)
            firstDump.push_back(r);
    // Each player's records open with its creation call.
    ASSERT_EQ(firstDump.size(), 12u);
    EXPECT_EQ(firstDump[0].apiId, 25);
    EXPECT_EQ(firstDump[6].apiId, 25);
    EXPECT_EQ(firstDump[6].timeStamp, secondCreated);
    EXPECT_EQ(again, firstDump);
    qivKestoExPlayer_Destroy(first);
    qivKestoExPlayer_Destroy(second);
}

TEST(QivKestoExPlayerConcurrencyTest, FinalisingWhileHoldingTheApiLockEndsWithTheServerThreadRunning)
{
    OfflineHarness harness;
    QivKestoExConfig config = OfflineHarness::Config();
    config.thread_model = QIVKESTOEX_THREAD_MODEL_MULTI;
    config.server_frequency = 240.0F;
    ASSERT_TRUE(harness.StartLibrary(config));
    std::atomic<bool> done{false};
    std::thread finaliser([&done] {
        qivKestoEx_EnterLock();
        // Long enough for a server step to wait for the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        qivKestoEx_Finalize();
        qivKestoEx_LeaveLock();
        done.store(true);
    });
    const auto deadline = std::chrono::steady_clock::now() + QivTest::kPatience;
    while (!done.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done.load()) {
        ADD_FAILURE() << "finalisation waits for a server step that waits for the lock";
        std::abort();
    }
    finaliser.join();
    EXPECT_EQ(qivKestoEx_IsInitialized(), 0);
    EXPECT_EQ(harness.ErrorIds(), std::vector<std::string>{"E2022111602"});
    ASSERT_TRUE(harness.StartLibrary(OfflineHarness::Config()));
    harness.StopLibrary();
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

namespace {

// Renders `steps` server steps and returns the largest magnitude heard.
float LoudestOf(OfflineHarness& harness, int steps)
{
    const auto out = static_cast<std::size_t>(harness.Device().GetChannels());
    std::vector<float> frames(48000 * out);
    float loudest = 0.0F;
    for (int step = 0; step < steps; ++step) {
        harness.Execute(1);
        const std::int32_t got = harness.Device().Take(frames.data(), 48000);
        for (std::size_t i = 0; i < static_cast<std::size_t>(got) * out; ++i)
            loudest = std::max(loudest, std::fabs(frames[i]));
    }
    return loudest;
}

// The platform with a pool of two wave voices, and the bank in memory.
void StartWithTwoWaveVoices(OfflineHarness& harness, const std::vector<std::uint8_t>& kwb, QivKestoKwbHn* bank)
{
    QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    config.kesto_ex.max_virtual_voices = 4;
    harness.StartPlatform(&config);
    QivKestoExWaveVoicePoolConfig poolConfig;
    poolConfig.num_voices = 2;
    ASSERT_NE(qivKestoExVoicePool_AllocateWaveVoicePool(&poolConfig, nullptr, 0), nullptr);
    *bank = qivKestoKwb_CreateOnMemory(kwb.data(), static_cast<std::int64_t>(kwb.size()), nullptr, 0);
    ASSERT_NE(*bank, nullptr);
}

} // namespace

TEST(QivKestoExPlayerAudibleTest, AnImmediateStopSilencesAndTheNextStartPlaysAgain)
{
    std::vector<std::vector<std::int16_t>> input(2, std::vector<std::int16_t>(48000 * 3, 8000));
    const auto wav = MakeWav16(2, 48000, input);
    const auto kwb = MakeKwb({3}, {wav});
    OfflineHarness harness;
    QivKestoKwbHn bank = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartWithTwoWaveVoices(harness, kwb, &bank));
    QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
    ASSERT_NE(player, nullptr);
    auto select = [&] {
        player->selection = QivKestoExPlayerDataSelection{QIVKESTOEXPLAYER_DATA_BANK_WAVE, bank, 3, nullptr};
        qivKestoExPlayer_SetFormat(player, kFormatWave);
        qivKestoExPlayer_SetNumChannels(player, 2);
        qivKestoExPlayer_SetSamplingRate(player, 48000);
    };
    select();
    ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
    EXPECT_GT(LoudestOf(harness, 20), 0.2F);
    qivKestoExPlayer_StopWithoutReleaseTime(player);
    LoudestOf(harness, 4);
    EXPECT_EQ(LoudestOf(harness, 10), 0.0F) << "the voice still sounds after an immediate stop";
    EXPECT_EQ(qivKestoSound_CountVoicesInUse(), 0);

    select();
    ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
    EXPECT_GT(LoudestOf(harness, 20), 0.2F) << "a start after a stop plays";
    qivKestoExPlayer_Destroy(player);
    harness.StopPlatform();
    qivKestoKwb_Destroy(bank);
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

TEST(QivKestoExPlayerAudibleTest, AStartAfterAPlaybackEndedPlaysAgain)
{
    std::vector<std::vector<std::int16_t>> input(2, std::vector<std::int16_t>(48000 / 5, 8000));
    const auto wav = MakeWav16(2, 48000, input);
    const auto kwb = MakeKwb({3}, {wav});
    OfflineHarness harness;
    QivKestoKwbHn bank = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartWithTwoWaveVoices(harness, kwb, &bank));
    QivKestoExPlayerHn players[2] = {qivKestoExPlayer_Create(nullptr, nullptr, 0),
                                     qivKestoExPlayer_Create(nullptr, nullptr, 0)};
    for (QivKestoExPlayerHn player : players) {
        ASSERT_NE(player, nullptr);
        player->selection = QivKestoExPlayerDataSelection{QIVKESTOEXPLAYER_DATA_BANK_WAVE, bank, 3, nullptr};
        qivKestoExPlayer_SetFormat(player, kFormatWave);
        qivKestoExPlayer_SetNumChannels(player, 2);
        qivKestoExPlayer_SetSamplingRate(player, 48000);
    }
    // The same player again, then a fresh one, each after the last ended.
    for (QivKestoExPlayerHn player : {players[0], players[0], players[1]}) {
        ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
        EXPECT_GT(LoudestOf(harness, 8), 0.2F);
        LoudestOf(harness, 20);
        EXPECT_EQ(qivKestoExPlayer_GetStatus(player), QIVKESTOEXPLAYER_STATUS_PLAYEND);
    }
    for (QivKestoExPlayerHn player : players)
        qivKestoExPlayer_Destroy(player);
    harness.StopPlatform();
    qivKestoKwb_Destroy(bank);
    EXPECT_EQ(harness.BlocksHeld(), 0);
}
