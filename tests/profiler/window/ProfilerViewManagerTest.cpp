#include "profiler/window/ProfilerViewManager.h"

#include "profiler/core/ProfilerImpl.h"
#include "profiler/timeline/ProfilerSequencerManager.h"
#include "profiler/timeline/ProfilerTimeline.h"
#include "profiler/timeline/ProfilerTimelineSequencer.h"
#include "profiler/timeline/ProfilerTimelineTrack.h"
#include "profiler/timeline/ProfilerTimelineTrackArea.h"
#include "tests/profiler/window/ProfilerHubSupport.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"

#include <QCoreApplication>
#include <QDockWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace Qivx::Zel2::Profiler;
using QivProfilerTest::Hub;
using QivProfilerTest::NotedPane;

constexpr std::uint64_t kAllOnes = ~std::uint64_t(0);
constexpr std::uint64_t kStart = 1'000'000;

TEST(ProfilerViewManagerTest, ListenersAreUniqueAndDetachOnce)
{
    ProfilerViewManager hub(nullptr);
    NotedPane first;
    NotedPane second;
    hub.AddListener(&first);
    hub.AddListener(&first);
    hub.AddListener(nullptr);
    hub.AddListener(&second);
    ASSERT_EQ(hub.GetListeners().size(), 2U);

    // A pane gets its own broadcast back, with itself as the sender.
    hub.BroadcastSelection(&first, 7);
    EXPECT_EQ(first.selectionSenders, std::vector<NotedPane::Sender>{&first});
    EXPECT_EQ(second.selectionSenders, std::vector<NotedPane::Sender>{&first});

    hub.RemoveListener(&first);
    hub.RemoveListener(nullptr);
    EXPECT_EQ(hub.GetListeners(), std::vector<ProfilerViewEventInterface*>{&second});
    EXPECT_EQ(first.events, std::vector<std::string>{"Detached"});
    EXPECT_TRUE(second.events.empty());

    ProfilerViewManager lonely(nullptr);
    lonely.BroadcastFlag(nullptr, false);
    EXPECT_FALSE(lonely.IsAutoScroll());
}

