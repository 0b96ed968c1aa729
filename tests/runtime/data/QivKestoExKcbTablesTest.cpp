#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/data/QivKestoExKcb.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/UtfTestTables.h"

// Readers of the tables the sample project does not fill, over cue sheets
// written here column by column.
namespace {

using QivTest::AsBlob;
using QivTest::Column;
using QivTest::WriteTable;
using Bytes = std::vector<std::uint8_t>;

Column Int(const char* name, int type, std::vector<std::uint64_t> values)
{
    return Column{name, type, false, std::move(values), {}};
}

Column Float(const char* name, std::vector<float> values)
{
    Column column{name, QIVUTF_TYPE_FLOAT, false, {}, {}};
    for (float value : values) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        column.bits.push_back(bits);
    }
    return column;
}

Column Text(const char* name, std::vector<std::string> texts)
{
    return Column{name, QIVUTF_TYPE_STRING, false, {}, std::move(texts)};
}

Column Data(const char* name, std::vector<std::string> blobs)
{
    return Column{name, QIVUTF_TYPE_DATA, false, {}, std::move(blobs)};
}

std::string Big16(std::initializer_list<std::uint16_t> values)
{
    std::string bytes;
    for (std::uint16_t value : values) {
        bytes.push_back(static_cast<char>(value >> 8));
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

std::string BigFloats(std::initializer_list<float> values)
{
    std::string bytes;
    for (float value : values) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>(bits >> shift));
    }
    return bytes;
}

constexpr int U8 = QIVUTF_TYPE_U8;
constexpr int U16 = QIVUTF_TYPE_U16;
constexpr int U32 = QIVUTF_TYPE_U32;
constexpr int S32 = QIVUTF_TYPE_S32;
constexpr int U64 = QIVUTF_TYPE_U64;

// A cue sheet whose header holds the given tables, one row.
Bytes MakeCueSheet(std::uint32_t version, const std::vector<std::pair<const char*, Bytes>>& tables)
{
    std::vector<Column> header = {Text("Name", {"Synthetic"}), Int("Version", U32, {version})};
    for (const auto& [column, bytes] : tables)
        header.push_back(Data(column, {AsBlob(bytes)}));
    return WriteCueSheetHeader(header);
}

class QivKestoExKcbTablesTest : public ::testing::Test {
protected:
    void SetUp() override { qivKestoExKcb_InitializeRegistry(); }
    void TearDown() override { qivKestoExKcb_FinalizeRegistry(); }

    QivKestoExKcbHn Load(Bytes& bytes)
    {
        const auto size = static_cast<std::int64_t>(bytes.size());
        work_.assign(static_cast<std::size_t>(std::max(qivKestoExKcb_CalculateWorkSize(bytes.data(), size), 0)), 0);
        return qivKestoExKcb_LoadKcbData(bytes.data(), size, nullptr, nullptr, work_.data(),
                                         static_cast<std::int32_t>(work_.size()));
    }

    std::vector<unsigned char> work_;
};

