#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "runtime/base/QivSjRbf.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoKcf.h"
#include "runtime/fs/QivFs.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/monitor/QivKestoMonitorNames.h"
#include "runtime/mixer/QivKestoExKsr.h"
#include "runtime/playback/parameter/QivKestoExParameterBlock.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/voice/QivKestoBinaural.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/platform/QivKestoExPlatform.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/UtfTestTables.h"
#include "tests/runtime/SampleKcf.h"
#include "tests/runtime/playback/PcmCueSheet.h"
#include "tests/support/OwnHome.h"
#include "tests/support/Patience.h"

namespace {

using Ids = std::vector<std::string>;

TEST(QivKestoExPlatformTest, NullConfigurationStartsWithTheDefaults)
{
    OfflineHarness harness;
    harness.StartPlatform(nullptr);
    ASSERT_EQ(qivKesto_GetInitializationMethod(), QIVKESTO_INITIALIZATION_METHOD_PLATFORM);
    EXPECT_EQ(harness.ErrorIds(), Ids{"W2023100501"});
    const QivKestoExKsrConfig* ksr = qivKestoExKsr_GetLastConfig();
    ASSERT_NE(ksr, nullptr);
    EXPECT_EQ(ksr->output_channels, 6);
    EXPECT_EQ(ksr->output_sampling_rate, 48000);
    EXPECT_EQ(ksr->num_buses, 8);
    EXPECT_EQ(ksr->max_racks, 8);
    const QivKestoExPlatformRecord* record = qivKestoEx_GetPlatformRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->config.kesto_ex.thread_model, 4U);
    EXPECT_EQ(record->config.xpa_mx.max_voices, 16);
    EXPECT_EQ(qivKestoExKsr_IsRackValid(0), 1);
    harness.StopPlatform();
    EXPECT_EQ(qivKestoEx_IsInitialized(), 0);
    EXPECT_EQ(qivKesto_IsInitialized(), 0);
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

TEST(QivKestoExPlatformTest, SecondStartAndSecondStopChangeNothing)
{
    OfflineHarness harness;
    const QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    harness.StartPlatform(&config);
    harness.ClearErrors();
    harness.StartPlatform(&config);
    EXPECT_EQ(harness.ErrorIds(), Ids{"E2012042041"});
    EXPECT_EQ(qivKestoEx_IsInitialized(), 1);
    harness.Execute(3);
    harness.StopPlatform();
    qivKestoEx_FinalizeWASAPI();
    EXPECT_EQ(harness.ErrorIds(), (Ids{"E2012042041", "E2012042043"}));
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

TEST(QivKestoExPlatformTest, ShortWorkAreaIsRefusedBeforeAnyModuleStarts)
{
    OfflineHarness harness;
    QivKestoPcConfig pc;
    const QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    pc.kesto_ex = config.kesto_ex;
    // The renderer's size depends on the output that a start selects.
    harness.StartPlatform(&config);
    const std::int32_t size = qivKestoPc_CalculateWorkSize(&pc);
    harness.StopPlatform();
    harness.ClearErrors();
    ASSERT_GT(size, 0);
    std::vector<std::uint64_t> work(static_cast<std::size_t>(size) / 8 + 1);
    harness.StartPlatform(&config, work.data(), size - 1);
    EXPECT_EQ(harness.ErrorIds(), (Ids{"W2023100501", "E2012051401", "E2014070901"}));
    EXPECT_EQ(harness.BlocksHeld(), 0);
    EXPECT_EQ(qivKesto_GetInitializationMethod(), 0);
    EXPECT_EQ(qivKestoEx_IsInitialized(), 0);
    EXPECT_EQ(qivKesto_IsInitialized(), 0);

    harness.ClearErrors();
    harness.StartPlatform(&config, work.data(), size);
    EXPECT_EQ(qivKestoKsr_IsInitialized(), true);
    harness.StopPlatform();
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

TEST(QivKestoExPlatformTest, KcfLocationWithCallerWorkAreaIsRefused)
{
    OfflineHarness harness;
    QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    std::uint8_t bytes[16] = {};
    const QivKestoExKcfLocation location{QIVKESTOEX_KCF_LOCATION_MEMORY, nullptr, bytes, nullptr, 0, sizeof(bytes)};
    config.kesto_ex.kcf_info = &location;
    std::vector<std::uint64_t> work(1024);
    harness.StartPlatform(&config, work.data(), static_cast<std::int32_t>(work.size() * 8));
    EXPECT_EQ(harness.ErrorIds(), (Ids{"W2023100501", "E2016030433"}));
    EXPECT_EQ(qivKesto_GetInitializationMethod(), 0);
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

TEST(QivKestoExPlatformTest, SoundDisabledModeOpensNoDeviceAndTimeRuns)
{
    OfflineHarness harness;
    QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    config.kesto_ex.enable_kesto_sound_disabled_mode = 1;
    harness.StartPlatform(&config);
    ASSERT_EQ(qivKestoEx_IsInitialized(), 1);
    EXPECT_TRUE(harness.ErrorIds().empty());
    const std::int64_t before = qivKestoExKsrRack_GetTime(0);
    harness.Execute(30);
    EXPECT_GT(qivKestoExKsrRack_GetTime(0), before);
    EXPECT_EQ(harness.Device().GetOpenCount(), 0);
    harness.StopPlatform();
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

TEST(QivKestoExPlatformConcurrencyTest, StartAndStopFromSeveralThreads)
{
    OfflineHarness harness;
    const QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&config] {
            for (int i = 0; i < 5; ++i) {
                qivKestoEx_InitializeWASAPI(&config, nullptr, 0);
                qivKestoEx_FinalizeWASAPI();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(qivKesto_GetInitializationMethod(), 0);
    EXPECT_EQ(qivKestoEx_IsInitialized(), 0);
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

// A pool of mono 48 kHz voices, then the sheet loaded into `work`; null when
// either fails.
QivKestoExKcbHn LoadWithVoices(std::vector<std::uint8_t>& sheet, std::int32_t voices, std::vector<unsigned char>& work)
{
    QivKestoExWaveVoicePoolConfig pool;
    pool.num_voices = voices;
    pool.player_config.max_channels = 1;
    pool.player_config.max_sampling_rate = 48000;
    if (qivKestoExVoicePool_AllocateWaveVoicePool(&pool, nullptr, 0) == nullptr)
        return nullptr;
    const auto size = static_cast<std::int64_t>(sheet.size());
    work.resize(static_cast<std::size_t>(std::max<std::int64_t>(qivKestoExKcb_CalculateWorkSize(sheet.data(), size), 0)));
    return qivKestoExKcb_LoadKcbData(sheet.data(), size, nullptr, nullptr, work.data(),
                                     static_cast<std::int32_t>(work.size()));
}

// A game may stop the library right after destroying its players: the
// sequences still running end with the sequencer, and their cue parameters
// go back to a pool that is still there, so nothing is reported.
TEST(QivKestoExPlatformTest, StoppingRightAfterThePlayersGoReportsNothing)
{
    std::vector<std::uint8_t> sheet = QivTest::PcmCueSheet(1, 48000, Ramp(1, 48000, 5));
    OfflineHarness harness;
    const QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    harness.StartPlatform(&config);
    ASSERT_EQ(qivKestoEx_IsInitialized(), 1);
    std::vector<unsigned char> work;
    QivKestoExKcbHn kcb = LoadWithVoices(sheet, 4, work);
    ASSERT_NE(kcb, nullptr);
    std::vector<QivKestoExPlayerHn> players;
    for (int i = 0; i < 4; ++i) {
        players.push_back(qivKestoExPlayer_Create(nullptr, nullptr, 0));
        qivKestoExPlayer_SetCueId(players.back(), kcb, 1);
        ASSERT_NE(qivKestoExPlayer_Start(players.back()), QIVKESTOEX_INVALID_PLAYBACK_ID);
    }
    harness.Execute(3);
    harness.ClearErrors();
    for (QivKestoExPlayerHn player : players)
        qivKestoExPlayer_Destroy(player);
    qivKestoExKcb_Release(kcb);
    harness.StopPlatform();
    EXPECT_EQ(harness.ErrorIds(), Ids{});
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

// A settled player's playing time is read from where its cue's sequence
// counts from: frame after frame it is the playback's own time, paused and
// resumed too, and each frame adds the frame's time to it.
// Started before the first frame, the sequence's first step runs at its
// clock's time 0, which is a start time like any other.
TEST(QivKestoExPlatformTest, APlayersTimeIsItsPlaybacksInEveryFrame)
{
    for (const int framesBefore : {0, 3}) {
        SCOPED_TRACE(framesBefore);
        std::vector<std::uint8_t> sheet = QivTest::PcmCueSheet(1, 48000, Ramp(1, 96000, 5));
        OfflineHarness harness;
        const QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
        harness.StartPlatform(&config);
        ASSERT_EQ(qivKestoEx_IsInitialized(), 1);
        std::vector<unsigned char> work;
        QivKestoExKcbHn kcb = LoadWithVoices(sheet, 1, work);
        ASSERT_NE(kcb, nullptr);
        // The sequences' clock is rack 0's: the device takes each frame's audio.
        std::vector<float> frames(800 * 8);
        for (int frame = 0; frame < framesBefore; ++frame) {
            harness.Execute(1);
            harness.Device().Take(frames.data(), 800);
        }
        QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        qivKestoExPlayer_SetCueId(player, kcb, 1);
        const QivKestoExPlaybackId id = qivKestoExPlayer_Start(player);
        ASSERT_NE(id, QIVKESTOEX_INVALID_PLAYBACK_ID);
        std::int64_t last = -1;
        for (int frame = 0; frame < 60; ++frame) {
            if (frame == 20)
                qivKestoExPlayer_Pause(player, 1);
            if (frame == 30)
                qivKestoExPlayer_Pause(player, 0);
            harness.Execute(1);
            harness.Device().Take(frames.data(), 800);
            const std::int64_t time = qivKestoExPlayer_GetTime(player);
            EXPECT_EQ(time, qivKestoExPlayback_GetTime(id)) << "frame " << frame;
            if (frame > 5) {
                EXPECT_GT(time, last) << "frame " << frame;
                EXPECT_LE(time, last + 20) << "frame " << frame;
            }
            last = time;
        }
        EXPECT_EQ(qivKestoExPlayer_GetStatus(player), QIVKESTOEXPLAYER_STATUS_PLAYING);
        qivKestoExPlayer_Destroy(player);
        qivKestoExKcb_Release(kcb);
        harness.StopPlatform();
    }
}

// With the server on its own thread (thread model 0) the platform start
// publishes what the server step reads and the stop tears it down while that
// thread runs; the device's frames are taken meanwhile, as a game's output
// would. Without a KCF and a cue, and with a KCF and a cue that plays.
TEST(QivKestoExPlatformConcurrencyTest, ThreadModelZeroStartsPlaysAndStopsBesideItsServerThread)
{
    std::vector<std::uint8_t> kcf = QivTest::ReadSampleKcf();
    ASSERT_FALSE(kcf.empty());
    std::vector<std::uint8_t> sheet = QivTest::PcmCueSheet(1, 48000, Ramp(1, 48000, 5));
    for (const bool withCue : {false, true}) {
        SCOPED_TRACE(withCue ? "with a KCF and a cue" : "without a KCF and a cue");
        OfflineHarness harness;
        QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
        config.kesto_ex.thread_model = QIVKESTOEX_THREAD_MODEL_MULTI;
        const QivKestoExKcfLocation location{QIVKESTOEX_KCF_LOCATION_MEMORY, nullptr, kcf.data(), nullptr, 0,
                                             static_cast<std::int64_t>(kcf.size())};
        if (withCue)
            config.kesto_ex.kcf_info = &location;
        harness.StartPlatform(&config);
        ASSERT_EQ(qivKestoEx_IsInitialized(), 1) << ::testing::PrintToString(harness.ErrorIds());
        std::vector<unsigned char> work;
        QivKestoExKcbHn kcb = nullptr;
        QivKestoExPlayerHn player = nullptr;
        if (withCue) {
            kcb = LoadWithVoices(sheet, 1, work);
            ASSERT_NE(kcb, nullptr);
            player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
            ASSERT_NE(player, nullptr);
            qivKestoExPlayer_SetCueId(player, kcb, 1);
            // The KCF's buses are not made on the racks: rack 0's master bus.
            qivKestoExPlayer_SetBusSendLevel(player, 0, 1.0F);
            ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
        }
        // Half a second of the device's frames, taken as they come.
        std::vector<float> frames(48000 * 8);
        std::int32_t taken = 0;
        bool sounded = false;
        const auto deadline = std::chrono::steady_clock::now() + QivTest::kPatience;
        while (taken < 24000 && std::chrono::steady_clock::now() < deadline) {
            const std::int32_t got = harness.Device().Take(frames.data(), 4800);
            const std::int32_t channels = std::max(harness.Device().GetChannels(), 1);
            sounded = sounded || std::any_of(frames.begin(), frames.begin() + got * channels,
                                             [](float v) { return v != 0.0F; });
            taken += got;
            if (got == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_GE(taken, 24000);
        EXPECT_EQ(sounded, withCue);
        if (withCue) {
            qivKestoExPlayer_Destroy(player);
            qivKestoExKcb_Release(kcb);
        }
        harness.StopPlatform();
        EXPECT_EQ(qivKesto_GetInitializationMethod(), 0);
        EXPECT_EQ(harness.BlocksHeld(), 0);
    }
}

} // namespace

namespace {

TEST(QivKestoExPlatformTest, KcfInMemoryIsRegisteredAtStartAndReleasedAtStop)
{
    OfflineHarness harness;
    std::vector<std::uint8_t> kcf = QivTest::ReadSampleKcf();
    ASSERT_FALSE(kcf.empty());
    QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    const QivKestoExKcfLocation location{QIVKESTOEX_KCF_LOCATION_MEMORY, nullptr, kcf.data(), nullptr, 0,
                                         static_cast<std::int64_t>(kcf.size())};
    config.kesto_ex.kcf_info = &location;
    harness.StartPlatform(&config);
    ASSERT_EQ(qivKestoEx_IsInitialized(), 1) << ::testing::PrintToString(harness.ErrorIds());
    EXPECT_EQ(qivKestoExKcf_IsRegistered(0), 1);
    EXPECT_NE(qivKestoEx_GetWorkSizeConfig(), nullptr);
    harness.Execute(2);

    // A game variable marks the global set changed only when its value moves.
    std::uint32_t id = 0;
    float value = 0.0F;
    if (qivKestoEx_GetNumGameVariables() > 0 && qivKestoEx_GetGameVariableInfo(0, &id, &value) != 0) {
        const float other = value > 0.5F ? 0.25F : 0.75F;
        qivKestoSoundParameter_ClearAllChangedFlags();
        qivKestoEx_SetGameVariableById(static_cast<std::int32_t>(id), other);
        EXPECT_EQ(qivKestoSoundParameter_IsChanged(qivKestoExGlobalParameter_Get()), 1);
        EXPECT_EQ(qivKestoEx_GetGameVariableById(id), other);
        qivKestoSoundParameter_ClearAllChangedFlags();
        qivKestoEx_SetGameVariableById(static_cast<std::int32_t>(id), other);
        EXPECT_EQ(qivKestoSoundParameter_IsChanged(qivKestoExGlobalParameter_Get()), 0);
    } else {
        ADD_FAILURE() << "the sample KCF has no game variable";
    }
    EXPECT_EQ(qivKestoEx_GetGameVariableById(0xFFFF), -1.0F);
    harness.StopPlatform();
    EXPECT_EQ(qivKestoExKcf_IsRegistered(0), 0);
    EXPECT_EQ(qivKestoEx_GetWorkSizeConfig(), nullptr);
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

TEST(QivKestoExPlatformTest, UnreadableKcfFailsTheStartAndLeavesNothing)
{
    OfflineHarness harness;
    std::vector<std::uint8_t> bytes(64, 0x5A);
    QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    const QivKestoExKcfLocation location{QIVKESTOEX_KCF_LOCATION_MEMORY, nullptr, bytes.data(), nullptr, 0,
                                         static_cast<std::int64_t>(bytes.size())};
    config.kesto_ex.kcf_info = &location;
    harness.StartPlatform(&config);
    EXPECT_EQ(qivKesto_GetInitializationMethod(), 0);
    EXPECT_EQ(harness.ErrorIds().back(), "E2014070901");
    EXPECT_EQ(qivKestoEx_GetWorkSizeConfig(), nullptr);
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

TEST(QivKestoExPlatformTest, KcfByPathStartsTheFileSystemForTheLibraryAlone)
{
    OfflineHarness harness;
    const std::string path = QivTest::SampleKcfPath();
    QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    const QivKestoExKcfLocation location{0, nullptr, nullptr, path.c_str(), 0, 0};
    config.kesto_ex.kcf_info = &location;
    harness.StartPlatform(&config);
    ASSERT_EQ(qivKestoEx_IsInitialized(), 1) << ::testing::PrintToString(harness.ErrorIds());
    EXPECT_TRUE(qivFs_IsInitialized());
    EXPECT_EQ(qivKestoExKcf_IsRegistered(0), 1);
    // The record keeps the file system's defaults when the start gave none.
    ASSERT_NE(qivKestoEx_GetPlatformRecord(), nullptr);
    EXPECT_EQ(qivKestoEx_GetPlatformRecord()->fsConfig.numFiles, 16);
    EXPECT_EQ(qivKestoEx_GetPlatformRecord()->fsConfig.numInstallers, 0);
    harness.Execute(2);
    harness.StopPlatform();
    EXPECT_FALSE(qivFs_IsInitialized());
    EXPECT_EQ(qivKestoExKcf_IsRegistered(0), 0);
    EXPECT_EQ(harness.BlocksHeld(), 0);
    EXPECT_EQ(harness.ErrorIds(), Ids{"W2023100501"});
}

// A build renames a new configuration over the path while the start reads
// it: the start registers one file whole, the one it began to read, never
// the other's first bytes in the first one's size.
std::atomic<int> gKcfReads{0};
std::string gKcfRenamed;
std::string gKcfPath;

void RenameOverBeforeSecondRead(QivFsLoaderHn)
{
    if (++gKcfReads == 2)
        std::filesystem::rename(gKcfRenamed, gKcfPath);
}

TEST(QivKestoExPlatformTest, KcfByPathIsReadWholeFromTheFileItOpenedThoughAnotherIsRenamedOverIt)
{
    const std::vector<std::uint8_t> first = QivTest::ReadSampleKcf("SampleGame-1.33.kcf");
    ASSERT_FALSE(first.empty());
    for (const char* other : {"SampleGameMixer.kcf", "SampleGame-1.22.kcf"}) {
        SCOPED_TRACE(other);
        const std::string folder = QivTest::OwnFolder(std::string("kcf-renamed-over-") + other);
        gKcfPath = folder + "/Game.kcf";
        gKcfRenamed = folder + "/Game.kcf.new";
        std::filesystem::copy_file(QivTest::SampleKcfPath("SampleGame-1.33.kcf"), gKcfPath);
        std::filesystem::copy_file(QivTest::SampleKcfPath(other), gKcfRenamed);
        ASSERT_NE(std::filesystem::file_size(gKcfRenamed), first.size());
        OfflineHarness harness;
        QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
        const QivKestoExKcfLocation location{0, nullptr, nullptr, gKcfPath.c_str(), 0, 0};
        config.kesto_ex.kcf_info = &location;
        gKcfReads = 0;
        qivFs_SetLoadHookForTest(RenameOverBeforeSecondRead);
        harness.StartPlatform(&config);
        qivFs_SetLoadHookForTest(nullptr);
        EXPECT_GE(gKcfReads.load(), 2);
        EXPECT_FALSE(std::filesystem::exists(gKcfRenamed));
        ASSERT_EQ(qivKestoEx_IsInitialized(), 1) << ::testing::PrintToString(harness.ErrorIds());
        ASSERT_NE(qivKestoExKcf_GetRegistered(), nullptr);
        EXPECT_EQ(qivKestoExKcf_GetRegistered()->size, static_cast<std::int64_t>(first.size()));
        harness.StopPlatform();
        EXPECT_EQ(harness.BlocksHeld(), 0);
    }
}

TEST(QivKestoExPlatformTest, MissingKcfFileStopsTheFileSystemItStarted)
{
    OfflineHarness harness;
    QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    const std::string path = QivTest::SampleKcfPath("NoSuchFile.kcf");
    const QivKestoExKcfLocation location{0, nullptr, nullptr, path.c_str(), 0, 0};
    config.kesto_ex.kcf_info = &location;
    harness.StartPlatform(&config);
    EXPECT_EQ(qivKesto_GetInitializationMethod(), 0);
    EXPECT_FALSE(qivFs_IsInitialized());
    EXPECT_EQ(harness.ErrorIds().back(), "E2014070901");
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

TEST(QivKestoExPlatformTest, FileSystemOfTheApplicationIsKeptAndItsSettingsIgnored)
{
    OfflineHarness harness;
    QivFsConfig fs;
    std::int32_t fsSize = 0;
    ASSERT_EQ(qivFs_CalculateWorkSizeForLibrary(&fs, &fsSize), 0);
    std::vector<std::uint64_t> fsWork(std::size_t(fsSize) / 8 + 1);
    ASSERT_EQ(qivFs_InitializeLibrary(&fs, fsWork.data(), fsSize), 0);
    const std::string path = QivTest::SampleKcfPath();
    QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    const QivKestoExKcfLocation location{0, nullptr, nullptr, path.c_str(), 0, 0};
    config.kesto_ex.kcf_info = &location;
    config.kesto_ex.fs_config = &fs;
    harness.StartPlatform(&config);
    ASSERT_EQ(qivKestoEx_IsInitialized(), 1) << ::testing::PrintToString(harness.ErrorIds());
    EXPECT_EQ(harness.ErrorIds(), (Ids{"W2023100501", "W2016030701"}));
    harness.StopPlatform();
    EXPECT_TRUE(qivFs_IsInitialized());
    qivFs_FinalizeLibrary();
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

// The sample KCF with a header column "BinauralizerType" set to `type`, as
// a KCF that names its binauralizer carries it.
std::vector<std::uint8_t> KcfNamingBinauralizer(std::uint8_t type)
{
    const std::vector<std::uint8_t> sample = QivTest::ReadSampleKcf();
    QivTest::Table header = QivTest::ReadTable(sample.data(), sample.size());
    header.columns.push_back(QivTest::Column{"BinauralizerType", QIVUTF_TYPE_U8, false, {type}, {}});
    return header.Write();
}

struct BinauralCase {
    const char* name;
    std::vector<std::uint8_t> kcf;
    bool soundxrRegistered;
    Ids ids;
    int binauralAfter;
};

TEST(QivKestoExPlatformTest, BinauralizerOfTheKcfIsCheckedAgainstTheRegisteredOne)
{
    std::int32_t type = -1;
    for (const char* name : {"SampleGame-1.22.kcf", "SampleGame-1.33.kcf"}) {
        std::vector<std::uint8_t> kcf = QivTest::ReadSampleKcf(name);
        ASSERT_EQ(qivKestoKcf_FindBinauralizerType(kcf.data(), std::int64_t(kcf.size()), &type), 0) << name;
    }
    const std::vector<std::uint8_t> other = KcfNamingBinauralizer(3);
    ASSERT_EQ(qivKestoKcf_FindBinauralizerType(other.data(), std::int64_t(other.size()), &type), 1);
    ASSERT_EQ(type, 3);
    // (Types 1 and 2 ask the mixer for object-based output, which is not
    // built yet, so a start with them fails before the check.)
    const BinauralCase cases[] = {
        {"no type", QivTest::ReadSampleKcf(), true, {"W2023100501", "E2023011805"}, 0},
        {"no type", QivTest::ReadSampleKcf(), false, {"W2023100501"}, 1},
        {"type 3", other, true, {"W2023100501", "E2023011804"}, 0},
        {"type 3", other, false, {"W2023100501"}, 1},
    };
    for (const BinauralCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.soundxrRegistered ? " with Sound xR" : " without"));
        OfflineHarness harness;
        qivKestoExKsr_RegisterSoundxRPluginInterface(c.soundxrRegistered ? qivKestoSoundxr_GetPluginInterface()
                                                                          : nullptr);
        qivKesto_SetBinauralEnabled(1);
        std::vector<std::uint8_t> kcf = c.kcf;
        QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
        const QivKestoExKcfLocation location{QIVKESTOEX_KCF_LOCATION_MEMORY, nullptr, kcf.data(), nullptr, 0,
                                             static_cast<std::int64_t>(kcf.size())};
        config.kesto_ex.kcf_info = &location;
        harness.StartPlatform(&config);
        EXPECT_EQ(qivKestoEx_IsInitialized(), 1);
        EXPECT_EQ(harness.ErrorIds(), c.ids);
        EXPECT_EQ(qivKesto_IsBinauralEnabled(), c.binauralAfter);
        harness.StopPlatform();
        qivKestoExKsr_RegisterSoundxRPluginInterface(nullptr);
        qivKesto_SetBinauralEnabled(0);
    }
}

std::uint64_t BigEndian(const std::uint8_t* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

// The parameter ids of the log records in the monitor's send buffer, one
// list per record, keyed by API-name id.
std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> DrainRecords()
{
    std::vector<std::uint8_t> bytes;
    QivSjRbf* ring = qivKestoExMonitor_GetMonitor()->GetSendRingBuffer();
    for (;;) {
        QivSjChunk chunk;
        qivSjRbf_GetChunk(ring, QIVSJ_LINE_DATA, 1 << 20, &chunk);
        if (chunk.size == 0)
            break;
        bytes.insert(bytes.end(), chunk.data, chunk.data + chunk.size);
        qivSjRbf_PutChunk(ring, QIVSJ_LINE_FREE, &chunk);
    }
    std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> records;
    for (std::size_t at = 0; at + 32 <= bytes.size();) {
        const std::size_t size = BigEndian(&bytes[at], 4);
        if (size < 32 || at + size > bytes.size())
            break;
        const auto code = static_cast<std::int32_t>(BigEndian(&bytes[at + 16], 2));
        std::vector<std::int32_t> ids;
        const std::size_t end = at + size;
        for (std::size_t p = at + 32; p + 4 <= end;) {
            const auto id = static_cast<std::int32_t>(BigEndian(&bytes[p], 2));
            ids.push_back(id);
            if (id == qivKestoMonitor_FindParameterId("LogId"))
                break;
            p += 2;
            const std::int32_t type = qivKestoMonitor_GetParameterType(id);
            if (type == QIVKESTO_MONITOR_TYPE_STRING)
                p += 2 + BigEndian(&bytes[p], 2);
            else if (type == QIVKESTO_MONITOR_TYPE_FLOAT_ARRAY || type == QIVKESTO_MONITOR_TYPE_INT_ARRAY)
                p += 2 + 4 * BigEndian(&bytes[p], 2);
            else
                p += std::size_t(qivKestoMonitor_GetParameterSize(id));
        }
        records.emplace_back(code - 2000, ids);
        at += size;
    }
    return records;
}

void StartLogging()
{
    std::vector<std::uint8_t> p(40, 0);
    p[3] = 40;
    p[5] = QIVKESTO_PACKET_LOG_START;
    p[6] = 8;
    p[19] = 2;
    p[33] = 129;
    p[34] = p[35] = p[36] = p[37] = 0xFF;
    ASSERT_EQ(qivKestoExMonitor_GetMonitor()->ExecuteCommand(p.data(), std::int64_t(p.size())), 1);
}

std::vector<std::int32_t> IdsOf(std::initializer_list<const char*> names)
{
    std::vector<std::int32_t> ids;
    for (const char* name : names)
        ids.push_back(name != nullptr ? qivKestoMonitor_FindParameterId(name) : 0);
    return ids;
}

TEST(QivKestoExPlatformTest, StartAndLibraryCallsWriteTheirLogRecords)
{
    OfflineHarness harness;
    QivKestoExMonitorConfig monitor;
    monitor.communicationBufferSize = 1 << 16;
    ASSERT_TRUE(qivKestoExMonitor_Initialize(&monitor, nullptr, 0, true));
    QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    harness.StartPlatform(&config);
    ASSERT_EQ(qivKestoEx_IsInitialized(), 1);
    // A log started afterwards is told of the start from its saved copy,
    // which holds the file system's defaults and an empty KCF location.
    StartLogging();
    const auto dumped = DrainRecords();
    const std::int32_t startApi = qivKestoMonitor_FindApiId("Ex_InitializeWASAPI");
    const auto saved = std::find_if(dumped.begin(), dumped.end(), [&](const auto& r) { return r.first == startApi; });
    ASSERT_NE(saved, dumped.end());
    ASSERT_EQ(saved->second.size(), 23u + 12 + 5 + 5 + 10 + 9 + 2 + 1);
    EXPECT_EQ(saved->second[23], qivKestoMonitor_FindParameterId("FsThreadModel"));
    EXPECT_EQ(std::vector<std::int32_t>(saved->second.begin() + 35, saved->second.begin() + 37),
              IdsOf({"ExKcfLocationInfoType", "QivFsBinderHn"}));
    qivKestoExMonitor_Finalize();
    ASSERT_TRUE(qivKestoExMonitor_Initialize(&monitor, nullptr, 0, true));
    StartLogging();
    DrainRecords();
    harness.StopPlatform();
    harness.StartPlatform(&config);
    ASSERT_EQ(qivKestoEx_IsInitialized(), 1);
    qivKestoEx_SetGameVariableById(3, 2.0F);
    qivKestoEx_SetCueLinkCallback(nullptr, &config);
    const float angles[6] = {-30, 30, 0, 0, -110, 110};
    qivKestoEx_SetSpeakerAngleArray(0, angles);
    const auto records = DrainRecords();
    harness.StopPlatform();
    qivKestoExMonitor_Finalize();

    auto find = [&](const char* api) {
        const std::int32_t id = qivKestoMonitor_FindApiId(api);
        for (const auto& r : records)
            if (r.first == id)
                return r.second;
        ADD_FAILURE() << "no record " << api;
        return std::vector<std::int32_t>{};
    };
    const std::vector<std::int32_t> start = find("Ex_InitializeWASAPI");
    // The configuration's markers and fields in their order, with neither a
    // file-system configuration nor a KCF location; work and work size last.
    // (Empty slots take no room in a packet.)
    ASSERT_EQ(start.size(), 23u + 5 + 10 + 9 + 2 + 1);
    EXPECT_EQ(std::vector<std::int32_t>(start.begin(), start.begin() + 3),
              IdsOf({"Marker_KestoExConfig", "thread_model", "server_frequency"}));
    EXPECT_EQ(std::vector<std::int32_t>(start.begin() + 22, start.begin() + 24), IdsOf({"rng_if", "context"}));
    EXPECT_EQ(start[28], qivKestoMonitor_FindParameterId("Marker_KsrConfig"));
    EXPECT_EQ(start[38], qivKestoMonitor_FindParameterId("Marker_XpaMxConfig"));
    EXPECT_EQ(std::vector<std::int32_t>(start.end() - 3, start.end()), IdsOf({"work", "work_size", "LogId"}));
    EXPECT_FALSE(find("ExConfig").empty());
    EXPECT_EQ(find("Ex_SetGameVariableById"), IdsOf({"id", "GameVariable", "LogId"}));
    EXPECT_EQ(find("Ex_SetCueLinkCallback"), IdsOf({"ExCueLiniCallback", "UserObject", "LogId"}));
    EXPECT_EQ(find("Ex_SetSpeakerAngleArray"), IdsOf({"speaker_system", "AngleArray", "LogId"}));
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

} // namespace
