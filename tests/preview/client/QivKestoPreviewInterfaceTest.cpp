#include <gtest/gtest.h>

#include "preview/client/QivKestoPreviewInterface.h"
#include "preview/client/QivKestoPreviewTracker.h"
#include "runtime/base/QivErr.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"
#include "tests/preview/PreviewTestSupport.h"
#include "tests/support/Patience.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/ThreadList.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace QivPreviewTest;

class QivKestoPreviewInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qivKestoPreview_Initialize(&iface), 1); }
    void TearDown() override
    {
        HostConnector_PC::SetPortOverrideForTest(0);
        qivKestoPreview_Finalize(&iface);
    }
    std::int32_t OpenTo(FakeTarget& target, std::int32_t mode = 0)
    {
        HostConnector_PC::SetPortOverrideForTest(target.Port());
        return qivKestoPreview_Open(&iface, "127.0.0.1", mode, 0);
    }
    QivKestoPreviewInterface iface;
};

TEST(QivKestoPreviewInterfaceLifetimeTest, InitialisationIsCountedAndOnlyTheLastFinalisationTearsDown)
{
    QivKestoPreviewInterface iface;
    EXPECT_EQ(qivKestoPreview_Initialize(&iface), 1);
    EXPECT_EQ(qivKestoPreview_Initialize(&iface), 0);
    qivKestoPreview_Finalize(&iface);
    EXPECT_EQ(qivKestoPreview_GetTargetVersion(&iface, -2), 0) << "still initialised";
    qivKestoPreview_Finalize(&iface);
    EXPECT_EQ(qivKestoPreview_GetTargetVersion(&iface, -2), -1);
    EXPECT_EQ(qivKestoPreview_Open(&iface, "127.0.0.1", 0, 0), -1);
    EXPECT_EQ(iface.connectionSlots[0], nullptr);
}

using QivTest::ThreadsNamed;
using QivTest::ThreadsNamedSettledAt;

// A program that never opens a connection runs none of the slots' threads;
// the first open starts its slot's two, and finalising stops them at once.
TEST(QivKestoPreviewInterfaceLifetimeTest, ThreadsStartWithTheFirstOpenOfTheirSlot)
{
    const std::string name = "QivKestoPreview";
    const int before = ThreadsNamed(name);
    QivKestoPreviewInterface iface;
    ASSERT_EQ(qivKestoPreview_Initialize(&iface), 1);
    EXPECT_EQ(ThreadsNamedSettledAt(name, before), before);

    FakeTarget target(QIVKESTO_PROTOCOL_VERSION);
    HostConnector_PC::SetPortOverrideForTest(target.Port());
    const std::int32_t id = qivKestoPreview_Open(&iface, "127.0.0.1", 0, 0);
    HostConnector_PC::SetPortOverrideForTest(0);
    ASSERT_GT(id, 0);
    EXPECT_EQ(ThreadsNamedSettledAt(name, before + 2), before + 2);
    qivKestoPreview_Finalize(&iface);
    EXPECT_EQ(ThreadsNamedSettledAt(name, before), before);
}

// Two interfaces of one process (two preview managers) are counted apart:
// finalising one releases its own slots and leaves the other as it was.
TEST(QivKestoPreviewInterfaceLifetimeTest, EachInterfaceIsSetUpAndTornDownOnItsOwn)
{
    QivKestoPreviewInterface first;
    QivKestoPreviewInterface second;
    EXPECT_EQ(qivKestoPreview_Initialize(&first), 1);
    EXPECT_EQ(qivKestoPreview_Initialize(&second), 1);
    qivKestoPreview_Finalize(&first);
    EXPECT_EQ(first.connectionSlots[0], nullptr);
    EXPECT_EQ(qivKestoPreview_GetTargetVersion(&first, -2), -1);
    EXPECT_NE(second.connectionSlots[0], nullptr);
    EXPECT_NE(qivKestoPreview_GetTargetVersion(&second, -2), -1) << "still initialised";
    qivKestoPreview_Finalize(&second);
    EXPECT_EQ(second.connectionSlots[1], nullptr);
}