TEST_F(QivKestoExKcbTablesTest, BlocksWaveformExtensionsLinksAndActionsRead)
{
    Bytes bytes = MakeCueSheet(
        0x01420000,
        {{"CueTable", WriteTable("Cue", {Int("CueId", U32, {5}), Int("ReferenceType", U8, {8}),
                                         Int("ReferenceIndex", U16, {0})}, 1)},
         {"CueNameTable", WriteTable("CueName", {Text("CueName", {"Blocks"}), Int("CueIndex", U16, {0})}, 1)},
         {"BlockSequenceTable",
          WriteTable("BlockSequence", {Int("NumBlocks", U16, {2}), Data("BlockIndex", {Big16({1, 0})}),
                                       Int("ControlWorkArea1", U16, {0})}, 1)},
         {"BlockTable", WriteTable("Block", {Int("Name", U16, {0, 1}), Int("LastTransitionBlockNo", U16, {7, 8}),
                                             Int("NumLoops", U16, {2, 3}), Int("NumTracks", U16, {0, 0}),
                                             Data("TrackIndex", {"", ""})}, 2)},
         {"StringValueTable", WriteTable("Strings", {Text("StringValue", {"Intro", "Loop"})}, 2)},
         {"WaveformTable", WriteTable("Waveform", {Int("ExtensionData", U16, {0, 0xFFFF}),
                                                   Int("SamplingRate", U32, {48000, 32000})}, 2)},
         {"WaveformExtensionDataTable",
          WriteTable("WaveformExtensionData", {Int("LoopStart", U32, {100}), Int("LoopEnd", U32, {900})}, 1)},
         {"OutsideLinkTable", WriteTable("OutsideLink", {Int("Id", U32, {0xFFFFFFFF}), Int("StringIndex", U16, {1}),
                                                         Int("KcbNameStringIndex", U16, {0xFFFF})}, 1)},
         {"KcfReferenceTable", WriteTable("KcfReference", {Text("Name", {"Sel"}), Text("Name2", {"Lab"})}, 1)},
         {"GlobalTavenReferenceTable", WriteTable("GlobalTavenReference", {Text("Name", {"GlobalA"})}, 1)},
         {"ParameterActionCondition",
          WriteTable("ParameterActionCondition", {Int("ParameterType", U16, {3}), Float("Value", {0.5f}),
                                                  Int("Operator", U8, {2}), Int("Logic", U8, {1})}, 1)},
         {"ParameterAction",
          WriteTable("ParameterAction", {Int("ActionType", U16, {7}), Int("TargetType", U8, {1}),
                                         Text("TargetName", {"T"}), Int("TargetID", U32, {9}),
                                         Text("TargetKcbName", {"K"}), Int("TriggerCondStart", U16, {0}),
                                         Int("TriggerCondLength", U16, {1}), Int("OutOfBoundsReset", U8, {1})}, 1)},
         {"AutoModulationTable", WriteTable("AutoModulation", {Int("Type", U8, {1}), Int("TriggerType", U8, {1}),
                                                               Int("Time", U32, {500}), Int("Key", U32, {3})}, 1)},
         {"SoundGeneratorTable", WriteTable("SoundGenerator", {Int("Type", U8, {2}), Float("Frequency", {440.0f})}, 1)},
         {"MIDITrackTable", WriteTable("MIDITrack", {Int("TPQN", U16, {480}), Int("SoundProgramNo", U16, {3}),
                                                     Int("ChannelNo", U16, {9})}, 1)}});
    QivKestoExKcbHn kcb = Load(bytes);
    ASSERT_NE(kcb, nullptr);

    // The block list names rows 1 and 0: positions follow the list.
    EXPECT_EQ(qivKestoExKcb_GetBlockIndexByName(kcb, 0, "Loop"), 0);
    EXPECT_EQ(qivKestoExKcb_GetBlockIndexByName(kcb, 0, "Intro"), 1);
    EXPECT_EQ(qivKestoExKcb_GetBlockIndexByName(kcb, 0, "Outro"), -1);
    EXPECT_EQ(qivKestoExKcb_GetBlockIndexByName(kcb, 1, "Intro"), -1);
    ASSERT_EQ(qivKestoExKcb_WriteCurrentIndex(kcb, QIVKESTOEX_KCB_TABLE_BLOCK, 1, 0), 1);
    QivKestoExKcbBlockRow block{};
    ASSERT_EQ(qivKestoExKcb_GetBlockRow(kcb, 1, &block), 1);
    EXPECT_EQ(block.currentIndex, 0);
    EXPECT_EQ(block.numLoops, 3);
    ASSERT_EQ(qivKestoExKcb_GetBlockRow(kcb, 0, &block), 1);
    EXPECT_EQ(block.currentIndex, 7);

    QivKestoExKcbWaveformRow waveform{};
    ASSERT_EQ(qivKestoExKcb_GetWaveformRow(kcb, 0, &waveform), 1);
    EXPECT_EQ(waveform.samplingRate, 48000u);
    EXPECT_EQ(waveform.loopStart, 100u);
    EXPECT_EQ(waveform.loopEnd, 900u);
    ASSERT_EQ(qivKestoExKcb_GetWaveformRow(kcb, 1, &waveform), 1);
    EXPECT_EQ(waveform.loopEnd, 0u);
    kcb->formatVersion = 0x01230000; // before extensions were read
    ASSERT_EQ(qivKestoExKcb_GetWaveformRow(kcb, 0, &waveform), 1);
    EXPECT_EQ(waveform.loopEnd, 0u);

    QivKestoExKcbOutsideLinkRow link{};
    ASSERT_EQ(qivKestoExKcb_GetOutsideLinkRow(kcb, 0, &link), 1);
    EXPECT_EQ(link.cueId, -1);
    EXPECT_STREQ(qivKestoExKcb_GetString(kcb, link.cueNameString), "Loop");
    EXPECT_EQ(link.kcbNameString, -1);
    EXPECT_EQ(qivKestoExKcb_GetString(kcb, link.kcbNameString), nullptr);

    const char* selector = nullptr;
    const char* label = nullptr;
    ASSERT_EQ(qivKestoExKcb_GetSelectorLabelRef(kcb, 0, &selector, &label), 1);
    EXPECT_STREQ(selector, "Sel");
    EXPECT_STREQ(label, "Lab");
    EXPECT_STREQ(qivKestoExKcb_GetGlobalTavenReference(kcb, 0), "GlobalA");
    EXPECT_EQ(qivKestoExKcb_GetGlobalTavenReference(kcb, 1), nullptr);

    QivKestoExKcbComparison comparison{};
    ASSERT_EQ(qivKestoExKcb_GetComparison(kcb, 0, &comparison), 1);
    EXPECT_EQ(comparison.parameter, 3);
    EXPECT_EQ(comparison.threshold, 0.5f);
    EXPECT_EQ(comparison.op, 2);
    EXPECT_EQ(comparison.combine, 1);
    QivKestoExKcbCondition condition{};
    ASSERT_EQ(qivKestoExKcb_GetCondition(kcb, 0, &condition), 1);
    EXPECT_EQ(condition.command, 7);
    EXPECT_EQ(condition.comparisonCount, 1);
    EXPECT_EQ(condition.resetComparisonStart, 0xFFFF);
    EXPECT_STREQ(condition.targetName, "T");
    EXPECT_EQ(condition.targetId, 9u);
    EXPECT_EQ(qivKestoExKcb_HasTable(kcb, QIVKESTOEX_KCB_TABLE_CONDITION, nullptr), 1);

    QivKestoExKcbAutoModulation modulation{};
    ASSERT_EQ(qivKestoExKcb_GetAutoModulation(kcb, 0, &modulation), 1);
    EXPECT_EQ(modulation.keyTrigger, 1);
    EXPECT_EQ(modulation.time, 500u);
    QivKestoExKcbSoundGeneratorRow generator{};
    ASSERT_EQ(qivKestoExKcb_GetSoundGeneratorRow(kcb, 0, &generator), 1);
    EXPECT_EQ(generator.frequency, 440.0f);
    QivKestoExKcbMidiTrackRow midi{};
    ASSERT_EQ(qivKestoExKcb_GetMidiTrackRow(kcb, 0, &midi), 1);
    EXPECT_EQ(midi.ticksPerQuarter, 480);
    EXPECT_EQ(midi.channel, 9);
}

