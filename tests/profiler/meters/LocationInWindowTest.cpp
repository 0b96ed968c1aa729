// A log recorded from the runtime while a cue plays through a moving 3D
// source heard by a moving listener, opened in the main window: selecting
// the voice's record shows its source in the Location dock.
// The runtime's headers come before Qt's, whose "slots" keyword macro would
// rename a runtime member.
#include "runtime/playback/spatial/QivKestoEx3d.h"
#include "runtime/log/QivKestoLogRecord.h"
#include "tests/profiler/OfflineCueSheet.h"
#include "tests/runtime/LogCapture.h"

#include "profiler/core/ProfilerImpl.h"
#include "profiler/meters/ProfilerLocationViewer.h"
#include "profiler/meters/SpaceController.h"
#include "profiler/meters/SpaceViews.h"
#include "profiler/objects/generated/Commands.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"
#include "tests/profiler/window/WidgetShot.h"
#include "views/widgets/IgnoreWheelWidgets.h"

#include <QCoreApplication>
#include <QDockWidget>

#include <gtest/gtest.h>

#include <string>

namespace Qivx::Zel2::Profiler {
namespace LocationInWindowTestCases {


constexpr std::uint8_t kVoiceCategory = 7;
constexpr std::int64_t kVoiceId = 5'000'001;
constexpr std::int64_t kPlaybackId = 1'000'001;

// Records the session into `root`/`name`. The 3D source and the listener
// are the runtime's own, moved through its API; this runtime's voices do not
// log where they sound from, so the voice placed by the source is written
// through the runtime's record writer, as its monitor writes such a voice.
void RecordMovingSource(const std::string& root, const std::string& name)
{
    QivProfilerTest::OfflineCueSheet sheet(8);
    ASSERT_NE(sheet.Kcb(), nullptr);
    ProfilerImpl_v1_2 profiler;
    std::string rootText = root;
    profiler.Notify(8, {rootText.data()});
    std::int32_t mode = -1;
    std::string folder = name;
    ASSERT_TRUE(profiler.Notify(0, {&mode, folder.data()}));
    {
        LogCapture log(0xFFFFFFFFU, true);
        QivProfilerTest::MoveMonitorRecords(profiler);
        QivKestoEx3dListenerHn listener = qivKestoEx3dListener_Create(nullptr, nullptr, 0);
        QivKestoEx3dSourceHn source = qivKestoEx3dSource_Create(nullptr, nullptr, 0);
        ASSERT_NE(listener, nullptr);
        ASSERT_NE(source, nullptr);
        const QivKestoExVector front{0.0F, 0.0F, 1.0F};
        const QivKestoExVector up{0.0F, 1.0F, 0.0F};
        qivKestoEx3dListener_SetOrientation(listener, &front, &up);
        qivKestoEx3dListener_Update(listener);
        const QivKestoExVector start{0.0F, 5.0F, 40.0F};
        qivKestoEx3dSource_SetPosition(source, &start);
        qivKestoEx3dSource_Update(source);
        sheet.Harness().Execute(1);

        QivKestoLogRecord(kVoiceCategory)
            .Int("QivKestoSoundVoiceId_unique64", kVoiceId)
            .Int("ExPlaybackId_unique64", kPlaybackId)
            .Int("StreamType", 0)
            .Int("Result3dPos", 1)
            .Int("RackId", 0)
            .Pointer("QivKestoEx3dSourceHn", source)
            .Write("SoundVoice_Allocate");
        QivProfilerTest::MoveMonitorRecords(profiler);
        for (int step = 1; step <= 12; ++step) {
            const QivKestoExVector at{float(step) * 3.0F, 5.0F, 40.0F - float(step)};
            qivKestoEx3dSource_SetPosition(source, &at);
            qivKestoEx3dSource_Update(source);
            const QivKestoExVector heard{float(step) * 0.5F, 0.0F, 0.0F};
            qivKestoEx3dListener_SetPosition(listener, &heard);
            qivKestoEx3dListener_Update(listener);
            sheet.Harness().Execute(1);
            QivProfilerTest::MoveMonitorRecords(profiler);
        }
        QivKestoLogRecord(kVoiceCategory)
            .Int("QivKestoSoundVoiceId_unique64", kVoiceId)
            .Int("ExPlaybackId_unique64", kPlaybackId)
            .Int("VoiceStopReason", 3)
            .Write("qivkestosoundvoice_FreeVoice");
        qivKestoEx3dSource_Destroy(source);
        qivKestoEx3dListener_Destroy(listener);
        QivProfilerTest::MoveMonitorRecords(profiler);
    }
    ASSERT_TRUE(profiler.Notify(1, {}));
}

TEST(LocationInWindow, SelectingAVoicesRecordShowsItsSourceInTheLocationDock)
{
    QivProfilerTest::WindowHost host;
    ASSERT_NO_FATAL_FAILURE(RecordMovingSource(host.Root(), "moving"));
    View::ProfilerWindow& window = host.Window();
    QDockWidget* dock = window.findChild<QDockWidget*>("Location");
    ASSERT_NE(dock, nullptr);
    auto* pane = dynamic_cast<ProfilerLocationViewer*>(dock->widget());
    ASSERT_NE(pane, nullptr);
    window.resize(1400, 900);
    window.show();
    dock->show();
    window.resizeDocks({dock}, {520}, Qt::Horizontal);
    window.resizeDocks({dock}, {760}, Qt::Vertical);
    window.LoadLog("moving", 6);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pane->Controller()->Mapper()->IsDisplayEnabled());

