#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/playback/cue/QivKestoExBlockSequence.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/playback/cue/QivKestoExSynthSelect.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/playback/SequenceRenderFixture.h"

namespace {

using QivTest::CommandBytes;
using QivTest::DataColumn;
using QivTest::EventBlob;
using QivTest::IntColumn;
using QivTest::RecordedWaves;
using QivTest::SequenceRenderFixture;
using QivTest::ThreeWaveforms;
using QivTest::WriteTable;

// Next-block rules as block rows store them.
constexpr std::uint64_t kBlockSeqTestNextInOrder = 0;
constexpr std::uint64_t kBlockSeqTestNone = 1;
constexpr std::uint64_t kBlockSeqTestSequential = 2;

struct BlockSeqTestSpec {
    std::uint64_t rule;
    std::uint64_t loops;
    std::uint64_t timing; // 0 at the block end, 2 at once
    std::vector<std::uint16_t> next;
    std::vector<std::uint16_t> forbidden;
    std::uint64_t behaviour = 0; // at a jump: 0 stop the old tracks, 1 let them ring out
};

std::string BlockTestList(const std::vector<std::uint16_t>& values)
{
    std::string bytes;
    for (std::uint16_t value : values) {
        bytes.push_back(static_cast<char>(value >> 8));
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// Cue 1 plays a block sequence of these blocks. Block i has one track that
// starts waveform i, waits 100 ms and reaches the block end.
std::vector<std::pair<const char*, std::vector<std::uint8_t>>> BlockSeqTestSheet(const std::vector<BlockSeqTestSpec>& blocks,
                                                                              const std::string& parameters = {})
{
    const auto n = static_cast<std::uint32_t>(blocks.size());
    std::vector<std::uint64_t> rows;
    std::vector<std::uint64_t> ones(n, 1);
    std::vector<std::uint64_t> none(n, 0xFFFF);
    std::vector<std::uint64_t> rules, loops, timings, nextCounts, forbiddenCounts, behaviours;
    std::vector<std::string> own, next, forbidden, events;
    for (std::uint32_t i = 0; i < n; ++i) {
        const BlockSeqTestSpec& b = blocks[i];
        rows.push_back(i);
        rules.push_back(b.rule);
        loops.push_back(b.loops);
        timings.push_back(b.timing);
        behaviours.push_back(b.behaviour);
        nextCounts.push_back(b.next.size());
        forbiddenCounts.push_back(b.forbidden.size());
        own.push_back(BlockTestList({static_cast<std::uint16_t>(i)}));
        next.push_back(BlockTestList(b.next));
        forbidden.push_back(BlockTestList(b.forbidden));
        CommandBytes commands;
        commands.Add(2000, {0, 1, 0, static_cast<std::uint8_t>(i)}).Add(2001, {0, 0, 0, 100}).Add(4050).Add(0);
        events.push_back(EventBlob(commands));
    }
    std::vector<std::uint16_t> all;
    for (std::uint32_t i = 0; i < n; ++i)
        all.push_back(static_cast<std::uint16_t>(i));
    std::vector<std::pair<const char*, std::vector<std::uint8_t>>> tables = {
        {"CueTable", WriteTable("Cue", {IntColumn("CueId", QIVUTF_TYPE_U32, {1}),
                                        IntColumn("ReferenceType", QIVUTF_TYPE_U8, {QIVKESTO_ITEM_BLOCK_SEQUENCE}),
                                        IntColumn("ReferenceIndex", QIVUTF_TYPE_U16, {0})},
                                1)},
        ThreeWaveforms(),
        {"BlockSequenceTable", WriteTable("BlockSequence", {IntColumn("NumBlocks", QIVUTF_TYPE_U16, {n}),
                                                            DataColumn("BlockIndex", {BlockTestList(all)}),
                                                            IntColumn("NumTracks", QIVUTF_TYPE_U16, {0}),
                                                            IntColumn("CommandIndex", QIVUTF_TYPE_U16, {0xFFFF}),
                                                            IntColumn("ParameterPallet", QIVUTF_TYPE_U16,
                                                                      {parameters.empty() ? 0xFFFFU : 0U})},
                                          1)},
        {"BlockTable", WriteTable("Block", {IntColumn("NumTracks", QIVUTF_TYPE_U16, ones),
                                            DataColumn("TrackIndex", own),
                                            IntColumn("PlaybackType", QIVUTF_TYPE_U8, rules),
                                            IntColumn("NumLoops", QIVUTF_TYPE_U16, loops),
                                            IntColumn("TransitionTiming", QIVUTF_TYPE_U8, timings),
                                            IntColumn("JumpPreviousBehavior", QIVUTF_TYPE_U8, behaviours),
                                            IntColumn("NumDestinationBlocks", QIVUTF_TYPE_U16, nextCounts),
                                            DataColumn("DestinationBlocks", next),
                                            IntColumn("LastTransitionBlockNo", QIVUTF_TYPE_U16, none),
                                            IntColumn("NumNoTransitionAllowedBlock", QIVUTF_TYPE_U16, forbiddenCounts),
                                            DataColumn("NoTransitionAllowedBlocks", forbidden),
                                            IntColumn("Length", QIVUTF_TYPE_U32, std::vector<std::uint64_t>(n, 100))},
                                  n)},
        {"TrackTable", WriteTable("Track", {IntColumn("EventIndex", QIVUTF_TYPE_U16, rows),
                                            IntColumn("CommandIndex", QIVUTF_TYPE_U16, none),
                                            IntColumn("ParameterPallet", QIVUTF_TYPE_U16, none)},
                                  n)},
        {"TrackEventTable", WriteTable("TrackEvent", {DataColumn("Command", events)}, n)},
    };
    if (!parameters.empty())
        tables.push_back({"SeqParameterPalletTable",
                          WriteTable("SeqParameterPallet", {DataColumn("Command", {parameters})}, 1)});
    return tables;
}

class QivKestoExBlockSequenceTest : public SequenceRenderFixture {
protected:
    QivKestoExPlaybackId Start(const std::vector<BlockSeqTestSpec>& blocks, const std::string& parameters = {})
    {
        kcb_ = Load("Blocks", BlockSeqTestSheet(blocks, parameters));
        EXPECT_NE(kcb_, nullptr);
        if (player_ == nullptr)
            player_ = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        qivKestoExPlayer_SetBlockTransitionCallback(
            player_,
            [](void* user, const void* info) {
                static_cast<std::vector<std::int32_t>*>(user)->push_back(
                    static_cast<const QivKestoExBlockTransitionInfo*>(info)->blockIndex);
            },
            &switches_);
        return StartCue(kcb_, 1);
    }

    QivKestoExKcbHn kcb_ = nullptr;
    std::vector<std::int32_t> switches_;
};

TEST_F(QivKestoExBlockSequenceTest, FirstBlockIndexEqualToTheCountWarnsAndStartsBlockZero)
{
    ErrorCapture errors;
    player_ = qivKestoExPlayer_Create(nullptr, nullptr, 0);
    qivKestoExPlayer_SetFirstBlockIndex(player_, 2);
    Start({{kBlockSeqTestNone, 0, 0, {}, {}}, {kBlockSeqTestNone, 0, 0, {}, {}}});
    EXPECT_EQ(errors.Count("W2012021401"), 1);
    Render(30);
    EXPECT_EQ(WaveIndexes(), (std::vector<std::int32_t>{0}));

    // A valid first block starts where it says.
    RecordedWaves().clear();
    qivKestoExPlayer_SetFirstBlockIndex(player_, 1);
    qivKestoExPlayer_Start(player_);
    Render(2);
    EXPECT_EQ(WaveIndexes(), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(errors.Count("W2012021401"), 1);
}

TEST_F(QivKestoExBlockSequenceTest, RepeatCountTwoPlaysTheBlockThreeTimesThenTheNextInOrder)
{
    Start({{kBlockSeqTestNextInOrder, 2, 0, {}, {}}, {kBlockSeqTestNone, 0, 0, {}, {}}});
    Render(60);
    EXPECT_EQ(WaveIndexes(), (std::vector<std::int32_t>{0, 0, 0, 1}));
    EXPECT_EQ(switches_, (std::vector<std::int32_t>{0, 0, 1}));
}

TEST_F(QivKestoExBlockSequenceTest, BlockSequenceParametersHoldForTheNextBlock)
{
    // Volume 0.5 in hundredths.
    CommandBytes volume;
    volume.Add(87, {0, 50});
    const QivKestoExPlaybackId id =
        Start({{kBlockSeqTestNextInOrder, 0, 0, {}, {}}, {kBlockSeqTestNone, 0, 0, {}, {}}}, EventBlob(volume));
    Render(9);
    ASSERT_EQ(switches_, (std::vector<std::int32_t>{1}));
    QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id);
    ASSERT_NE(info, nullptr);
    const auto* root = static_cast<const QivKestoExSequenceInfo*>(info->sequence);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->items_head->current_block, nullptr);
    const std::uint32_t raw = qivKestoSoundParameter_GetRaw(root->items_head->current_block->parameters, 0);
    float value = 0.0F;
    std::memcpy(&value, &raw, sizeof value);
    EXPECT_FLOAT_EQ(value, 0.5F);
}

TEST_F(QivKestoExBlockSequenceTest, SequentialRuleMovesThroughItsCandidatesAcrossBlockEnds)
{
    Start({{kBlockSeqTestSequential, 0, 0, {1, 2}, {}},
           {kBlockSeqTestSequential, 0, 0, {0}, {}},
           {kBlockSeqTestSequential, 0, 0, {0}, {}}});
    Render(80);
    const std::vector<std::int32_t> waves = WaveIndexes();
    ASSERT_GE(waves.size(), 6U);
    EXPECT_EQ(std::vector<std::int32_t>(waves.begin(), waves.begin() + 6),
              (std::vector<std::int32_t>{0, 1, 0, 2, 0, 1}));
}

TEST_F(QivKestoExBlockSequenceTest, RequestForAForbiddenBlockIsDroppedAndAnAllowedOneJumpsAtOnce)
{
    ErrorCapture errors;
    // Block 0 jumps at once on request but allows no jump to block 2.
    const QivKestoExPlaybackId id =
        Start({{kBlockSeqTestNone, 0, 2, {}, {2}}, {kBlockSeqTestNone, 0, 0, {}, {}}, {kBlockSeqTestNone, 0, 0, {}, {}}});
    QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id);
    ASSERT_NE(info, nullptr);
    Render(1);
    info->block_setting = 2;
    Render(2);
    EXPECT_EQ(info->block_setting, -1);

    // A block the sequence does not have warns once and is forgotten.
    info->block_setting = 7;
    Render(2);
    EXPECT_EQ(info->block_setting, -1);
    EXPECT_EQ(errors.Count("W2015092922"), 1);
    EXPECT_EQ(WaveIndexes(), (std::vector<std::int32_t>{0}));

    info->block_setting = 1;
    Render(2);
    EXPECT_EQ(info->block_setting, -1);
    EXPECT_EQ(WaveIndexes(), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(switches_, (std::vector<std::int32_t>{1}));
}

TEST_F(QivKestoExBlockSequenceTest, NextBlockOfTheCurrentCueJumpsThePlayersPlayback)
{
    Start({{kBlockSeqTestNone, 0, 2, {}, {}}, {kBlockSeqTestNone, 0, 0, {}, {}}});
    Render(1);
    qivKestoExPlayer_SetNextBlockIndexOfCurrentCue(player_, 1);
    Render(2);
    EXPECT_EQ(WaveIndexes(), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(switches_, (std::vector<std::int32_t>{1}));
}

TEST_F(QivKestoExBlockSequenceTest, UnknownBehaviourAtABlockEndWarnsAndTheNextBlockStillPlays)
{
    ErrorCapture errors;
    Start({{kBlockSeqTestNextInOrder, 0, 0, {}, {}, 7}, {kBlockSeqTestNone, 0, 0, {}, {}}});
    Render(20);
    EXPECT_EQ(WaveIndexes(), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(errors.Count("W2011092910"), 1);
}

} // namespace
