#include "registry/metadata/MetaKfOoBlock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/QivColor.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfEditRange.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfoOf;
using QivTest::AddNode;
using QivTest::kGetterOnly;
using QivTest::kSaved;
using QivTest::kSavedOmit;
using QivTest::OwnedTree;

namespace {

constexpr const char* kTimeEditor = "Editor 6 \"{0:F4} msec\" false 3600000..0 1 4 read-only";

class MetaKfOoBlockTest : public QivTest::KfMetaTest {
protected:
    static const Qivx::ClassTypeInfo& Block() { return Qivx::GetClassTypeInfo(TypeInfoOf<KfOoBlock>()); }
};

TEST_F(MetaKfOoBlockTest, BlockMatchesItsRows)
{
    QivTest::ExpectOwnFields(
        TypeInfoOf<KfOoBlock>(),
        {{"StartTime", Qivx::TypeInfoOfDouble(), kGetterOnly, "Block", {100, 200, 79}, "Block Start Time",
          "Block Start Time [msec]", "0.0000 .. 3600000.0000 read-only", {"DisplayFlag", kTimeEditor}},
         {"EndTime", Qivx::TypeInfoOfDouble(), kGetterOnly, "Block", {101, 200, 79}, "Block End Time",
          "Block End Time [msec]", "0.0000 .. 3600000.0000 read-only", {"DisplayFlag", kTimeEditor}},
         {"BlockEndPositionMs", Qivx::TypeInfoOfDouble(), kSavedOmit, "Block", {102, 200, 79}, "Block Duration",
          "Block Duration (0 - 3600000 [msec])", "0.0000 .. 3600000.0000"},
         {"BlockTransitionDestinationType", TypeInfoOf<KfOoBlock::BlockTransitionDestinationType>(), kSavedOmit,
          "Block", {103, 200, 7}, "Block Transition Destination Type",
          "How the block transitions when the playback position reaches the end of the block. \n"
          "Two types of transitions are available:\n"
          "None : Stops the playback at the end of the block. \n"
          "Next Block: Playback transitions to the next block (if any). "},
         {"BlockPlaybackLoopNum", Qivx::TypeInfoOfInt(), kSavedOmit, "Block", {104, 200, 56}, "Block Playback LoopNum",
          "Block Playback LoopNum  (-1 - 32767)", "-1 .. 32767"},
         {"BlockDivisionNum", Qivx::TypeInfoOfInt(), kSavedOmit, "Block", {105, 200, 41}, "Block- number of divisions",
          "Intervals in the block at which a transition can occur. It is used in conjunction with the block "
          "transition type. (2 - 32767)", "2 .. 32767", {"Editor 6 \"{0}\" false 32767..2 1 0 [32767..2 2] rw"}},
         {"BlockTransitionTiming", TypeInfoOf<KfOoBlock::BlockTransitionTiming>(), kSavedOmit, "Block", {106, 200, 7},
          "Block Transition Timing", "The timing to use for the transition. \n"
          "Two types of timing are available:\n"
          "Block End: Transitions at the end of the block. \n"
          "Division: Transitions at a division of the block when \"Block DivisionNum\" is 1 or bigger. "},
         {"BlockTransitionMode", TypeInfoOf<KfOoBlock::BlockTransitionMode>(), kSavedOmit, "Block", {107, 200, 6},
          "Block Transition Mode", "the playback position setting for block transition."},
         {"BlockTransitionBehavior", TypeInfoOf<KfOoBlock::BlockTransitionBehavior>(), kSavedOmit, "Block",
          {108, 200, 7}, "Block Transition Behavior",
          "Block Stop:Stop the item in the block at the time of block transition.\n"
          "None:Do not stop. Use when the tale is long."},
         {"ObjectColor", TypeInfoOf<Qivx::Graphics::QivColor>(), kSavedOmit},
         {"CanEditColor", Qivx::TypeInfoOfBool(), kGetterOnly},
         {"NoTransitionAllowedBlock", Qivx::TypeInfoOfIntVector(), kSavedOmit, "Block", {109, 250, 135},
          "Explicit No Transition Allowed Block",
          "Blocks set to this property ignore the following block transition instructions.\n"
          "* When the transition API is used from the runtime.\n"
          "* When a block is selected on the tool's timeline.\n"
          "This property has no effect on auto transitions."}});
    EXPECT_EQ(QivTest::ShortClassNames(Block().GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoBase", "IKfOoColor"}));
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoBlock>()),
              (std::vector<std::string>{
                  "LocalizeText \"Block\"",
                  "ObjectDisplay 149 100 \"Block\" \"\"",
                  "DragDrop 45",
                  "LinkedField 32 KfOoBlockDest false [DestinationBlock] 2 0",
                  "LinkedField 2 KfOoActionStart false [StartBlock] 3 0",
                  "CategoryDisplay 22",
                  "PreviewCreate 6",
                  "PreviewDelete 6",
                  "PreviewMove 1",
              }));
}

TEST_F(MetaKfOoBlockTest, BlockEnumsCarryTheirNamesAndDisplayTexts)
{
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<KfOoBlock::BlockTransitionDestinationType>()),
              (std::vector<std::string>{"0 None \"None\"", "1 NextBlock \"Next Block\"",
                                        "2 BlockDestination \"Block Destination\""}));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<KfOoBlock::BlockTransitionMode>()),
              (std::vector<std::string>{"0 Normal \"Normal\"", "1 Relative \"keep dividing position\""}));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<KfOoBlock::BlockTransitionTiming>()),
              (std::vector<std::string>{"0 BlockEnd \"Block End\"", "1 Division \"Division\"",
                                        "2 Immediate \"Immediate\""}));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<KfOoBlock::BlockTransitionBehavior>()),
              (std::vector<std::string>{"0 Stop \"Block Stop\"", "1 None \"None\""}));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<KfOoBlock::BlockSynchronizedType>()),
              std::vector<std::string>{"0 BlockStart \"None (Block Start)\""});
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<KfOoBlockDestFolder::BlockDestType>()),
              (std::vector<std::string>{"0 Sequential \"Sequential\"", "1 Shuffle \"Shuffle\"",
                                        "2 Random \"Random\"", "3 RandomNoRepeat \"Random No Repeat\""}));
}

