#include "editing/KfDeleteBlock.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editing/KfDeleteObjects.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "project/KfModelIncludes.h"
#include "tests/editing/EditingTestTree.h"
#include "tests/support/NumberedName.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::IsAttached;

// Three blocks of 1000 ms ("Block", all three: identity must decide, not
// the path), a track with regions, a transition and two events.
class DeleteBlockTest : public ::testing::Test, protected QivTest::CueSheetTree {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i) {
            blocks.push_back(tree.Add<KfOoBlock>(cue, "Block"));
            blocks.back()->SetBlockDuration(1000);
        }
        auto* track = tree.Add<KfOoCueSynthTrack>(cue, "Track");
        for (double time : {500.0, 1000.0, 1500.0, 2000.0, 2500.0}) {
            regions.push_back(tree.Add<KfOoCueSynthWaveform>(track, QivTest::Numbered("R", static_cast<int>(time))));
            regions.back()->SetDelayTimeMS(time);
        }
        auto* actions = tree.Add<KfOoCueSynthActionTrack>(cue, "Actions");
        jump = tree.Add<KfOoActionNextDestinationBlock>(actions, "Jump");
        loop = tree.Add<KfOoEventLoop>(cue, "Loop");
        loop->SetEventType(EventTypes::Loop);
        loop->SetEventStartTime(2200);
        loop->SetEventEndTime(2600);
        marker = tree.Add<KfOoEventCallback>(cue, "Callback");
        marker->SetEventStartTime(2200);
        marker->SetEventEndTime(2600);
    }
    KfCoreManager& Core() { return tree.Core(); }

    std::vector<KfOoBlock*> blocks;
    std::vector<KfOoCueSynthWaveform*> regions;
    KfOoActionNextDestinationBlock* jump = nullptr;
    KfOoEventBase* loop = nullptr;
    KfOoEventBase* marker = nullptr;
};

TEST_F(DeleteBlockTest, MiddleBlockTakesItsItemsAndMovesTheLaterOnesUp)
{
    jump->SetTargetBlock(blocks[1]);
    blocks[0]->SetNoTransitionAllowedBlock({1, 2});
    blocks[2]->SetNoTransitionAllowedBlock({0});

    ASSERT_TRUE(Utils::DeleteBlock(&Core(), blocks[1], nullptr));

    struct Expected {
        int region;
        bool kept;
        double time;
    };
    // Start (1000) goes, the end (2000) moves up, before and after as said.
    for (const Expected& row : std::vector<Expected>{
             {0, true, 500}, {1, false, 0}, {2, false, 0}, {3, true, 1000}, {4, true, 1500}}) {
        EXPECT_EQ(IsAttached(regions[row.region]), row.kept) << row.region;
        if (row.kept) {
            EXPECT_DOUBLE_EQ(regions[row.region]->GetDelayTimeMS(), row.time) << row.region;
        }
    }
    EXPECT_EQ(jump->GetTargetBlock(), blocks[2]);
    EXPECT_DOUBLE_EQ(loop->GetEventStartTime(), 1200);
    EXPECT_DOUBLE_EQ(loop->GetEventEndTime(), 1600);
    EXPECT_DOUBLE_EQ(marker->GetEventStartTime(), 1200);
    EXPECT_DOUBLE_EQ(marker->GetEventEndTime(), 2600);
    EXPECT_EQ(blocks[0]->GetNoTransitionAllowedBlock(), std::vector<int>{1});
    EXPECT_EQ(blocks[2]->GetNoTransitionAllowedBlock(), std::vector<int>{0});
}

TEST_F(DeleteBlockTest, LastBlockRetargetsToTheNewLastAndTheOnlyToNone)
{
    jump->SetTargetBlock(blocks[2]);
    ASSERT_TRUE(Utils::DeleteBlock(&Core(), blocks[2], nullptr));
    EXPECT_EQ(jump->GetTargetBlock(), blocks[1]);
    EXPECT_FALSE(IsAttached(regions[4]));

    ASSERT_TRUE(Utils::DeleteBlock(&Core(), blocks[1], nullptr));
    EXPECT_EQ(jump->GetTargetBlock(), blocks[0]);
    ASSERT_TRUE(Utils::DeleteBlock(&Core(), blocks[0], nullptr));
    EXPECT_EQ(jump->GetTargetBlock(), nullptr);
    // The only block goes alone: nothing else moves.
    EXPECT_DOUBLE_EQ(regions[0]->GetDelayTimeMS(), 500);
    EXPECT_FALSE(Utils::DeleteBlock(&Core(), nullptr, nullptr));
}

TEST_F(DeleteBlockTest, OneUndoStepOfDeleteObjectsRestoresEverything)
{
    jump->SetTargetBlock(blocks[1]);
    auto& undo = *Core().GetSelka2Manager()->GetUndoManager();
    const std::size_t steps = undo.GetHistory().size();
    ASSERT_TRUE(Utils::DeleteObjects(&Core(), {blocks[1]}, false, nullptr, nullptr));
    ASSERT_EQ(undo.GetHistory().size(), steps + 1);
    undo.GetCurrentCommand()->Undo();
    EXPECT_TRUE(IsAttached(blocks[1]));
    EXPECT_TRUE(IsAttached(regions[1]));
    EXPECT_DOUBLE_EQ(regions[3]->GetDelayTimeMS(), 2000);
    EXPECT_DOUBLE_EQ(loop->GetEventEndTime(), 2600);
    EXPECT_EQ(jump->GetTargetBlock(), blocks[1]);
}

// A reference to an item of the block is released with the item, so no
// bookmark points at it once the history is gone.
TEST_F(DeleteBlockTest, ItemsOfTheBlockAreReleasedFirst)
{
    auto* bookmarks = tree.Add<KfOoBookMarkFolder>(tree.Root(), "Bookmarks");
    auto* mark = tree.Add<KfOoBookMark>(bookmarks, "Mark");
    mark->SetBookMarkObject(regions[2]);
    ASSERT_TRUE(Utils::DeleteBlock(&Core(), blocks[1], nullptr));
    Core().ClearUndoHistory(false, false);
    for (auto* child = bookmarks->GetFirstChild(); child; child = child->GetNextSibling())
        EXPECT_EQ(static_cast<KfOoBookMark*>(child)->GetBookMarkObject(), nullptr);
}

} // namespace