TEST_F(QivKestoExKcbTablesTest, BeatSyncTimesOfOlderFormatsComeFromSamples)
{
    const std::vector<Column> older = {
        Float("Bpm", {120.0f}), Int("NumBeats", S32, {4}), Int("BeatDenominator", S32, {4}),
        Int("SyncBeatFlags", U32, {1}), Int("Non", U32, {48000}), Int("Non", U32, {24000}),
        Int("Non", U32, {96000})};
    std::vector<Column> newer = older;
    newer.push_back(Int("StartTime", U64, {250000}));
    newer.push_back(Int("EndTime", U64, {750000}));
    newer.push_back(Int("NumWaitStartAction", S32, {3}));
    newer.push_back(Int("EnableCallback", U8, {0}));
    newer.push_back(Int("Label", U16, {0xFFFF}));
    struct Case {
        const char* what;
        std::uint32_t version;
        std::vector<Column> columns;
        std::int64_t start;
        std::int64_t end;
        std::int32_t waits;
        std::int32_t callback;
    };
    const Case cases[] = {
        {"samples at a rate", 0x01400000, older, 500000, 2000000, 1, 1},
        {"microseconds", 0x01420000, newer, 250000, 750000, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = MakeCueSheet(c.version, {{"BeatSyncInfoTable", WriteTable("BeatSyncInfo", c.columns, 1)}});
        QivKestoExKcbHn kcb = Load(bytes);
        ASSERT_NE(kcb, nullptr);
        QivKestoExKcbBeatSyncInfo info{};
        ASSERT_EQ(qivKestoExKcb_GetBeatSyncInfo(kcb, 0, &info), 1);
        EXPECT_EQ(info.bpm, 120.0f);
        EXPECT_EQ(info.numBeats, 4);
        EXPECT_EQ(info.startTimeUs, c.start);
        EXPECT_EQ(info.endTimeUs, c.end);
        EXPECT_EQ(info.numWaitStartAction, c.waits);
        EXPECT_EQ(info.enableCallback, c.callback);
        EXPECT_EQ(qivKestoExKcb_GetBeatSyncInfo(kcb, 1, &info), 0);
        qivKestoExKcb_Release(kcb);
    }
}

TEST_F(QivKestoExKcbTablesTest, TavensGiveTheirGraphsAndCurves)
{
    Bytes bytes = MakeCueSheet(
        0x01420000,
        {{"TavenTable",
          WriteTable("Taven", {Int("ControlId", U16, {12}), Float("RandomRange", {0.25f}),
                               Int("AutoModulationIndex", U16, {0xFFFF}), Data("GraphIndexes", {Big16({1})}),
                               Data("GraphTypeIndexes", {std::string(1, '\x01')}), Int("ControlType", U8, {2})},
                     1)},
         {"GraphTable",
          WriteTable("Graph", {Int("Type", U16, {3, 54}), Data("Controls", {"", BigFloats({0.0f, 0.5f, 1.0f})}),
                               Data("Destinations", {"", Big16({0, 10000, 2000})}),
                               Data("Curve", {"", std::string(6, '\0')}), Int("TypeValue", U16, {0xFFFF, 4})},
                     2)}});
    QivKestoExKcbHn kcb = Load(bytes);
    ASSERT_NE(kcb, nullptr);
    QivKestoExKcbTavenRow taven{};
    ASSERT_EQ(qivKestoExKcb_GetTavenRow(kcb, 0, &taven), 1);
    EXPECT_EQ(taven.controlId, 12);
    EXPECT_EQ(taven.randomRange, 0.25f);
    EXPECT_EQ(taven.graphCount, 1);
    EXPECT_EQ(qivKestoExKcb_GetTavenControlId(kcb, 0), 12);
    EXPECT_EQ(qivKestoExKcb_GetTavenControlId(kcb, 1), -1);
    EXPECT_EQ(qivKestoExKcb_GetGraphCount(kcb, 0), 1);
    EXPECT_EQ(qivKestoExKcb_GetGraph(kcb, 0, 0), 1);
    EXPECT_EQ(qivKestoExKcb_GetGraph(kcb, 0, 1), -1);
    EXPECT_EQ(qivKestoExKcb_GetTavenGraphType(kcb, 0, 0), 54);
    EXPECT_EQ(qivKestoExKcb_GetTavenGraphType(kcb, 0, 3), 0);

    QivKestoExKcbGraphRow graph{};
    ASSERT_EQ(qivKestoExKcb_GetGraphRow(kcb, 1, &graph), 1);
    EXPECT_EQ(graph.typeValue, 4);
    struct Point {
        float control;
        float value;
    };
    for (const Point point : {Point{-1.0f, 0.0f}, Point{0.25f, 5000.0f}, Point{0.75f, 6000.0f}, Point{3.0f, 2000.0f}}) {
        float value = -1.0f;
        ASSERT_EQ(qivKestoExKcb_EvaluateCurve(&graph, point.control, &value), 1);
        EXPECT_FLOAT_EQ(value, point.value) << point.control;
    }
    QivKestoExKcbTavenInfo info{};
    ASSERT_EQ(qivKestoExKcb_GetTavenInfo(kcb, 0, &info), 1);
    EXPECT_EQ(info.graphCountDoubled, 2);
    EXPECT_EQ(qivKestoExKcb_GetTavenInfo(kcb, 0x4000, &info), 0);
    QivKestoExKcbGraphAux aux{};
    float value = 0.0f;
    ASSERT_EQ(qivKestoExKcb_EvaluateTavenGraph(kcb, 0, 12, 0, 0.25f, &info, &aux, &value), 1);
    EXPECT_FLOAT_EQ(value, 5000.0f);
    EXPECT_EQ(aux.type, 54);
    EXPECT_EQ(aux.typeValue, 4);
    EXPECT_EQ(qivKestoExKcb_EvaluateTavenGraph(kcb, 0, 13, 0, 0.25f, &info, &aux, &value), 0);
    EXPECT_EQ(qivKestoExKcb_EvaluateTavenGraph(nullptr, 0, 12, 0, 0.25f, &info, &aux, &value), 0);
    EXPECT_EQ(qivKestoExKcb_EvaluateTavenGraph(kcb, 0, 12, 0, 0.25f, nullptr, &aux, &value), 0);

    // A graph without points gives nothing.
    ASSERT_EQ(qivKestoExKcb_GetGraphRow(kcb, 0, &graph), 1);
    EXPECT_EQ(qivKestoExKcb_EvaluateCurve(&graph, 0.5f, nullptr), 0);
}

} // namespace