TEST_F(MetaKfOoBlockTest, NewBlockWritesNoneOfItsFieldsAndChangedOnesByName)
{
    OwnedTree block(AddNode<KfOoBlock>(nullptr, "Block"));
    EXPECT_EQ(QivTest::WrittenElement(block.get()),
              R"(<Selka SelkaName="Block" SelkaType="Qivx.QivKestoForge.KfCore.KfOoBlock"/)");

    auto* changed = static_cast<KfOoBlock*>(block.get());
    changed->SetBlockTransitionMode(KfOoBlock::BlockTransitionMode::Relative);
    changed->SetBlockTransitionDestinationType(KfOoBlock::BlockTransitionDestinationType::NextBlock);
    changed->SetBlockTransitionTiming(KfOoBlock::BlockTransitionTiming::Immediate);
    changed->SetBlockTransitionBehavior(KfOoBlock::BlockTransitionBehavior::None);
    changed->SetBlockDuration(2500.5);
    changed->SetBlockPlaybackLoopNum(-1);
    changed->SetBlockDivisionNum(4);
    changed->SetNoTransitionAllowedBlock({1, 3});
    changed->SetObjectColor(Qivx::Graphics::QivColor(255, 1, 2, 3));
    std::string written;
    EXPECT_TRUE(QivTest::XmlRoundTrip(block.get(), &written));
    for (const char* text : {R"(BlockTransitionMode="Relative")", R"(BlockTransitionDestinationType="NextBlock")",
                             R"(BlockTransitionTiming="Immediate")", R"(BlockTransitionBehavior="None")",
                             R"(BlockEndPositionMs=)", R"(BlockPlaybackLoopNum="-1")", R"(BlockDivisionNum="4")",
                             R"(NoTransitionAllowedBlock="1,3")", "ObjectColor="})
        EXPECT_NE(written.find(text), std::string::npos) << text << " in " << written;
    for (const char* key : {"StartTime=", "EndTime=", "CanEditColor="})
        EXPECT_EQ(written.find(key), std::string::npos) << key << " in " << written;
}

TEST_F(MetaKfOoBlockTest, TimesAreComputedFromTheBlocksBeforeAndRefuseEdits)
{
    OwnedTree cue(AddNode<KfOoBase>(nullptr, "Cue"));
    AddNode<KfOoBlock>(cue.get(), "First")->SetBlockDuration(1000);
    AddNode<KfOoBlockDestFolder>(cue.get(), "Destinations");
    AddNode<KfOoBlock>(cue.get(), "Second")->SetBlockDuration(2500);
    auto* third = AddNode<KfOoBlock>(cue.get(), "Third");
    third->SetBlockDuration(500);
    EXPECT_EQ(Block().GetField("StartTime").GetValue<double>(third), 3500.0);
    EXPECT_EQ(Block().GetField("EndTime").GetValue<double>(third), 4000.0);

    using Qivx::Zel2::QivKestoForge::KfAttributes::GetFieldEditorAttribute;
    using Qivx::Zel2::QivKestoForge::KfAttributes::KfEditRange;
    EXPECT_TRUE(GetFieldEditorAttribute(Block(), "StartTime")->ReadOnly);
    EXPECT_TRUE(GetFieldEditorAttribute(Block(), "EndTime")->ReadOnly);
    // The division count's own editor bounds it; the value type it names has no editor.
    const std::optional<KfEditRange> divisions = KfEditRange::ForField(
        Block().GetField("BlockDivisionNum"), *GetFieldEditorAttribute(Block(), "BlockDivisionNum"));
    ASSERT_TRUE(divisions.has_value());
    EXPECT_FALSE(divisions->Contains(1LL));
    EXPECT_TRUE(divisions->Contains(2LL));
    EXPECT_TRUE(divisions->Contains(32767LL));
    EXPECT_FALSE(divisions->Contains(32768LL));
}

