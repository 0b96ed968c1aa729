#include "profiler/meters/ProfilerLocationViewer.h"

#include "profiler/meters/SpaceController.h"
#include "profiler/meters/SpaceViews.h"
#include "tests/profiler/objects/RecordBuilder.h"
#include "views/widgets/IgnoreWheelWidgets.h"
#include "tests/profiler/window/ProfilerHubSupport.h"

#include <QCoreApplication>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace Qivx::Zel2::Profiler {
namespace ProfilerLocationViewerTestCases {

using QivProfilerTest::RecordBuilder;

constexpr std::uint64_t kOrigin = 1'000'000;
constexpr std::uint16_t kSourceHn = 49, kListenerHn = 50, kPosition = 164, kForward = 166, kUpward = 167,
                        kResult3dPos = 175, kPlaybackUnique = 456, kVoiceUnique = 459;

std::vector<std::uint8_t> Allocation(std::uint64_t logId, std::uint64_t time, std::uint64_t voice, std::uint64_t source)
{
    return RecordBuilder(2131)
        .TimeStamp(kOrigin + time)
        .LogId(logId)
        .U64(kPlaybackUnique, 0x900)
        .U64(kVoiceUnique, voice)
        .U8(kResult3dPos, 1)
        .Handle(kSourceHn, source)
        .Bytes();
}

std::vector<std::uint8_t> SourceMove(std::uint64_t logId, std::uint64_t time, std::uint64_t source, float x, float z)
{
    return RecordBuilder(2143)
        .TimeStamp(kOrigin + time)
        .LogId(logId)
        .Handle(kSourceHn, source)
        .Vector(kPosition, x, 1.0F, z)
        .Bytes();
}

std::vector<std::uint8_t> ListenerMove(std::uint64_t logId, std::uint64_t time, std::uint64_t listener, float x)
{
    return RecordBuilder(2144)
        .TimeStamp(kOrigin + time)
        .LogId(logId)
        .Handle(kListenerHn, listener)
        .Vector(kPosition, x, 0.0F, 0.0F)
        .Vector(kForward, 0.0F, 0.0F, 1.0F)
        .Vector(kUpward, 0.0F, 1.0F, 0.0F)
        .Bytes();
}

// A pane on a hub over a real instance, fed a logging session with one
// listener and one voice whose source moves.
struct PaneFixture : ::testing::Test {
    QivProfilerTest::Hub hub;
    ProfilerLocationViewer pane{&hub.hub, nullptr};

