#include "profiler/core/LogVocabulary.h"
#include "profiler/core/PlaybackManager.h"
#include "profiler/core/ProfilerImpl.h"
#include "profiler/timeline/ProfilerTimeline.h"
#include "profiler/timeline/ProfilerTimelineOverview.h"
#include "profiler/timeline/ProfilerTimelineSequencer.h"
#include "profiler/timeline/ProfilerTimelineTrackArea.h"
#include "profiler/timeline/ProfilerTimelineVoiceDetail.h"
#include "profiler/window/ProfilerViewManager.h"
#include "tests/profiler/objects/RecordBuilder.h"
#include "tests/profiler/window/ProfilerHubSupport.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"
#include "tests/profiler/window/WidgetShot.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

using QivProfilerTest::DockPane;

using QivProfilerTest::RecordBuilder;

constexpr std::uint64_t kBase = 1'000'000;
const char* const kCues[] = {"Music", "Steps", "Voice"};

// Two players; a playback every 500 ms cycling over three cues, each with a
// voice, freed 300 ms later; CPU samples every 100 ms.
std::string RecordSession(QivProfilerTest::WindowHost& host, const std::string& name, int playbacks,
                          bool endThem = true)
{
    ProfilerImpl_v1_2 recorder;
    std::string path = host.Root();
    recorder.Notify(8, {path.data()});
    std::int32_t mode = -1;
    std::string folder = name;
    EXPECT_TRUE(recorder.Notify(0, {&mode, folder.data()}));
    std::uint64_t logId = 1;
    std::vector<std::vector<std::uint8_t>> bytes{QivProfilerTest::Hub::StartRecord(logId++, kBase)};
    for (std::uint64_t player : {0x10, 0x20})
        bytes.push_back(RecordBuilder(2081).TimeStamp(kBase + 1000).LogId(logId++).Handle(42, player).Bytes());
    for (int i = 0; i < playbacks; ++i) {
        const std::uint64_t at = kBase + 10'000 + std::uint64_t(i) * 500'000;
        const std::uint64_t playback = 0x100 + std::uint64_t(i);
        const std::uint64_t voice = 0x9000 + std::uint64_t(i);
        bytes.push_back(RecordBuilder(2086)
                            .TimeStamp(at)
                            .LogId(logId++)
                            .Handle(42, i % 2 == 0 ? 0x10 : 0x20)
                            .U32(51, std::uint32_t(playback))
                            .Text(72, kCues[i % 3])
                            .Text(123, "Sheet")
                            .U64(456, playback)
                            .Bytes());
        bytes.push_back(
            RecordBuilder(2131).TimeStamp(at + 10'000).LogId(logId++).U64(456, playback).U64(459, voice).Bytes());
        if (endThem) {
            bytes.push_back(
                RecordBuilder(2126).TimeStamp(at + 250'000).LogId(logId++).U64(456, playback).U64(459, voice).Bytes());
            bytes.push_back(RecordBuilder(2059)
                                .TimeStamp(at + 300'000)
                                .LogId(logId++)
                                .U32(51, std::uint32_t(playback))
                                .U64(456, playback)
                                .Bytes());
        }
        for (int k = 0; k < 5; ++k)
            bytes.push_back(RecordBuilder(2138)
                                .TimeStamp(at + std::uint64_t(k) * 100'000)
                                .LogId(logId++)
                                .Float(136, float((i * 5 + k) % 30))
                                .U32(137, std::uint32_t((i + k) % 12))
                                .Bytes());
    }
    for (const auto& record : bytes) {
        const auto* header = reinterpret_cast<const QivTcpLogHeader*>(record.data());
        recorder.PushRecords(&header, 1);
    }
    recorder.GetCore().Flush();
    recorder.Notify(1, {});
    return path + "/" + name;
}


struct SelectionListener : ProfilerViewEventInterface {
    std::vector<std::uint64_t> logIds;
    std::vector<bool> flags;
    void LogSelected(ProfilerViewEventInterface*, std::uint64_t logId) override { logIds.push_back(logId); }
    void AutoScrollChanged(ProfilerViewEventInterface*, bool on) override { flags.push_back(on); }
};

TEST(ProfilerTimelineTest, VerticalBarAndHeaderLimits)
{
    const VerticalScrollRange range = VerticalScrollRangeFor(300, 200);
    EXPECT_EQ(range.minimum, -24);
    EXPECT_EQ(range.maximum, 124);
    EXPECT_EQ(range.pageStep, 152);
    const struct {
        int x, width, minimum, out;
    } drags[] = {{10, 1000, 180, 180}, {900, 1000, 180, 500}, {300, 1000, 180, 300}, {300, 200, 180, 180}};
    for (const auto& d : drags)
        EXPECT_EQ(ProfilerTimelineTrackArea::ClampHeaderWidth(d.x, d.width, d.minimum), d.out) << d.x;
}

TEST(ProfilerTimelineTest, AStoredSessionShowsATrackPerCueAndPlayerWithTheBookTimes)
{
    QivProfilerTest::WindowHost host;
    RecordSession(host, "session", 18);
    View::ProfilerWindow& window = host.Window();
    auto* timeline = DockPane<ProfilerTimeline>(window, "Timeline");
    auto* overview = DockPane<ProfilerTimelineOverview>(window, "OverView");
    ASSERT_NE(timeline, nullptr);
    ASSERT_NE(overview, nullptr);
    window.resize(1400, 900);
    window.show();
    window.LoadLog("session", 7);
    overview->WaitForWorker();
    QCoreApplication::processEvents();

    ProfilerTimelineTrackArea* area = timeline->Sequencer()->Area();
    ASSERT_EQ(area->CueTracks().tracks.size(), 3u);
    EXPECT_EQ(area->PlayerTracks().tracks.size(), 2u);
    EXPECT_EQ(area->PlayerLogCount(), 2u);
    std::set<QString> titles;
    for (const ProfilerTimelineTrack* track : area->CueTracks().tracks)
        titles.insert(track->name);
    EXPECT_EQ(titles, (std::set<QString>{"[Sheet] Music", "[Sheet] Steps", "[Sheet] Voice"}));
    int top = ProfilerTimelineTrackArea::kStripHeight;
    for (std::size_t i = 0; i < area->CueTracks().tracks.size(); ++i) {
        const ProfilerTimelineTrack* track = area->CueTracks().tracks[i];
        EXPECT_EQ(track->geometry.top(), top) << "stacked from the strip without gaps";
        EXPECT_EQ(track->GetBackgroundColor().rgba(), i % 2 == 0 ? 0xFF545459u : 0xFF4A4A4Fu);
        top += track->geometry.height();
    }

    // Every playback and voice in the log core's book has its box, at its time.
    ProfilerViewManager& hub = window.GetViewManager();
    std::size_t boxes = 0;
    std::size_t voices = 0;
    for (const ProfilerTimelineTrack* track : area->CueTracks().tracks) {
        boxes += track->PlaybackCount();
        voices += track->VoiceCount();
    }
    std::size_t cues = 0;
    for (const PlaybackInfo& record : hub.GetPlaybackManager()->GetPlaybackRecords()) {
        if (record.kind != kPlaybackKindCue)
            continue;
        ++cues;
        const ProfilerTimelineTrack::TrackItemBase* box = nullptr;
        for (const ProfilerTimelineTrack* track : area->CueTracks().tracks)
            box = box != nullptr ? box : track->FindPlayback(record.playbackId);
        ASSERT_NE(box, nullptr) << record.playbackId;
        EXPECT_EQ(box->item.time, hub.ToRelativeTime(record.startTime));
        EXPECT_EQ(box->item.endTime, hub.ToRelativeTime(record.endTime));
    }
    EXPECT_EQ(cues, 18u);
    EXPECT_EQ(boxes, cues);
    EXPECT_EQ(voices, cues);
    EXPECT_FALSE(overview->VoiceBars().empty());

    const QImage shot = QivTest::SaveWidgetShot(*timeline, QStringLiteral("ProfilerTimelinePane"));
    EXPECT_GT(QivTest::DistinctColours(shot), 8);
    const QImage strip = QivTest::SaveWidgetShot(*overview, QStringLiteral("ProfilerTimelineOverView"));
    EXPECT_GT(QivTest::DistinctColours(strip), 3);

    // A click on a cue box selects its record everywhere and stops following.
    SelectionListener listener;
    hub.AddListener(&listener);
    const ProfilerTimelineTrack* first = area->CueTracks().tracks.front();
    const auto* box = first->FindPlayback(0x100);
    ASSERT_NE(box, nullptr);
    QRect r;
    ASSERT_TRUE(first->GetItemRect(box->item, r));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(r.center()), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &press);
    hub.RemoveListener(&listener);
    ASSERT_EQ(listener.logIds.size(), 1u);
    EXPECT_EQ(listener.logIds[0], box->item.LogId());
    ASSERT_FALSE(listener.flags.empty());
    EXPECT_FALSE(listener.flags.front()) << "auto-scroll off";
    EXPECT_TRUE(first->FindPlayback(0x100)->selected);

    QToolButton* toggle = timeline->VoiceDetailToggle();
    toggle->click();
    toggle->click();
    EXPECT_TRUE(timeline->VoiceDetail()->isHidden());
    EXPECT_EQ(toggle->arrowType(), Qt::RightArrow);
}

TEST(ProfilerTimelineTest, PlaybacksThatNeverEndReachTheLogEnd)
{
    QivProfilerTest::WindowHost host;
    RecordSession(host, "open", 6, false);
    View::ProfilerWindow& window = host.Window();
    auto* timeline = DockPane<ProfilerTimeline>(window, "Timeline");
    ASSERT_NE(timeline, nullptr);
    window.resize(1200, 800);
    window.show();
    window.LoadLog("open", 4);
    QCoreApplication::processEvents();
    ProfilerTimelineTrackArea* area = timeline->Sequencer()->Area();
    ASSERT_EQ(area->CueTracks().tracks.size(), 3u);
    for (const ProfilerTimelineTrack* track : area->CueTracks().tracks) {
        EXPECT_EQ(track->PlaybackCount(), 2u);
        const auto alive = track->GetItemsAtTime(4'000'000);
        EXPECT_EQ(alive.size(), 4u) << "two playbacks and their voices are still open";
    }
}

} // namespace
} // namespace Qivx::Zel2::Profiler