TEST_F(MetaKfOoBlockTest, DestinationsAndBookmarksMatchTheirRows)
{
    QivTest::ExpectOwnFields(TypeInfoOf<KfOoBlockDest>(),
                             {{"DestinationBlock", TypeInfoOf<KfOoBlock*>(), kSaved},
                              {"DestinationBlockName", Qivx::TypeInfoOfStdString(), kGetterOnly, "Block", {1050, 70, 3},
                               "Destination", "Destination Block", "- read-only"},
                              {"RandomWeight", Qivx::TypeInfoOfFloat(), kSavedOmit, "Special Playback", {1100, 70, 20},
                               "Random Weight", "Weight when \"Random\" \"Random no repeat\" Cue Type (0 - 200)",
                               "0 .. 200"}});
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoBlockDest>()),
              (std::vector<std::string>{
                  "LocalizeText \"BlockDest\"",
                  "ObjectDisplay 151 100 \"BlockDest\" \"\"",
                  "DragDrop 45",
                  "CategoryDisplay 22",
                  "CategoryDisplay 29",
                  "PreviewCreate 6",
                  "PreviewDelete 6",
                  "PreviewMove 1",
                  "PreviewParamChange 6",
              }));

    QivTest::ExpectOwnFields(TypeInfoOf<KfOoBlockDestFolder>(),
                             {{"BlockDestType", TypeInfoOf<KfOoBlockDestFolder::BlockDestType>(), kSaved, "Block",
                               {3, 100, 7}, "BlockDest Type", "It will specify the blocks of selection method."}});
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoBlockDestFolder>()),
              (std::vector<std::string>{
                  "LocalizeText \"BlockDestFolder\"",
                  "ObjectDisplay 150 100 \"BlockDestFolder\" \"\"",
                  "DragDrop 45",
                  "CategoryDisplay 22",
                  "PreviewCreate 6",
                  "PreviewDelete 6",
                  "PreviewParamChange 6",
              }));

    QivTest::ExpectOwnFields(TypeInfoOf<KfOoBookMark>(),
                             {{"BookMarkObject", TypeInfoOf<KfOoBase*>(), kSaved}});
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoBookMark>()),
              (std::vector<std::string>{"LocalizeText \"Bookmark\"", "ObjectDisplay 194 100 \"Bookmark\" \"\""}));
    for (const auto& type :
         {TypeInfoOf<KfOoBlockDest>(), TypeInfoOf<KfOoBlockDestFolder>(), TypeInfoOf<KfOoBookMark>()})
        EXPECT_EQ(QivTest::ShortClassNames(Qivx::GetClassTypeInfo(type).GetRecord().baseTypes),
                  std::vector<std::string>{"KfOoBase"});
}

TEST_F(MetaKfOoBlockTest, ReferencesAreWrittenOnlyOnceSet)
{
    OwnedTree cue(AddNode<KfOoBase>(nullptr, "Cue"));
    auto* block = AddNode<KfOoBlock>(cue.get(), "Block");
    auto* folder = AddNode<KfOoBlockDestFolder>(cue.get(), "Destinations");
    auto* destination = AddNode<KfOoBlockDest>(folder, "Destination");
    auto* bookmark = AddNode<KfOoBookMark>(cue.get(), "Bookmark");

    const Qivx::ClassTypeInfo& destinationClass = Qivx::GetClassTypeInfo(TypeInfoOf<KfOoBlockDest>());
    EXPECT_EQ(destinationClass.GetField("DestinationBlockName").GetValue<std::string>(destination), "NULL");
    EXPECT_EQ(QivTest::WrittenElement(destination),
              R"(<Selka SelkaName="Destination" SelkaType="Qivx.QivKestoForge.KfCore.KfOoBlockDest"/)");
    EXPECT_EQ(QivTest::WrittenElement(folder),
              R"(<Selka SelkaName="Destinations" BlockDestType="Sequential" )"
              R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoBlockDestFolder")");
    EXPECT_EQ(QivTest::WrittenElement(bookmark),
              R"(<Selka SelkaName="Bookmark" SelkaType="Qivx.QivKestoForge.KfCore.KfOoBookMark"/)");

    destinationClass.GetField("DestinationBlock").SetValue(destination, block);
    destination->SetRandomWeight(25);
    bookmark->SetBookMarkObject(block);
    EXPECT_EQ(destinationClass.GetField("DestinationBlockName").GetValue<std::string>(destination), "Block");
    EXPECT_EQ(QivTest::WrittenElement(destination),
              R"(<Selka SelkaName="Destination" DestinationBlock="/Cue/Block" RandomWeight="25" )"
              R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoBlockDest"/)");
    EXPECT_EQ(QivTest::WrittenElement(bookmark),
              R"(<Selka SelkaName="Bookmark" BookMarkObject="/Cue/Block" )"
              R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoBookMark"/)");
    EXPECT_TRUE(QivTest::XmlRoundTrip(cue.get()));
}

}  // namespace
