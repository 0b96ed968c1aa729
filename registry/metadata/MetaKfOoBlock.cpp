#include "registry/metadata/MetaKfOoBlock.h"

#include "model/KfOoAction.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"
#include "registry/metadata/MetaKfOoInterfaceRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

void MetaKfOoBlock_Register()
{
    KfClassRegistration<KfOoBlock> meta(MetaKfOoBlock::kTranslationContext);
    meta.Enum<KfOoBlock::BlockTransitionDestinationType>(
        {{0, "None", "None"}, {1, "NextBlock", "Next Block"}, {2, "BlockDestination", "Block Destination"}});
    meta.Enum<KfOoBlock::BlockTransitionMode>({{0, "Normal", "Normal"}, {1, "Relative", "keep dividing position"}});
    meta.Enum<KfOoBlock::BlockTransitionTiming>(
        {{0, "BlockEnd", "Block End"}, {1, "Division", "Division"}, {2, "Immediate", "Immediate"}});
    meta.Enum<KfOoBlock::BlockTransitionBehavior>({{0, "Stop", "Block Stop"}, {1, "None", "None"}});
    meta.Enum<KfOoBlock::BlockSynchronizedType>({{0, "BlockStart", "None (Block Start)"}});

    // Computed from the durations of the blocks before this one.
    meta.Getter("StartTime", &KfOoBlock::GetStartTime,
                Category(22), Display(100, 200, FieldType::TimeMicroMs3600000, "Block Start Time",
                                      "Block Start Time [msec]", true),
                NumericEditor("{0:F4} msec", false, 3600000, 0, 1, 4, true));
    meta.Getter("EndTime", &KfOoBlock::GetEndTime,
                Category(22), Display(101, 200, FieldType::TimeMicroMs3600000, "Block End Time",
                                      "Block End Time [msec]", true),
                NumericEditor("{0:F4} msec", false, 3600000, 0, 1, 4, true));
    meta.Field("BlockEndPositionMs", &KfOoBlock::GetBlockDuration, &KfOoBlock::SetBlockDuration, SavedOmitDefault,
               Category(22), Display(102, 200, FieldType::TimeMicroMs3600000, "Block Duration",
                                     "Block Duration (0 - 3600000 [msec])"));
    meta.Field("BlockTransitionDestinationType", &KfOoBlock::GetBlockTransitionDestinationType,
               &KfOoBlock::SetBlockTransitionDestinationType, SavedOmitDefault,
               Category(22), Display(103, 200, FieldType::Enum, "Block Transition Destination Type",
                                     "How the block transitions when the playback position reaches the end of the "
                                     "block. \n"
                                     "Two types of transitions are available:\n"
                                     "None : Stops the playback at the end of the block. \n"
                                     "Next Block: Playback transitions to the next block (if any). "));
    meta.Field("BlockPlaybackLoopNum", &KfOoBlock::GetBlockPlaybackLoopNum, &KfOoBlock::SetBlockPlaybackLoopNum,
               SavedOmitDefault, Category(22), Display(104, 200, FieldType::LoopNum, "Block Playback LoopNum",
                                                       "Block Playback LoopNum  (-1 - 32767)"));
    // Its own editor bounds it; the value type it names has none.
    meta.Field("BlockDivisionNum", &KfOoBlock::GetBlockDivisionNum, &KfOoBlock::SetBlockDivisionNum,
               SavedOmitDefault,
               Category(22), Display(105, 200, FieldType::Float, "Block- number of divisions",
                                     "Intervals in the block at which a transition can occur. It is used in "
                                     "conjunction with the block transition type. (2 - 32767)"),
               NumericEditor("{0}", false, 32767, 2, 1, 0, 32767, 2, 2, false));
    meta.Field("BlockTransitionTiming", &KfOoBlock::GetBlockTransitionTiming, &KfOoBlock::SetBlockTransitionTiming,
               SavedOmitDefault,
               Category(22), Display(106, 200, FieldType::Enum, "Block Transition Timing",
                                     "The timing to use for the transition. \n"
                                     "Two types of timing are available:\n"
                                     "Block End: Transitions at the end of the block. \n"
                                     "Division: Transitions at a division of the block when \"Block DivisionNum\" "
                                     "is 1 or bigger. "));
    meta.Field("BlockTransitionMode", &KfOoBlock::GetBlockTransitionMode, &KfOoBlock::SetBlockTransitionMode,
               SavedOmitDefault,
               Category(22), Display(107, 200, FieldType::OnOff, "Block Transition Mode",
                                     "the playback position setting for block transition."));
    meta.Field("BlockTransitionBehavior", &KfOoBlock::GetBlockTransitionBehavior,
               &KfOoBlock::SetBlockTransitionBehavior, SavedOmitDefault,
               Category(22), Display(108, 200, FieldType::Enum, "Block Transition Behavior",
                                     "Block Stop:Stop the item in the block at the time of block transition.\n"
                                     "None:Do not stop. Use when the tale is long."));
    AddColorFields(meta);
    meta.Field("NoTransitionAllowedBlock", &KfOoBlock::GetNoTransitionAllowedBlock,
               &KfOoBlock::SetNoTransitionAllowedBlock, SavedOmitDefault,
               Category(22), Display(109, 250, FieldType::ObjectIndexList, "Explicit No Transition Allowed Block",
                                     "Blocks set to this property ignore the following block transition "
                                     "instructions.\n"
                                     "* When the transition API is used from the runtime.\n"
                                     "* When a block is selected on the tool's timeline.\n"
                                     "This property has no effect on auto transitions."));

    meta.Bases<KfOoBase, IKfOoColor>();
    meta.ClassAttributes(LocalizeText("Block"),
                         ObjectDisplay(149, 100, "Block", ""),
                         new KfDragDropAttribute(45),
                         new KfLinkedFieldAttribute(32, TypeInfoOf<KfOoBlockDest>(), false, {"DestinationBlock"}, 2, 0),
                         new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoActionStart>(), false, {"StartBlock"}, 3, 0),
                         new KfCategoryDisplayAttribute(22),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(6),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(6),
                         new KfPreviewUpdateObjectMoveProcessingAttribute(1));
    meta.Register();
}

