#include "profiler/meters/ProfilerMeterSequencer.h"

#include "profiler/core/LogVocabulary.h"
#include "profiler/meters/ProfilerMeterSettingDialog.h"
#include "profiler/window/ViewManagerItemHost.h"
#include "tests/profiler/meters/MeterStoreFixture.h"
#include "tests/profiler/window/ProfilerHubSupport.h"
#include "tests/profiler/window/WindowRecords.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

namespace O = Objects;

constexpr std::uint64_t kMeterSecond = 1'000'000;
constexpr std::uint64_t kMeterBase = 1'000'000;

// A log answering time queries with the records inside the window.
struct MeterFakeLog {
    ProfilerTimeClass ToAbsoluteRange(ProfilerTimeClass r) const { return {Add(r.first), Add(r.second)}; }
    std::uint64_t ToRelativeTime(std::uint64_t t) const { return t < kMeterBase ? 0 : t - kMeterBase; }
    std::vector<O::CommandBaseObjectPtr> GetLogsInRange(std::uint64_t first, std::uint64_t last, CommandIndexSet)
    {
        queries.emplace_back(first, last);
        std::vector<O::CommandBaseObjectPtr> out;
        for (const auto& record : records)
            if (record->GetTimeStamp() >= first && record->GetTimeStamp() <= last)
                out.push_back(record);
        return out;
    }
    static std::uint64_t Add(std::uint64_t t) { return t > ~0ULL - kMeterBase ? ~0ULL : t + kMeterBase; }
    void At(std::vector<std::uint64_t> times)
    {
        for (std::uint64_t t : times)
            records.push_back(QivProfilerTest::MakeCommand<O::CommandBaseObject>(155, records.size() + 1, t + kMeterBase));
    }

    std::vector<O::CommandBaseObjectPtr> records;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> queries;
};

const RangeLoaderConverter<MeterFakeLog, MeterLogItem> kItems = [](MeterFakeLog& log, std::vector<MeterLogItem>& out,
                                                              std::vector<O::CommandBaseObjectPtr> records) {
    for (const auto& record : records) {
        MeterLogItem item;
        item.object = record;
        item.time = log.ToRelativeTime(record->GetTimeStamp());
        out.push_back(item);
    }
};

TEST(MeterLoaderTest, WindowsOfAtLeastTenSecondsAndTheEndsOfTheLog)
{
    const ProfilerTimeClass log{0, 100 * kMeterSecond};
    struct Case {
        const char* what;
        bool back;
        ProfilerTimeClass shown, data;
        std::pair<std::uint64_t, std::uint64_t> firstQuery; // (0, 0): none
        std::size_t items;
        ProfilerTimeClass covered;
    };
    const std::uint64_t none = ~0ULL - kMeterBase;
    for (const Case& c : std::vector<Case>{
             // The empty window after 30 s ends the load before 80 s.
             {"3 s shown, 10 s windows", true, {0, 3 * kMeterSecond}, {0, 0}, {kMeterBase + 1, kMeterBase + 1 + 10 * kMeterSecond}, 4,
              {0, 30 * kMeterSecond}},
             {"60 s shown, 60 s windows", true, {0, 60 * kMeterSecond}, {0, 0}, {kMeterBase + 1, kMeterBase + 1 + 60 * kMeterSecond}, 5,
              {0, 80 * kMeterSecond}},
             {"data at the log's end", true, {0, 3 * kMeterSecond}, {0, 100 * kMeterSecond},
              {kMeterBase + 100 * kMeterSecond + 1, kMeterBase + 110 * kMeterSecond + 1}, 0, {0, none}},
             {"data past the log's end", true, {0, 3 * kMeterSecond}, {0, 120 * kMeterSecond}, {0, 0}, 0, {77, 77}},
             {"front clipped at 0", false, {0, 3 * kMeterSecond}, {4 * kMeterSecond, 50 * kMeterSecond}, {0, kMeterBase + 4 * kMeterSecond - 1}, 2,
              {2 * kMeterSecond, 3 * kMeterSecond}},
         }) {
        MeterFakeLog fake;
        fake.At({2 * kMeterSecond, 3 * kMeterSecond, 12 * kMeterSecond, 30 * kMeterSecond, 80 * kMeterSecond});
        ProfilerTimeClass covered{77, 77};
        const std::vector<MeterLogItem> items =
            c.back ? LoadMeterItemsForBack(fake, kItems, c.shown, log, c.data, covered)
                   : LoadMeterItemsForFront(fake, kItems, c.shown, log, c.data, covered);
        if (c.firstQuery == std::pair<std::uint64_t, std::uint64_t>{0, 0})
            EXPECT_TRUE(fake.queries.empty()) << c.what;
        else
            EXPECT_EQ(fake.queries.at(0), c.firstQuery) << c.what;
        EXPECT_EQ(items.size(), c.items) << c.what;
        EXPECT_EQ(covered, c.covered) << c.what;
    }
}

