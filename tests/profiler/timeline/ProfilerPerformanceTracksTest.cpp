#include "profiler/timeline/ProfilerPerformanceTimelineArea.h"
#include "profiler/timeline/ProfilerPerformanceTimelineTrack.h"
#include "profiler/timeline/ProfilerPerformanceTrackProperties.h"
#include "profiler/timeline/ProfilerPerformanceTrackValueDialog.h"
#include "profiler/timeline/StringPool.h"
#include "profiler/window/ProfilerSettings.h"
#include "profiler/window/ProfilerViewManager.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

using Manager = ProfilerPerformanceTrackPropertyManager;

void StorePerformance(const QStringList& elements)
{
    const auto store = OpenProfilerSettings();
    store->remove("performance");
    if (!elements.isEmpty())
        store->setValue("performance/showSettings", elements);
    store->sync();
}

ViewItemBase Item(std::uint8_t type, std::uint64_t time, float value, TextId name = 0)
{
    ViewItemBase item;
    item.itemType = type;
    item.time = time;
    item.valueKind = kValueFloat;
    item.value.Set(value);
    item.name = name;
    return item;
}

ViewItemBase CountItem(std::uint8_t type, std::uint64_t time, std::int32_t value, TextId name = 0)
{
    ViewItemBase item;
    item.itemType = type;
    item.time = time;
    item.valueKind = kValueInt;
    item.value.Set(value);
    item.name = name;
    return item;
}

class PerformanceTracks : public ::testing::Test {
protected:
    void SetUp() override { StorePerformance({}); }
    void TearDown() override { StorePerformance({}); }
};

// --- property manager --------------------------------------------------------

TEST_F(PerformanceTracks, AnEmptyStoreShowsCpuVoicesAndPeakServerTimeAllInFullRange)
{
    Manager manager(nullptr);
    ASSERT_EQ(manager.GeneralList().size(), 11u);
    std::set<int> shown;
    for (const auto& record : manager.GeneralList()) {
        EXPECT_TRUE(record->fullRange) << record->name;
        if (record->visible)
            shown.insert(record->type);
    }
    EXPECT_EQ(shown, (std::set<int>{kLogItemCpuLoad, kLogItemVoiceCount, kLogItemPeakServerTime}));
    EXPECT_EQ(Manager::SettingText(*manager.GeneralList().front()), "CPU Load,1,1,10,0");
}

TEST_F(PerformanceTracks, AStoredElementAppliesOnlyWithItsFiveParts)
{
    StorePerformance({"CPU Load,0,0,50,5", "Voice Count,0,0,1", "Peak Server Executing Time,x,1,12.5,0", ""});
    Manager manager(nullptr);
    const auto cpu = manager.FindTypeProperty(kLogItemCpuLoad);
    EXPECT_FALSE(cpu->visible);
    EXPECT_FALSE(cpu->fullRange);
    EXPECT_EQ(cpu->lower, 5.0);
    EXPECT_EQ(cpu->upper, 50.0);
    const auto voices = manager.FindTypeProperty(kLogItemVoiceCount);
    EXPECT_TRUE(voices->visible) << "four parts: ignored";
    EXPECT_TRUE(voices->fullRange);
    const auto peak = manager.FindTypeProperty(kLogItemPeakServerTime);
    EXPECT_FALSE(peak->visible) << "a part that does not convert counts as 0";
    EXPECT_EQ(peak->upper, 12.5);

    // A store holding junk instead of a list gives the defaults.
    const auto store = OpenProfilerSettings();
    store->setValue("performance/showSettings", 17);
    store->sync();
    Manager fresh(nullptr);
    EXPECT_TRUE(fresh.FindTypeProperty(kLogItemCpuLoad)->visible);
    EXPECT_EQ(fresh.FindTypeProperty(kLogItemCpuLoad)->upper, 10.0);
}

