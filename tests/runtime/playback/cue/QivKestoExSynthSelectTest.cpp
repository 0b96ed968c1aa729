#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoRandom.h"
#include "runtime/playback/cue/QivKestoExSynthSelect.h"
#include "tests/runtime/playback/SyntheticCueSheet.h"

namespace {

using QivTest::DataColumn;
using QivTest::IntColumn;
using QivTest::SyntheticCueSheet;

// Draws that a test scripts; with none left the low end is drawn.
struct SelectScript {
    std::deque<std::int32_t> values;
    std::vector<std::pair<std::int32_t, std::int32_t>> asked;
};
SelectScript g_selectScript;

QivKestoRandomInterface ScriptedRandom()
{
    QivKestoRandomInterface callbacks{};
    callbacks.calculateWorkSize = [] { return 8; };
    callbacks.create = [](void* work, std::int32_t) { return static_cast<QivKestoExRngHn>(work); };
    callbacks.destroy = [](QivKestoExRngHn) {};
    callbacks.getRange = [](QivKestoExRngHn, std::int32_t low, std::int32_t high) {
        g_selectScript.asked.emplace_back(low, high);
        if (g_selectScript.values.empty())
            return low;
        const std::int32_t value = g_selectScript.values.front();
        g_selectScript.values.pop_front();
        return value;
    };
    callbacks.setSeed = [](QivKestoExRngHn, std::uint32_t) {};
    return callbacks;
}

std::string Be16List(const std::vector<std::uint16_t>& values)
{
    std::string bytes;
    for (std::uint16_t value : values) {
        bytes.push_back(static_cast<char>(value >> 8));
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

std::unique_ptr<SyntheticCueSheet> SynthSheet(std::uint8_t type, std::vector<std::uint16_t> children,
                                              std::vector<std::uint16_t> weights)
{
    std::vector<std::uint16_t> references;
    for (std::uint16_t child : children) {
        references.push_back(1);
        references.push_back(child);
    }
    const auto synth = QivTest::WriteTable("Synth",
                                           {IntColumn("Type", QIVUTF_TYPE_U8, {type}),
                                            DataColumn("ReferenceItems", {Be16List(references)}),
                                            IntColumn("ControlWorkArea1", QIVUTF_TYPE_U16, {0xFFFF}),
                                            DataColumn("TrackValues", {Be16List(weights)})},
                                           1);
    // The waveforms the synth names, whose rows only need to be there.
    const std::uint16_t waveforms = children.empty() ? 0 : *std::max_element(children.begin(), children.end()) + 1;
    return std::make_unique<SyntheticCueSheet>(
        "Select", std::vector<std::pair<const char*, std::vector<std::uint8_t>>>{
                      {"SynthTable", synth}, {"WaveformTable", QivTest::PlaceholderRows("Waveform", waveforms)}});
}

// `tracks` may hold more entries than `numTracks` (the shuffle order).
std::unique_ptr<SyntheticCueSheet> SequenceSheet(std::uint8_t type, std::uint16_t numTracks,
                                                 std::vector<std::uint16_t> tracks,
                                                 std::vector<std::uint16_t> weights,
                                                 std::vector<std::uint16_t> recent = {})
{
    const auto sequence = QivTest::WriteTable("Sequence",
                                              {IntColumn("Type", QIVUTF_TYPE_U8, {type}),
                                               IntColumn("NumTracks", QIVUTF_TYPE_U16, {numTracks}),
                                               DataColumn("TrackIndex", {Be16List(tracks)}),
                                               IntColumn("ControlWorkArea1", QIVUTF_TYPE_U16, {0xFFFF}),
                                               DataColumn("TrackValues", {Be16List(weights)}),
                                               DataColumn("NumPlaybackTrackNoHistories", {Be16List(recent)})},
                                              1);
    const std::uint16_t rows = tracks.empty() ? 0 : *std::max_element(tracks.begin(), tracks.end()) + 1;
    return std::make_unique<SyntheticCueSheet>(
        "Select", std::vector<std::pair<const char*, std::vector<std::uint8_t>>>{
                      {"SequenceTable", sequence}, {"TrackTable", QivTest::PlaceholderRows("Track", rows)}});
}

struct Chosen {
    std::vector<std::int32_t> numbers;
    std::vector<std::uint32_t> entries;
};

void Collect(void* user, std::int32_t number, std::uint32_t entry)
{
    auto* chosen = static_cast<Chosen*>(user);
    chosen->numbers.push_back(number);
    chosen->entries.push_back(entry);
}

class QivKestoExSynthSelectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_selectScript = {};
        const QivKestoRandomInterface scripted = ScriptedRandom();
        qivKestoRandom_SetInterface(&scripted);
        rng_ = qivKestoRandom_Create(rngWork_, sizeof rngWork_);
        qivKestoExKcb_InitializeRegistry();
        input_.rng = rng_;
        input_.forcedTrack = QIVKESTO_NO_TRACK;
        input_.combo.loopBackIndex = -1;
    }
    void TearDown() override
    {
        qivKestoExKcb_FinalizeRegistry();
        qivKestoRandom_SetInterface(nullptr);
    }

    // Switches to the built-in generator for tests that draw many times.
    void UseBuiltInRandom()
    {
        qivKestoRandom_SetInterface(nullptr);
        builtIn_.assign(static_cast<std::size_t>(qivKestoRandom_CalculateWorkSize()), 0);
        rng_ = qivKestoRandom_Create(builtIn_.data(), static_cast<std::int32_t>(builtIn_.size()));
        qivKestoRandom_SetSeed(rng_, 12345);
        input_.rng = rng_;
    }

    Chosen Select(SyntheticCueSheet& sheet, std::int32_t table, QivKestoExChoiceResult* result = nullptr)
    {
        Chosen chosen;
        const QivKestoExChoiceResult r = qivKestoCue_SelectRow(sheet.Get(), table, 0, &input_, Collect, &chosen);
        if (result != nullptr)
            *result = r;
        return chosen;
    }

    alignas(8) unsigned char rngWork_[8] = {};
    std::vector<unsigned char> builtIn_;
    QivKestoExRngHn rng_ = nullptr;
    QivKestoExSelectInput input_{};
};

TEST_F(QivKestoExSynthSelectTest, SequentialSynthCyclesAndRestartsWhenLoadedAgain)
{
    auto sheet = SynthSheet(QIVKESTO_SELECT_SEQUENTIAL, {10, 11, 12}, {});
    std::vector<std::int32_t> played;
    for (int start = 0; start < 4; ++start)
        played.push_back(Select(*sheet, QIVKESTOEX_KCB_TABLE_SYNTH).numbers.at(0));
    EXPECT_EQ(played, (std::vector<std::int32_t>{0, 1, 2, 0}));
    EXPECT_EQ(Select(*sheet, QIVKESTOEX_KCB_TABLE_SYNTH).entries.at(0), (1u << 16) | 11u);

    sheet.reset();
    auto reloaded = SynthSheet(QIVKESTO_SELECT_SEQUENTIAL, {10, 11, 12}, {});
    EXPECT_EQ(Select(*reloaded, QIVKESTOEX_KCB_TABLE_SYNTH).numbers, (std::vector<std::int32_t>{0}));
}

TEST_F(QivKestoExSynthSelectTest, ShuffleNeverRepeatsAcrossAReshuffle)
{
    UseBuiltInRandom();
    // The builder leaves room for the shuffled copy right after the list.
    auto sheet = SequenceSheet(QIVKESTO_SELECT_SHUFFLE, 3, {7, 8, 9, 0, 0, 0}, {});
    std::vector<std::int32_t> played;
    for (int start = 0; start < 300; ++start) {
        const Chosen chosen = Select(*sheet, QIVKESTOEX_KCB_TABLE_SEQUENCE);
        ASSERT_EQ(chosen.numbers.size(), 1u);
        // The track number is the entry's place in the row's own list.
        EXPECT_EQ(chosen.entries[0], 7u + static_cast<std::uint32_t>(chosen.numbers[0]));
        played.push_back(chosen.numbers[0]);
    }
    for (std::size_t i = 0; i + 1 < played.size(); ++i)
        ASSERT_NE(played[i], played[i + 1]) << "start " << i;
    for (std::size_t round = 0; round + 3 <= played.size(); round += 3) {
        std::vector<std::int32_t> order(played.begin() + static_cast<std::ptrdiff_t>(round),
                                        played.begin() + static_cast<std::ptrdiff_t>(round + 3));
        std::sort(order.begin(), order.end());
        ASSERT_EQ(order, (std::vector<std::int32_t>{0, 1, 2})) << "round " << round / 3;
    }
}

TEST_F(QivKestoExSynthSelectTest, WeightedDrawsChooseByThreshold)
{
    struct Case {
        std::uint8_t type;
        std::uint16_t w0, w1;
        std::int32_t threshold;
        std::int32_t expectedHigh; // the draw's range 0..high
        std::vector<std::int32_t> expected;
    };
    const Case cases[] = {
        {QIVKESTO_SELECT_RANDOM_NO_REPEAT, 30, 30, 61, 100, {}},
        {QIVKESTO_SELECT_RANDOM_NO_REPEAT, 30, 30, 60, 100, {1}},
        {QIVKESTO_SELECT_RANDOM_NO_REPEAT, 50, 50, 100, 100, {1}},
        {QIVKESTO_SELECT_RANDOM_NO_REPEAT, 50, 50, 0, 100, {0}},
        {QIVKESTO_SELECT_RANDOM, 30, 30, 0, 60, {0}},
        {QIVKESTO_SELECT_RANDOM, 30, 30, 31, 60, {1}},
        {QIVKESTO_SELECT_RANDOM, 30, 30, 60, 60, {1}},
        // A track without weight is never drawn.
        {QIVKESTO_SELECT_RANDOM, 0, 30, 0, 30, {1}},
    };
    for (const Case& c : cases) {
        auto sheet = SequenceSheet(c.type, 2, {4, 5}, {c.w0, c.w1}, {0xFFFF});
        g_selectScript = {};
        g_selectScript.values = {c.threshold};
        const Chosen chosen = Select(*sheet, QIVKESTOEX_KCB_TABLE_SEQUENCE);
        EXPECT_EQ(chosen.numbers, c.expected) << int(c.type) << " " << c.w0 << "/" << c.w1 << " at " << c.threshold;
        ASSERT_FALSE(g_selectScript.asked.empty());
        EXPECT_EQ(g_selectScript.asked[0], std::make_pair(0, c.expectedHigh));
    }
}

TEST_F(QivKestoExSynthSelectTest, RecentListKeepsTheLastTrackOut)
{
    UseBuiltInRandom();
    auto sheet = SequenceSheet(QIVKESTO_SELECT_RANDOM_NO_REPEAT, 2, {4, 5}, {50, 50}, {0xFFFF});
    std::int32_t last = -1;
    for (int start = 0; start < 100; ++start) {
        const Chosen chosen = Select(*sheet, QIVKESTOEX_KCB_TABLE_SEQUENCE);
        if (chosen.numbers.empty())
            continue;
        ASSERT_NE(chosen.numbers[0], last) << "start " << start;
        last = chosen.numbers[0];
    }
    EXPECT_NE(last, -1);
}

TEST_F(QivKestoExSynthSelectTest, SwitchPlaysTheChildWhoseRangeHoldsTheValue)
{
    auto sheet = SynthSheet(QIVKESTO_SELECT_SWITCH, {20, 21}, {500, 500});
    input_.switchValue = 0.7F;
    const Chosen chosen = Select(*sheet, QIVKESTOEX_KCB_TABLE_SYNTH);
    EXPECT_EQ(chosen.numbers, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(chosen.entries, (std::vector<std::uint32_t>{(1u << 16) | 21u}));
}

TEST_F(QivKestoExSynthSelectTest, SwitchSelectorPlaysEveryTrackWhoseLabelIsSet)
{
    // Label indexes 5, 6 and 5: the player holds label 5 only.
    auto sheet = SequenceSheet(QIVKESTO_SELECT_SWITCH_SELECTOR, 3, {4, 5, 6}, {5, 6, 5});
    input_.labelIsSet = [](void*, std::uint16_t label) { return label == 5 ? 1 : 0; };
    EXPECT_EQ(Select(*sheet, QIVKESTOEX_KCB_TABLE_SEQUENCE).numbers, (std::vector<std::int32_t>{0, 2}));
    input_.labelIsSet = nullptr;
    EXPECT_TRUE(Select(*sheet, QIVKESTOEX_KCB_TABLE_SEQUENCE).numbers.empty());
}

TEST_F(QivKestoExSynthSelectTest, ForcedTrackPlaysOnlyThatTrackOnce)
{
    auto sheet = SequenceSheet(QIVKESTO_SELECT_POLYPHONIC, 3, {4, 5, 6}, {});
    input_.forcedTrack = 1;
    QivKestoExChoiceResult result{};
    EXPECT_EQ(Select(*sheet, QIVKESTOEX_KCB_TABLE_SEQUENCE, &result).numbers, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(result.forced, 1);
    input_.forcedTrack = QIVKESTO_NO_TRACK;
    EXPECT_EQ(Select(*sheet, QIVKESTOEX_KCB_TABLE_SEQUENCE).numbers, (std::vector<std::int32_t>{0, 1, 2}));
}

TEST_F(QivKestoExSynthSelectTest, CountsAndListsBeyondTheRowDataChooseOnlyWhatIsThere)
{
    // Five tracks claimed, two listed; the weights cover neither.
    auto polyphonic = SequenceSheet(QIVKESTO_SELECT_POLYPHONIC, 5, {4, 5}, {});
    EXPECT_EQ(Select(*polyphonic, QIVKESTOEX_KCB_TABLE_SEQUENCE).numbers, (std::vector<std::int32_t>{0, 1}));
    auto random = SequenceSheet(QIVKESTO_SELECT_RANDOM, 2, {4, 5}, {30});
    g_selectScript.values = {1};
    EXPECT_EQ(Select(*random, QIVKESTOEX_KCB_TABLE_SEQUENCE).numbers, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(g_selectScript.asked.at(0), std::make_pair(0, 1));
    auto missing = SequenceSheet(QIVKESTO_SELECT_POLYPHONIC, 1, {4}, {});
    Chosen none;
    EXPECT_EQ(qivKestoCue_SelectRow(missing->Get(), QIVKESTOEX_KCB_TABLE_SEQUENCE, 3, &input_, Collect, &none).chosen,
              0);
}

TEST(QivKestoExSynthSelectComboTest, ComboGoesBackToItsLoopIndexAndRestartsAfterTheInterval)
{
    const std::uint8_t list[] = {0, 1, 0, 2, 0, 3};
    QivKestoExComboState combo{1, 0, 500};
    std::uint16_t index = 2;
    qivKestoCue_AdvanceIndex(QIVKESTO_SELECT_COMBO_SEQUENTIAL, 2, nullptr, 3, &index, list, nullptr, &combo);
    EXPECT_EQ(index, 1);
    combo.sinceStampUs = 500001;
    qivKestoCue_AdvanceIndex(QIVKESTO_SELECT_COMBO_SEQUENTIAL, 2, nullptr, 3, &index, list, nullptr, &combo);
    EXPECT_EQ(index, 0);
}

} // namespace
