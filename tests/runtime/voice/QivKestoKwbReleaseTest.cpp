#include <gtest/gtest.h>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/fs/QivFs.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoKwbFile.h"
#include "runtime/voice/QivKestoKwbRelease.h"
#include "tests/runtime/DamagedTables.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/voice/VoiceTestSupport.h"
#include "tests/support/Patience.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;

class QivKestoKwbReleaseTest : public ::testing::Test {
protected:
    CoreSession core;
    CaptureOutput output{2};
    const Bytes wav = MakeWav16(2, 44100, Ramp(2, 200000, 3));
    const Bytes bank = MakeKwb({4, 9}, {wav, wav});
    const std::string path = WriteTempFile("release.kwb", bank);
};

bool Active(QivKestoPlayerHn player)
{
    const std::int32_t status = qivKestoPlayer_GetStatus(player);
    return status == QIVKESTO_PLAYER_STATUS_PREP || status == QIVKESTO_PLAYER_STATUS_PLAYING;
}

TEST_F(QivKestoKwbReleaseTest, ReleaseStopsOnlyThePlayersOfTheBankAndWaitsForThem)
{
    QivKestoKwbHn fileBank = OpenStreamedBank(path);
    QivKestoKwbHn other = qivKestoKwb_CreateOnMemory(bank.data(), std::int64_t(bank.size()), nullptr, 0);
    ASSERT_NE(fileBank, nullptr);
    TestPlayer streamed(QIVKESTO_CODEC_TYPE_WAVE, true);
    TestPlayer fromOther(QIVKESTO_CODEC_TYPE_WAVE);
    TestPlayer idle(QIVKESTO_CODEC_TYPE_WAVE, true);
    qivKestoPlayer_SetWaveId(streamed.player, fileBank, 9);
    qivKestoPlayer_SetWaveId(fromOther.player, other, 4);
    qivKestoPlayer_SetWaveId(idle.player, fileBank, 4); // never started: never delays a release
    EXPECT_EQ(qivKestoPlayer_GetWaveBank(streamed.player), fileBank);
    EXPECT_EQ(qivKestoPlayer_GetWaveId(streamed.player), 9);
    qivKestoPlayer_Start(streamed.player);
    qivKestoPlayer_Start(fromOther.player);
    ASSERT_TRUE(CoreSession::StepUntil([&] { return !streamed.Voice()->samples.empty(); }));

    ErrorCapture errors;
    EXPECT_EQ(qivKestoKwb_CheckPlayersInUse(fileBank, 0), 1);
    EXPECT_EQ(qivKestoPlayer_GetStopRequest(streamed.player), 0);
    // Polling asks the users to stop, again and again without complaint.
    EXPECT_EQ(qivKestoKwb_IsReleasable(fileBank), 0);
    EXPECT_EQ(qivKestoKwb_IsReleasable(fileBank), 0);
    EXPECT_EQ(qivKestoPlayer_GetStopRequest(streamed.player), 1);
    // No server thread here: the wait runs the server itself.
    qivKestoKwb_Release(fileBank);
    EXPECT_EQ(qivKestoPlayer_GetStatus(streamed.player), QIVKESTO_PLAYER_STATUS_STOP);
    EXPECT_FALSE(qivKestoPlayer_IsForceStopped(streamed.player));
    // The other bank's player is never asked to stop (while the wait runs
    // the server it may reach its end: a fast build renders seconds of it).
    EXPECT_EQ(qivKestoPlayer_GetStopRequest(fromOther.player), 0);
    EXPECT_FALSE(qivKestoPlayer_IsForceStopped(fromOther.player));
    EXPECT_NE(qivKestoPlayer_GetStatus(fromOther.player), QIVKESTO_PLAYER_STATUS_STOP);
    EXPECT_EQ(qivKestoPlayer_GetStatus(idle.player), QIVKESTO_PLAYER_STATUS_STOP);
    EXPECT_TRUE(errors.Ids().empty());
    qivKestoKwb_Destroy(other);
}