TEST_F(QivKestoPreviewInterfaceTest, AnUnknownModeOrAFailedOpenLeavesNoTrackerAndIdsKeepRising)
{
    EXPECT_EQ(qivKestoPreview_Open(&iface, "127.0.0.1", 3, 0), -1);
    EXPECT_TRUE(iface.trackers.empty());

    FakeTarget good(QIVKESTO_PROTOCOL_VERSION);
    const std::int32_t first = OpenTo(good);
    ASSERT_GT(first, 0);
    EXPECT_EQ(qivKestoPreview_IsConnected(&iface, first), 1);
    char version[8] = {};
    std::strncpy(version, qivKestoPreview_GetTargetVersionString(&iface, first), sizeof version - 1);
    EXPECT_STREQ(version, "fake");
    ASSERT_EQ(iface.trackers.size(), 1u);
    EXPECT_EQ(OpenTo(good), first) << "the slot holds a connector: its id, nothing new";
    EXPECT_EQ(qivKestoPreview_Close(&iface, first), 1);
    EXPECT_TRUE(WaitUntil([&] { return good.SawDisconnect(); }));
    EXPECT_TRUE(iface.trackers.empty());

    // Nothing listens there, a port held bound: the connection fails, and
    // its attempt takes an id all the same.
    {
        const QivTest::RefusingPort nobody;
        ASSERT_NE(nobody.Port(), 0);
        HostConnector_PC::SetPortOverrideForTest(nobody.Port());
        EXPECT_EQ(qivKestoPreview_Open(&iface, "127.0.0.1", 0, 0), -3);
    }
    EXPECT_TRUE(iface.trackers.empty());
    const std::int32_t second = OpenTo(good);
    EXPECT_EQ(second, first + 2);
    EXPECT_EQ(qivKestoPreview_Close(&iface, second), 1);
    EXPECT_EQ(qivKestoPreview_Close(&iface, 12345), 0);
}

TEST_F(QivKestoPreviewInterfaceTest, AnotherProtocolVersionIsRefusedAndReported)
{
    FakeTarget old(0x00900000);
    EXPECT_EQ(OpenTo(old), -2);
    EXPECT_EQ(qivKestoPreview_GetTargetVersion(&iface, -2), 0x00900000);
    EXPECT_TRUE(iface.trackers.empty());
    EXPECT_EQ(iface.connectionSlots[0]->connector, nullptr);
}

TEST_F(QivKestoPreviewInterfaceTest, ATargetThatNeverAnswersTimesOutAfterFiftyOnePasses)
{
    FakeTarget silent(0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OpenTo(silent, 1), -1);
    // Fifty-one passes 100 ms apart at the least; a busy machine only makes
    // each pass longer, so the upper bound is one that a hang reaches.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(5000));
    EXPECT_LT(elapsed, QivTest::kPatience);
    EXPECT_TRUE(iface.trackers.empty());
}

TEST_F(QivKestoPreviewInterfaceTest, WorkRunsBesideAWaitingHandshakeWhichEndsWhenGivenUp)
{
    FakeTarget silent(0);
    HostConnector_PC::SetPortOverrideForTest(silent.Port());
    std::atomic<std::int32_t> result{0};
    std::thread opener([&] { result = qivKestoPreview_Open(&iface, "127.0.0.1", 1, 0); });
    // Work beside the open runs once it waits for the answer it never gets;
    // then the open is given up from this thread.
    bool ran = false;
    const auto deadline = std::chrono::steady_clock::now() + QivTest::kPatience;
    while (!qivKestoPreview_RunBesideHandshake(&iface, [&ran] { ran = true; }) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(ran);
    qivKestoPreview_SetOpenGivenUp(&iface, true);
    opener.join();
    EXPECT_EQ(result.load(), -4);
    EXPECT_FALSE(qivKestoPreview_RunBesideHandshake(&iface, [] {}));
    EXPECT_TRUE(iface.trackers.empty());
    EXPECT_EQ(iface.connectionSlots[1]->connector, nullptr);

    qivKestoPreview_SetOpenGivenUp(&iface, false);
    FakeTarget good(QIVKESTO_PROTOCOL_VERSION);
    EXPECT_GT(OpenTo(good, 1), 0);
}

// Once the handshake has ended, the open goes on before any more work is let
// in beside it: a stream of work cannot hold it back.
TEST_F(QivKestoPreviewInterfaceTest, AnOpenWhoseHandshakeEndedGoesOnBeforeMoreWork)
{
    FakeTarget silent(0);
    HostConnector_PC::SetPortOverrideForTest(silent.Port());
    std::atomic<std::int32_t> result{0};
    std::thread opener([&] { result = qivKestoPreview_Open(&iface, "127.0.0.1", 1, 0); });
    bool leaving = false;
    bool refused = false;
    // The open waits for this work to end, so what it lets in meanwhile is
    // seen for sure.
    const auto work = [&] {
        silent.Drop();
        leaving = WaitUntil([&] { return iface.handshakesLeaving.load() == 1; });
        refused = !qivKestoPreview_RunBesideHandshake(&iface, [] {});
    };
    const auto deadline = std::chrono::steady_clock::now() + QivTest::kPatience;
    while (!qivKestoPreview_RunBesideHandshake(&iface, work) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(leaving);
    EXPECT_TRUE(refused) << "more work ran while the open waited to go on";
    opener.join();
    EXPECT_EQ(result.load(), -1);
}

TEST_F(QivKestoPreviewInterfaceTest, AResetReconnectsWithATrackerOfTheNewIdAndItsCallbacks)
{
    FakeTarget target(QIVKESTO_PROTOCOL_VERSION);
    const std::int32_t first = OpenTo(target);
    ASSERT_GT(first, 0);
    const std::int32_t second = qivKestoPreview_Reset(&iface, first);
    ASSERT_EQ(second, first + 1);
    ASSERT_TRUE(WaitUntil([&] { return target.Connections() == 2; }));
    ASSERT_EQ(iface.trackers.size(), 1u);
    EXPECT_EQ(iface.trackers[0]->connectionId, second);

    const std::uint8_t guid[16] = {9};
    target.SendOnCurrent(PacketBuilder(QIVKESTO_PACKET_PLAYBACK_STARTED)
                             .Int(QIVKESTO_PARAM_PLAYBACK_ID, 5)
                             .Guid(QIVKESTO_PARAM_GUID, guid)
                             .Int(QIVKESTO_PARAM_PREVIEW_CONTEXT, 0x80000002u)
                             .Build());
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<QivKestoPreviewPlayback> playbacks;
        qivKestoPreview_GetPlaybacks(&iface, &playbacks, second);
        return playbacks.size() == 1;
    }));
    EXPECT_EQ(qivKestoPreview_GetPlaybackStatus(&iface, second, 2, guid), 2);
    EXPECT_EQ(qivKestoPreview_Close(&iface, second), 1);
}

