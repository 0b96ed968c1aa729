#include <gtest/gtest.h>

#include "model/KfOoBase.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoProject.h"
#include "model/KfOoVoiceParam.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2FieldValue;
using Qivx::Selka::Selka2Object;
using Qivx::Selka::Selka2Variant;
using QivTest::AddNode;
using QivTest::OwnedTree;

namespace {

// A class whose display name is its own member, like the project's folders.
class NamedFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(NamedFolder, "QivTest.NamedFolder")
    QIV_KF_OWN_DISPLAY_NAME()
};

// A class that carries the mix-ins without class-specific defaults.
class MixedIn : public KfOoBase,
                public IKfOoTimebaseParam,
                public IKfOoTimelineParam,
                public IKfOoTom,
                public IKfOoOmitable,
                public IKfOoOwnerBlock,
                public IKfOoColor,
                public IKfOoFileInfo {
    QIV_SELKA_OBJECT(MixedIn, "QivTest.MixedIn")
};

} // namespace

TEST(KfOoBaseTest, NewObjectsHaveDistinctIdsAndTheBaseDefaults)
{
    KfOoBase a;
    KfOoBase b;
    EXPECT_FALSE(a.GetOoUniqId().IsNil());
    EXPECT_FALSE(a.GetOoUniqId() == b.GetOoUniqId());
    EXPECT_EQ(a.GetComment(), "");
    EXPECT_FALSE(a.GetExpand());
    EXPECT_TRUE(a.GetExpandMulti().empty());
    EXPECT_FALSE(a.IsToolPathRoot());
    EXPECT_FALSE(a.CanDelete() || a.CanDuplicate() || a.CanCopy() || a.CanRename());
    EXPECT_EQ(a.CheckFieldValue("Comment", Selka2Variant(std::string("text"))), FieldCheckAccepted);
    EXPECT_TRUE(a.IsEditable("Comment"));
    EXPECT_TRUE(a.IsFieldVisible("Comment"));
}

TEST(KfOoBaseTest, CopiesShareTheIdUntilItIsSet)
{
    KfOoBase source;
    source.SetComment("note");
    source.SetExpandMulti({Selka2FieldValue<bool>("View", true)});
    KfOoBase copy(source);
    EXPECT_EQ(copy.GetOoUniqId(), source.GetOoUniqId());
    EXPECT_EQ(copy.GetComment(), "note");
    ASSERT_EQ(copy.GetExpandMulti().size(), 1u);
    EXPECT_EQ(copy.GetExpandMulti()[0].key, "View");

    qiv_uuid fresh;
    qiv_uuid::Create(fresh);
    copy.SetOoUniqId(fresh);
    EXPECT_EQ(copy.GetOoUniqId(), fresh);
    EXPECT_FALSE(source.GetOoUniqId() == fresh);
}

// The copy and the value copy carry values only: the target keeps its own
// place in the tree and its own manager.
TEST(KfOoBaseTest, CopyValuesKeepsTheTargetsTreeAndManagerLinks)
{
    QivTest::ManagedTree sourceTree;
    auto* source = AddNode<KfOoBase>(sourceTree.root, "Source");
    AddNode<KfOoBase>(source, "SourceChild");
    source->SetComment("copied");

    OwnedTree targetRoot(AddNode<KfOoBase>(nullptr, "TargetRoot"));
    auto* target = AddNode<KfOoBase>(targetRoot.get(), "Target");
    auto* after = AddNode<KfOoBase>(targetRoot.get(), "After");

    ASSERT_TRUE(target->CopyValues(source));
    EXPECT_EQ(target->GetComment(), "copied");
    EXPECT_EQ(target->GetName(), "Source");
    EXPECT_EQ(target->GetOoUniqId(), source->GetOoUniqId());
    EXPECT_EQ(target->GetParent(), targetRoot.get());
    EXPECT_EQ(target->GetNextSibling(), after);
    EXPECT_EQ(target->GetFirstChild(), nullptr);
    EXPECT_EQ(target->GetManager(), nullptr);
    EXPECT_EQ(target->GetPath(), "/TargetRoot/Source");

    KfOoBase copy(*source);
    EXPECT_EQ(copy.GetParent(), nullptr);
    EXPECT_EQ(copy.GetFirstChild(), nullptr);
    EXPECT_EQ(copy.GetOwnerManager(), nullptr);
    EXPECT_EQ(source->GetFirstChild()->GetName(), "SourceChild");
}

TEST(KfOoBaseTest, ToolPathsRunFromTheNearestPathRoot)
{
    OwnedTree root(AddNode<KfOoKestoForgeV2Root>(nullptr, "Root"));
    auto* project = AddNode<KfOoProjectV2>(root.get(), "Project");
    auto* global = AddNode<KfOoGlobalFolder>(root.get(), "GlobalSettings");
    auto* categories = AddNode<KfOoCategoryFolder>(global, "Categories");
    auto* category = AddNode<KfOoCategory>(categories, "SE");
    auto* units = AddNode<KfOoWorkUnitFolder>(root.get(), "WorkUnits");
    auto* subFolder = AddNode<KfOoWorkUnitSubFolder>(units, "Sub");
    auto* unitFile = AddNode<KfOoWorkUnitFile>(subFolder, "Unit");

    EXPECT_EQ(project->GetToolObjectPath(), "/Root/Project");
    EXPECT_EQ(global->GetToolObjectPath(), "/GlobalSettings");
    EXPECT_EQ(category->GetToolObjectPath(), "/GlobalSettings/Categories/SE");
    // A sub-folder is no path root: it contributes its name like any object.
    EXPECT_EQ(unitFile->GetToolObjectPath(), "/WorkUnits/Sub/Unit");

    KfOoBase lone;
    lone.SetName("A");
    EXPECT_EQ(lone.GetToolObjectPath(), "/A");

    // A name that begins with "/" is the path itself, whatever lies above.
    auto* placeholder = AddNode<KfOoBase>(categories, "/Elsewhere/Thing");
    EXPECT_EQ(placeholder->GetToolObjectPath(), "/Elsewhere/Thing");
}

