#include "profiler/core/LogVocabulary.h"
#include "profiler/objects/ParameterTable.h"
#include "profiler/objects/generated/Commands.h"
#include "profiler/window/ViewItems.h"
#include "tests/profiler/window/FakeConversionHost.h"
#include "tests/profiler/window/WindowRecords.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

namespace O = Objects;
using QivProfilerTest::FakeConversionHost;
using QivProfilerTest::MakeCommand;

struct Row {
    int item;
    int action;
    int kind;
    std::string name;
    std::string valueText = {};
};

std::vector<Row> Rows(FakeConversionHost& host, const std::vector<TextLogItemPtr>& items)
{
    std::vector<Row> rows;
    for (const TextLogItemPtr& item : items)
        rows.push_back({item->itemType, item->actionType, item->valueKind, std::string(host.pool.GetText(item->name)),
                        item->valueKind == kValueText ? std::string(host.pool.GetText(item->value.Get<TextId>()))
                                                      : std::string()});
    return rows;
}

void ExpectRows(const std::vector<Row>& actual, const std::vector<Row>& expected, const std::string& label)
{
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].item, expected[i].item) << label << " row " << i;
        EXPECT_EQ(actual[i].action, expected[i].action) << label << " row " << i;
        EXPECT_EQ(actual[i].kind, expected[i].kind) << label << " row " << i;
        EXPECT_EQ(actual[i].name, expected[i].name) << label << " row " << i;
        EXPECT_EQ(actual[i].valueText, expected[i].valueText) << label << " row " << i;
    }
}

O::CommandBaseObjectPtr PlainRecord(std::uint16_t code)
{
    const std::vector<std::uint8_t> bytes = QivProfilerTest::RecordBuilder(code).LogId(9).TimeStamp(1500).Bytes();
    return std::make_shared<O::CommandBaseObject>(bytes.data(), bytes.size());
}

TEST(TextLogItems, RowsByCommand)
{
    const auto error = [](const char* text) {
        auto object = MakeCommand<O::ErrorCommand>(60, 3, 1200);
        object->errorString = text;
        return O::CommandBaseObjectPtr(object);
    };
    auto destroy = MakeCommand<O::ExPlayer_Destroy>(26, 4, 1300);
    destroy->playerHn = 0x1a2b;
    auto parameter = MakeCommand<O::ExPlayerParameter_SetParameterFloat32>(202, 5, 1300);
    parameter->playerHn = 0x10;
    parameter->paramId = 4;
    parameter->paramFloat32 = 0.5F;
    auto listener = MakeCommand<O::Ex3dListenerHn>(85, 6, 1300);
    const std::uint8_t update = kLogActionUpdateValue;
    struct Case {
        const char* label;
        O::CommandBaseObjectPtr object;
        std::vector<Row> rows;
    } cases[] = {
        {"an error", error("E2024: broken"), {{kLogItemError, ActionTypeOf(60), kValueText, "Error Log", "E2024: broken"}}},
        {"a warning", error("W1: odd"), {{kLogItemWarning, ActionTypeOf(60), kValueText, "Warning Log", "W1: odd"}}},
        {"an error of another letter", error("I: note"), {}},
        {"an empty error", error(""), {}},
        {"a player destroyed", destroy, {{ItemTypeOf(26), ActionTypeOf(26), kValueText, "Player: 0x1a2b", "Player: 0x1a2b"}}},
        {"a float parameter", parameter,
         {{ItemTypeOf(202), ActionTypeOf(202), kValueText, "Player: 0x10", "Param ID 4 Value 0.500"}}},
        {"a listener handle of 0", listener, {}},
        {"the start of logging",
         MakeCommand<O::StartLogging>(141, 1, 1000),
         {{kLogItemStartLogging, kLogActionNoDisplay, kValueText, "", "Start Logging"}}},
        {"loudness", MakeCommand<O::LoudnessInfo>(155, 7, 1300),
         {{kLogItemLoudnessIntegrated, update, kValueFloat, ""},
          {kLogItemLoudnessMomentary, update, kValueFloat, ""},
          {kLogItemLoudnessShortTerm, update, kValueFloat, ""}}},
        {"code 2000", PlainRecord(2000), {{kLogItemUnknown, kLogActionNoDisplay, kValueNone, "Unknown Log"}}},
        {"a code past the table", PlainRecord(2544), {{kLogItemUnknown, kLogActionNoDisplay, kValueNone, "Unknown Log"}}},
        {"a command without a row rule", MakeCommand<O::ExCategorySetTavenControlByName>(222, 8, 1300),
         {{kLogItemUnsupported, kLogActionNoDisplay, kValueText, O::CommandName(222), "Unsupported Log"}}},
    };
    for (const Case& c : cases) {
        FakeConversionHost host;
        ExpectRows(Rows(host, ConvertToTextLogItems(host, {c.object})), c.rows, c.label);
    }
}