    // The allocation of the voice that sounds through the 3D source.
    ProfilerViewManager& hub = window.GetViewManager();
    Objects::CommandBaseObjectPtr allocation;
    for (const Objects::CommandBaseObjectPtr& object : hub.GetAllLogs())
        if (const auto* voice = dynamic_cast<const Objects::SoundVoice_Allocate*>(object.get()); voice && voice->result3dPos)
            allocation = object;
    ASSERT_TRUE(allocation) << "no voice placed by a 3D source was recorded";
    const auto& voice = static_cast<const Objects::SoundVoice_Allocate&>(*allocation);
    EXPECT_NE(pane->Controller()->ListenerBox()->count(), 1) << "the listener is offered";

    hub.BroadcastSelection(nullptr, allocation->GetLogId());
    QCoreApplication::processEvents();
    ProfilerLocationLogger& logger = *pane->Logger();
    EXPECT_EQ(logger.CurrentTime(), hub.ToRelativeTime(allocation->GetTimeStamp()));
    EXPECT_EQ(logger.SelectedVoiceId(), voice.soundVoiceIdUnique64);
    LocationMomentSourcePtr shown;
    for (const LocationMomentSourcePtr& source : logger.Sources())
        if (source->selected)
            shown = source;
    ASSERT_TRUE(shown) << logger.Sources().size() << " sources at the record's time";
    EXPECT_EQ(shown->GetPosition()[1], 5.0F);
    EXPECT_EQ(pane->Controller()->Mapper()->AboveMarkers().size() + pane->Controller()->Mapper()->BelowMarkers().size(),
              logger.Sources().size());

    const QImage shot = QivTest::SaveWidgetShot(*dock, QStringLiteral("ProfilerWindowLocation"));
    EXPECT_GT(QivTest::DistinctColours(shot), 8);
    bool highlighted = false;
    for (int y = 0; y < shot.height() && !highlighted; ++y)
        for (int x = 0; x < shot.width() && !highlighted; ++x)
            highlighted = shot.pixel(x, y) == SpaceBase::kAboveHighlight.rgb();
    EXPECT_TRUE(highlighted) << "the selected source is drawn";
}

} // namespace LocationInWindowTestCases
} // namespace Qivx::Zel2::Profiler
