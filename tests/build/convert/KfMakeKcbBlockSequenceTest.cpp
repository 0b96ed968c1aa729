#include "build/convert/KfMakeKcbBlockSequence.h"
#include "build/convert/KfMakeKcbStageSet.h"
#include "build/convert/KfMakeKcbStages.h"
#include "build/tom/KfTomPlayables.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "tests/build/convert/KcbConversionFixture.h"

namespace {

using namespace KcbTest;
using Block = KfCore::KfOoBlock;

class KfMakeKcbBlockSequenceTest : public KcbConversionTest {
protected:
    KfMakeKcbBlockSequenceTest() { Kcb::InstallKcbStages(); }
    ~KfMakeKcbBlockSequenceTest() override { Kcb::KfMakeKcbStages::Installed() = {}; }

    Block* AddBlock(KfCore::KfOoCueSynthCue* cue, const std::string& name, double duration)
    {
        auto* block = Add<Block>(cue, name);
        block->SetBlockDuration(duration);
        return block;
    }
    bool Reported(const std::string& fragment) const
    {
        return std::any_of(errors.begin(), errors.end(),
                           [&](const std::string& text) { return text.find(fragment) != std::string::npos; });
    }
};

TEST_F(KfMakeKcbBlockSequenceTest, BlocksTakeTheirWindowsTransitionsAndDestinations)
{
    auto* cue = AddCue(sheet, "Cue", 1);
    Block* first = AddBlock(cue, "Intro", 1000.5);
    first->SetBlockTransitionDestinationType(Block::BlockTransitionDestinationType::NextBlock);
    Block* second = AddBlock(cue, "Loop", 2000.0);
    second->SetBlockTransitionTiming(Block::BlockTransitionTiming::Division);
    second->SetBlockDivisionNum(4);
    Block* third = AddBlock(cue, "Outro", 500.0);
    third->SetBlockTransitionDestinationType(Block::BlockTransitionDestinationType::BlockDestination);
    auto* folder = Add<KfCore::KfOoBlockDestFolder>(third, "Destinations");
    folder->SetBlockDestType(KfCore::KfOoBlockDestFolder::BlockDestType::Shuffle);
    auto* back = Add<KfCore::KfOoBlockDest>(folder, "Back");
    back->SetDestinationBlock(first);
    back->SetRandomWeight(30.0f);
    auto* elsewhere = Add<KfCore::KfOoBlockDest>(folder, "Elsewhere");
    elsewhere->SetDestinationBlock(AddBlock(AddCue(sheet, "Other", 2), "Foreign", 100.0));
    elsewhere->SetRandomWeight(70.0f);
    Add<KfCore::KfOoCueSynthTrack>(cue, "Track");

    Tom::KfTomBlockSequence* sequence = Kcb::ConvertTomBlockSequence(Item()).Convert(cue, nullptr, {}, {});
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->GetLength(), -1);
    EXPECT_EQ(sequence->GetTracks().size(), 1u);
    const Tom::KfTomBlock::List& blocks = sequence->GetBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0]->GetStartPosition(), 0);
    EXPECT_EQ(blocks[1]->GetStartPosition(), 1000500);
    EXPECT_EQ(blocks[2]->GetStartPosition(), 3000500);
    EXPECT_EQ(blocks[0]->GetLength(), 1000500);
    EXPECT_EQ(blocks[1]->GetLength(), 2000000);
    EXPECT_EQ(blocks[2]->GetLength(), 500000);
    EXPECT_EQ(Kcb::ConvertTomBlockSequence(Item()).GetBlockStartTime(third), 3000.5);

    EXPECT_EQ(blocks[0]->GetPlaybackType(), 0);
    EXPECT_EQ(blocks[0]->GetTransitionTimingValue(), -1);
    EXPECT_EQ(blocks[1]->GetPlaybackType(), 1);
    EXPECT_EQ(blocks[1]->GetTransitionTiming(), 1);
    EXPECT_EQ(blocks[1]->GetTransitionTimingValue(), 4);
    EXPECT_EQ(blocks[2]->GetPlaybackType(), 3);

    // A destination outside the cue keeps its place with no block number.
    EXPECT_EQ(blocks[2]->GetDestinationBlockNumbers(), (std::vector<std::int16_t>{0, -1}));
    ASSERT_EQ(blocks[2]->GetDestinationBlocks().size(), 2u);
    EXPECT_EQ(blocks[2]->GetDestinationBlocks()[0]->GetWeight(), 30.0f);
    EXPECT_EQ(blocks[2]->GetDestinationBlocks()[1]->GetWeight(), 70.0f);
    EXPECT_TRUE(Reported("Transition block is not in Cue")) << ::testing::PrintToString(errors);
    EXPECT_FALSE(Succeeded());

    // Each block's track ends at the block's end.
    const Tom::KfTomTrack& track = *blocks[1]->GetTracks().at(0);
    ASSERT_EQ(track.GetEvents().size(), 2u);
    EXPECT_EQ(track.GetEvents()[0]->GetCode(), 4050);
    EXPECT_EQ(track.GetEvents()[0]->GetTime(), 2000000);
}

