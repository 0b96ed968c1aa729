// The timeline while logging the game program playing the built sample: the
// cue-name slip it makes every two seconds reaches the marker strip.
#include "profiler/core/LogVocabulary.h"
#include "profiler/timeline/ProfilerTimeline.h"
#include "profiler/timeline/ProfilerTimelineSequencer.h"
#include "profiler/timeline/ProfilerTimelineTrackArea.h"
#include "profiler/window/ProfilerWindow.h"
#include "tests/profiler/window/GameProgram.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"
#include "tests/profiler/window/WidgetShot.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"

#include <QDockWidget>
#include <QImage>

#include <gtest/gtest.h>

#include <string>

namespace Qivx::Zel2::Profiler {
namespace {

bool HasErrorMarker(const ProfilerTimelineTrackArea& area)
{
    for (const MarkerEntry& entry : area.Markers().Entries())
        if (entry.item.itemType == kLogItemError)
            return true;
    return false;
}

// Pixels of the error marker's colour in the top rows of a picture.
int ErrorPixels(const QImage& picture, int rows)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    TimelineLogItem item;
    item.itemType = kLogItemError;
    const QRgb error = MarkerStyleOf(item).color.rgb();
    int count = 0;
    for (int y = 0; y < rows && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == error ? 1 : 0;
    return count;
}

TEST(ProfilerTimelineGameTest, TheGamesProvokedErrorIsAMarkerInTheTimelineDock)
{
    const QivTest::SampleProjectBuild& build = QivTest::SampleProjectBuild::Get();
    ASSERT_TRUE(build.ok) << build.log;
    QivProfilerTest::GameProgram game({"--play", QString::fromStdString(build.outputs.string()), "--provoke-error"});

    QivProfilerTest::WindowHost host;
    View::ProfilerWindow& window = host.Window();
    window.resize(1400, 900);
    window.show();
    QDockWidget* dock = nullptr;
    for (QDockWidget* candidate : window.GetDocks())
        dock = candidate->objectName() == "Timeline" ? candidate : dock;
    ASSERT_NE(dock, nullptr);
    auto* timeline = dynamic_cast<ProfilerTimeline*>(dock->widget());
    ASSERT_NE(timeline, nullptr);
    ProfilerTimelineTrackArea& area = *timeline->Sequencer()->Area();

    QivProfilerTest::GameRecording recording(host, game.port);
    ASSERT_TRUE(recording.Connected());
    const bool live = QivProfilerTest::WaitFor([&] { return HasErrorMarker(area); }, 20000);
    // A second more, so the marker is not at the very end of the shown range.
    QivProfilerTest::Settle(1200);
    recording.Stop();
    ASSERT_TRUE(live) << "no error marker while logging the game";
    EXPECT_GT(ErrorPixels(area.grab().toImage(), ProfilerTimelineTrackArea::kStripHeight), 200)
        << "a box of 21 x 23 pixels in the strip";
    const QImage shot = QivTest::SaveWidgetShot(*dock, QStringLiteral("ProfilerTimelineGameError"));
    EXPECT_GT(QivTest::DistinctColours(shot), 8);
    EXPECT_GT(ErrorPixels(shot, shot.height()), 200);
}

} // namespace
} // namespace Qivx::Zel2::Profiler