TEST_F(PerformanceTracks, SavingWritesTheElevenTypeRecordsOnly)
{
    Manager manager(nullptr);
    ASSERT_TRUE(manager.AddNamedProperty(kLogItemCueCountInCategory, "Music"));
    manager.FindTypeProperty(kLogItemCpuLoad)->upper = 1000;
    manager.FindTypeProperty(kLogItemCpuLoad)->lower = 12.5;
    manager.SaveSettings();
    const QStringList saved = OpenProfilerSettings()->value("performance/showSettings").toStringList();
    ASSERT_EQ(saved.size(), 11);
    EXPECT_EQ(saved[0], "CPU Load,1,1,1000,12.5");
    Manager reread(nullptr);
    EXPECT_EQ(reread.FindTypeProperty(kLogItemCpuLoad)->lower, 12.5);
}

TEST_F(PerformanceTracks, ValueToTextUsesTheTypePrecisionAndUnit)
{
    const struct {
        LogItemType type;
        double value;
        bool unit;
        const char* text;
    } cases[] = {
        {kLogItemCpuLoad, 12.5, true, "12.50%"},
        {kLogItemVoiceCount, 7, true, "7"},
        {kLogItemAverageServerTime, 1.5, false, "1.50"},
        {kLogItemStreamingTotalMbps, 3.14159, true, "3.14Mbps"},
        {kLogItemGameVariable, 0.5, true, "0.500"},
        {kLogItemLoudnessMomentary, 1, true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Manager::ValueToText(c.type, c.value, c.unit), c.text) << int(c.type);
}

TEST_F(PerformanceTracks, NamedRecordsAreMadeOncePerNameAndCopyTheirTypeRecord)
{
    Manager manager(nullptr);
    EXPECT_FALSE(manager.AddNamedProperty(kLogItemCpuLoad, "Music"));
    EXPECT_FALSE(manager.AddNamedProperty(kLogItemCueCountInCategory, ""));
    EXPECT_EQ(manager.FindProperty(kLogItemCueCountInCategory, "Music"), nullptr);
    const auto type = manager.FindTypeProperty(kLogItemCueCountInCategory);
    EXPECT_EQ(manager.FindProperty(kLogItemCueCountInCategory, type->name), type);
    EXPECT_EQ(manager.FindProperty(kLogItemCpuLoad, "anything"), manager.FindTypeProperty(kLogItemCpuLoad));

    type->fullRange = false;
    type->lower = 2;
    type->upper = 30;
    EXPECT_TRUE(manager.AddNamedProperty(kLogItemCueCountInCategory, "Music"));
    EXPECT_FALSE(manager.AddNamedProperty(kLogItemCueCountInCategory, "Music"));
    const auto music = manager.FindProperty(kLogItemCueCountInCategory, "Music");
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(music->visible) << "though its type record is hidden";
    EXPECT_FALSE(music->hasNamedTracks);
    EXPECT_FALSE(music->fullRange);
    EXPECT_EQ(music->lower, 2.0);
    EXPECT_EQ(music->upper, 30.0);

    // A reset drops the names but keeps what was set on the type records.
    manager.ResetProperties();
    EXPECT_TRUE(manager.CategoryList().empty());
    EXPECT_EQ(manager.FindTypeProperty(kLogItemCueCountInCategory)->upper, 30.0);

    TrackProperties odd;
    odd.unit = 7;
    EXPECT_STREQ(odd.UnitText(), "");
}

// --- track -------------------------------------------------------------------

struct TrackFixture {
    ProfilerViewManager hub{nullptr};
    std::shared_ptr<Manager> manager = std::make_shared<Manager>(nullptr);
    std::shared_ptr<ProfilerSequencerProperties> props = std::make_shared<ProfilerSequencerProperties>();

    std::unique_ptr<ProfilerPerformanceTimelineTrack> Make(LogItemType type)
    {
        return std::make_unique<ProfilerPerformanceTimelineTrack>(hub.GetSequencerManager(), props, manager,
                                                                  manager->FindTypeProperty(type));
    }
};

TEST_F(PerformanceTracks, FullRangeSnapsToTheStepsAndIgnoresASpikeAboveThemAll)
{
    TrackFixture f;
    auto track = f.Make(kLogItemCpuLoad);
    const auto record = track->GetTrackProperties();
    const struct {
        std::vector<float> values;
        double top;
    } batches[] = {{{3, 7, 12}, 12}, {{13}, 15}, {{1500}, 15}};
    std::uint64_t time = 1000;
    for (const auto& batch : batches) {
        std::vector<ViewItemBase> items;
        for (float v : batch.values)
            items.push_back(Item(kLogItemCpuLoad, time += 1000, v));
        track->AppendItems(items);
        EXPECT_EQ(track->YMaximum(), batch.top) << batch.values.back();
        EXPECT_EQ(record->upper, batch.top);
    }
    EXPECT_EQ(track->LatestValue(), 1500.0);

    auto fixed = f.Make(kLogItemVoiceCount);
    fixed->GetTrackProperties()->fullRange = false;
    fixed->GetTrackProperties()->upper = 8;
    fixed->SetTrackProperties(fixed->GetTrackProperties());
    fixed->AppendItems({CountItem(kLogItemVoiceCount, 500, 40)});
    EXPECT_EQ(fixed->YMaximum(), 8.0) << "fixed mode keeps its range";
}

TEST_F(PerformanceTracks, ValueAtTakesTheEarlierPointAndTheSelectionThePointItself)
{
    TrackFixture f;
    auto track = f.Make(kLogItemCpuLoad);
    // Given out of order: the track sorts its batch.
    track->AppendItems({Item(kLogItemCpuLoad, 200, 2), Item(kLogItemCpuLoad, 100, 1)});
    EXPECT_EQ(track->ValueAt(200), 1.0);
    EXPECT_EQ(track->ValueAt(201), 2.0);
    EXPECT_EQ(track->ValueAt(0), 0.0) << "the first point's value";
    auto manager = f.hub.GetSequencerManager();
    manager->SetSelectedTime(200);
    track->UpdateSelectedValue();
    EXPECT_EQ(track->SelectedValue(), 0.0) << "no point after the last one: unchanged";
    manager->SetSelectedTime(150);
    track->UpdateSelectedValue();
    EXPECT_EQ(track->SelectedValue(), 1.0);
    manager->SetSelectedTime(100);
    track->UpdateSelectedValue();
    EXPECT_EQ(track->SelectedValue(), 1.0) << "exactly at a point: that point";
    manager->SetSelectedTime(5000);
    track->UpdateSelectedValue();
    EXPECT_EQ(track->SelectedValue(), 1.0);

    track->ClearPoints();
    ASSERT_EQ(track->Points().size(), 1u);
    EXPECT_EQ(track->BackPoint(), (ProfilerPerformanceTimelineTrack::Point{0.0, 0.0}));
}

TEST_F(PerformanceTracks, TitlesCarryTheUnitAndValueLabelsStayInsideTheTrack)
{
    TrackFixture f;
    auto cpu = f.Make(kLogItemCpuLoad);
    auto voices = f.Make(kLogItemVoiceCount);
    EXPECT_EQ(cpu->YTitle(), "CPU Load [%]");
    EXPECT_EQ(voices->YTitle(), "Voice Count");
    EXPECT_EQ(cpu->height(), 190) << "the default height step adds 10";
    EXPECT_EQ(cpu->YDivisions(), 5);

    cpu->resize(1180, cpu->height());
    f.props->SetShowRange({0, 1'000'000});
    f.props->SetUsPerPixel(1000.0);
    EXPECT_FALSE(cpu->ValueTextX(0, 30)) << "time 0 draws nothing";
    EXPECT_FALSE(cpu->ValueTextX(1'000'001, 30));
    EXPECT_EQ(cpu->ValueTextX(10'000, 30), 180 + 10 + 4);
    EXPECT_EQ(cpu->ValueTextX(1'000'000, 30), 1180 - 4 - 30) << "near the right edge: left of the time";
}

TEST_F(PerformanceTracks, UnreadableNegativeAndHugeValuesDrawInsideTheTrack)
{
    TrackFixture f;
    auto track = f.Make(kLogItemCpuLoad);
    track->resize(600, track->height());
    f.props->SetShowRange({0, 10'000});
    track->UpdateTimeRange();
    ViewItemBase wrapped = CountItem(kLogItemCpuLoad, 500, -1);
    track->AppendItems({Item(kLogItemCpuLoad, 100, std::numeric_limits<float>::quiet_NaN()),
                        Item(kLogItemCpuLoad, 200, -50.0F), Item(kLogItemCpuLoad, 300, 1e30F),
                        Item(kLogItemCpuLoad, 400, std::numeric_limits<float>::infinity()), wrapped});
    for (const auto& [time, value] : track->Points()) {
        EXPECT_TRUE(std::isfinite(value)) << time;
        EXPECT_LE(std::abs(value), ProfilerPerformanceTimelineTrack::kValueLimit);
    }
    EXPECT_EQ(track->ValueAt(101), 0.0) << "NaN reads as 0";
    EXPECT_EQ(track->ValueAt(501), 4294967295.0) << "the word is read unsigned";
    EXPECT_EQ(track->YMaximum(), 10.0) << "no step covers the spike";
    const QImage shot = track->grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

TEST_F(PerformanceTracks, ReleasingOverTheSettingsButtonOpensTheRangeDialogOnce)
{
    TrackFixture f;
    auto track = f.Make(kLogItemCpuLoad);
    track->resize(600, track->height());
    const QPointF over(10, 10);
    QMouseEvent move(QEvent::MouseMove, over, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(track.get(), &move);
    // Pressed nowhere near it: only the hover counts.
    QMouseEvent release(QEvent::MouseButtonRelease, over, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QObject::connect(track.get(), &ProfilerPerformanceTimelineTrack::pushTrackSettingButton, track.get(),
                     &ProfilerPerformanceTimelineTrack::ShowTrackValuePropertyDialog);
    QCoreApplication::sendEvent(track.get(), &release);
    ProfilerPerformanceTrackValueDialog* dialog = track->ValueDialog();
    ASSERT_NE(dialog, nullptr);
    QCoreApplication::sendEvent(track.get(), &release);
    EXPECT_EQ(track->ValueDialog(), dialog) << "an open dialog is only raised";
    track->ClearPoints();
    EXPECT_EQ(track->ValueDialog(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// --- area --------------------------------------------------------------------

struct AreaFixture {
    ProfilerViewManager hub{nullptr};
    StringPool pool;
    std::shared_ptr<Manager> manager = std::make_shared<Manager>(nullptr);
    std::shared_ptr<ProfilerSequencerProperties> props = std::make_shared<ProfilerSequencerProperties>();
    std::unique_ptr<ProfilerPerformanceTimelineArea> area =
        std::make_unique<ProfilerPerformanceTimelineArea>(nullptr, nullptr, manager, props, &hub, &pool);
};

TEST_F(PerformanceTracks, AFreshAreaHasElevenTracksWithThreeShown)
{
    AreaFixture f;
    const auto tracks = f.area->Tracks();
    ASSERT_EQ(tracks.size(), 11u);
    std::set<int> shown;
    for (const auto* track : tracks)
        if (!track->isHidden())
            shown.insert(track->GetType());
    EXPECT_EQ(shown, (std::set<int>{kLogItemCpuLoad, kLogItemVoiceCount, kLogItemPeakServerTime}));
}

TEST_F(PerformanceTracks, ANewCategoryNameMakesItsOwnShownTrack)
{
    AreaFixture f;
    const TextId music = f.pool.Intern("Music");
    const TextId steps = f.pool.Intern("Steps");
    f.area->AppendLoadedItems({CountItem(kLogItemCueCountInCategory, 100, 2, music),
                               CountItem(kLogItemCueCountInCategory, 200, 3, music),
                               CountItem(kLogItemCueCountInCategory, 150, 1, steps),
                               CountItem(kLogItemCueCountInCategory, 150, 1, 987654), // not in the pool
                               Item(kLogItemLoudnessMomentary, 150, -23.0F)});
    EXPECT_EQ(f.area->NamedTrackCount(), 2u);
    EXPECT_EQ(f.area->Tracks().size(), 13u) << "loudness has no track";
    auto* track = f.area->NamedTrack(kLogItemCueCountInCategory, music);
    ASSERT_NE(track, nullptr);
    EXPECT_FALSE(track->isHidden());
    EXPECT_EQ(track->YTitle(), "Music");
    EXPECT_EQ(track->Points().size(), 3u) << "(0, 0) and two values";
    EXPECT_EQ(f.manager->CategoryList().size(), 2u);

    // Resetting drops the names; their next values make them again.
    f.area->ResetTracks();
    EXPECT_EQ(f.area->NamedTrackCount(), 0u);
    EXPECT_EQ(f.area->Tracks().size(), 11u);
    f.area->AppendLoadedItems({CountItem(kLogItemCueCountInCategory, 300, 4, music)});
    EXPECT_NE(f.area->NamedTrack(kLogItemCueCountInCategory, music), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PerformanceTracks, TheSameBatchTwiceAddsItsPointsOnce)
{
    AreaFixture f;
    const std::vector<ViewItemBase> batch = {Item(kLogItemCpuLoad, 100, 5), Item(kLogItemCpuLoad, 300, 7),
                                             CountItem(kLogItemVoiceCount, 100, 3)};
    f.area->AppendLoadedItems(batch);
    f.area->AppendLoadedItems(batch);
    EXPECT_EQ(f.area->TypeTrack(kLogItemCpuLoad)->Points().size(), 3u);
    EXPECT_EQ(f.area->TypeTrack(kLogItemVoiceCount)->Points().size(), 2u);
    // Earlier data goes in front once as well.
    f.area->DropBeforeAll(1);
    const std::vector<ViewItemBase> earlier = {Item(kLogItemCpuLoad, 50, 4), Item(kLogItemCpuLoad, 300, 9)};
    f.area->PrependLoadedItems(earlier);
    f.area->PrependLoadedItems(earlier);
    const auto& points = f.area->TypeTrack(kLogItemCpuLoad)->Points();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points.front(), (ProfilerPerformanceTimelineTrack::Point{50.0, 4.0}));
}

TEST_F(PerformanceTracks, CollectingValuesIncludesHiddenTracksOncePerName)
{
    AreaFixture f;
    f.area->AppendLoadedItems({Item(kLogItemCpuLoad, 100, 5), Item(kLogItemAverageServerTime, 100, 1.5F),
                               CountItem(kLogItemCueCountInCategory, 100, 2, f.pool.Intern("Music"))});
    const PerformanceValues values = f.area->CollectValuesAt(200);
    EXPECT_EQ(values.size(), 12u);
    EXPECT_EQ(std::get<1>(values.at("CPU Load")), 5.0);
    EXPECT_EQ(std::get<1>(values.at("Average Server Executing Time")), 1.5) << "hidden track";
    EXPECT_EQ(values.at("Music"), (std::tuple<LogItemType, double>{kLogItemCueCountInCategory, 2.0}));
}

TEST_F(PerformanceTracks, VerticalZoomStepsByTwelveAndStopsAtSixtyFour)
{
    AreaFixture f;
    const int start = f.area->Tracks().front()->height();
    f.props->SetTrackHeightStep(2);
    f.area->ApplyTrackHeightStep();
    for (const auto* track : f.area->Tracks())
        EXPECT_EQ(track->height(), start + 12);
    f.props->SetTrackHeightStep(-2);
    for (int i = 0; i < 30; ++i)
        f.area->ApplyTrackHeightStep();
    for (const auto* track : f.area->Tracks())
        EXPECT_EQ(track->height(), 64);
}

} // namespace
} // namespace Qivx::Zel2::Profiler