// A random TAVEN's curve is cut into the blocks' windows, each window
// starting from where the one before ended; a second conversion of the same
// cue starts its first window afresh, not from the last one before it.
TEST_F(KfMakeKcbBlockSequenceTest, EveryConversionCutsARandomCurveFromItsFirstBlock)
{
    auto* cue = AddCue(sheet, "Cue", 1);
    AddBlock(cue, "First", 1000.0);
    AddBlock(cue, "Second", 1000.0);
    Add<KfCore::KfOoCueSynthTrack>(cue, "Track");
    auto* taven = Add<KfCore::KfOoTaven>(cue, "Random");
    taven->SetTavenActionType(KfCore::TavenActionType::Random);
    auto* graph = Add<KfCore::KfOoTavenGraph>(taven, "Graph");
    graph->SetControlDestinationType(KfCore::TavenControlGraphType::Volume);
    for (const auto& [x, y] : {std::pair{0.0F, 0.0F}, {500.0F, 1.0F}, {1500.0F, 0.5F}, {2000.0F, 0.0F}}) {
        auto* point = Add<KfCore::KfOoTavenPoint>(graph, "Point");
        point->SetControlValue(x);
        point->SetDestinationValue(y);
    }
    using Points = std::vector<std::pair<float, float>>;
    const auto windows = [](const std::shared_ptr<Tom::KfTomCueSheet>& built) {
        std::vector<Points> cut;
        const Tom::KfTomBlockSequence& sequence = *built->GetBlockSequences().at(0);
        for (const Tom::KfTomBlock* block : sequence.GetBlocks()) {
            Points points;
            for (const Tom::KfTomTaven* local : block->GetLocalTavens())
                for (const Tom::KfTomGraph* made : local->GetGraphs())
                    for (const Tom::KfTomPoints* point : made->GetPoints())
                        points.emplace_back(point->GetX(), point->GetY());
            cut.push_back(points);
        }
        return cut;
    };

    const std::vector<Points> expected{{{0.0F, 0.0F}, {500.0F, 1.0F}, {1000.0F, 0.75F}},
                                       {{0.0F, 0.75F}, {500.0F, 0.5F}, {1000.0F, 0.0F}}};
    const auto first = Build();
    ASSERT_TRUE(first) << ::testing::PrintToString(errors);
    EXPECT_EQ(windows(first), expected);
    const auto second = Build();
    ASSERT_TRUE(second) << ::testing::PrintToString(errors);
    EXPECT_EQ(windows(second), expected);
}

TEST_F(KfMakeKcbBlockSequenceTest, BlockCueLinkingBackToItselfReportsItsCycle)
{
    auto* cue = AddCue(sheet, "Cue", 1);
    AddBlock(cue, "Block", 1000.0);
    auto* track = Add<KfCore::KfOoCueSynthTrack>(cue, "Track");
    Add<KfCore::KfOoCueSynthLink>(track, "Again")->SetLinkCueSynth(cue);
    EXPECT_FALSE(Build());
    EXPECT_TRUE(Reported("cyclic structure")) << ::testing::PrintToString(errors);
}

TEST_F(KfMakeKcbBlockSequenceTest, OnlyPolyphonicCuesMayHaveBlocks)
{
    auto* cue = AddCue(sheet, "Sequential", 1);
    cue->SetSynthType(KfCore::KfOoCueSynth::SynthType::SynthSequential);
    AddBlock(cue, "Block", 1000.0);
    EXPECT_EQ(Kcb::ConvertTomBlockSequence(Item()).Convert(cue, nullptr, {}, {}), nullptr);
    EXPECT_TRUE(Reported("Only polyphonic types can be set for blocks.(Sequential)"))
        << ::testing::PrintToString(errors);

    auto* sub = Add<KfCore::KfOoCueSynthSubSynth>(Add<KfCore::KfOoCueSynthTrack>(cue, "Track"), "Sub");
    sub->SetSynthType(KfCore::KfOoCueSynth::SynthType::SynthSequential);
    EXPECT_NE(Kcb::ConvertTomBlockSequence(Item()).Convert(sub, nullptr, {}, {}), nullptr);
}

} // namespace