TEST(MeterLoaderTest, EqualTimesKeepTheLogIdOrder)
{
    std::vector<MeterLogItem> items;
    for (const auto& [time, logId] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{{5, 9}, {3, 4}, {5, 7}, {5, 8}}) {
        MeterLogItem item;
        item.time = time;
        item.object = QivProfilerTest::MakeCommand<O::CommandBaseObject>(163, logId, time);
        items.push_back(item);
    }
    auto ids = [&] {
        std::vector<std::uint64_t> out;
        for (const MeterLogItem& item : items)
            out.push_back(item.object->GetLogId());
        return out;
    };
    SortMeterItemsAscending(items);
    EXPECT_EQ(ids(), (std::vector<std::uint64_t>{4, 7, 8, 9}));
    SortMeterItemsDescending(items);
    EXPECT_EQ(ids(), (std::vector<std::uint64_t>{9, 8, 7, 4}));
}

class MeterSequencerTest : public MeterStoreTest {
protected:
    std::unique_ptr<ProfilerMeterSequencer> Make(MeterType type)
    {
        return std::make_unique<ProfilerMeterSequencer>(type, host, props, settings, nullptr);
    }
    std::vector<MeterLogItem> Buses(std::vector<std::uint64_t> seconds)
    {
        std::vector<MeterLogItem> items;
        for (std::uint64_t s : seconds) {
            MeterLogItem item;
            item.itemType = kLogItemBusPeaksAndRms;
            item.time = s * kMeterSecond;
            item.busNumber = 0;
            item.name = pool.Intern(std::string_view("MasterOut"));
            item.channelLevels.push_back({0.5F, 0.25F, 0.5F});
            item.channelCount = 1;
            items.push_back(item);
        }
        return items;
    }

    QivProfilerTest::Hub hub;
    ViewManagerItemHost host{hub.hub, pool};
    std::shared_ptr<ProfilerSequencerProperties> props = std::make_shared<ProfilerSequencerProperties>();
    std::shared_ptr<ProfilerMeterSettingManager> settings = std::make_shared<ProfilerMeterSettingManager>(pool);
};

TEST_F(MeterSequencerTest, LiveItemsDropPointsBeforeTheShowStartOnlyWhileAutoScrolling)
{
    for (const bool autoScroll : {true, false}) {
        auto sequencer = Make(MeterType::Peak);
        auto manager = hub.hub.GetSequencerManager();
        manager->SetShowRange({5 * kMeterSecond, 15 * kMeterSecond});
        manager->SetAutoScroll(autoScroll);
        props->SetShowRange({5 * kMeterSecond, 15 * kMeterSecond});
        sequencer->AppendItems(Buses({1, 3, 6, 9, 12}));
        // A graph starts from silence just before its first report.
        EXPECT_EQ(sequencer->Area()->GetDataRange().first, autoScroll ? 6 * kMeterSecond : 1 * kMeterSecond - 1) << autoScroll;
        EXPECT_EQ(sequencer->Area()->loadedFront, 5 * kMeterSecond);
        EXPECT_EQ(sequencer->Area()->loadedBack, 0u);
    }
}

