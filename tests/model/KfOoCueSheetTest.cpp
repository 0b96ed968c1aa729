#include <gtest/gtest.h>

#include <vector>

#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoTargetConfig.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::AddNode;
using QivTest::OwnedTree;

TEST(KfOoCueSheetTest, NewCueSheetSizeAndPaddingDefaults)
{
    KfOoCueSheet sheet;
    EXPECT_EQ(sheet.GetCueSheetLimitSize(), 8388608u);
    EXPECT_TRUE(sheet.GetCueSheetPaddingSizeEnableFlag());
    EXPECT_EQ(sheet.GetCueSheetPaddingSize(), 2048u);
    EXPECT_EQ(sheet.GetDivisor4RoundUpSetting(), 2048u);
    EXPECT_EQ(sheet.GetMaxSize4ManualSetting(), 8388608u);
    EXPECT_EQ(sheet.GetInGamePreviewMaxSizeReservationType(),
              KfOoCueSheet::InGamePreviewMaxSizeReservationType::AutomaticAdjustment);
    EXPECT_TRUE(sheet.GetIncludesCueNameToKcb());
    EXPECT_TRUE(sheet.GetIngamePreviewUpdateFlag());
    EXPECT_EQ(sheet.GetPlaybackLimits(), 1u);
    EXPECT_EQ(sheet.GetCuePriorityType(), KfOoCueSynth::PriorityType::LastPriority);
    EXPECT_EQ(sheet.GetEncryptionKeyType(), EncryptionKeyType::Default);
    EXPECT_EQ(sheet.GetKeyCode(), 0u);
    EXPECT_EQ(sheet.GetSortType(), SortType::SelkaIndex);
    EXPECT_EQ(sheet.GetObjectColor(), QivColor(0, 0, 0, 0));
    EXPECT_EQ(sheet.GetBusMap(), nullptr);
    EXPECT_TRUE(sheet.CanDelete() && sheet.CanDuplicate() && sheet.CanCopy() && sheet.CanRename());
}

TEST(KfOoCueSheetTest, FoldersExpandAndNameThemselvesDifferently)
{
    KfOoCueSheetFolder folder;
    KfOoCueSheetSubFolder subFolder;
    EXPECT_TRUE(folder.GetExpand());
    EXPECT_FALSE(subFolder.GetExpand());
    EXPECT_FALSE(folder.CanDelete() || folder.CanRename() || folder.CanCopy() || folder.CanDuplicate());
    EXPECT_TRUE(subFolder.CanDelete() && subFolder.CanRename() && subFolder.CanDuplicate());
    EXPECT_FALSE(subFolder.CanCopy());

    folder.SetName("CueSheetFolder");
    folder.SetDisplayName("Shown");
    EXPECT_EQ(folder.GetName(), "CueSheetFolder");
    EXPECT_EQ(folder.GetDisplayName(), "Shown");
    subFolder.SetDisplayName("Renamed");
    EXPECT_EQ(subFolder.GetName(), "Renamed");
    EXPECT_EQ(subFolder.GetDisplayName(), "Renamed");

    folder.SetKeyCode(0xFEDCBA9876543210ull);
    KfOoCueSheetFolder copy;
    ASSERT_TRUE(copy.CopyValues(&folder));
    EXPECT_EQ(copy.GetKeyCode(), 0xFEDCBA9876543210ull);
    EXPECT_EQ(copy.GetDisplayName(), "Shown");
    EXPECT_FALSE(copy.CopyValues(&subFolder));
}

TEST(KfOoCueSheetTest, BusMapIsInheritedThroughSubFoldersButNotByTheTopFolder)
{
    OwnedTree root(new KfOoBase());
    auto* maps = AddNode<KfOoBusMapFolder>(root.get(), "BusMaps");
    auto* outer = AddNode<KfOoBusMap>(maps, "Outer");
    auto* inner = AddNode<KfOoBusMap>(maps, "Inner");
    auto* top = AddNode<KfOoCueSheetFolder>(root.get(), "Top");
    auto* topFolder = AddNode<KfOoCueSheetFolder>(top, "CueSheets");
    auto* subFolder = AddNode<KfOoCueSheetSubFolder>(topFolder, "Sub");
    auto* sheet = AddNode<KfOoCueSheet>(subFolder, "Sheet");
    auto* cueFolder = AddNode<KfOoCueFolderPrivate>(sheet, "Private");
    top->SetBusMap(outer);
    topFolder->SetBusMap(inner);

    EXPECT_EQ(topFolder->GetInheritedBusMap(), nullptr);
    EXPECT_EQ(subFolder->GetInheritedBusMap(), inner);
    EXPECT_EQ(sheet->GetInheritedBusMap(), inner);
    EXPECT_EQ(cueFolder->GetInheritedBusMap(), inner);
    sheet->SetBusMap(outer);
    EXPECT_EQ(cueFolder->GetInheritedBusMap(), outer);
    EXPECT_EQ(sheet->GetInheritedBusMap(), inner);
}

TEST(KfOoCueSheetTest, CollectsCuesThroughCueFoldersOnly)
{
    OwnedTree sheet(new KfOoCueSheet());
    auto* a = AddNode<KfOoCueSynthCue>(sheet.get(), "A");
    AddNode<KfOoCueSynthCue>(a, "InsideA");
    auto* folder = AddNode<KfOoCueFolder>(sheet.get(), "Folder");
    auto* b = AddNode<KfOoCueSynthCue>(folder, "B");
    auto* privateFolder = AddNode<KfOoCueFolderPrivate>(folder, "Private");
    auto* c = AddNode<KfOoCueSynthCue>(privateFolder, "C");
    auto* trackLike = AddNode<KfOoCueSynth>(sheet.get(), "TrackLike");
    AddNode<KfOoCueSynthCue>(trackLike, "Hidden");
    auto* d = AddNode<KfOoCueSynthCue>(sheet.get(), "D");

    EXPECT_EQ(CollectChildObjects(static_cast<KfOoCueSheet*>(sheet.get())),
              (std::vector<KfOoCueSynthCue*>{a, b, c, d}));
    EXPECT_TRUE(CollectChildObjects(nullptr).empty());
}

TEST(KfOoCueSheetTest, KeyCodeFieldAndSmallClasses)
{
    EXPECT_TRUE(IsKeyCodeFieldName("KeyCode"));
    EXPECT_FALSE(IsKeyCodeFieldName("keycode"));
    EXPECT_FALSE(IsKeyCodeFieldName("KeyCodeX"));

    KfOoBookMarkFolder bookmarks;
    EXPECT_FALSE(bookmarks.GetIsEdited());
    EXPECT_EQ(bookmarks.GetVersionInfo(), "");
    EXPECT_FALSE(bookmarks.CanDelete());
    KfOoBookMark bookmark;
    EXPECT_EQ(bookmark.GetBookMarkObject(), nullptr);
    EXPECT_TRUE(bookmark.CanDelete());
    EXPECT_FALSE(bookmark.CanCopy());
    EXPECT_EQ(KfOoBuildCueInfo().GetBuildCueStreamType(), KfOoBuildCueInfo::BuildCueStreamTypes::None);
    KfOoCueFolderPrivate privateFolder;
    EXPECT_STREQ(privateFolder.GetTypeName(), "Qivx.QivKestoForge.KfCore.KfOoCueFolderPrivate");
    EXPECT_TRUE(privateFolder.CanCopy());
}
