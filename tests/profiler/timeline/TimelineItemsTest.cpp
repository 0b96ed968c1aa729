#include "profiler/core/LogVocabulary.h"
#include "profiler/objects/generated/Commands.h"
#include "profiler/window/TimelineItems.h"
#include "profiler/window/ViewItems.h"
#include "tests/profiler/window/FakeConversionHost.h"
#include "tests/profiler/window/WindowRecords.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

namespace O = Objects;
using QivProfilerTest::FakeConversionHost;
using QivProfilerTest::MakeCommand;

struct Expected {
    int type;
    int action;
    std::string name;
    std::uint64_t time;
    std::uint64_t endTime;
};

class TimelineItems : public ::testing::Test {
protected:
    std::shared_ptr<O::ExPlaybackId> Playback(std::uint64_t logId, std::uint64_t unique, std::uint64_t time)
    {
        auto object = MakeCommand<O::ExPlaybackId>(86, logId, time);
        object->playbackId = static_cast<std::uint32_t>(unique);
        object->playbackIdUnique64 = unique;
        object->cueName = "Music";
        object->kcbName = "Sheet";
        object->playerHn = 0x10;
        host.playbacks->Apply(*object);
        return object;
    }
    std::shared_ptr<O::SoundVoice_Allocate> Allocate(std::uint64_t logId, std::uint64_t playback, std::uint64_t voice,
                                                     std::uint64_t time)
    {
        auto object = MakeCommand<O::SoundVoice_Allocate>(131, logId, time);
        object->playbackIdUnique64 = playback;
        object->soundVoiceIdUnique64 = voice;
        host.playbacks->Apply(*object);
        return object;
    }
    std::vector<Expected> Items(const O::CommandBaseObjectPtr& object)
    {
        std::vector<Expected> out;
        for (const TimelineLogItem& item : ConvertToTimelineLogItems(host, object))
            out.push_back({item.itemType, item.actionType, std::string(host.pool.GetText(item.name)), item.time,
                           item.endTime});
        return out;
    }
    void ExpectItems(const O::CommandBaseObjectPtr& object, const std::vector<Expected>& expected, const char* label)
    {
        const std::vector<Expected> actual = Items(object);
        ASSERT_EQ(actual.size(), expected.size()) << label;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(actual[i].type, expected[i].type) << label;
            EXPECT_EQ(actual[i].action, expected[i].action) << label;
            EXPECT_EQ(actual[i].name, expected[i].name) << label;
            EXPECT_EQ(actual[i].time, expected[i].time) << label;
            EXPECT_EQ(actual[i].endTime, expected[i].endTime) << label;
        }
    }

    FakeConversionHost host; // start time 1000 µs
};

TEST_F(TimelineItems, ItemsByCommand)
{
    const auto error = [](const char* text) {
        auto object = MakeCommand<O::ErrorCommand>(60, 3, 1200);
        object->errorString = text;
        return O::CommandBaseObjectPtr(object);
    };
    auto created = MakeCommand<O::ExPlayerHn>(81, 4, 1300);
    created->playerHn = 0x1a2b;
    auto user = MakeCommand<O::UserLog>(149, 5, 1400);
    user->userLog = "checkpoint";
    auto sheet = MakeCommand<O::ExKcbHn>(112, 6, 1500);
    sheet->kcbName = "Sheet";
    sheet->size = 4096;
    auto control = MakeCommand<O::ExPlayer_TavenControlValue>(164, 7, 1600);
    control->playerHn = 0x1a2b;
    control->tavenControlId = 3;
    control->tavenControlName = "Speed";
    control->tavenControlValue = 0.25F;
    const std::uint64_t open = kOpenTime;
    const struct {
        const char* label;
        O::CommandBaseObjectPtr object;
        std::vector<Expected> items;
    } cases[] = {
        {"an error", error("E1: broken"), {{kLogItemError, 0, "E1: broken", 200, open}}},
        {"a warning", error("W7: odd"), {{kLogItemWarning, 0, "W7: odd", 200, open}}},
        {"an empty error text", error(""), {}},
        {"another first letter", error("I: note"), {}},
        {"a player created", created, {{kLogItemPlayer, kLogActionCreate, "Player: 0x1a2b", 300, open}}},
        {"a user log", user, {{kLogItemUserLog, 0, "checkpoint", 400, open}}},
        {"a cue sheet", sheet, {{kLogItemCueSheet, kLogActionCreate, "Sheet", 500, open}}},
        {"a control value", control,
         {{kLogItemPlayer, kLogActionSetTavenControlValue, "Speed", 600, open}}},
        {"a command the timeline does not show", MakeCommand<O::StartLogging>(141, 8, 1000), {}},
    };
    for (const auto& c : cases)
        ExpectItems(c.object, c.items, c.label);

    const auto items = ConvertToTimelineLogItems(host, sheet);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].value.Get<std::int32_t>(), 4096);
    EXPECT_EQ(items[0].cueSheetNameId, items[0].name);
    EXPECT_EQ(ConvertToTimelineLogItems(host, control)[0].playerHandle, 0x1a2bu);
}