TEST_F(QivKestoKwbReleaseTest, StuckPlayersAreReportedAndForcedAndCachesStopTheirPlayers)
{
    QivKestoKwbHn memoryBank = qivKestoKwb_CreateOnMemory(bank.data(), std::int64_t(bank.size()), nullptr, 0);
    TestPlayer p(QIVKESTO_CODEC_TYPE_WAVE);
    TestPlayer cached(QIVKESTO_CODEC_TYPE_WAVE);
    qivKestoPlayer_SetWaveId(p.player, memoryBank, 4);
    qivKestoPlayer_Start(p.player);
    ASSERT_EQ(qivKestoPlayer_SetStreamingCacheId(cached.player, 5), 0);
    qivKestoPlayer_SetData(cached.player, wav.data(), std::int32_t(wav.size()));
    qivKestoPlayer_Start(cached.player);
    CoreSession::Step();

    ErrorCapture errors;
    qivKestoKwb_ReportStuckPlayers(memoryBank);
    ASSERT_EQ(errors.Ids(), std::vector<std::string>{"E2011080599"});
    EXPECT_NE(errors.Messages()[0].find("status = 2,"), std::string::npos) << errors.Messages()[0];
    EXPECT_TRUE(qivKestoPlayer_IsForceStopped(p.player));
    EXPECT_EQ(qivKestoKwb_CheckPlayersInUse(memoryBank, 1), 0);

    EXPECT_EQ(qivKestoPlayer_SetStreamingCacheId(cached.player, 6), -1); // not while playing
    EXPECT_EQ(qivKestoStreamingCache_CheckPlayersInUse(6, 1), 0);
    EXPECT_EQ(qivKestoStreamingCache_CheckPlayersInUse(5, 1), 1);
    CoreSession::Step();
    EXPECT_EQ(qivKestoPlayer_GetStatus(cached.player), QIVKESTO_PLAYER_STATUS_STOP);
    qivKestoKwb_Destroy(memoryBank);
}

TEST(QivKestoKwbReleaseNullTest, NullBanksAreReported)
{
    ErrorCapture errors;
    qivKestoKwb_Release(nullptr);
    qivKestoKwb_WaitForPlayersToStop(nullptr);
    EXPECT_EQ(qivKestoKwb_IsReleasable(nullptr), 1);
    EXPECT_EQ(qivKestoKwb_GetStatus(nullptr), 2);
    EXPECT_EQ(qivKestoKwb_CheckPlayersInUse(nullptr, 1), 0);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2011051801", "E2009102004", "E2010092401"}));
}

