#include "registry/metadata/MetaKfOoWorkUnit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoProject.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

const QivTest::KfClassKeysRows kWorkUnitKeys{
    // An empty path is left out like every empty text; the flag is always written.
    {&TypeInfoOf<KfOoWorkUnit>, {"UsedMaterialFlag"}},
    {&TypeInfoOf<KfOoWorkUnitFile>, {}},
    {&TypeInfoOf<KfOoWorkUnitFolder>, {}},
    {&TypeInfoOf<KfOoWorkUnitSubFolder>, {}},
};

const Qivx::TypeInfo& kString = TypeInfoOf<std::string>();
const Qivx::TypeInfo& kBool = TypeInfoOf<bool>();

class MetaKfOoWorkUnitTest : public KfMetaTest {};

} // namespace

TEST_F(MetaKfOoWorkUnitTest, KeysTypesAndFlags)
{
    ExpectOwnKeys(TypeInfoOf<KfOoWorkUnit>(), {{"VersionInfo", kString, kSavedOmit},
                                               {"OldVersionInfo", kString, kNotSaved},
                                               {"VersionInfoV3", kString, kSavedOmit},
                                               {"FormatVersion", kString, kSavedOmit},
                                               {"WorkUnitPath", kString, kSaved},
                                               {"WorkUnitAbsolutePath", kString, kGetterOnly, "- read-only"},
                                               {"UsedMaterialFlag", kBool, kSaved},
                                               {"MaterialAbsolutePath", kString, kGetterOnly, "- read-only"},
                                               {"FileManagedByVersionControl", kString, kGetterOnly},
                                               {"BusSendConvertFlag", kBool, kNotSaved},
                                               {"IsEdited", kBool, kOmitOnly}});
    ExpectOwnKeys(TypeInfoOf<KfOoWorkUnitFile>(), {{"WorkUnitPath", kString, kSaved},
                                                   {"WorkUnitAbsolutePath", kString, kGetterOnly, "- read-only"},
                                                   {"FileManagedByVersionControl", kString, kGetterOnly}});
    const Qivx::TypeInfo& sortList = TypeInfoOf<UShortFieldValues>();
    ExpectOwnKeys(TypeInfoOf<KfOoWorkUnitFolder>(), {{"Comment", kString, kNotSaved},
                                                     {"FileManagedByVersionControl", kString, kGetterOnly},
                                                     {"TreeSortTypeMulti", sortList, kNotSaved},
                                                     {"TreeSortOrderMulti", sortList, kNotSaved}});
    ExpectOwnKeys(TypeInfoOf<KfOoWorkUnitSubFolder>(), {});
    EXPECT_EQ(ShortClassNames(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoWorkUnit>()).GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoBase", "IKfOoVersionControl", "IKfOoFileInfo"}));
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoWorkUnit>()),
              (std::vector<std::string>{"LocalizeText \"WorkUnit\"", "ObjectDisplay 95 100 \"WorkUnit\" \"\"",
                                        "DragDrop 54", "ListDisplay KfOoCueSheet",
                                        "LinkedField 4 KfOoUserSettings false [CurrentWorkUnit] 3 1",
                                        "CategoryDisplay 98", "PreviewCreate 3", "PreviewDelete 0",
                                        "PreviewParamChange 6"}));
    EXPECT_EQ(ShortClassNames(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoWorkUnitSubFolder>()).GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoWorkUnitFolder", "KfOoBaseFolder", "KfOoBase", "IKfOoFolder",
                                        "IKfOoVersionControl"}));
}

TEST_F(MetaKfOoWorkUnitTest, WorkUnitWritesItsStampsOnlyWhenSetAndNeverItsRuntimeState)
{
    OwnedTree tree(AddNode<KfOoWorkUnit>(nullptr, "WorkUnit_0"));
    auto* unit = static_cast<KfOoWorkUnit*>(tree.get());
    unit->SetWorkUnitPath("WorkUnit_0");
    unit->SetOldVersionInfo("1.0");
    unit->SetBusSendConvertFlag(true);
    unit->SetIsEdited(true);
    unit->SetWorkUnitAbsolutePath("/projects/a/WorkUnit_0");
    const std::string element = WrittenElement(unit);
    EXPECT_TRUE(WritesAttribute(element, "WorkUnitPath"));
    EXPECT_NE(element.find(R"(UsedMaterialFlag="False")"), std::string::npos) << element;
    for (const char* key : {"VersionInfo", "VersionInfoV3", "FormatVersion", "OldVersionInfo", "BusSendConvertFlag",
                            "IsEdited", "WorkUnitAbsolutePath", "MaterialAbsolutePath",
                            "FileManagedByVersionControl"})
        EXPECT_FALSE(WritesAttribute(element, key)) << key;

    // The path on disk is read by key but never set by it.
    const Qivx::ClassTypeInfo& classInfo = Qivx::GetClassTypeInfo(TypeInfoOf<KfOoWorkUnit>());
    EXPECT_EQ(classInfo.GetField("WorkUnitAbsolutePath").GetValue<std::string>(unit), "/projects/a/WorkUnit_0");
    EXPECT_EQ(classInfo.GetField("FileManagedByVersionControl").GetValue<std::string>(unit),
              "/projects/a/WorkUnit_0");
    EXPECT_FALSE(classInfo.GetField("MaterialAbsolutePath").HasSetter());
}

TEST_F(MetaKfOoWorkUnitTest, FoldersOfferAWorkUnitThenASubFolder)
{
    for (const Qivx::TypeInfo& folder : {TypeInfoOf<KfOoWorkUnitFolder>(), TypeInfoOf<KfOoWorkUnitSubFolder>()})
        EXPECT_EQ(CreateEntries(folder), (std::vector<std::string>{"KfOoWorkUnit", "KfOoWorkUnitSubFolder"}));
    // The two folders' menus differ in one letter.
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoWorkUnitFolder>()).back(),
              R"(Create KfOoWorkUnitSubFolder "Create WorkUnitFoler..." kind=-1 group=1 limit=-1 true true)");
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoWorkUnitSubFolder>()).back(),
              R"(Create KfOoWorkUnitSubFolder "Create WorkUnitFolder..." kind=-1 group=1 limit=-1 true true)");

    // A sub folder finds the folder's keys; the folder's comment is not saved.
    const Qivx::ClassTypeInfo& sub = Qivx::GetClassTypeInfo(TypeInfoOf<KfOoWorkUnitSubFolder>());
    bool found = false;
    sub.FindField("TreeSortTypeMulti", found);
    EXPECT_TRUE(found);
    OwnedTree folder(AddNode<KfOoWorkUnitSubFolder>(nullptr, "Sub"));
    static_cast<KfOoBase*>(folder.get())->SetComment("Notes");
    EXPECT_FALSE(WritesAttribute(WrittenElement(folder.get()), "Comment"));
}