    void SetUp() override
    {
        hub.hub.AddListener(&pane);
        hub.StartLog();
        // As the window relays it.
        hub.hub.BroadcastLogStarted(nullptr, nullptr);
        hub.Push(QivProfilerTest::Hub::StartRecord(1, kOrigin));
        hub.Push(RecordBuilder(2085).TimeStamp(kOrigin + 50).LogId(2).Handle(kListenerHn, 0xA).Bytes());
        hub.Push(ListenerMove(3, 100, 0xA, 0.0F));
        hub.Push(Allocation(4, 200, 0x77, 0x50));
        hub.Push(SourceMove(5, 300, 0x50, 10.0F, 30.0F));
        hub.Push(SourceMove(6, 500, 0x50, 20.0F, 40.0F));
        hub.hub.OnTimeElapsed(16'000);
    }
    void TearDown() override { hub.hub.RemoveListener(&pane); }

    ProfilerLocationLogger& Logger() { return *pane.Logger(); }
};

TEST_F(PaneFixture, LiveRecordsReachTheLoggerAndSelectionShowsTheRecordsMoment)
{
    ASSERT_EQ(Logger().Voices().size(), 1u);
    EXPECT_EQ(Logger().Voices().at(0x77)->positions.size(), 2u);
    EXPECT_EQ(Logger().ListenerTracks().at(0xA).size(), 1u);
    EXPECT_EQ(pane.Controller()->ListenerBox()->count(), 2) << "None and the listener";
    EXPECT_EQ(Logger().CurrentTime(), 500u) << "following the newest record";
    EXPECT_FALSE(pane.Controller()->Mapper()->IsDisplayEnabled()) << "placeholder while logging";

    // A selection from another pane shows the record's moment.
    QivProfilerTest::NotedPane other;
    hub.hub.BroadcastSelection(&other, 4);
    EXPECT_EQ(Logger().CurrentTime(), 200u);
    EXPECT_EQ(Logger().SelectedVoiceId(), 0x77u);
    ASSERT_EQ(Logger().Sources().size(), 1u);
    EXPECT_TRUE(Logger().Sources()[0]->selected);
    EXPECT_EQ(Logger().Sources()[0]->viewPosition, (LocationVector{10.0F, 1.0F, 30.0F}));
    EXPECT_EQ(pane.Controller()->Mapper()->AboveMarkers().size(), 1u) << "drawn at once";

    // Its own broadcasts are ignored.
    hub.hub.BroadcastSelection(&pane, 6);
    EXPECT_EQ(Logger().CurrentTime(), 200u);
    // An unknown log id is ignored too.
    hub.hub.BroadcastSelection(&other, 999);
    EXPECT_EQ(Logger().CurrentTime(), 200u);
}

TEST_F(PaneFixture, TimesInsideTheLoadedWindowOnlyMoveTheMoment)
{
    const TimeRange loaded = pane.LoadedWindow();
    EXPECT_EQ(loaded.second, Logger().CurrentTime());
    QivProfilerTest::NotedPane other;
    hub.hub.BroadcastSelectTime(&other, {0, 0}, loaded.first);
    hub.hub.BroadcastSelectTime(&other, {0, 0}, loaded.second);
    EXPECT_EQ(pane.LoadedWindow(), loaded);
    EXPECT_TRUE(pane.IsFollowing());
    EXPECT_EQ(Logger().Voices().size(), 1u);

    // Outside it: following stops and a window of the same width is loaded.
    hub.hub.BroadcastSelectTime(&other, {0, 0}, loaded.second + 10'000'000);
    EXPECT_FALSE(pane.IsFollowing());
    EXPECT_FALSE(hub.hub.GetSequencerManager()->IsAutoScroll());
    EXPECT_EQ(pane.LoadedWindow().second - pane.LoadedWindow().first, loaded.second - loaded.first);
}

TEST_F(PaneFixture, NotFollowingStillIngestsButKeepsWindowAndMoment)
{
    hub.hub.BroadcastFlag(nullptr, false);
    const TimeRange loaded = pane.LoadedWindow();
    const std::uint64_t shown = Logger().CurrentTime();
    hub.Push(SourceMove(7, 900, 0x50, 30.0F, 50.0F));
    hub.hub.OnTimeElapsed(16'000);
    EXPECT_EQ(Logger().Voices().at(0x77)->positions.size(), 3u);
    EXPECT_EQ(pane.LoadedWindow(), loaded);
    EXPECT_EQ(Logger().CurrentTime(), shown);
}

TEST_F(PaneFixture, WheelZoomsByFiveUnlessOnlyShiftIsHeld)
{
    const auto turn = [&](Qt::KeyboardModifiers modifiers, int delta) {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&pane, &event);
        return pane.Controller()->Properties()->range;
    };
    EXPECT_FLOAT_EQ(turn(Qt::ShiftModifier | Qt::ControlModifier, 120), 105.0F);
    EXPECT_FLOAT_EQ(turn(Qt::ShiftModifier, 120), 105.8F);
    EXPECT_FLOAT_EQ(turn(Qt::NoModifier, -120), 100.8F);
    EXPECT_FLOAT_EQ(turn(Qt::NoModifier, 0), 100.8F);
}

TEST(LocationPane, LoadWindowAroundASelectedTime)
{
    const struct {
        std::uint64_t time;
        TimeRange log;
        TimeRange loaded;
        TimeRange expected;
    } cases[] = {
        {100'000, {0, 1'000'000}, {0, 1000}, {99'500, 100'500}},
        {100, {0, 1'000'000}, {5000, 7000}, {0, 2000}},
        {600, {500, 1'000'000}, {5000, 7000}, {500, 2500}},
        {999'900, {0, 1'000'000}, {0, 1000}, {999'000, 1'000'000}},
        {5000, {0, 1'000'000}, {7000, 7000}, {5000, 5000}},
        // Next to the loaded window: still the width, holding the time.
        {7100, {0, 1'000'000}, {5000, 7000}, {6100, 8100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProfilerLocationViewer::ComputeLoadWindow(c.time, c.log, c.loaded), c.expected) << c.time;
}

} // namespace ProfilerLocationViewerTestCases
} // namespace Qivx::Zel2::Profiler
