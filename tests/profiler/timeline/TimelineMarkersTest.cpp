#include "profiler/core/LogVocabulary.h"
#include "profiler/objects/generated/Commands.h"
#include "profiler/timeline/TimelineMarkers.h"
#include "tests/profiler/window/WindowRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

// Header 100 px, 1100 px wide, 100 µs per pixel from 0: x = 100 + t / 100.
const MarkerGeometry kGeometry{100, 1100, 200, 100.0, {0, 100'000}};

TimelineLogItem Marker(std::uint8_t type, std::uint8_t action, std::uint64_t logId, std::uint64_t time)
{
    TimelineLogItem item;
    item.object = QivProfilerTest::MakeCommand<Objects::CommandBaseObject>(60, logId, time);
    item.itemType = type;
    item.actionType = action;
    item.time = time;
    return item;
}
TimelineLogItem Error(std::uint64_t logId, std::uint64_t time) { return Marker(kLogItemError, 0, logId, time); }
TimelineLogItem User(std::uint64_t logId, std::uint64_t time) { return Marker(kLogItemUserLog, 0, logId, time); }
TimelineLogItem VoiceLimit(std::uint64_t logId, std::uint64_t time)
{
    return Marker(kLogItemVoice, kLogActionKillByVoiceLimitation, logId, time);
}
TimelineLogItem Limitation(std::uint64_t logId, std::uint64_t time)
{
    return Marker(kLogItemCue, kLogActionStopByLimitation, logId, time);
}

std::vector<std::uint64_t> LogIds(const TimelineMarkerList& list)
{
    std::vector<std::uint64_t> ids;
    for (const MarkerEntry& entry : list.Entries())
        ids.push_back(entry.item.LogId());
    return ids;
}

TEST(TimelineMarkersTest, WhichItemsAreMarkersAndTheirLetters)
{
    const struct {
        std::uint8_t type, action;
        bool marker;
        char letter;
        bool priority;
    } cases[] = {
        {kLogItemError, 0, true, 'E', true},
        {kLogItemWarning, 0, true, 'W', true},
        {kLogItemUserLog, 0, true, 'U', false},
        {kLogItemCue, kLogActionStopByLimitation, true, 'L', false},
        {kLogItemCue, kLogActionCancelByLimitation, true, 'L', false},
        {kLogItemVoice, kLogActionKillByVoiceLimitation, true, 'V', false},
        {kLogItemVoice, kLogActionCancelByVoiceLimitation, true, 'V', false},
        {kLogItemCue, kLogActionPlay, false, 'L', false},
        {kLogItemVoice, kLogActionStopByLimitation, false, 'L', false},
        {kLogItemPlayer, kLogActionCreate, false, 'L', false},
    };
    for (const auto& c : cases) {
        const TimelineLogItem item = Marker(c.type, c.action, 1, 0);
        EXPECT_EQ(IsMarkerItem(item), c.marker) << int(c.type) << "/" << int(c.action);
        EXPECT_EQ(MarkerStyleOf(item).letter, QChar(c.letter)) << int(c.type) << "/" << int(c.action);
        EXPECT_EQ(MarkerStyleOf(item).priority, c.priority) << int(c.type) << "/" << int(c.action);
    }
}

TEST(TimelineMarkersTest, RepeatedWindowLoadsAddNoDuplicates)
{
    TimelineMarkerList list;
    list.PushBack(Error(5, 1000));
    list.PushBack(Error(5, 1000));   // the same record again
    list.PushBack(User(4, 2000));    // an older log id
    list.PushBack(User(9, 900));     // earlier than the last, though a newer id
    list.PushBack(User(6, 1000));    // same time, newer id
    EXPECT_EQ(LogIds(list), (std::vector<std::uint64_t>{5, 6}));
    list.PushFront(Error(5, 1000));  // not older than the first
    list.PushFront(User(2, 1200));   // later than the first
    list.PushFront(User(3, 800));
    EXPECT_EQ(LogIds(list), (std::vector<std::uint64_t>{3, 5, 6}));

    list.PushBack(User(7, 3000));
    list.RemoveBefore(1000);
    EXPECT_EQ(LogIds(list), (std::vector<std::uint64_t>{7})) << "entries at the cut go too";
    list.PushBack(User(8, 4000));
    list.RemoveAfter(4000);
    EXPECT_EQ(LogIds(list), (std::vector<std::uint64_t>{7}));
}

TEST(TimelineMarkersTest, BoxesAndLettersWhereTheNextMarkerLeavesRoom)
{
    QRect box;
    ASSERT_TRUE(GetMarkerRect(kGeometry, Error(1, 10'000), box));
    EXPECT_EQ(box, QRect(QPoint(200, 0), QPoint(220, 22)));
    ASSERT_TRUE(GetMarkerRect(kGeometry, Error(1, 100'000), box));
    EXPECT_EQ(box.right(), 1099) << "clipped to the widget";
    MarkerGeometry later = kGeometry;
    later.showRange = {50'000, 150'000};
    EXPECT_FALSE(GetMarkerRect(later, Error(1, 49'990), box)) << "before the shown start, though it would reach in";

    TimelineMarkerList close;
    close.PushBack(Error(1, 10'000));
    close.PushBack(Error(2, 11'000));
    std::vector<MarkerPaint> paints = close.Layout(kGeometry);
    ASSERT_EQ(paints.size(), 2u) << "both boxes are drawn 10 px apart";
    EXPECT_FALSE(paints[0].lettered);
    EXPECT_TRUE(paints[1].lettered);

    TimelineMarkerList apart;
    apart.PushBack(Error(1, 10'000));
    apart.PushBack(User(2, 13'000));
    apart.PushBack(VoiceLimit(3, 60'000));
    paints = apart.Layout(kGeometry);
    ASSERT_EQ(paints.size(), 3u);
    for (const MarkerPaint& paint : paints)
        EXPECT_TRUE(paint.lettered);
    EXPECT_EQ(QString(paints[0].letter) + paints[1].letter + paints[2].letter, "EUV");

    EXPECT_TRUE(TimelineMarkerList().Layout(kGeometry).empty());
}

TEST(TimelineMarkersTest, OneMarkerPerBucketWithErrorsFirstElseTheLatest)
{
    // 100,000 µs over 1100 px: buckets of 90 µs; 20,000 and 20,010 share one.
    const struct {
        const char* label;
        std::vector<TimelineLogItem> items;
        std::uint64_t shownLogId;
    } cases[] = {
        {"error first", {Error(1, 20'000), User(2, 20'010)}, 1},
        {"error later", {User(1, 20'000), Error(2, 20'010)}, 2},
        {"two user logs", {User(1, 20'000), User(2, 20'010)}, 2},
    };
    for (const auto& c : cases) {
        TimelineMarkerList list;
        for (const TimelineLogItem& item : c.items)
            list.PushBack(item);
        const std::vector<MarkerPaint> paints = list.Layout(kGeometry);
        ASSERT_EQ(paints.size(), 1u) << c.label;
        EXPECT_EQ(paints[0].entry->item.LogId(), c.shownLogId) << c.label;
    }

    // A shown range narrower in microseconds than the widget is wide still ends.
    TimelineMarkerList list;
    list.PushBack(User(1, 30));
    list.PushBack(User(2, 60));
    MarkerGeometry narrow = kGeometry;
    narrow.showRange = {0, 100};
    narrow.usPerPixel = 0.1;
    EXPECT_EQ(list.Layout(narrow).size(), 2u);
}

TEST(TimelineMarkersTest, APressSelectsTheBoxUnderItWithErrorsFirst)
{
    const struct {
        const char* label;
        std::vector<TimelineLogItem> items;
        QPoint press;
        std::uint64_t selected; // 0: nothing
    } cases[] = {
        {"error under a later voice limit", {Error(1, 10'000), VoiceLimit(2, 11'000)}, {215, 10}, 1},
        {"error over an earlier voice limit", {VoiceLimit(1, 10'000), Error(2, 11'000)}, {215, 10}, 2},
        {"two limitations: the later", {Limitation(1, 10'000), Limitation(2, 11'000)}, {215, 10}, 2},
        {"beside every box", {Error(1, 10'000)}, {500, 10}, 0},
        {"no markers", {}, {215, 10}, 0},
    };
    for (const auto& c : cases) {
        TimelineMarkerList list;
        for (const TimelineLogItem& item : c.items)
            list.PushBack(item);
        const MarkerEntry* hit = list.Press(kGeometry, c.press);
        EXPECT_EQ(hit != nullptr ? hit->item.LogId() : 0, c.selected) << c.label;
        if (hit != nullptr) {
            EXPECT_TRUE(hit->selected) << c.label;
        }
    }
}

TEST(TimelineMarkersTest, OnlyPressesInTheStripClearTheSelection)
{
    TimelineMarkerList list;
    list.PushBack(Error(7, 10'000));
    list.SelectByLogId(7);
    EXPECT_EQ(list.Press(kGeometry, {500, 25}), nullptr);
    EXPECT_TRUE(list.Entries().front().selected) << "y = 25 is below the strip";
    EXPECT_EQ(list.Press(kGeometry, {500, 24}), nullptr);
    EXPECT_FALSE(list.Entries().front().selected) << "y = 24 is the strip's last row";
    list.SelectByLogId(7);
    EXPECT_TRUE(list.Layout(kGeometry).front().selected);
}

} // namespace
} // namespace Qivx::Zel2::Profiler
