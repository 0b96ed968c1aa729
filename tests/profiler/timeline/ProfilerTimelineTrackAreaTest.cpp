#include "profiler/core/LogVocabulary.h"
#include "profiler/objects/generated/Commands.h"
#include "profiler/timeline/ProfilerTimelineTrackArea.h"
#include "profiler/timeline/StringPool.h"
#include "profiler/window/ProfilerSettings.h"
#include "profiler/window/ProfilerViewManager.h"
#include "tests/profiler/window/WindowRecords.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

// Header 180 px, 1600 µs per pixel from 0: x = 180 + t / 1600.
class TrackAreaTest : public ::testing::Test {
protected:
    TrackAreaTest()
    {
        auto store = OpenProfilerSettings();
        store->remove("timeline");
        store->remove("TimelineTrackHeaderWidth");
        store->sync();
        area = std::make_unique<ProfilerTimelineTrackArea>(&hub, &pool, props, &frame);
        area->resize(1100, 300);
        QObject::connect(area.get(), &ProfilerSequencerTimelineBase::UpdateTrackHeight, [this] { ++arranged; });
        QObject::connect(area.get(), &ProfilerTimelineTrackArea::RequestUpdatePropertyViewer,
                         [this] { ++viewerUpdates; });
        QObject::connect(area.get(), &ProfilerTimelineTrackArea::selectedItem,
                         [this](const TimelineLogItem& item) { selected.push_back(item.LogId()); });
    }
    TimelineLogItem Item(std::uint8_t type, std::uint8_t action, std::uint64_t logId, std::uint64_t time)
    {
        TimelineLogItem item;
        item.object = QivProfilerTest::MakeCommand<Objects::CommandBaseObject>(86, logId, time);
        item.itemType = type;
        item.actionType = action;
        item.time = time;
        item.endTime = time + 100'000;
        return item;
    }
    TimelineLogItem Cue(const char* cue, std::uint64_t player, std::uint64_t playback, std::uint64_t logId,
                        std::uint64_t time, std::uint8_t action = kLogActionPlay)
    {
        TimelineLogItem item = Item(kLogItemCue, action, logId, time);
        item.cueSheetNameId = pool.Intern("Sheet");
        item.cueNameId = pool.Intern(cue);
        item.playerHandle = player;
        item.playbackId = playback;
        return item;
    }

    ProfilerViewManager hub{nullptr};
    StringPool pool;
    std::shared_ptr<ProfilerSequencerProperties> props = std::make_shared<ProfilerSequencerProperties>();
    QWidget frame;
    std::unique_ptr<ProfilerTimelineTrackArea> area;
    int arranged = 0;
    int viewerUpdates = 0;
    std::vector<std::uint64_t> selected;
};

TEST_F(TrackAreaTest, TheSettingsDialogSwitchesTheTrackTypeAndMovesUpdatedTracks)
{
    area->AddLogsForBack({Cue("A", 0x10, 1, 1, 1000), Cue("B", 0x20, 2, 2, 2000)});
    ASSERT_EQ(area->CueTracks().tracks.size(), 2u);
    ASSERT_EQ(area->PlayerTracks().tracks.size(), 2u);
    EXPECT_EQ(area->TrackType(), ProfilerTimelineTrackArea::kCueTracks);
    ProfilerTimelineSettingDialog* dialog = area->SettingDialog();

    emit area->ShowFilterDialog();
    EXPECT_TRUE(dialog->isVisible());
    const int before = arranged;
    dialog->PlayerTrackButton()->click();
    dialog->ApplyButton()->click();
    EXPECT_EQ(area->TrackType(), ProfilerTimelineTrackArea::kPlayerTracks);
    EXPECT_EQ(arranged, before + 1) << "arranged once";
    EXPECT_EQ(viewerUpdates, 1);
    EXPECT_TRUE(area->PlayerTracks().tracks.front()->IsShown());
    EXPECT_FALSE(area->CueTracks().tracks.front()->IsShown());
    dialog->ApplyButton()->click();
    EXPECT_EQ(arranged, before + 1) << "unchanged settings arrange nothing";
    EXPECT_EQ(viewerUpdates, 2);

    // With the option on, a new record for the second track moves it up.
    const ProfilerTimelineTrack* second = area->CueTracks().tracks[1];
    area->AddLogsForBack({Cue("B", 0x20, 3, 3, 3000)});
    EXPECT_EQ(area->CueTracks().tracks[1], second) << "off: the order of creation stays";
    dialog->MoveUpdatedTracksBox()->click();
    dialog->OkButton()->click();
    EXPECT_FALSE(dialog->isVisible()) << "OK hides it";
    area->AddLogsForBack({Cue("B", 0x20, 4, 4, 4000)});
    EXPECT_EQ(area->CueTracks().tracks.front(), second);
}

TEST_F(TrackAreaTest, MarkerItemsGoToTheStripAndSelectThere)
{
    TimelineLogItem kill = Item(kLogItemVoice, kLogActionKillByVoiceLimitation, 1, 160'000);
    kill.voiceId = 9;
    const TimelineLogItem limited = Cue("A", 0x10, 1, 2, 320'000, kLogActionStopByLimitation);
    const TimelineLogItem error = Item(kLogItemError, 0, 3, 480'000);
    area->AddLogsForBack({kill, limited, error});
    area->AddLogsForFront({kill, limited, error});
    EXPECT_EQ(area->Markers().Entries().size(), 3u) << "a window loaded again adds nothing";
    ASSERT_EQ(area->CueTracks().tracks.size(), 1u) << "the limitation is on its track too";
    EXPECT_EQ(area->CueTracks().tracks.front()->PlaybackCount(), 1u);
    EXPECT_EQ(area->CueTracks().tracks.front()->VoiceCount(), 0u) << "the voice limit is only a marker";

    area->SelectLogItem(limited);
    EXPECT_TRUE(area->Markers().Entries()[1].selected);
    EXPECT_FALSE(area->CueTracks().tracks.front()->FindPlayback(1)->selected) << "the marker, not the track";

    // A press on the error's box (x 480) selects it everywhere.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(485, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area.get(), &press);
    EXPECT_EQ(selected, std::vector<std::uint64_t>{3});
    EXPECT_TRUE(area->Markers().Entries()[2].selected);
    EXPECT_FALSE(area->Markers().Entries()[1].selected);

    // The selected marker's line runs down over the tracks in 0xFEFEFE.
    const QImage image = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(image.pixel(480, 200), qRgb(0xFE, 0xFE, 0xFE));
    EXPECT_NE(image.pixel(380, 200), qRgb(0xFE, 0xFE, 0xFE));

    area->loadedFront = 320'000;
    area->RemoveLogsBefore();
    EXPECT_EQ(area->Markers().Entries().size(), 1u);
    area->ClearAll();
    EXPECT_TRUE(area->Markers().Entries().empty());
}

} // namespace
} // namespace Qivx::Zel2::Profiler