TEST_F(QivKestoPreviewInterfaceTest, TrackersFollowThePlaybackEvents)
{
    AddTracker(&iface, 77);
    const std::uint8_t guid[16] = {4, 2};
    PlaybackEventRecord event;
    event.connectionId = 77;
    event.playbackId = 10;
    event.event = 0;
    EXPECT_TRUE(OnPlaybackEvent(event));
    EXPECT_TRUE(OnPlaybackEvent(event));
    event.event = 2;
    EXPECT_TRUE(OnPlaybackEvent(event));
    std::vector<QivKestoPreviewPlayback> playbacks;
    qivKestoPreview_GetPlaybacks(&iface, &playbacks, 77);
    EXPECT_EQ(playbacks.size(), 1u) << "an end removes the first of two records with its id";

    event.event = 1;
    event.guid = guid;
    event.context = 3;
    event.status = 2;
    event.position = 0x100000005ull;
    EXPECT_TRUE(OnPlaybackEvent(event));
    EXPECT_EQ(qivKestoPreview_GetPlaybackTime(&iface, 77, 3, guid), 5) << "the low 32 bits";
    EXPECT_EQ(qivKestoPreview_GetPlaybackStatus(&iface, 77, 3, guid), 2);
    event.event = 3;
    event.context = 1;
    event.position = 100;
    event.status = 4;
    OnPlaybackEvent(event);
    event.position = 200;
    event.status = 3;
    OnPlaybackEvent(event);
    event.event = 4;
    event.trackNumber = 6;
    OnPlaybackEvent(event);
    OnPlaybackEvent(event);
    event.event = 5;
    OnPlaybackEvent(event);
    OnTrackMute(77, 2, 1, guid);
    qivKestoPreview_GetPlaybacks(&iface, &playbacks, 77);
    ASSERT_EQ(playbacks.size(), 1u);
    ASSERT_EQ(playbacks[0].loops.size(), 1u);
    EXPECT_EQ(playbacks[0].loops[0].position, 100) << "a repeated loop report keeps its position";
    EXPECT_EQ(playbacks[0].loops[0].remaining, 3);
    EXPECT_EQ(playbacks[0].playingTracks, std::vector<std::int16_t>{6});
    ASSERT_EQ(playbacks[0].trackMutes.size(), 1u);
    EXPECT_EQ(playbacks[0].trackMutes[0].state, 2);

    const std::uint8_t other[16] = {1};
    EXPECT_EQ(qivKestoPreview_GetPlaybackStatus(&iface, 77, 3, other), 3);
    EXPECT_EQ(qivKestoPreview_GetPlaybackTime(&iface, 77, 3, other), -1);
    event.connectionId = 78;
    EXPECT_FALSE(OnPlaybackEvent(event)) << "no tracker for that connection";
    RemoveTracker(&iface, 77);
}

// Two threads report at once: each sees its own text although the first
// one's handler is still running when the second formats.
std::mutex gHandlerLock;
std::condition_variable gHandlerTurn;
int gHandlerStep = 0;
std::string gFirstSeen;

