// The whole window on a stored session with every kind of record its panes
// show: each dock holds its pane, draws it, and the picture of the window is
// written (it is the one the user documentation shows).
#include "profiler/meters/ProfilerBusMeterArea.h"
#include "profiler/meters/ProfilerDetailLogViewer.h"
#include "profiler/meters/ProfilerLocationViewer.h"
#include "profiler/meters/SpaceController.h"
#include "profiler/meters/ProfilerMeter.h"
#include "profiler/meters/ProfilerSummaryViewer.h"
#include "profiler/textlog/ProfilerTextLog.h"
#include "profiler/textlog/ProfilerTextLogTable.h"
#include "profiler/textlog/ProfilerTextlogDataProvidor.h"
#include "profiler/timeline/ProfilerPerformance.h"
#include "profiler/timeline/ProfilerSequencerManager.h"
#include "profiler/timeline/ProfilerTimeline.h"
#include "profiler/timeline/ProfilerTimelineOverview.h"
#include "profiler/window/ProfilerMasterBus.h"
#include "profiler/window/ProfilerViewManager.h"
#include "tests/profiler/meters/MeterRecords.h"
#include "tests/profiler/objects/ParameterIds.h"
#include "tests/profiler/objects/RecordBuilder.h"
#include "tests/profiler/window/ProfilerHubSupport.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"
#include "tests/profiler/window/WidgetShot.h"
#include "views/widgets/IgnoreWheelWidgets.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace AllDocksTestCases {

using QivProfilerTest::RecordBuilder;
namespace Id = QivProfilerTest::Id;

constexpr std::uint16_t kParentPlaybackId = 110, kResult3dPos = 175, kUniquePlaybackId = 456, kUniqueVoiceId = 459,
                        kCueSheetName = 123;
constexpr std::uint64_t kStart = 1'000'000;
constexpr std::uint64_t kTick = 100'000;
constexpr int kTicks = 80;
constexpr std::uint64_t kListener = 0x6000;
const std::uint64_t kSources[] = {0x3000, 0x3100};
const std::uint64_t kPlayers[] = {0x1000, 0x1100};
const char* const kCues[] = {"Theme", "Steps", "Wind"};

float Momentary(int tick) { return -20.0F - float(tick % 10); }

struct Session {
    std::vector<std::vector<std::uint8_t>> records;
    // The log id and time of the allocation of a voice placed by a source.
    std::uint64_t voiceLogId = 0;
    std::uint64_t voiceTime = 0;
};