Bytes ReadKcbFixture(const std::string& name)
{
    const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
    const std::string file = std::string(fixtures != nullptr ? fixtures : "../fixtures") + "/kcb/" + name;
    std::ifstream in(file, std::ios::binary);
    EXPECT_TRUE(in) << file;
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The ForestSE cue sheet read as of a format whose one stream bank is named
// after the cue sheet; `data` holds its bytes while it is loaded.
QivKestoExKcbHn LoadSheetOfOneBank(Bytes& data)
{
    data = ReadKcbFixture("ForestSE-1.30.kcb");
    QivKestoExKcbHn kcb = qivKestoExKcb_LoadKcbData(data.data(), std::int64_t(data.size()), nullptr, nullptr,
                                                    nullptr, 0);
    if (kcb != nullptr)
        kcb->formatVersion = 0x01250000;
    return kcb;
}

// The server thread steps the player; the test thread only watches, for at
// most a minute.
int AwaitPlaying(QivKestoPlayerHn player)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (qivKestoPlayer_GetStatus(player) != QIVKESTO_PLAYER_STATUS_PLAYING
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return qivKestoPlayer_GetStatus(player);
}

TEST_F(QivKestoKwbReleaseTest, AnAttachedBankStreamsUntilTheCueSheetIsReleasedWhenIdle)
{
    qivKestoExKcb_InitializeRegistry();
    Bytes data;
    QivKestoExKcbHn kcb = LoadSheetOfOneBank(data);
    ASSERT_NE(kcb, nullptr);

    ErrorCapture errors;
    // A file that is missing or no bank is refused at the attach, whether
    // the bank's table is then read in the background or in a caller's work
    // area (sized from the table) at once.
    const Bytes notABank(64, 0);
    const std::string bad = WriteTempFile("notabank.kwb", notABank);
    for (const std::string& file : {std::string("missing.kwb"), bad}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(qivKestoExKcb_AttachKwbFile(kcb, nullptr, file.c_str(), "ForestSE", nullptr, 0), 0);
        EXPECT_EQ(qivKestoExKcb_GetStreamBank(kcb, 0), nullptr);
    }
    std::vector<std::uint8_t> area(64);
    EXPECT_EQ(qivKestoExKcb_AttachKwbFile(kcb, nullptr, path.c_str(), "ForestSE", area.data(), 64), 0);
    EXPECT_EQ(qivKestoExKcb_AttachKwbFile(kcb, nullptr, bad.c_str(), "ForestSE", area.data(), 64), 0);
    EXPECT_EQ(errors.Ids(),
              (std::vector<std::string>{"E2010100702", "E20160113020", "E2010100703", "E20160113020"}));
    EXPECT_EQ(qivKestoExKcb_IsStreamBankAttached(kcb, 0), 0);

    const std::int64_t size = qivKestoKwbFile_CalculateWorkSize(nullptr, path.c_str());
    ASSERT_GT(size, 0);
    area.resize(std::size_t(size));
    ASSERT_EQ(qivKestoExKcb_AttachKwbFile(kcb, nullptr, path.c_str(), "ForestSE", area.data(),
                                          std::int32_t(size)), 1);
    QivKestoKwbHn streamBank = qivKestoExKcb_GetStreamBank(kcb, 0);
    ASSERT_NE(streamBank, nullptr);
    EXPECT_EQ(qivKestoKwb_GetStatus(streamBank), 2);
    EXPECT_EQ(qivKestoKwb_GetNumContents(streamBank), 2);
    errors.Clear();

    TestPlayer p(QIVKESTO_CODEC_TYPE_WAVE, true);
    qivKestoPlayer_SetWaveId(p.player, streamBank, 4);
    qivKestoPlayer_Start(p.player);
    ASSERT_TRUE(CoreSession::StepUntil([&] { return !p.Voice()->samples.empty(); }));
    // A release while the stream plays waits for the next frame.
    qivKestoExKcb_Release(kcb);
    EXPECT_EQ(qivKestoExKcb_FindByName("ForestSE", -1, nullptr), nullptr);
    qivKestoExKcb_ExecuteFrame();
    EXPECT_EQ(qivKestoExKcb_GetStreamBank(kcb, 0), streamBank);
    EXPECT_EQ(qivKestoPlayer_GetStopRequest(p.player), 1);
    CoreSession::Step();
    qivKestoExKcb_ExecuteFrame();
    EXPECT_EQ(qivKestoPlayer_GetStatus(p.player), QIVKESTO_PLAYER_STATUS_STOP);
    EXPECT_EQ(CoreSession::LiveBlocks(), 0); // the cue sheet is gone
    qivKestoExKcb_FinalizeRegistry();
    EXPECT_TRUE(errors.Ids().empty());
}

// A bank cut in the middle of a wave, or whose table places a wave past its
// end, is refused at the attach naming its file, whether its table is then
// read in the background or in a caller's work area at once: nothing
// streams part of a wave from it.
TEST_F(QivKestoKwbReleaseTest, ABankCutShortOrPlacingAWavePastItsEndIsRefusedAtTheAttach)
{
    qivKestoExKcb_InitializeRegistry();
    Bytes data;
    QivKestoExKcbHn kcb = LoadSheetOfOneBank(data);
    ASSERT_NE(kcb, nullptr);
    const std::vector<QivTest::DamagedCopy> damaged = QivTest::DamagedStreamBanks(bank);
    ASSERT_EQ(damaged.size(), 5u); // two waves cut, three offsets moved
    for (const QivTest::DamagedCopy& copy : damaged) {
        SCOPED_TRACE(copy.what);
        const std::string file = WriteTempFile("damaged.kwb", copy.bytes);
        for (const bool callersWork : {false, true}) {
            ErrorCapture errors;
            std::vector<std::uint8_t> area(callersWork ? std::size_t(qivKestoKwbFile_CalculateWorkSize(nullptr,
                                                                                                        file.c_str()))
                                                       : 0);
            EXPECT_EQ(qivKestoExKcb_AttachKwbFile(kcb, nullptr, file.c_str(), "ForestSE",
                                                  callersWork ? area.data() : nullptr, std::int32_t(area.size())),
                      0);
            EXPECT_EQ(qivKestoExKcb_GetStreamBank(kcb, 0), nullptr);
            ASSERT_EQ(errors.Messages().size(), 1u) << ::testing::PrintToString(errors.Messages());
            EXPECT_EQ(errors.Messages()[0].rfind("E2027010102:The KWB file '" + file + "' is damaged: ", 0), 0u)
                << errors.Messages()[0];
        }
    }
    qivKestoExKcb_Release(kcb);
    qivKestoExKcb_FinalizeRegistry();
}

TEST_F(QivKestoKwbReleaseTest, ReleaseWhenIdleRunsTheServerItselfWithoutAServerThread)
{
    qivKestoExKcb_InitializeRegistry();
    Bytes data;
    QivKestoExKcbHn kcb = LoadSheetOfOneBank(data);
    ASSERT_NE(kcb, nullptr);
    ASSERT_EQ(qivKestoExKcb_AttachKwbFile(kcb, nullptr, path.c_str(), "ForestSE", nullptr, 0), 1);
    // The table is read in the background; the wait for it needs no server.
    ASSERT_EQ(qivKestoExKcb_AwaitStreamBanks(kcb, "ForestSE"), 1);
    ASSERT_EQ(qivKestoKwb_GetStatus(qivKestoExKcb_GetStreamBank(kcb, 0)), 2);
    TestPlayer p(QIVKESTO_CODEC_TYPE_WAVE, true);
    qivKestoPlayer_SetWaveId(p.player, qivKestoExKcb_GetStreamBank(kcb, 0), 9);
    qivKestoPlayer_Start(p.player);
    CoreSession::Step();
    ASSERT_TRUE(Active(p.player));
    // Nothing else steps the server in this thread model: a wait that only
    // slept would never end.
    qivKestoExKcb_ReleaseWhenIdle(kcb);
    EXPECT_EQ(qivKestoPlayer_GetStatus(p.player), QIVKESTO_PLAYER_STATUS_STOP);
    EXPECT_EQ(CoreSession::LiveBlocks(), 0); // the cue sheet and its bank are gone
    qivKestoExKcb_FinalizeRegistry();
}

// A disk that takes its time: the first read after the hook is set waits
// until the test lets it go, or for as long as a slow drive might take.
std::mutex gDiskLock;
std::condition_variable gDiskWake;
bool gDiskFree = false;
std::atomic<int> gDiskReads{0};
constexpr auto kSlowRead = std::chrono::seconds(5);

void SlowFirstRead(QivFsLoaderHn)
{
    if (gDiskReads.fetch_add(1) != 0)
        return;
    std::unique_lock<std::mutex> lock(gDiskLock);
    gDiskWake.wait_for(lock, kSlowRead, [] { return gDiskFree; });
}

// Whether a bank can be read is what its read ends with, however long the
// read takes: a slow drive's bank is not refused as unreadable.
TEST_F(QivKestoKwbReleaseTest, TheWaitForAStreamBanksTableLastsAsLongAsItsRead)
{
    qivKestoExKcb_InitializeRegistry();
    Bytes data;
    QivKestoExKcbHn kcb = LoadSheetOfOneBank(data);
    ASSERT_NE(kcb, nullptr);
    gDiskReads = 0;
    gDiskFree = false;
    qivFs_SetLoadHookForTest(SlowFirstRead);
    const std::int32_t attached = qivKestoExKcb_AttachKwbFile(kcb, nullptr, path.c_str(), "ForestSE", nullptr, 0);
    const std::int32_t readable = attached != 0 ? qivKestoExKcb_AwaitStreamBanks(kcb, "ForestSE") : 0;
    {
        std::lock_guard<std::mutex> lock(gDiskLock);
        gDiskFree = true;
    }
    gDiskWake.notify_all();
    qivFs_SetLoadHookForTest(nullptr);
    EXPECT_EQ(attached, 1);
    EXPECT_GE(gDiskReads.load(), 1);
    EXPECT_EQ(readable, 1);
    EXPECT_EQ(qivKestoKwb_GetStatus(qivKestoExKcb_GetStreamBank(kcb, 0)), 2);
    qivKestoExKcb_Release(kcb);
    qivKestoExKcb_FinalizeRegistry();
}

TEST(QivKestoKwbReleaseConcurrencyTest, WithAServerThreadTheReleaseOnlyWaitsForIt)
{
    CoreSession core(0);
    CaptureOutput output{2};
    ASSERT_NE(qivKesto_GetServerThreadSettings(), nullptr);
    const Bytes wav = MakeWav16(2, 44100, Ramp(2, 200000, 6));
    const std::string path = WriteTempFile("threaded.kwb", MakeKwb({2}, {wav}));
    QivKestoKwbHn bank = OpenStreamedBank(path);
    ASSERT_NE(bank, nullptr);
    TestPlayer p(QIVKESTO_CODEC_TYPE_WAVE, true);
    qivKestoPlayer_SetWaveId(p.player, bank, 2);
    qivKestoPlayer_Start(p.player);
    ASSERT_EQ(AwaitPlaying(p.player), QIVKESTO_PLAYER_STATUS_PLAYING);
    qivKestoKwb_Release(bank);
    EXPECT_EQ(qivKestoPlayer_GetStatus(p.player), QIVKESTO_PLAYER_STATUS_STOP);
}

// A detach waits for the bank's players, which the server thread stops in
// a step that takes the API lock: a caller holding that lock must not keep
// the step out.
TEST(QivKestoKwbReleaseConcurrencyTest, ADetachUnderTheApiLockLetsTheServerThreadStopTheBanksPlayers)
{
    OfflineHarness harness;
    CaptureOutput output{2};
    QivKestoExConfig config = OfflineHarness::Config();
    config.thread_model = QIVKESTOEX_THREAD_MODEL_MULTI;
    config.server_frequency = 240.0F;
    ASSERT_TRUE(harness.StartLibrary(config));
    Bytes data;
    QivKestoExKcbHn kcb = LoadSheetOfOneBank(data);
    ASSERT_NE(kcb, nullptr);
    const std::string path = WriteTempFile("detach.kwb", MakeKwb({2}, {MakeWav16(2, 44100, Ramp(2, 200000, 6))}));
    ASSERT_EQ(qivKestoExKcb_AttachKwbFile(kcb, nullptr, path.c_str(), "ForestSE", nullptr, 0), 1);
    QivKestoKwbHn bank = qivKestoExKcb_GetStreamBank(kcb, 0);
    ASSERT_EQ(AwaitBank(bank), 2);
    {
        TestPlayer p(QIVKESTO_CODEC_TYPE_WAVE, true);
        qivKestoPlayer_SetWaveId(p.player, bank, 2);
        qivKestoPlayer_Start(p.player);
        ASSERT_EQ(AwaitPlaying(p.player), QIVKESTO_PLAYER_STATUS_PLAYING);
        auto detached = std::async(std::launch::async, [kcb] {
            qivKestoEx_EnterLock();
            const std::int32_t result = qivKestoExKcb_DetachKwbFile(kcb, "ForestSE");
            const std::int32_t heldAfter = qivKestoEx_IsLockHeldByCurrentThread();
            qivKestoEx_LeaveLock();
            return result == 1 && heldAfter == 1;
        });
        if (detached.wait_for(QivTest::kPatience) != std::future_status::ready) {
            ADD_FAILURE() << "the detach still waits after " << QivTest::kPatience.count() << " s";
            std::abort(); // the waiting thread holds the lock: nothing can end cleanly
        }
        EXPECT_TRUE(detached.get()) << "detached, and the caller holds the lock again";
        EXPECT_EQ(qivKestoPlayer_GetStatus(p.player), QIVKESTO_PLAYER_STATUS_STOP);
    }
    qivKestoExKcb_Release(kcb);
    harness.StopLibrary();
}

}  // namespace
