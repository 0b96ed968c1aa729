#include "registry/metadata/MetaKfOoRoot.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoPreset.h"
#include "model/KfOoProject.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfoOf;
using QivTest::AddNode;
using QivTest::kNotSaved;
using QivTest::kSaved;
using QivTest::kSavedOmit;
using QivTest::OwnedTree;

namespace {

class MetaKfOoRootTest : public QivTest::KfMetaTest {
protected:
    static std::vector<std::string> BasesOf(const Qivx::TypeInfo& type)
    {
        return QivTest::ShortClassNames(Qivx::GetClassTypeInfo(type).GetRecord().baseTypes);
    }
};

TEST_F(MetaKfOoRootTest, ClassesMatchTheirRowsAndNoneOfTheirFieldsIsShown)
{
    QivTest::ExpectOwnFields(TypeInfoOf<KfOoKsfgUserFile>(),
                             {{"FileFormatVersionInfo", Qivx::TypeInfoOfStdString(), kSaved}});
    QivTest::ExpectOwnFields(
        TypeInfoOf<KfOoKsfgUserSelka>(),
        {{"selkaPath", Qivx::TypeInfoOfStdString(), kSaved},
         {"Expand_", Qivx::TypeInfoOfBool(), kSavedOmit},
         {"ExpandSubAutomation", Qivx::TypeInfoOfBool(), kSavedOmit},
         {"ParameterShownState", Qivx::TypeInfoOfIntVector(), kSavedOmit},
         {"ExpandMulti", TypeInfoOf<BoolFieldValues>(), kSavedOmit},
         {"TreeSortTypeMulti", TypeInfoOf<UShortFieldValues>(), kSavedOmit},
         {"TreeSortOrderMulti", TypeInfoOf<UShortFieldValues>(), kSavedOmit},
         {"TreeScale", TypeInfoOf<DoubleFieldValues>(), kSavedOmit}});
    QivTest::ExpectOwnFields(TypeInfoOf<KfOoKsfgUserSelkaGroup>(), {});
    QivTest::ExpectOwnFields(TypeInfoOf<KfOoKestoForgeV2Root>(), {});
    QivTest::ExpectOwnFields(TypeInfoOf<KfOoBasePreset>(),
                             {{"PresetType", TypeInfoOf<KfOoBasePreset::PresetTypes>(), kSavedOmit},
                              {"FileName", Qivx::TypeInfoOfStdString(), kNotSaved}});
    QivTest::ExpectOwnFields(TypeInfoOf<KfOoBasePresetFolder>(), {});

    const std::vector<std::string> base{"KfOoBase"};
    EXPECT_EQ(BasesOf(TypeInfoOf<KfOoKsfgUserFile>()), base);
    EXPECT_EQ(BasesOf(TypeInfoOf<KfOoKsfgUserSelka>()), base);
    EXPECT_EQ(BasesOf(TypeInfoOf<KfOoKsfgUserSelkaGroup>()), base);
    EXPECT_EQ(BasesOf(TypeInfoOf<KfOoKestoForgeV2Root>()), (std::vector<std::string>{"KfOoBaseFolder", "KfOoBase"}));
    EXPECT_EQ(BasesOf(TypeInfoOf<KfOoBasePreset>()), base);
    EXPECT_EQ(BasesOf(TypeInfoOf<KfOoBasePresetFolder>()), base);

    EXPECT_TRUE(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoKsfgUserFile>()).empty());
    EXPECT_TRUE(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoKsfgUserSelka>()).empty());
    EXPECT_TRUE(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoKsfgUserSelkaGroup>()).empty());
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoKestoForgeV2Root>()),
              (std::vector<std::string>{"LocalizeText \"QivKestoForgeRoot\"",
                                        "ObjectDisplay 0 100 \"QivKestoForgeRoot\" \"\"", "DragDrop 37"}));
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoBasePreset>()),
              std::vector<std::string>{"LocalizeText \"Preset\""});
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoBasePresetFolder>()),
              std::vector<std::string>{"LocalizeText \"PresetFolder\""});
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<KfOoBasePreset::PresetTypes>()),
              std::vector<std::string>{"0 DefaultValue"});
}

TEST_F(MetaKfOoRootTest, UserSelkaSavesItsOwnExpandMultiOverTheBaseObjectsUnsavedOne)
{
    const Qivx::ClassTypeInfo& selka = Qivx::GetClassTypeInfo(TypeInfoOf<KfOoKsfgUserSelka>());
    const Qivx::ClassTypeInfo& base = Qivx::GetClassTypeInfo(TypeInfoOf<KfOoBase>());
    EXPECT_TRUE(selka.GetField("ExpandMulti").IsSerialized());
    EXPECT_FALSE(base.GetField("ExpandMulti").IsSerialized());
    EXPECT_FALSE(selka.GetField("Expand").IsSerialized());

    OwnedTree object(AddNode<KfOoKsfgUserSelka>(nullptr, "Selka"));
    auto* userSelka = static_cast<KfOoKsfgUserSelka*>(object.get());
    userSelka->SetselkaPath("/KestoForge/Sample");
    // At its prototype's values only the name and the path are written.
    EXPECT_EQ(QivTest::WrittenElement(userSelka),
              R"(<Selka SelkaName="Selka" selkaPath="/KestoForge/Sample" )"
              R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoKsfgUserSelka"/)");

    selka.GetField("ExpandMulti").SetValue(userSelka, BoolFieldValues{{"Tree", true}, {"List", false}});
    userSelka->SetExpand_(false);
    userSelka->SetExpandSubAutomation(true);
    userSelka->SetParameterShownState({1, 0, 1});
    userSelka->SetTreeSortTypeMulti({{"Tree", 2}});
    userSelka->SetTreeSortOrderMulti({{"Tree", 1}, {"List", 0}});
    userSelka->SetTreeScale({{"Timeline", 1.5}});
    std::string written;
    EXPECT_TRUE(QivTest::XmlRoundTrip(userSelka, &written));
    for (const char* key : {"ExpandMulti=", "Expand_=", "ExpandSubAutomation=", "ParameterShownState=\"1,0,1\"",
                            "TreeSortTypeMulti=", "TreeSortOrderMulti=", "TreeScale="})
        EXPECT_NE(written.find(key), std::string::npos) << key << " in " << written;
}

TEST_F(MetaKfOoRootTest, UserFileKeepsItsVersionAndPresetsLeaveTheirFileNameOut)
{
    OwnedTree file(AddNode<KfOoKsfgUserFile>(nullptr, "User"));
    auto* group = AddNode<KfOoKsfgUserSelkaGroup>(file.get(), "Group");
    AddNode<KfOoKsfgUserSelka>(group, "Selka")->SetselkaPath("/KestoForge");
    static_cast<KfOoKsfgUserFile*>(file.get())->SetFileFormatVersionInfo("Ver.1.0.0");
    EXPECT_NE(QivTest::WrittenElement(file.get()).find("FileFormatVersionInfo=\"Ver.1.0.0\""), std::string::npos);
    EXPECT_TRUE(QivTest::XmlRoundTrip(file.get()));

    OwnedTree folder(AddNode<KfOoBasePresetFolder>(nullptr, "Presets"));
    auto* preset = AddNode<KfOoBasePreset>(folder.get(), "Preset");
    preset->SetFileName("/presets/preset.xml");
    EXPECT_EQ(QivTest::WrittenElement(preset),
              R"(<Selka SelkaName="Preset" SelkaType="Qivx.QivKestoForge.KfCore.KfOoBasePreset"/)");
    EXPECT_TRUE(QivTest::XmlRoundTrip(folder.get()));
}

}  // namespace
