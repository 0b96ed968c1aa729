#include "profiler/core/LogVocabulary.h"
#include "profiler/timeline/ProfilerTimelineSettingDialog.h"
#include "profiler/timeline/ProfilerTimelineTrack.h"
#include "profiler/window/ProfilerSettings.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace Qivx::Zel2::Profiler {
namespace {

// 100 µs per pixel, header 10 px, shown range (0, 100,000): x = 10 + t / 100.
class TrackTest : public ::testing::Test {
protected:
    TrackTest()
    {
        props->SetTrackHeaderWidth(10);
        props->SetUsPerPixel(100.0);
        props->SetShowRange({0, 100'000});
        manager->SetLogRange({0, 50'000});
        track.geometry = QRect(0, 0, 1010, 40);
        track.SetShown(true);
    }
    static TimelineLogItem Cue(std::uint64_t playback, std::uint64_t start, std::uint64_t end)
    {
        TimelineLogItem item;
        item.itemType = kLogItemCue;
        item.playbackId = playback;
        item.time = start;
        item.endTime = end;
        return item;
    }
    static TimelineLogItem Voice(std::uint64_t playback, std::uint64_t voice, std::uint64_t start, std::uint64_t end)
    {
        TimelineLogItem item = Cue(playback, start, end);
        item.itemType = kLogItemVoice;
        item.voiceId = voice;
        return item;
    }
    QImage Painted()
    {
        QImage image(1010, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        track.Paint(painter);
        return image;
    }
    QRect Rect(const TimelineLogItem& item)
    {
        QRect r;
        EXPECT_TRUE(track.GetItemRect(item, r));
        return r;
    }

    std::shared_ptr<ProfilerSequencerManager> manager = std::make_shared<ProfilerSequencerManager>();
    std::shared_ptr<ProfilerSequencerProperties> props = std::make_shared<ProfilerSequencerProperties>();
    ProfilerTimelineTrack track{"Music", manager, props, 10};
};

TEST_F(TrackTest, ASecondRecordOfAPlaybackMovesItsBox)
{
    track.AppendItem(Cue(7, 1000, kOpenTime));
    track.AppendItem(Cue(7, 1000, 3000));
    EXPECT_EQ(track.SlotCount(), 1u);
    EXPECT_EQ(track.FindPlayback(7)->item.endTime, 3000u);
    EXPECT_EQ(Rect(Cue(7, 1000, 3000)), QRect(QPoint(20, 2), QPoint(40, 37)));
    TimelineLogItem other = Cue(7, 0, 0);
    other.itemType = kLogItemPlayer;
    track.AppendItem(other);
    EXPECT_EQ(track.SlotCount(), 1u) << "only cue and voice items stay";
}

TEST_F(TrackTest, OpenSpansReachTheLoggedEndOrTheRightEdge)
{
    EXPECT_EQ(Rect(Cue(1, 1000, kOpenTime)).right(), 10 + 500) << "the logged end";
    EXPECT_EQ(Rect(Voice(1, 2, 1000, kOpenTime)).top(), 2 + 36 / 2) << "voices take the lower half";
    manager->SetLogRange({0, kOpenTime});
    EXPECT_EQ(Rect(Cue(1, 1000, kOpenTime)).right(), 1010) << "no logged end: the right edge";
    QRect r;
    EXPECT_FALSE(track.GetItemRect(Cue(1, 200'000, kOpenTime), r)) << "starts after the shown range";
}

TEST_F(TrackTest, CoveredBoxesAreALineOrNothing)
{
    const QColor fill = QColor::fromHsv(30, 230, 220, 255);
    // The first box starts one pixel before the next and ends inside it.
    track.AppendItem(Cue(1, 10'000, 20'000));
    track.AppendItem(Cue(2, 10'100, 30'000));
    QImage shot = Painted();
    EXPECT_EQ(shot.pixel(110, 20), QColor(84, 84, 89).rgba()) << "nothing of the covered box left of the line";
    EXPECT_EQ(shot.pixel(120, 20), fill.rgba()) << "the next box is drawn";

    // Starting at the same pixel the covered box is not drawn at all.
    ProfilerTimelineTrack same{"Same", manager, props, 10};
    same.geometry = track.geometry;
    same.SetShown(true);
    same.AppendItem(Cue(1, 10'000, 12'000));
    same.AppendItem(Cue(2, 10'050, 30'000));
    QImage image(1010, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    same.Paint(painter);
    painter.end();
    EXPECT_EQ(image.pixel(130, 20), fill.rgba()) << "only the covering box";
    EXPECT_EQ(image.pixel(110, 20), QColor(Qt::darkGray).rgba()) << "the covering box's outline, no line of the covered one";
}

TEST_F(TrackTest, VirtualizedVoicesShowABarUntilTheyComeBack)
{
    track.AppendItem(Voice(1, 5, 0, kOpenTime));
    TimelineLogItem from = Voice(1, 5, 10'000, kOpenTime);
    track.BeginVirtualization(from);
    EXPECT_EQ(track.FindVoice(5)->virtualizations.back().second, kOpenTime);
    track.EndVirtualization(Voice(1, 5, 20'000, 0));
    EXPECT_EQ(track.FindVoice(5)->virtualizations.back(), (std::pair<std::uint64_t, std::uint64_t>{10'000, 20'000}));
    track.BeginVirtualization(Voice(1, 99, 1, 0)); // an unknown voice is ignored
    const QImage shot = Painted();
    const QColor bar = QColor::fromHsv(184, 230, 100, 255);
    int inside = 0;
    int outside = 0;
    for (int x = 0; x < 1010; ++x) {
        const bool hit = shot.pixel(x, 30) == bar.rgba() || shot.pixel(x, 31) == bar.rgba();
        (x > 110 && x < 210 ? inside : outside) += hit ? 1 : 0;
    }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

TEST_F(TrackTest, RemoveItemsBeforeKeepsOpenPlaybacksAndDropsTheVoicesOfEndedOnes)
{
    track.AppendItem(Cue(1, 0, 5000));
    track.AppendItem(Voice(1, 11, 0, 4000));
    track.AppendItem(Cue(2, 1000, kOpenTime));
    track.AppendItem(Voice(2, 12, 1000, 2000));
    track.AppendItem(Cue(3, 8000, 9000));
    track.RemoveItemsBefore(6000);
    EXPECT_EQ(track.FindPlayback(1), nullptr);
    EXPECT_EQ(track.FindVoice(11), nullptr);
    EXPECT_NE(track.FindPlayback(2), nullptr) << "open";
    EXPECT_NE(track.FindVoice(12), nullptr) << "its playback stays";
    EXPECT_NE(track.FindPlayback(3), nullptr);
    EXPECT_EQ(track.SlotCount(), 3u);
    track.RemoveItemsAfter(5000);
    EXPECT_EQ(track.FindPlayback(3), nullptr);
    EXPECT_EQ(track.GetItemsAtTime(1500).size(), 2u);
}

TEST_F(TrackTest, PressesSelectTheTopmostBoxAndCtrlAsksForTheTool)
{
    track.AppendItem(Cue(1, 1000, 40'000));
    track.AppendItem(Cue(2, 5000, 9000));
    int selected = 0;
    int tool = 0;
    std::uint64_t lastPlayback = 0;
    QObject::connect(&track, &ProfilerTimelineTrack::selectedItem, [&](const TimelineLogItem& item) {
        ++selected;
        lastPlayback = item.playbackId;
    });
    QObject::connect(&track, &ProfilerTimelineTrack::notifyToolItem, [&](const TimelineLogItem&) { ++tool; });
    const auto press = [&](int x, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(x, 20), button, button, modifiers);
        return track.HandleMousePress(&event);
    };
    EXPECT_TRUE(press(80, Qt::LeftButton, Qt::ControlModifier));
    EXPECT_EQ(lastPlayback, 2u) << "the later box is on top";
    EXPECT_EQ(tool, 1);
    EXPECT_TRUE(track.FindPlayback(2)->selected);
    EXPECT_TRUE(press(300, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(lastPlayback, 1u);
    EXPECT_EQ(tool, 1) << "Ctrl with Shift only selects";
    EXPECT_FALSE(track.FindPlayback(2)->selected);
    EXPECT_FALSE(press(5, Qt::LeftButton, Qt::NoModifier)) << "the header";
    EXPECT_FALSE(press(300, Qt::RightButton, Qt::NoModifier));
    EXPECT_EQ(selected, 2);
    EXPECT_TRUE(track.FindPlayback(1)->selected);
}

TEST_F(TrackTest, HeightNeverFallsBelowTwenty)
{
    props->SetTrackHeightStep(-2);
    for (int i = 0; i < 20; ++i)
        track.ApplyHeightStep();
    EXPECT_EQ(track.geometry.height(), ProfilerTimelineTrack::kMinimumHeight);
    props->SetTrackHeightStep(-30);
    ProfilerTimelineTrack fresh{"Fresh", manager, props, 10};
    EXPECT_EQ(fresh.geometry.height(), 20);
}

TEST_F(TrackTest, TavenCurvesAreDrawnOnlyForControlsTheSettingsShow)
{
    OpenProfilerSettings()->remove("timeline");
    ProfilerTimelineSettingDialog settings;
    settings.AddTavenControl("Pitch");
    track.SetTavenSettings(&settings);
    TimelineLogItem value;
    const auto add = [&](const char* control, std::uint64_t time, float level) {
        value.time = time;
        value.value.Set(level);
        track.AddTavenValue(control, value);
    };
    add("Pitch", 10'000, 0.5F);
    add("Pitch", 20'000, 1.0F);
    add("Gain", 10'000, 0.25F);
    const QImage image = Painted();
    const QRgb pitch = settings.GetTavenControlColor("Pitch").rgb();
    EXPECT_EQ(image.pixel(160, 20), pitch) << "the step at 0.5 between the two points";
    EXPECT_EQ(image.pixel(210, 10), pitch) << "the rise to 1.0 at the second point";
    EXPECT_EQ(image.pixel(400, 0), pitch) << "the last level runs on to the logged end";
    EXPECT_NE(image.pixel(600, 0), pitch) << "and no further";
    EXPECT_EQ(image.pixel(160, 30), track.GetBackgroundColor().rgb()) << "an unlisted control is not drawn";
}

} // namespace
} // namespace Qivx::Zel2::Profiler