// Eight seconds of a game: two players start a cue every 700 ms, each with a
// voice placed by one of two circling 3D sources, freed half a second later;
// every 100 ms the sources move and a loudness report, the reports of two
// buses and a performance sample arrive; the listener walks every 500 ms and
// one cue name is wrong.
Session RecordWholeSession()
{
    using Make = std::function<std::vector<std::uint8_t>(std::uint64_t)>;
    std::vector<std::pair<std::uint64_t, Make>> events;
    const auto at = [&](std::uint64_t time, Make make) { events.emplace_back(kStart + time, std::move(make)); };
    const auto stamped = [](std::uint16_t code, std::uint64_t time) {
        RecordBuilder record(code);
        record.TimeStamp(kStart + time);
        return record;
    };
    at(0, [](std::uint64_t id) { return QivProfilerTest::Hub::StartRecord(id, kStart); });
    for (std::uint64_t player : kPlayers)
        at(1000, [=](std::uint64_t id) { return stamped(2081, 1000).Handle(Id::kPlayerHn, player).LogId(id).Bytes(); });
    for (int k = 0; k < kTicks; ++k) {
        const std::uint64_t time = 5000 + std::uint64_t(k) * kTick;
        for (int s = 0; s < 2; ++s) {
            const double angle = double(k) / 8.0 + s * 2.5;
            const float x = float(12.0 * std::cos(angle)), z = float(12.0 * std::sin(angle)), y = float(s * 3 - 1);
            at(time, [=](std::uint64_t id) {
                return stamped(2143, time)
                    .Handle(Id::kSourceHn, kSources[s])
                    .Vector(Id::kPosition, x, y, z)
                    .LogId(id)
                    .Bytes();
            });
        }
        const float wave = float(k % 10);
        at(time + 1, [=](std::uint64_t id) {
            return QivProfilerTest::LoudnessRecord(id, kStart + time + 1, Momentary(k), -22.5F - wave / 2, -24.25F);
        });
        at(time + 2, [=](std::uint64_t id) {
            return QivProfilerTest::BusRecord(id, kStart + time + 2, 1, "Reverb", {0.05F + wave / 100}, {0.03F});
        });
        at(time + 3, [=](std::uint64_t id) {
            return QivProfilerTest::BusRecord(id, kStart + time + 3, 0, "MasterOut",
                                              {0.2F + wave / 20, 0.15F + wave / 30}, {0.1F + wave / 40, 0.08F});
        });
        at(time + 4, [=](std::uint64_t id) {
            return stamped(2138, time + 4)
                .Float(Id::kCpuLoad, 4.0F + float((k * 7) % 11))
                .U32(Id::kNumUsedVoices, std::uint32_t(k % 3))
                .U32(Id::kAverageServerTime, 1500)
                .U32(Id::kAverageServerInterval, 16600)
                .U32(Id::kMaxServerTime, std::uint32_t(1800 + 200 * (k % 4)))
                .U32(Id::kMaxServerInterval, 17000)
                .LogId(id)
                .Bytes();
        });
        if (k % 5 == 0)
            at(time + 5, [=](std::uint64_t id) {
                return stamped(2144, time + 5)
                    .Handle(Id::kListenerHn, kListener)
                    .Vector(Id::kPosition, float(k) / 10.0F, 0.0F, 0.0F)
                    .Vector(Id::kForward, 0.0F, 0.0F, 1.0F)
                    .Vector(Id::kUpward, 0.0F, 1.0F, 0.0F)
                    .LogId(id)
                    .Bytes();
            });
    }
    const int playbacks = 10;
    const std::uint64_t voiceOf = 4; // the voice the test selects
    Session session;
    for (int i = 0; i < playbacks; ++i) {
        const std::uint64_t time = 200'000 + std::uint64_t(i) * 700'000;
        const auto playback = std::uint32_t(0x100 + i);
        const std::uint64_t unique = 70 + std::uint64_t(i), voice = 900 + std::uint64_t(i);
        at(time, [=](std::uint64_t id) {
            return stamped(2086, time)
                .Handle(Id::kPlayerHn, kPlayers[i % 2])
                .Text(kCueSheetName, "BGM")
                .Text(Id::kCueName, kCues[i % 3])
                .U32(kParentPlaybackId, 0xFFFFFFFF)
                .U64(kUniquePlaybackId, unique)
                .U32(Id::kPlaybackId, playback)
                .LogId(id)
                .Bytes();
        });
        at(time + 10'000, [=, &session](std::uint64_t id) {
            if (std::uint64_t(i) == voiceOf) {
                session.voiceLogId = id;
                session.voiceTime = kStart + time + 10'000;
            }
            return stamped(2131, time + 10'000)
                .U64(kUniquePlaybackId, unique)
                .U64(kUniqueVoiceId, voice)
                .U8(kResult3dPos, 1)
                .U32(Id::kRackId, 0)
                .Handle(Id::kSourceHn, kSources[i % 2])
                .LogId(id)
                .Bytes();
        });
        at(time + 500'000, [=](std::uint64_t id) {
            return stamped(2126, time + 500'000)
                .U64(kUniquePlaybackId, unique)
                .U64(kUniqueVoiceId, voice)
                .LogId(id)
                .Bytes();
        });
        at(time + 550'000, [=](std::uint64_t id) {
            return stamped(2059, time + 550'000)
                .U32(Id::kPlaybackId, playback)
                .U64(kUniquePlaybackId, unique)
                .LogId(id)
                .Bytes();
        });
    }
    at(3'333'000, [](std::uint64_t id) {
        return QivProfilerTest::Hub::ErrorRecord(id, kStart + 3'333'000, "E2010030101:Invalid cue name.");
    });
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::uint64_t logId = 1;
    for (const auto& event : events)
        session.records.push_back(event.second(logId++));
    return session;
}

using QivProfilerTest::Settle;

struct PaneCase {
    const char* dock;
    std::function<bool(QWidget*)> isPane;
};

template <typename Pane>
PaneCase Expect(const char* dock)
{
    return {dock, [](QWidget* widget) { return dynamic_cast<Pane*>(widget) != nullptr; }};
}

