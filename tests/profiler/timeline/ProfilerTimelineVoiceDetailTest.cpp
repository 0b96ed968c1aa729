#include "profiler/core/ProfilerImpl.h"
#include "profiler/timeline/ProfilerTimeline.h"
#include "profiler/timeline/ProfilerTimelineSequencer.h"
#include "profiler/timeline/ProfilerTimelineTrackArea.h"
#include "profiler/timeline/ProfilerTimelineVoiceDetail.h"
#include "profiler/window/ProfilerViewManager.h"
#include "profiler/window/ProfilerWindow.h"
#include "tests/profiler/objects/RecordBuilder.h"
#include "tests/profiler/window/ProfilerHubSupport.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

using QivProfilerTest::RecordBuilder;

constexpr std::uint64_t kVoiceLogBase = 1'000'000;
// Three playbacks of one player, each with one voice: the first voice stays
// at or below 2, the second goes to 2.5, the third has no volume records.
// The volumes of the first two interleave in time.
constexpr std::uint64_t kQuiet = 0x9000, kLoud = 0x9001, kSilent = 0x9002;

void RecordVoices(QivProfilerTest::WindowHost& host, const std::string& name, int volumesPerVoice = 4)
{
    ProfilerImpl_v1_2 recorder;
    std::string path = host.Root();
    recorder.Notify(8, {path.data()});
    std::int32_t mode = -1;
    std::string folder = name;
    EXPECT_TRUE(recorder.Notify(0, {&mode, folder.data()}));
    std::uint64_t logId = 1;
    std::vector<std::vector<std::uint8_t>> bytes{QivProfilerTest::Hub::StartRecord(logId++, kVoiceLogBase)};
    bytes.push_back(RecordBuilder(2081).TimeStamp(kVoiceLogBase + 1000).LogId(logId++).Handle(42, 0x10).Bytes());
    const std::uint64_t voices[] = {kQuiet, kLoud, kSilent};
    for (int i = 0; i < 3; ++i) {
        const std::uint64_t playback = 0x100 + std::uint64_t(i);
        const std::uint64_t at = kVoiceLogBase + 10'000 + std::uint64_t(i) * 1'000;
        bytes.push_back(RecordBuilder(2086)
                            .TimeStamp(at)
                            .LogId(logId++)
                            .Handle(42, 0x10)
                            .U32(51, std::uint32_t(playback))
                            .Text(72, i == 0 ? "Quiet" : i == 1 ? "Loud" : "Silent")
                            .Text(123, "Sheet")
                            .U64(456, playback)
                            .Bytes());
        bytes.push_back(
            RecordBuilder(2131).TimeStamp(at + 100).LogId(logId++).U64(456, playback).U64(459, voices[i]).Bytes());
    }
    for (int k = 0; k < volumesPerVoice; ++k) {
        const std::uint64_t at = kVoiceLogBase + 20'000 + std::uint64_t(k) * 10'000;
        const float quiet = 0.5F + 0.5F * float(k % 4);
        const float loud = k == 1 ? 2.5F : 1.0F;
        bytes.push_back(RecordBuilder(2125)
                            .TimeStamp(at)
                            .LogId(logId++)
                            .U64(456, 0x100)
                            .U64(459, kQuiet)
                            .Float(120, quiet)
                            .Bytes());
        bytes.push_back(RecordBuilder(2125)
                            .TimeStamp(at + 1)
                            .LogId(logId++)
                            .U64(456, 0x101)
                            .U64(459, kLoud)
                            .Float(120, loud)
                            .Bytes());
    }
    const std::uint64_t end = kVoiceLogBase + 30'000 + std::uint64_t(volumesPerVoice) * 10'000;
    for (int i = 0; i < 3; ++i)
        bytes.push_back(RecordBuilder(2126)
                            .TimeStamp(end + std::uint64_t(i))
                            .LogId(logId++)
                            .U64(456, 0x100 + std::uint64_t(i))
                            .U64(459, voices[i])
                            .Bytes());
    for (const auto& record : bytes) {
        const auto* header = reinterpret_cast<const QivTcpLogHeader*>(record.data());
        recorder.PushRecords(&header, 1);
    }
    recorder.GetCore().Flush();
    recorder.Notify(1, {});
}

ProfilerTimeline* TimelinePane(View::ProfilerWindow& window)
{
    for (QDockWidget* dock : window.GetDocks())
        if (dock->objectName() == "Timeline")
            return dynamic_cast<ProfilerTimeline*>(dock->widget());
    return nullptr;
}

class VoiceDetailTest : public ::testing::Test {
protected:
    void Open(const std::string& name, int volumesPerVoice = 4)
    {
        RecordVoices(host, name, volumesPerVoice);
        View::ProfilerWindow& window = host.Window();
        window.resize(1400, 900);
        window.show();
        window.LoadLog(name.c_str(), int(name.size()));
        QCoreApplication::processEvents();
        timeline = TimelinePane(window);
        ASSERT_NE(timeline, nullptr);
        timeline->VoiceDetailToggle()->click();
        detail = timeline->VoiceDetail();
        ASSERT_TRUE(detail->isVisible());
    }
    // The voice's life on the axis, as the log's book has it.
    std::pair<double, double> Life(std::uint64_t voice)
    {
        ProfilerViewManager& hub = host.Window().GetViewManager();
        const PlaybackInfo info = hub.GetPlaybackManager()->GetVoiceInfo(voice);
        return {double(hub.ToRelativeTime(info.startTime)), double(hub.ToRelativeTime(info.endTime))};
    }