TEST(KfOoBaseTest, DisplayToolPathsUseDisplayNames)
{
    auto* top = AddNode<NamedFolder>(nullptr, "top");
    OwnedTree owner(top);
    top->SetDisplayName("Top Folder");
    auto* middle = AddNode<KfOoBase>(top, "Middle");
    auto* leaf = AddNode<KfOoBase>(middle, "Leaf");
    EXPECT_EQ(top->GetName(), "top");
    EXPECT_EQ(leaf->GetDisplayToolObjectPath(), "/Top Folder/Middle/Leaf");
    EXPECT_EQ(leaf->GetToolObjectPath(), "/top/Middle/Leaf");

    // Renaming through the display name renames the object and moves the
    // paths of its descendants.
    middle->SetDisplayName("Renamed");
    EXPECT_EQ(middle->GetName(), "Renamed");
    EXPECT_EQ(leaf->GetToolObjectPath(), "/top/Renamed/Leaf");
    EXPECT_EQ(leaf->GetDisplayToolObjectPath(), "/Top Folder/Renamed/Leaf");

    leaf->SetDisplayName("/Placeholder/Path");
    EXPECT_EQ(leaf->GetDisplayToolObjectPath(), "/Placeholder/Path");
}

TEST(KfOoBaseTest, MixInDefaults)
{
    MixedIn mixed;
    EXPECT_EQ(mixed.GetTimebase(), TimeBaseType::TimeMS);
    EXPECT_EQ(mixed.GetBpm(), 120.0);
    EXPECT_EQ(mixed.GetBeatNumerator(), 4);
    EXPECT_EQ(mixed.GetBeatDenominator(), 4);
    EXPECT_FALSE(mixed.GetIsExpandSubTrack());
    EXPECT_FALSE(mixed.GetEnableSubTrack());
    EXPECT_EQ(mixed.GetHeight(), -1);
    EXPECT_FALSE(mixed.GetTomConverted());
    EXPECT_FALSE(mixed.GetOmit());
    EXPECT_EQ(mixed.GetOwnerBlock(), nullptr);
    EXPECT_EQ(mixed.GetObjectColor(), QivColor(0, 0, 0));
    EXPECT_EQ(mixed.GetObjectColor().GetAlpha(), 255);
    EXPECT_TRUE(mixed.GetCanEditColor());
    EXPECT_TRUE(mixed.GetIsEdited());
    EXPECT_EQ(mixed.GetVersionInfoV3(), "");

    KfOoCueSheet cueSheet;
    KfOoGlobalFolder global;
    EXPECT_EQ(cueSheet.GetBusMap(), nullptr);
    EXPECT_EQ(global.GetDefaultMixer(), nullptr);
}

TEST(KfOoBaseTest, InheritedBusMapComesFromTheNearestAncestorThatSetsOne)
{
    KfOoBusMap outerMap;
    KfOoBusMap innerMap;
    KfOoBusMap ownMap;
    auto* sheet = AddNode<KfOoCueSheet>(nullptr, "Sheet");
    OwnedTree owner(sheet);
    sheet->SetBusMap(&outerMap);
    auto* plain = AddNode<KfOoBase>(sheet, "Plain");
    auto* folder = AddNode<KfOoCueFolder>(plain, "Folder");
    auto* inner = AddNode<KfOoCueFolder>(folder, "Inner");
    inner->SetBusMap(&ownMap);

    // The object's own map is not consulted; an ancestor without one is passed.
    EXPECT_EQ(inner->GetInheritedBusMap(), &outerMap);
    folder->SetBusMap(&innerMap);
    EXPECT_EQ(inner->GetInheritedBusMap(), &innerMap);
    EXPECT_EQ(sheet->GetInheritedBusMap(), nullptr);
}

TEST(KfOoBaseTest, ProposedValuesAreReadOnlyAsTheirOwnKind)
{
    EXPECT_EQ(*ReadProposedValue<int>(Selka2Variant(7)), 7);
    EXPECT_EQ(ReadProposedValue<int>(Selka2Variant(7.0f)), nullptr);
    EXPECT_EQ(*ReadProposedValue<std::string>(Selka2Variant(std::string("x"))), "x");
    EXPECT_EQ(ReadProposedValue<std::string>(Selka2Variant()), nullptr);

    long long value = 0;
    EXPECT_TRUE(ReadProposedInteger(Selka2Variant(42u), value));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(ReadProposedInteger(Selka2Variant(-5LL), value));
    EXPECT_EQ(value, -5);
    EXPECT_FALSE(ReadProposedInteger(Selka2Variant(1.5), value));
    EXPECT_FALSE(ReadProposedInteger(Selka2Variant(), value));
}
