#include "registry/metadata/MetaKfOoCategory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/QivColor.h"
#include "model/KfOoVoiceParam.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfoOf;
using QivTest::AddNode;
using QivTest::kGetterOnly;
using QivTest::kSavedOmit;
using QivTest::OwnedTree;

namespace {

class MetaKfOoCategoryTest : public QivTest::KfMetaTest {
protected:
    static const Qivx::ClassTypeInfo& Category() { return Qivx::GetClassTypeInfo(TypeInfoOf<KfOoCategory>()); }
};

TEST_F(MetaKfOoCategoryTest, CategoryMatchesItsRows)
{
    QivTest::ExpectOwnFields(
        TypeInfoOf<KfOoCategory>(),
        {{"CategoryId", Qivx::TypeInfoOfUInt(), kSavedOmit, "ID", {20, 65, 55}, "Category ID", "ID for Category",
          "0 .. 2147483646"},
         {"Volume", Qivx::TypeInfoOfFloat(), kSavedOmit, "Volume", {1001, 108, 82}, "Volume",
          "Volume in Category (0.00-5.00)", "0.00000 .. 5.00000"},
         {"CueLimitEnableFlag", Qivx::TypeInfoOfBool(), kSavedOmit, "Priority", {22, 140, 6}, "Category Cue Limit flag",
          "Flag to enable / disable Cue Limits (i.e. the maximum number of Cues from the same Category that can play "
          "back simultaneously)."},
         {"CueLimits", Qivx::TypeInfoOfUInt(), kSavedOmit, "Priority", {23, 130, 48}, "Cue Limits for the Category",
          "Max number of Cues from the same Category that can play simultaneously (1 - 255)", "1 .. 255"},
         {"CueLimitShortDistancePriorityFlag", Qivx::TypeInfoOfBool(), kSavedOmit, "Priority", {24, 160, 7},
          "Cue Priority Short Distance Priority Flag",
          "Prioritize short-distance Cue playing when several Cues have the same priority in a Category and the Cue "
          "limits have been reached."},
         {"MultiplePlaybackProhibitionTime", Qivx::TypeInfoOfUShort(), kSavedOmit, "Cue", {25, 100, 76},
          "Multiple Playback Prohibition Time", "Multiple Playback Prohibition Time. (0 - 60000 [msec])", "0 .. 60000"},
         {"ObjectColor", TypeInfoOf<Qivx::Graphics::QivColor>(), kSavedOmit},
         {"CanEditColor", Qivx::TypeInfoOfBool(), kGetterOnly}});
    EXPECT_EQ(QivTest::ShortClassNames(Category().GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoBase", "IKfOoColor"}));
}

TEST_F(MetaKfOoCategoryTest, CategoryClassAttributesAreInOrder)
{
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoCategory>()),
              (std::vector<std::string>{
                  "LocalizeText \"Category\"",
                  "ObjectDisplay 74 100 \"Category\" \"\"",
                  "DragDrop 6",
                  "Create KfOoTaven \"Create TAVEN...\" kind=1 group=1 limit=-1 true true",
                  "Create KfOoParamPallet \"Create Param Palette\" kind=-1 group=1 limit=1 true true",
                  "LinkedField 2 KfOoCueSynthCue false [Category0 Category1 Category2 Category3 Category4 Category5 "
                  "Category6 Category7 Category8 Category9 Category10 Category11 Category12 Category13 Category14 "
                  "Category15] 3 2",
                  "LinkedField 2 KfOoCueSynthActionTrack false [TargetObject] 3 0",
                  "LinkedField 1 KfOoKavun false [SourceCategory DestCategory] 1 0",
                  "CategoryDisplay 7",
                  "CategoryDisplay 8",
                  "CategoryDisplay 11",
                  "CategoryDisplay 19",
                  "PreviewCreate 1",
                  "PreviewDelete 1",
                  "PreviewMove 1",
              }));
}

TEST_F(MetaKfOoCategoryTest, FolderAndGroupCreateTheLevelBelowAndHaveNoFieldsOfTheirOwn)
{
    QivTest::ExpectOwnFields(TypeInfoOf<KfOoCategoryFolder>(), {});
    QivTest::ExpectOwnFields(TypeInfoOf<KfOoCategoryGroup>(), {});
    EXPECT_EQ(QivTest::ShortClassNames(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoCategoryFolder>()).GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoBaseFolder", "KfOoBase"}));
    EXPECT_EQ(QivTest::ShortClassNames(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoCategoryGroup>()).GetRecord().baseTypes),
              std::vector<std::string>{"KfOoBase"});
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoCategoryFolder>()),
              (std::vector<std::string>{
                  "LocalizeText \"Categories\"",
                  "ObjectDisplay 72 100 \"Categories\" \"\"",
                  "DragDrop 4",
                  "ListDisplay KfOoCategory",
                  "Create KfOoCategoryGroup \"Create CategoryGroup\" kind=-1 group=1 limit=-1 true true",
              }));
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoCategoryGroup>()),
              (std::vector<std::string>{
                  "LocalizeText \"CategoryGroup\"",
                  "ObjectDisplay 73 100 \"CategoryGroup\" \"\"",
                  "DragDrop 5",
                  "ListDisplay KfOoCategory",
                  "Create KfOoCategory \"Create Category\" kind=-1 group=1 limit=-1 true true",
                  "PreviewCreate 3",
                  "PreviewDelete 1",
                  "PreviewMove 1",
                  "PreviewParamChange 3",
              }));
}

TEST_F(MetaKfOoCategoryTest, FieldsStoreWhatTheyAreGivenAndWriteOnlyChanges)
{
    OwnedTree folder(AddNode<KfOoCategoryFolder>(nullptr, "Categories"));
    auto* category = AddNode<KfOoCategory>(AddNode<KfOoCategoryGroup>(folder.get(), "Group"), "Category");
    EXPECT_EQ(QivTest::WrittenElement(category),
              R"(<Selka SelkaName="Category" SelkaType="Qivx.QivKestoForge.KfCore.KfOoCategory"/)");

    // The range of the prohibition time belongs to its value type, not to the setter.
    Category().GetField("MultiplePlaybackProhibitionTime").SetValue<unsigned short>(category, 65535);
    EXPECT_EQ(category->GetMultiplePlaybackProhibitionTime(), 65535);
    category->SetCategoryId(12);
    category->SetVolume(0.25f);
    category->SetCueLimitEnableFlag(true);
    category->SetCueLimits(4);
    category->SetCueLimitShortDistancePriorityFlag(true);
    category->SetObjectColor(Qivx::Graphics::QivColor(255, 40, 50, 60));
    std::string written;
    EXPECT_TRUE(QivTest::XmlRoundTrip(folder.get(), &written));
    for (const char* text : {R"(CategoryId="12")", R"(Volume="0.25")", "CueLimitEnableFlag=", R"(CueLimits="4")",
                             "CueLimitShortDistancePriorityFlag=", R"(MultiplePlaybackProhibitionTime="65535")",
                             "ObjectColor="})
        EXPECT_NE(written.find(text), std::string::npos) << text << " in " << written;
    EXPECT_EQ(written.find("CanEditColor="), std::string::npos) << written;
}

}  // namespace