// The panes share one string pool: a control's name is not the name that a
// category of the same number was given there before.
TEST_F(TimelineItems, AControlKeepsItsNameBesideACategoryOfItsNumber)
{
    auto category = MakeCommand<O::ExCategoryConfig>(150, 1, 1100);
    category->index = 3;
    category->categoryName = "Ambience";
    host.categories[3] = "Ambience";
    ASSERT_FALSE(ConvertToTextLogItems(host, {category}).empty());

    auto control = MakeCommand<O::ExPlayer_TavenControlValue>(164, 2, 1300);
    control->playerHn = 0x1a2b;
    control->tavenControlId = 3;
    control->tavenControlName = "Speed";
    ExpectItems(control, {{kLogItemPlayer, kLogActionSetTavenControlValue, "Speed", 300, kOpenTime}}, "a control value");
}

TEST_F(TimelineItems, PlaybackAndVoiceSpansComeFromTheBook)
{
    auto start = Playback(1, 0x100, 5000);
    auto voice = Allocate(2, 0x100, 0x77, 5100);
    ExpectItems(start, {{kLogItemCue, kLogActionPlay, "Music", 4000, kOpenTime}}, "an open playback");
    ExpectItems(voice, {{kLogItemVoice, kLogActionPlay, "Voice: 0x77", 4100, kOpenTime}}, "an open voice");

    const auto cue = ConvertToTimelineLogItems(host, start);
    ASSERT_EQ(cue.size(), 1u);
    EXPECT_EQ(cue[0].playbackId, 0x100u);
    EXPECT_EQ(cue[0].playerHandle, 0x10u);
    EXPECT_EQ(host.pool.GetText(cue[0].cueSheetNameId), "Sheet");
    EXPECT_EQ(host.pool.GetText(cue[0].cueNameId), "Music");
    EXPECT_EQ(ConvertToTimelineLogItems(host, voice)[0].voiceId, 0x77u);

    auto freeVoice = MakeCommand<O::SoundVoice_FreeVoice>(126, 3, 7000);
    freeVoice->playbackIdUnique64 = 0x100;
    freeVoice->soundVoiceIdUnique64 = 0x77;
    host.playbacks->Apply(*freeVoice);
    auto freeInfo = MakeCommand<O::ExPlaybackInfo_FreeInfo>(59, 4, 8000);
    freeInfo->playbackId = 0x100;
    freeInfo->playbackIdUnique64 = 0x100;
    host.playbacks->Apply(*freeInfo);
    ExpectItems(freeInfo, {{kLogItemCue, kLogActionStop, "Music", 4000, 7000}}, "a freed playback");
    ExpectItems(voice, {{kLogItemVoice, kLogActionPlay, "Voice: 0x77", 4100, 6000}}, "a later record closes the voice");
}

TEST_F(TimelineItems, FilteredPlaybacksAndUnknownVoicesGiveNoItems)
{
    auto orphan = Allocate(2, 0x200, 0x78, 5100);
    EXPECT_TRUE(Items(orphan).empty()) << "a voice without a playback record";

    auto start = Playback(1, 0x100, 5000);
    auto created = MakeCommand<O::ExPlayerHn>(81, 3, 4900);
    created->playerHn = 0x10;
    host.playbacks->SetFilteredOut(0x100, true);
    EXPECT_TRUE(Items(start).empty()) << "a filtered-out playback";
    EXPECT_EQ(Items(created).size(), 1u) << "its player's items remain";
}

TEST(TimelineItemOrderTest, EqualTimesAreOrderedByLogId)
{
    std::set<TimelineLogItem, TimelineItemOrder> items;
    for (const auto& [logId, time] : {std::pair{9, 50}, std::pair{3, 50}, std::pair{7, 10}}) {
        TimelineLogItem item;
        item.object = MakeCommand<O::UserLog>(149, logId, 0);
        item.time = time;
        items.insert(item);
    }
    std::vector<std::uint64_t> ids;
    for (const auto& item : items)
        ids.push_back(item.LogId());
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{7, 3, 9}));
}

} // namespace
} // namespace Qivx::Zel2::Profiler