TEST(ProfilerWindowAllDocks, EveryDockDrawsItsPaneOnAStoredSessionWithAVoiceSelected)
{
    QivProfilerTest::WindowHost host;
    Session session = RecordWholeSession();
    ASSERT_NE(session.voiceLogId, 0u);
    host.Store("session", session.records);
    View::ProfilerWindow& window = host.Window();
    window.resize(1600, 1000);
    window.show();
    QDockWidget* location = window.findChild<QDockWidget*>("Location");
    ASSERT_NE(location, nullptr);
    location->show();
    const auto dock = [&](const char* name) { return window.findChild<QDockWidget*>(name); };
    // Room for the lower right panes, so the picture reads.
    window.resizeDocks({dock("TextLog"), location}, {330, 560}, Qt::Vertical);
    window.resizeDocks({location, dock("DetailLog"), dock("MasterBus")}, {330, 500, 110}, Qt::Horizontal);
    window.LoadLog("session", 7);
    auto* textLog = dynamic_cast<ProfilerTextLog*>(dock("TextLog")->widget());
    ASSERT_NE(textLog, nullptr);
    textLog->Provider()->WaitForLoad();
    Settle(300);

    RowPtr voiceRow;
    {
        ProfilerTextLogTable* table = textLog->Table();
        std::lock_guard<std::mutex> lock(table->TableMutex());
        for (const RowPtr& row : table->Rows())
            if (row && row->LogId() == session.voiceLogId)
                voiceRow = row;
    }
    ASSERT_TRUE(voiceRow) << "the voice's row is among the text log's first rows";
    ProfilerViewManager& hub = window.GetViewManager();
    // The voice's time picked first (the master bus follows times only),
    // then its row, and the listener it is heard by.
    const std::uint64_t voiceTime = hub.ToRelativeTime(session.voiceTime);
    hub.BroadcastSelectTime(nullptr, hub.GetSequencerManager()->GetShowRange(), voiceTime);
    emit textLog->Table()->selectItem(voiceRow);
    auto* place = dynamic_cast<ProfilerLocationViewer*>(location->widget());
    ASSERT_NE(place, nullptr);
    QComboBox* listeners = place->Controller()->ListenerBox();
    ASSERT_EQ(listeners->count(), 2) << "no listener, and the session's one";
    listeners->setCurrentIndex(1);
    Settle(300);

    // What the selection shows: the voice's tree, its source, the loudness
    // at its time.
    auto* detail = dynamic_cast<ProfilerDetailLogViewer*>(dock("DetailLog")->widget());
    ASSERT_NE(detail, nullptr);
    const QList<QTreeWidgetItem*> ids = detail->Tree()->findItems("Unique Voice ID", Qt::MatchExactly, 0);
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(ids.front()->text(1), "904");
    const auto& sources = place->Logger()->Sources();
    EXPECT_TRUE(std::any_of(sources.begin(), sources.end(), [](const auto& source) { return source->selected; }))
        << sources.size() << " sources at the voice's time";
    auto* meter = dynamic_cast<ProfilerMeter*>(dock("Meter")->widget());
    ASSERT_NE(meter, nullptr);
    const auto& loudness = meter->View(MeterType::Loudness)->BusMeterArea()->Columns();
    ASSERT_EQ(loudness.size(), 3u);
    const int tick = int((session.voiceTime - kStart - 5000) / kTick);
    EXPECT_NEAR(loudness[0].meter->Label()->Value(), Momentary(tick), 1e-4) << "the report at or before the voice";
    auto* bus = dynamic_cast<ProfilerMasterBus*>(dock("MasterBus")->widget());
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->ValueText()->text(), QString::number(20 * std::log10(0.2), 'g', 3))
        << "the last bus report before the voice, MasterOut's";
    auto* overview = dynamic_cast<ProfilerTimelineOverview*>(dock("OverView")->widget());
    ASSERT_NE(overview, nullptr);
    overview->WaitForWorker();
    QCoreApplication::processEvents();
    EXPECT_FALSE(overview->VoiceBars().empty());

    const std::vector<PaneCase> panes{
        Expect<ProfilerTextLog>("TextLog"),           Expect<ProfilerMasterBus>("MasterBus"),
        Expect<ProfilerTimelineOverview>("OverView"), Expect<ProfilerTimeline>("Timeline"),
        Expect<ProfilerPerformance>("Performance"),   Expect<ProfilerMeter>("Meter"),
        Expect<ProfilerDetailLogViewer>("DetailLog"), Expect<ProfilerSummaryViewer>("Summary"),
        Expect<ProfilerLocationViewer>("Location"),
    };
    ASSERT_EQ(std::size_t(window.GetDocks().size()), panes.size());
    const QImage shot = QivTest::SaveWidgetShot(window, QStringLiteral("ProfilerWindowAllDocks"));
    for (const PaneCase& pane : panes) {
        QDockWidget* holder = dock(pane.dock);
        ASSERT_NE(holder, nullptr) << pane.dock;
        EXPECT_TRUE(holder->isVisible()) << pane.dock;
        QWidget* widget = holder->widget();
        EXPECT_TRUE(pane.isPane(widget)) << pane.dock << " holds "
                                         << (widget ? widget->metaObject()->className() : "nothing");
        ASSERT_NE(widget, nullptr) << pane.dock;
        const QRect area(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        ASSERT_TRUE(shot.rect().contains(area)) << pane.dock;
        EXPECT_GT(area.width() * area.height(), 100 * 60) << pane.dock << " is big enough to read";
        EXPECT_GT(QivTest::DistinctColours(shot.copy(area)), 16) << pane.dock << " is drawn";
    }
}

} // namespace AllDocksTestCases
} // namespace Qivx::Zel2::Profiler