const char* OrderedHandler(const char* text)
{
    std::unique_lock<std::mutex> guard(gHandlerLock);
    if (std::strstr(text, "first") != nullptr) {
        gHandlerStep = 1;
        gHandlerTurn.notify_all();
        gHandlerTurn.wait_for(guard, std::chrono::seconds(60), [] { return gHandlerStep == 2; });
        gFirstSeen = text;
    } else {
        gHandlerStep = 2;
        gHandlerTurn.notify_all();
    }
    return text;
}

TEST_F(QivKestoPreviewInterfaceTest, RuntimeMessagesAreFormattedPerThread)
{
    qivKestoPreview_SetRuntimeErrorHandler(&iface, 0, OrderedHandler);
    std::thread first([] { qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W0000000001:first %d", 1); });
    {
        std::unique_lock<std::mutex> guard(gHandlerLock);
        ASSERT_TRUE(gHandlerTurn.wait_for(guard, std::chrono::seconds(60), [] { return gHandlerStep == 1; }));
    }
    std::thread second([] { qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W0000000002:second %d", 2); });
    second.join();
    first.join();
    EXPECT_EQ(gFirstSeen, "W0000000001:first 1");
    qivKestoPreview_SetRuntimeErrorHandler(&iface, 0, nullptr);
}

TEST_F(QivKestoPreviewInterfaceTest, ConcurrencyBothSlotsTakeCommandsFromTwoThreadsAndCloseWhileReportsArrive)
{
    // Slot 1: a game over TCP that reports playbacks without pause.
    FakeTarget game(QIVKESTO_PROTOCOL_VERSION);
    const std::uint8_t guid[16] = {3};
    game.Repeat(PacketBuilder(QIVKESTO_PACKET_PLAYBACK_STARTED)
                    .Int(QIVKESTO_PARAM_PLAYBACK_ID, 1)
                    .Guid(QIVKESTO_PARAM_GUID, guid)
                    .Int(QIVKESTO_PARAM_PREVIEW_CONTEXT, 0x80000001u)
                    .Build());
    const std::int32_t remote = OpenTo(game, 1);
    ASSERT_GT(remote, 0);
    // Slot 0: the runtime of this process, set up for preview.
    const std::int32_t local = qivKestoPreview_Open(&iface, "", 0, 1);
    ASSERT_GT(local, 0);
    HostConnector* localConnector = qivKestoPreview_FindConnector(&iface, local);
    HostConnector* remoteConnector = qivKestoPreview_FindConnector(&iface, remote);
    ASSERT_NE(localConnector, nullptr);
    ASSERT_NE(remoteConnector, nullptr);
    ASSERT_NE(localConnector->SetupPreview(KfPreviewRuntimeConfig{}), 0);
    localConnector->AllocateWaveVoicePool(4);
    // Registered while the runtime's server runs on its own thread: the
    // locks are taken in the server's own order (ThreadSanitizer reports an
    // inversion).
    const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
    std::ifstream in(std::string(fixtures != nullptr ? fixtures : "../fixtures") + "/kcf/SampleGame-1.33.kcf",
                     std::ios::binary);
    const Bytes kcf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(kcf.empty());
    EXPECT_NE(localConnector->SendConfigurationData(static_cast<std::int64_t>(kcf.size()), kcf.data()), 0);
    EXPECT_TRUE(localConnector->UpdateConfigurationData(kcf.data(), static_cast<std::int64_t>(kcf.size())));

    std::thread first([&] {
        for (int i = 0; i < 40; ++i) {
            const std::uint32_t player = localConnector->CreatePlayer();
            localConnector->SetPlayerVolume(player, 0.5F);
            localConnector->StartPlayer(player);
            localConnector->StopPlayer(player);
            localConnector->DestroyPlayer(player);
            qivKestoPreview_IsConnected(&iface, local);
        }
    });
    std::thread second([&] {
        for (int i = 0; i < 200; ++i) {
            const std::uint32_t player = remoteConnector->CreatePlayer();
            remoteConnector->StartPlayer(player);
            remoteConnector->SetGameVariableById(static_cast<std::uint32_t>(i), 0.25F);
            std::vector<QivKestoPreviewPlayback> playbacks;
            qivKestoPreview_GetPlaybacks(&iface, &playbacks, remote);
            qivKestoPreview_GetCpuLoad(&iface, remote, nullptr);
        }
    });
    first.join();
    second.join();
    EXPECT_TRUE(WaitUntil([&] {
        std::vector<QivKestoPreviewPlayback> playbacks;
        qivKestoPreview_GetPlaybacks(&iface, &playbacks, remote);
        return playbacks.size() == 1;
    }));
    EXPECT_EQ(qivKestoPreview_Close(&iface, remote), 1);
    EXPECT_EQ(qivKestoPreview_Close(&iface, local), 1);
}

}  // namespace