TEST_F(MeterSequencerTest, AFreshPageSetsTheDataRangeAndTheObjectNamesFollowTheType)
{
    auto sequencer = Make(MeterType::Rms);
    EXPECT_EQ(sequencer->Frame()->objectName(), "RMSSequencer");
    EXPECT_EQ(sequencer->Area()->objectName(), "RMSMeter");
    EXPECT_EQ(Make(MeterType::Loudness)->Area()->objectName(), "LoudnessMeter");
    sequencer->SetItems(Buses({2, 4, 8}));
    EXPECT_EQ(sequencer->Area()->loadedFront, 2 * kMeterSecond);
    EXPECT_EQ(sequencer->Area()->loadedBack, 8 * kMeterSecond);
    EXPECT_EQ(sequencer->Area()->GetDataRange(), (ProfilerTimeClass{2 * kMeterSecond - 1, 8 * kMeterSecond}));
    sequencer->ClearItems();
    EXPECT_EQ(sequencer->Area()->GetDataRange(), (ProfilerTimeClass{0, 0}));
    // A shrink keeps only the shown range.
    sequencer->SetItems(Buses({2, 4, 8, 12}));
    props->SetShowRange({3 * kMeterSecond, 9 * kMeterSecond});
    emit sequencer->Area()->ShrinkShowRange();
    EXPECT_EQ(sequencer->Area()->GetDataRange(), (ProfilerTimeClass{4 * kMeterSecond, 8 * kMeterSecond}));
    EXPECT_EQ(sequencer->Area()->loadedFront, 3 * kMeterSecond);
}

TEST_F(MeterSequencerTest, PressesInTheMarginSelectNoTimeAndQuietResizesReportNothing)
{
    auto sequencer = Make(MeterType::Peak);
    sequencer->resize(600, 300);
    sequencer->show();
    ProfilerMeterSequencerArea* area = sequencer->Area();
    ProfilerMeterGraph* graph = area->Graph();
    props->SetShowRange({1 * kMeterSecond, 11 * kMeterSecond});
    props->SetUsPerPixel(20'000.0);
    std::vector<double> selected;
    QObject::connect(area, &ProfilerSequencerTimelineBase::SetSelectedTime, [&](double t) { selected.push_back(t); });
    for (const int x : {10, 69, area->width() + 5}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, 20), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(graph, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, 20), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(graph, &release);
    }
    EXPECT_TRUE(selected.empty());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(120, 20), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(graph, &press);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_DOUBLE_EQ(selected[0], 1e6 + 50 * 20'000.0);

    // An area of its own: inside a frame the frame pins its size.
    ProfilerMeterSequencerArea alone(MeterType::Rms, nullptr, &hub.hub, props, settings);
    alone.show();
    std::vector<QSize> resized;
    QObject::connect(&alone, &ProfilerMeterSequencerArea::notifyResize, [&](QSize size) { resized.push_back(size); });
    alone.ResizeQuietly(QSize(333, 111));
    EXPECT_EQ(alone.size(), QSize(333, 111));
    EXPECT_TRUE(resized.empty());
    alone.resize(640, 320);
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_EQ(resized[0], QSize(640, 320));

    // New properties reach the graph.
    auto other = std::make_shared<ProfilerSequencerProperties>();
    other->SetTrackHeaderWidth(100);
    area->SetProperties(other);
    EXPECT_EQ(graph->properties, other);
    EXPECT_EQ(graph->MaxHighlightRect().left(), 100);
}

TEST_F(MeterSequencerTest, TheSettingsButtonOpensTheDialogAndRaisesItAgain)
{
    auto sequencer = Make(MeterType::Loudness);
    QWidget* button = sequencer->SettingsButton();
    EXPECT_EQ(button->size(), QSize(24, 24));
    EXPECT_EQ(sequencer->Corner()->size(), QSize(70, 40));
    for (int click = 0; click < 2; ++click)
        QMetaObject::invokeMethod(button, "pushButton");
    EXPECT_TRUE(settings->GetDialog()->isVisible());
    settings->GetDialog()->hide();
}

} // namespace
} // namespace Qivx::Zel2::Profiler