void MetaKfOoBlockDest_Register()
{
    KfClassRegistration<KfOoBlockDest> meta(MetaKfOoBlockDest::kTranslationContext);
    // Stored but not shown: the user sees the destination's name.
    meta.Field("DestinationBlock", &KfOoBlockDest::GetDestinationBlock, &KfOoBlockDest::SetDestinationBlock, Saved);
    meta.Getter("DestinationBlockName", &KfOoBlockDest::GetDestinationBlockName,
                Category(22), Display(1050, 70, FieldType::PopOnly, "Destination", "Destination Block"));
    meta.Field("RandomWeight", &KfOoBlockDest::GetRandomWeight, &KfOoBlockDest::SetRandomWeight, SavedOmitDefault,
               Category(29), Display(1100, 70, FieldType::Int_0_200, "Random Weight",
                                     "Weight when \"Random\" \"Random no repeat\" Cue Type (0 - 200)"));

    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText("BlockDest"),
                         ObjectDisplay(151, 100, "BlockDest", ""),
                         new KfDragDropAttribute(45),
                         new KfCategoryDisplayAttribute(22),
                         new KfCategoryDisplayAttribute(29),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(6),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(6),
                         new KfPreviewUpdateObjectMoveProcessingAttribute(1),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(6));
    meta.Register();
}

void MetaKfOoBlockDestFolder_Register()
{
    KfClassRegistration<KfOoBlockDestFolder> meta(MetaKfOoBlockDestFolder::kTranslationContext);
    meta.Enum<KfOoBlockDestFolder::BlockDestType>({{0, "Sequential", "Sequential"},
                                                   {1, "Shuffle", "Shuffle"},
                                                   {2, "Random", "Random"},
                                                   {3, "RandomNoRepeat", "Random No Repeat"}});
    meta.Field("BlockDestType", &KfOoBlockDestFolder::GetBlockDestType, &KfOoBlockDestFolder::SetBlockDestType, Saved,
               Category(22), Display(3, 100, FieldType::Enum, "BlockDest Type",
                                     "It will specify the blocks of selection method."));

    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText("BlockDestFolder"),
                         ObjectDisplay(150, 100, "BlockDestFolder", ""),
                         new KfDragDropAttribute(45),
                         new KfCategoryDisplayAttribute(22),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(6),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(6),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(6));
    meta.Register();
}

void MetaKfOoBookMark_Register()
{
    KfClassRegistration<KfOoBookMark> meta(MetaKfOoBookMark::kTranslationContext);
    meta.Field("BookMarkObject", &KfOoBookMark::GetBookMarkObject, &KfOoBookMark::SetBookMarkObject, Saved);

    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText(KfText::Verbatim("Bookmark")), ObjectDisplay(194, 100, "Bookmark", ""));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