    QivProfilerTest::WindowHost host;
    ProfilerTimeline* timeline = nullptr;
    ProfilerTimelineVoiceDetail* detail = nullptr;
};

TEST_F(VoiceDetailTest, AVoicesVolumesOverItsLifeWithTheRangeTheyNeed)
{
    Open("voices");
    EXPECT_EQ(detail->State(), ProfilerTimelineVoiceDetail::NotSelected);

    detail->LoadVoice(kQuiet);
    EXPECT_TRUE(detail->GetGraphData(0).empty()) << "nothing is drawn while loading";
    detail->WaitForWorker();
    EXPECT_EQ(detail->State(), ProfilerTimelineVoiceDetail::Graph);
    const auto quiet = Life(kQuiet);
    const ProfilerTimelineVoiceDetail::Series expected{
        {quiet.first, 0.0}, {20'000, 0.5}, {30'000, 1.0}, {40'000, 1.5}, {50'000, 2.0}, {quiet.second, 2.0}};
    EXPECT_EQ(detail->Points(), expected) << "the other voice's volumes are left out";
    EXPECT_EQ(detail->YMaximum(), 2.0);

    detail->LoadVoice(kLoud);
    detail->WaitForWorker();
    EXPECT_EQ(detail->Points().size(), 6u);
    EXPECT_EQ(detail->YMaximum(), 5.0) << "a volume of 2.5";

    detail->LoadVoice(kSilent);
    detail->WaitForWorker();
    const auto silent = Life(kSilent);
    EXPECT_EQ(detail->Points(), (ProfilerTimelineVoiceDetail::Series{{silent.first, 0.0}, {silent.second, 0.0}}))
        << "a flat line at 0 from its start to its end";
    EXPECT_EQ(detail->YMaximum(), 2.0);

    // A voice the book does not know changes nothing.
    detail->LoadVoice(0x7777);
    EXPECT_FALSE(detail->IsLoading());
    EXPECT_EQ(detail->Points().size(), 2u);

    // The axis is the tracks' axis.
    const auto props = timeline->Sequencer()->properties;
    detail->UpdateView();
    EXPECT_EQ(detail->XMinimum(), double(props->GetShowRange().first));
    EXPECT_DOUBLE_EQ(detail->XMaximum(), detail->XMinimum() +
                                             props->GetUsPerPixel() * (detail->width() - props->GetTrackHeaderWidth()));
}

TEST_F(VoiceDetailTest, SelectingAVoiceInTheTimelineFillsTheGraph)
{
    Open("select");
    ProfilerTimelineTrackArea* area = timeline->Sequencer()->Area();
    const ProfilerTimelineTrack::TrackItemBase* box = nullptr;
    const ProfilerTimelineTrack* owner = nullptr;
    for (const ProfilerTimelineTrack* track : area->CueTracks().tracks)
        if (const auto* found = track->FindVoice(kQuiet)) {
            box = found;
            owner = track;
        }
    ASSERT_NE(box, nullptr);
    QRect r;
    ASSERT_TRUE(owner->GetItemRect(box->item, r));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(r.center()), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &press);
    detail->WaitForWorker();
    EXPECT_EQ(detail->State(), ProfilerTimelineVoiceDetail::Graph);
    EXPECT_EQ(detail->Points().size(), 6u);

    // Selecting a cue afterwards says that no voice is selected.
    const ProfilerTimelineTrack::TrackItemBase* cue = owner->FindPlayback(0x100);
    ASSERT_NE(cue, nullptr);
    host.Window().GetViewManager().BroadcastSelection(nullptr, cue->item.LogId());
    EXPECT_EQ(detail->State(), ProfilerTimelineVoiceDetail::NotSelected);
}

TEST(ProfilerTimelineVoiceDetailConcurrencyTest, ClosingTheWindowOrSwitchingVoicesWhileLoadingIsClean)
{
    for (int round = 0; round < 3; ++round) {
        QivProfilerTest::WindowHost host;
        RecordVoices(host, "busy", 3000);
        View::ProfilerWindow& window = host.Window();
        window.resize(1200, 800);
        window.show();
        window.LoadLog("busy", 4);
        ProfilerTimeline* timeline = TimelinePane(window);
        ASSERT_NE(timeline, nullptr);
        ProfilerTimelineVoiceDetail* detail = timeline->VoiceDetail();
        for (int i = 0; i <= round; ++i) {
            detail->LoadVoice(kQuiet);
            detail->LoadVoice(kLoud);
        }
        if (round == 2) {
            detail->WaitForWorker();
            EXPECT_EQ(detail->Points().size(), 3002u);
        }
        // The window goes with the host while the last load may still run.
    }
}

} // namespace
} // namespace Qivx::Zel2::Profiler
