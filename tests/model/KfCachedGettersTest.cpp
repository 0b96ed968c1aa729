#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "model/KfOoAction.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoSoundProgram.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "model/KfOoVoiceParam.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::AddNode;
using QivTest::OwnedTree;

namespace {

constexpr unsigned int kNoBlock = 4294967295u;

// A cue sheet "Music" with the cue "BGM" (two categories, blocks B0..B2, a
// taven with a bus map) and an action track that aims at the cue and starts
// it at B2. No getter has been called yet, so every cache is still empty.
struct SharedTree {
    SharedTree() : sheet(AddNode<KfOoCueSheet>(nullptr, "Music"))
    {
        cue = AddNode<KfOoCueSynthCue>(sheet.get(), "BGM");
        cue->SetCueID(42);
        synthTrack = AddNode<KfOoCueSynthTrack>(cue, "Drums");
        AddNode<KfOoBlock>(cue, "B0");
        AddNode<KfOoBlock>(cue, "B1");
        thirdBlock = AddNode<KfOoBlock>(cue, "B2");
        taven = AddNode<KfOoTaven>(cue, "Taven");
        AddNode<KfOoTavenGraph>(taven, "Volume");
        busMap = AddNode<KfOoBusMap>(taven, "Buses");
        actionTrack = AddNode<KfOoCueSynthActionTrack>(cue, "Actions");
        actionTrack->SetTargetObject(cue);
        start = AddNode<KfOoActionStart>(actionTrack, "Start");
        start->SetStartBlock(thirdBlock);
        categories = AddNode<KfOoCategoryGroup>(sheet.get(), "Categories");
        se = AddNode<KfOoCategory>(categories, "SE");
        voice = AddNode<KfOoCategory>(categories, "Voice");
        cue->SetCategoryAt(0, se);
        cue->SetCategoryAt(2, voice);
        bank = AddNode<KfOoSoundProgramBank>(sheet.get(), "Bank");
        bank->SetBankIndex(3 << 7 | 5);
    }

    OwnedTree sheet;
    KfOoCueSynthCue* cue;
    KfOoCueSynthTrack* synthTrack;
    KfOoBlock* thirdBlock;
    KfOoTaven* taven;
    KfOoBusMap* busMap;
    KfOoCueSynthActionTrack* actionTrack;
    KfOoActionStart* start;
    KfOoCategoryGroup* categories;
    KfOoCategory* se;
    KfOoCategory* voice;
    KfOoSoundProgramBank* bank;
};

} // namespace

// Writers read one tree from several threads; each caching getter must keep
// answering the real value, never a provisional one, from the very first call.
TEST(KfCachedGettersTest, GettersAnswerTheRightValueFromManyThreadsAtOnce)
{
    SharedTree tree;
    const CategoryList expectedCategories{tree.se, tree.voice};
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::atomic<int> waiting{kThreads};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // Every thread starts at once so that first calls meet.
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                const bool right = tree.taven->GetBusMap() == tree.busMap &&
                                   tree.actionTrack->GetTargetObjectType() == TargetObjectType::Cue &&
                                   tree.actionTrack->GetTargetName() == "BGM" &&
                                   tree.actionTrack->GetCueIdOfTargetObject() == 42u &&
                                   tree.actionTrack->GetCueSheetName() == "Music" &&
                                   tree.start->GetStartBlockIndex() == 2u &&
                                   tree.cue->GetCategoryObjects() == expectedCategories &&
                                   tree.bank->GetBankIndexMSB() == 3 && tree.bank->GetBankIndexLSB() == 5;
                if (!right)
                    wrong.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(KfCachedGettersTest, CachedValuesFollowChangesMadeThroughSetters)
{
    SharedTree tree;
    ASSERT_EQ(tree.taven->GetBusMap(), tree.busMap);
    ASSERT_EQ(tree.start->GetStartBlockIndex(), 2u);
    ASSERT_EQ(tree.cue->GetCategoryObjects(), (CategoryList{tree.se, tree.voice}));

    // A track target has no blocks to start at, and its type and name follow.
    tree.actionTrack->SetTargetObject(tree.synthTrack);
    EXPECT_EQ(tree.actionTrack->GetTargetObjectType(), TargetObjectType::Track);
    EXPECT_EQ(tree.actionTrack->GetTargetName(), "Drums");
    EXPECT_EQ(tree.start->GetStartBlockIndex(), kNoBlock);

    tree.cue->SetCategoryAt(0, nullptr);
    tree.cue->SetCategoryAt(1, tree.se);
    EXPECT_EQ(tree.cue->GetCategoryObjects(), (CategoryList{tree.se, tree.voice}));
    tree.cue->SetCategoryAt(2, nullptr);
    EXPECT_EQ(tree.cue->GetCategoryObjects(), CategoryList{tree.se});
    tree.cue->SetCategoryObjects({});
    EXPECT_TRUE(tree.cue->GetCategoryObjects().empty());

    Qivx::Selka::Detach(tree.busMap);
    Qivx::Selka::DeleteTree(tree.busMap);
    EXPECT_EQ(tree.taven->GetBusMap(), nullptr);
}