TEST(ProfilerViewManagerTest, TimesSaturateAndClampToTheStart)
{
    Hub fixture;
    ProfilerViewManager& hub = fixture.hub;
    // Before any start record.
    EXPECT_EQ(hub.ToRelativeTime(5), 0U);
    EXPECT_EQ(hub.ToRelativeRange(5, 9), (TimeRange{0, 0}));

    fixture.StartLog();
    fixture.Push(Hub::StartRecord(1, 10));
    hub.OnTimeElapsed(16'000);
    ASSERT_EQ(hub.GetStartTime(), 10U);
    struct Case {
        TimeRange in;
        TimeRange relative;
    };
    const Case cases[] = {
        {{kAllOnes, kAllOnes}, {0, kAllOnes}},
        {{5, 8}, {0, 0}},
        {{12, 30}, {2, 20}},
        {{5, kAllOnes}, {0, kAllOnes}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hub.ToRelativeRange(c.in), c.relative) << c.in.first << ", " << c.in.second;
    EXPECT_EQ(hub.ToAbsoluteTime(kAllOnes - 5), kAllOnes);
    EXPECT_EQ(hub.ToAbsoluteTime(kAllOnes - 10), kAllOnes);
    EXPECT_EQ(hub.ToAbsoluteTime(kAllOnes - 11), kAllOnes - 1);
    EXPECT_EQ(hub.ToAbsoluteRange({0, 5}), (TimeRange{10, 15}));
}

TEST(ProfilerViewManagerTest, TicksHoldBackObjectsUntilTheStartRecordAndCountThemOnce)
{
    Hub fixture;
    ProfilerViewManager& hub = fixture.hub;
    fixture.StartLog();
    EXPECT_EQ(fixture.pane.events, std::vector<std::string>{"AutoScroll on"});
    EXPECT_TRUE(hub.IsLogging());

    fixture.Push(Hub::ErrorRecord(3, kStart - 10, "E: before the start"));
    fixture.Push(Hub::ErrorRecord(2, kStart - 20, "W: before the start"));
    hub.OnTimeElapsed(16'000);
    hub.OnTimeElapsed(16'000);
    // Held back in log-id order, reported with the unchanged current time.
    EXPECT_EQ(fixture.pane.batches, (std::vector<std::vector<std::uint64_t>>{{2, 3}, {2, 3}}));
    EXPECT_EQ(fixture.pane.elapsedTimes, (std::vector<std::uint64_t>{0, 0}));
    EXPECT_EQ(hub.GetSummary()->errorCount, 1);
    EXPECT_EQ(hub.GetSummary()->warningCount, 1);

    fixture.Push(Hub::StartRecord(4, kStart));
    fixture.Push(Hub::ErrorRecord(5, kStart + 2'000, "E: after"));
    fixture.Push(Hub::StartRecord(6, kStart + 3'000));
    const std::uint64_t latest = hub.OnTimeElapsed(16'000);
    EXPECT_EQ(latest, kStart + 3'000);
    EXPECT_EQ(hub.GetStartTime(), kStart) << "a second start record is ignored";
    EXPECT_EQ(fixture.pane.batches.back(), (std::vector<std::uint64_t>{2, 3, 4, 5, 6}));
    EXPECT_EQ(fixture.pane.elapsedTimes.back(), 3'000U);
    const LogSummary& summary = *hub.GetSummary();
    EXPECT_EQ(summary.errorCount, 2);
    EXPECT_EQ(summary.warningCount, 1);
    EXPECT_EQ(summary.totalLogCount, 6U);
    EXPECT_EQ(summary.serverTop, kStart);
    EXPECT_EQ(summary.serverEnd, kStart + 3'000);
    EXPECT_EQ(summary.viewEnd, 3'000U);
    EXPECT_TRUE(hub.GetNewLogs().empty()) << "the batch is emptied after the tick";

    // A record without a log id sorts last and counts for none.
    fixture.Push(Hub::ErrorRecord(7, kStart + 4'000, "W: numbered"));
    fixture.Push(Hub::ErrorRecord(kAllOnes, kStart + 4'500, "W: no log id"));
    hub.OnTimeElapsed(16'000);
    EXPECT_EQ(hub.GetSummary()->totalLogCount, 7U);
    fixture.Push(Hub::ErrorRecord(kAllOnes, kStart + 5'000, "W: no log id"));
    hub.OnTimeElapsed(16'000);
    EXPECT_EQ(hub.GetSummary()->totalLogCount, 7U);
}

// The core starts its logging thread before it announces the log: the
// start record may reach the hub first and must survive the announcement.
TEST(ProfilerViewManagerTest, RecordsHandedOverBeforeTheLogStartNoticeBelongToTheLog)
{
    Hub fixture;
    ProfilerViewManager& hub = fixture.hub;
    ASSERT_TRUE(fixture.instance.Notify(0, {}));
    fixture.Push(Hub::StartRecord(1, kStart));
    hub.LogStarted(nullptr, nullptr);
    fixture.Push(Hub::ErrorRecord(2, kStart + 2'000, "E: after"));
    hub.OnTimeElapsed(16'000);
    EXPECT_EQ(hub.GetStartTime(), kStart);
    EXPECT_EQ(fixture.pane.batches.back(), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(fixture.pane.elapsedTimes.back(), 2'000U);
}

TEST(ProfilerViewManagerTest, ErrorTextsCountByTheirFirstLetter)
{
    struct Case {
        const char* text;
        int errors;
        int warnings;
    };
    for (const Case& c : {Case{"E1:broken", 1, 0}, Case{"W1:odd", 0, 1}, Case{"", 0, 0}, Case{"I:note", 0, 0}}) {
        Hub fixture;
        fixture.StartLog();
        fixture.Push(Hub::StartRecord(1, kStart));
        fixture.Push(Hub::ErrorRecord(2, kStart + 1, c.text));
        fixture.hub.OnTimeElapsed(16'000);
        EXPECT_EQ(fixture.hub.GetSummary()->errorCount, c.errors) << '"' << c.text << '"';
        EXPECT_EQ(fixture.hub.GetSummary()->warningCount, c.warnings) << '"' << c.text << '"';
    }
}

TEST(ProfilerViewManagerTest, TheShownWindowFollowsOnlyFromThirtySecondsAndWithAutoFollow)
{
    struct Case {
        std::uint64_t length;
        bool follow;
        TimeRange shown;
    };
    constexpr std::uint64_t kWidth = 12'000'000;
    const Case cases[] = {
        {29'900'000, true, {0, 29'900'000}},
        {29'900'000, false, {0, 29'900'000}},
        {30'000'000, true, {30'000'000 - kWidth, 30'000'000}},
        {30'000'000, false, {1'000, 1'000 + kWidth}},
    };
    for (const Case& c : cases) {
        Hub fixture;
        fixture.StartLog();
        auto sequencer = fixture.hub.GetSequencerManager();
        fixture.Push(Hub::StartRecord(1, kStart));
        fixture.hub.OnTimeElapsed(16'000);
        sequencer->SetShowRange({1'000, 1'000 + kWidth});
        sequencer->SetAutoScroll(c.follow);
        fixture.Push(Hub::ErrorRecord(2, kStart + c.length, ""));
        fixture.hub.OnTimeElapsed(16'000);
        EXPECT_EQ(sequencer->GetLogRange(), (TimeRange{0, c.length}));
        EXPECT_EQ(sequencer->GetShowRange(), c.shown) << c.length << (c.follow ? " following" : " still");
    }
}

TEST(ProfilerViewManagerTest, StopRecordsTheLastPendingTimeAndDropsThePending)
{
    Hub fixture;
    fixture.StartLog();
    fixture.Push(Hub::StartRecord(1, kStart));
    fixture.hub.OnTimeElapsed(16'000);
    fixture.Push(Hub::ErrorRecord(2, kStart + 500, "E"));
    fixture.Push(Hub::ErrorRecord(3, kStart + 900, "E"));
    fixture.hub.LogStopped(nullptr, nullptr);
    EXPECT_FALSE(fixture.hub.IsLogging());
    EXPECT_EQ(fixture.hub.GetSummary()->serverEnd, kStart + 900);
    fixture.hub.OnTimeElapsed(16'000);
    EXPECT_EQ(fixture.pane.batches.back(), std::vector<std::uint64_t>{}) << "pending objects are dropped";
    EXPECT_EQ(fixture.hub.GetSummary()->errorCount, 0);
}

TEST(ProfilerViewManagerTest, PlayersCountOncePerHandleAndAgainInTheNextLog)
{
    constexpr std::uint32_t kCreate = 81;
    constexpr std::uint32_t kDestroy = 26;
    Hub fixture;
    ProfilerViewManager& hub = fixture.hub;
    fixture.StartLog();
    fixture.Push(Hub::StartRecord(1, kStart));
    fixture.Push(Hub::PlayerRecord(kCreate, 2, kStart + 1, 0xA0));
    fixture.Push(Hub::PlayerRecord(kCreate, 3, kStart + 2, 0xA0));
    fixture.Push(Hub::PlayerRecord(kCreate, 4, kStart + 3, 0xB0));
    fixture.Push(Hub::PlayerRecord(kDestroy, 5, kStart + 4, 0xA0));
    hub.OnTimeElapsed(16'000);
    EXPECT_EQ(hub.GetSummary()->playerCreateCount, 2);
    EXPECT_EQ(hub.GetSummary()->playerDestroyCount, 1);

    // The next log's players reuse the handles.
    hub.AllReset(nullptr, nullptr);
    EXPECT_EQ(hub.GetSummary()->playerCreateCount, 0);
    EXPECT_EQ(hub.GetStartTime(), kAllOnes);
    fixture.Push(Hub::StartRecord(6, kStart + 10));
    fixture.Push(Hub::PlayerRecord(kCreate, 7, kStart + 11, 0xA0));
    hub.OnTimeElapsed(16'000);
    EXPECT_EQ(hub.GetSummary()->playerCreateCount, 1);
}

} // namespace

namespace {

struct FixedFilter : ProfilerFilterDialog {
    bool on = true;
    std::vector<FilterItem> items;
    bool IsFilterEnabled() const override { return on; }
    const std::vector<FilterItem>& GetFilterItems() const override { return items; }
};

TEST(ProfilerViewManagerTest, TheItemFilterKeepsWhatAnEnabledEntryOfItsKindMatches)
{
    ProfilerViewManager hub(nullptr);
    FixedFilter filter;
    filter.items = {
        {true, 2, FilterItem::CompleteMatch, "Explosion"},
        {true, 2, FilterItem::PartialMatch, "Footsteps_Grass"},
        {false, 2, FilterItem::CompleteMatch, "Disabled"},
        {true, 4, FilterItem::CompleteMatch, "Sheet"},
    };
    EXPECT_FALSE(hub.IsFilteredOut(2, "anything")) << "no filter set";
    hub.SetFilterDialog(&filter);
    struct Case {
        int kind;
        const char* name;
        bool filteredOut;
    };
    const Case cases[] = {
        {2, "Explosion", false}, {2, "Explo", true},     {2, "Footsteps", false}, {2, "Footsteps_Grass_2", true},
        {2, "Disabled", true},   {4, "Explosion", true}, {4, "Sheet", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hub.IsFilteredOut(c.kind, c.name), c.filteredOut) << c.kind << " " << c.name;
    filter.on = false;
    EXPECT_FALSE(hub.IsFilteredOut(2, "Explo"));
    filter.on = true;
    hub.LogStarted(nullptr, nullptr);
    EXPECT_FALSE(hub.IsFilteredOut(2, "Explo")) << "nothing is filtered while logging";
}

} // namespace

namespace {

// A game's configuration records carry time 0, a minute before its start
// record, and the session's players are reported just before the start: the
// stored log's times count from the start record and its first objects hold
// the session, so the player has its track.
TEST(ProfilerViewManagerTest, AStoredLogWhoseFirstRecordsHaveNoTimeCountsFromItsStart)
{
    constexpr std::uint64_t kLogStart = 60'000'000;
    QivProfilerTest::WindowHost host;
    {
        ProfilerImpl_v1_2 recorder;
        std::string root = host.Root();
        recorder.Notify(8, {root.data()});
        std::int32_t mode = -1;
        std::string name = "config-at-zero";
        ASSERT_TRUE(recorder.Notify(0, {&mode, name.data()}));
        const std::vector<std::uint8_t> records[] = {
            Hub::ErrorRecord(1, 0, "W:config"), Hub::PlayerRecord(81, 2, kLogStart - 100'000, 0xA0),
            Hub::StartRecord(3, kLogStart), Hub::ErrorRecord(4, kLogStart + 2'000'000, "E:late")};
        for (const auto& record : records) {
            const auto* header = reinterpret_cast<const QivTcpLogHeader*>(record.data());
            recorder.PushRecords(&header, 1);
        }
        recorder.GetCore().Flush();
        recorder.Notify(1, {});
    }
    View::ProfilerWindow& window = host.Window();
    window.resize(1200, 800);
    window.show();
    window.LoadLog("config-at-zero", 14);
    QCoreApplication::processEvents();
    ProfilerViewManager& hub = window.GetViewManager();
    EXPECT_EQ(hub.GetStartTime(), kLogStart);
    EXPECT_EQ(hub.ToRelativeTime(kLogStart + 2'000'000), 2'000'000U);
    EXPECT_EQ(hub.GetSequencerManager()->GetLogRange().second, 2'000'000U);
    ProfilerTimeline* timeline = nullptr;
    for (QDockWidget* dock : window.GetDocks())
        if (dock->objectName() == "Timeline")
            timeline = dynamic_cast<ProfilerTimeline*>(dock->widget());
    ASSERT_NE(timeline, nullptr);
    const auto& players = timeline->Sequencer()->Area()->PlayerTracks().tracks;
    ASSERT_EQ(players.size(), 1U);
    EXPECT_EQ(players.front()->GetKey(), 0xA0U);
}

} // namespace