TEST(TextLogItems, PerformanceSampleGivesSixNumberedRowsOfOneLogId)
{
    FakeConversionHost host;
    auto load = MakeCommand<O::CpuLoadAndUseVoicesObject>(138, 42, 3500);
    load->cpuLoad = 12.5F;
    load->numUsedVoices = 7;
    const std::vector<TextLogItemPtr> rows = ConvertToTextLogItems(host, {nullptr, load});
    ASSERT_EQ(rows.size(), 6u);
    const std::uint8_t types[] = {13, 14, 15, 16, 17, 18};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(rows[i]->itemType, types[i]);
        EXPECT_EQ(rows[i]->actionType, kLogActionUpdateValue);
        EXPECT_EQ(rows[i]->sequence, i);
        EXPECT_EQ(rows[i]->logId, 42u);
        EXPECT_EQ(rows[i]->time, 2500u);
    }
    EXPECT_EQ(rows[0]->value.Get<float>(), 12.5F);
    EXPECT_EQ(rows[1]->valueKind, kValueCount);
    EXPECT_EQ(rows[1]->value.Get<std::int32_t>(), 7);
}

TEST(TextLogItems, StreamingRateRowOnlyWhenTheRateChanges)
{
    FakeConversionHost host;
    const auto report = [](std::uint64_t logId, float mbps) {
        auto object = MakeCommand<O::StreamingInfo>(156, logId, 2000);
        object->numUsedVoices = 2;
        object->totalBps = mbps;
        return O::CommandBaseObjectPtr(object);
    };
    const std::vector<TextLogItemPtr> rows =
        ConvertToTextLogItems(host, {report(1, 3.5F), report(2, 3.5F), report(3, 4.0F)});
    std::vector<std::pair<std::uint64_t, int>> seen;
    for (const TextLogItemPtr& row : rows)
        seen.emplace_back(row->logId, row->itemType);
    const std::vector<std::pair<std::uint64_t, int>> expected = {{1, 23}, {1, 24}, {2, 23}, {3, 23}, {3, 24}};
    EXPECT_EQ(seen, expected);
}

TEST(TextLogItems, TypeFilterDropsWholeObjects)
{
    FakeConversionHost host;
    TextLogTypeFilter filter;
    filter.itemTypes.fill(true);
    filter.actionTypes.fill(true);
    filter.itemTypes[ItemTypeOf(138)] = false;
    auto load = MakeCommand<O::CpuLoadAndUseVoicesObject>(138, 1, 2000);
    auto destroy = MakeCommand<O::ExPlayer_Destroy>(26, 2, 2000);
    const std::vector<TextLogItemPtr> rows = ConvertToTextLogItems(host, {load, nullptr, destroy}, filter);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->logId, 2u);
    filter.actionTypes[ActionTypeOf(26)] = false;
    EXPECT_TRUE(ConvertToTextLogItems(host, {destroy}, filter).empty());
}

// A cue playback as the log core files it, and the rows that depend on it.
class PlaybackRows : public ::testing::Test {
protected:
    std::shared_ptr<O::ExPlaybackId> Playback(std::uint64_t logId, std::uint64_t unique, const char* cue,
                                              std::uint64_t parent = 0)
    {
        auto object = MakeCommand<O::ExPlaybackId>(86, logId, 5000);
        object->playbackId = static_cast<std::uint32_t>(unique);
        object->playbackIdUnique64 = unique;
        object->parentPlaybackIdUnique64 = parent;
        object->cueName = cue;
        object->kcbName = "Sheet";
        host.playbacks->Apply(*object);
        return object;
    }

    FakeConversionHost host;
};

TEST_F(PlaybackRows, CueRowsFollowTheFilterAndTheParent)
{
    auto parent = Playback(1, 0x100, "Music");
    auto child = Playback(2, 0x101, "Layer", 0x100);
    ExpectRows(Rows(host, ConvertToTextLogItems(host, {parent})),
               {{kLogItemCue, ActionTypeOf(86), kValueText, "Music", "Playback ID: 0x100"}}, "a playback");
    ExpectRows(Rows(host, ConvertToTextLogItems(host, {child})),
               {{kLogItemCue, ActionTypeOf(86), kValueText, "Music", "Playback ID: 0x100"},
                {kLogItemCue, ActionTypeOf(86), kValueText, "Layer", "Playback ID: 0x101"}},
               "a child of an open playback");
    host.playbacks->SetFilteredOut(0x101, true);
    EXPECT_EQ(ConvertToTextLogItems(host, {child}).size(), 1u) << "only the parent's row";

    host.filteredOut = {{kLogItemCue, "Music"}};
    EXPECT_TRUE(ConvertToTextLogItems(host, {parent}).empty()) << "a cue the filter leaves out";
    host.current = {5000, ~0ULL};
    host.filteredOut.clear();
    EXPECT_TRUE(ConvertToTextLogItems(host, {parent}).empty()) << "began before the current range";
}

TEST_F(PlaybackRows, VoiceRowsNeedTheVoiceRecord)
{
    auto allocate = MakeCommand<O::SoundVoice_Allocate>(131, 5, 6000);
    allocate->playbackIdUnique64 = 0x100;
    allocate->soundVoiceIdUnique64 = 0x77;
    allocate->sourceHn = 0x5;
    EXPECT_TRUE(ConvertToTextLogItems(host, {allocate}).empty()) << "no playback, so no voice record";
    Playback(1, 0x100, "Music");
    host.playbacks->Apply(*allocate);
    ExpectRows(Rows(host, ConvertToTextLogItems(host, {allocate})),
               {{kLogItemVoice, ActionTypeOf(131), kValueText, "Voice: 0x77", "3DSource: 0x5"}}, "a voice");
}

} // namespace
} // namespace Qivx::Zel2::Profiler
