#include <gtest/gtest.h>

#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Variant;
using QivTest::AddNode;
using QivTest::OwnedTree;

namespace {

Selka2Variant Layout(ChannelConfiguration code)
{
    return Selka2Variant(static_cast<int>(code));
}

} // namespace

TEST(KfOoProjectTest, NewProjectCarriesTheLatestExportVersions)
{
    KfOoProjectV2 project;
    EXPECT_EQ(project.GetVersionSDKToExport(), 0xFFFFFFFFu);
    EXPECT_EQ(project.GetExportKcfVersion(), 0x01210000u);
    EXPECT_EQ(project.GetExportKcbVersion(), 0x012C0100u);
    EXPECT_TRUE(project.GetExpand());
    EXPECT_TRUE(project.GetEmbedKcfInfoInKcb());
    EXPECT_EQ(project.GetCueIdUniqType(), KfOoProjectV2::CueIdUniqType::CheSheet);
    EXPECT_EQ(project.GetEncryptionKeyType(), EncryptionKeyType::StandardKey);
    EXPECT_EQ(project.GetLoopInterpretation(), LoopInterpretation::UseAllMarkers);
    EXPECT_EQ(project.GetHrtfType(), HrtfType::PCN);
    EXPECT_EQ(project.GetSoftwareBinauralizerType(), SpatializerType::None);
    EXPECT_EQ(project.GetBounceChannels(), 2);
    EXPECT_EQ(project.GetBounceMaxTime(), 120000);
    EXPECT_EQ(project.GetLipSyncFrameRate(), 30);
    EXPECT_EQ(project.GetKeyCode(), 0u);
    EXPECT_EQ(project.GetVersionInfo(), "");
}

TEST(KfOoProjectTest, VersionCodeDerivesTheFormatVersions)
{
    KfOoProjectV2 project;
    project.SetProjectVersionCode(0x021A0000u);  // 2.26.0.0 takes the 2.27.0.0 entry
    EXPECT_EQ(project.GetVersionSDKToExport(), 0x021A0000u);
    EXPECT_EQ(project.GetExportKcfVersion(), 0x011F0400u);
    EXPECT_EQ(project.GetExportKcbVersion(), 0x012A0100u);
    project.SetProjectVersionCode(0x02180000u);  // 2.24.0.0
    EXPECT_EQ(project.GetExportKcfVersion(), 0x011C0000u);
    EXPECT_EQ(project.GetExportKcbVersion(), 0x01280100u);
    // Every set version orders below the table's newest (unset) entry.
    project.SetProjectVersionCode(0xFFFFFFFFu);
    EXPECT_EQ(project.GetExportKcfVersion(), 0x01210000u);
    EXPECT_EQ(project.GetExportKcbVersion(), 0x012C0100u);
}

TEST(KfOoProjectTest, ChannelConfigurationsByChannelCount)
{
    KfOoProjectV2 project;
    const std::pair<int, ChannelConfiguration> defaults[] = {
        {1, ChannelConfiguration::Mono},   {2, ChannelConfiguration::Stereo}, {3, ChannelConfiguration::Ch3_LRC},
        {4, ChannelConfiguration::Quadro}, {5, ChannelConfiguration::Ch5},    {6, ChannelConfiguration::Ch5_1},
        {7, ChannelConfiguration::Ch6_1},  {8, ChannelConfiguration::Ch7_1},  {9, ChannelConfiguration::None},
        {10, ChannelConfiguration::None},  {11, ChannelConfiguration::None},  {12, ChannelConfiguration::None},
        {16, ChannelConfiguration::None},  {0, ChannelConfiguration::None},   {-1, ChannelConfiguration::None},
    };
    for (const auto& [count, layout] : defaults)
        EXPECT_EQ(project.GetChannelConfiguration(count), layout) << count;
    project.SetChannelConfiguration12(ChannelConfiguration::Ch7_1_4);
    EXPECT_EQ(project.GetChannelConfiguration(12), ChannelConfiguration::Ch7_1_4);
    EXPECT_EQ(project.GetChannelConfiguration12(), ChannelConfiguration::Ch7_1_4);
}

TEST(KfOoProjectTest, ChannelConfigurationFieldsAcceptOnlyLayoutsOfTheirCount)
{
    KfOoProjectV2 project;
    struct Case {
        const char* field;
        ChannelConfiguration code;
        int expected;
    };
    const Case cases[] = {
        {"ChannelConfiguration4", ChannelConfiguration::Ch5, FieldCheckNotSettable},
        {"ChannelConfiguration4", ChannelConfiguration::Ambisonics1P_ACN_SN3D, FieldCheckAccepted},
        {"ChannelConfiguration4", ChannelConfiguration::Quadro, FieldCheckAccepted},
        {"ChannelConfiguration3", ChannelConfiguration::Ch3_LRS, FieldCheckAccepted},
        {"ChannelConfiguration5", ChannelConfiguration::Ch4_1, FieldCheckAccepted},
        {"ChannelConfiguration8", ChannelConfiguration::Ch5_1_2, FieldCheckAccepted},
        {"ChannelConfiguration8", ChannelConfiguration::None, FieldCheckNotSettable},
        {"ChannelConfiguration9", ChannelConfiguration::None, FieldCheckAccepted},
        {"ChannelConfiguration9", ChannelConfiguration::Ambisonics2P, FieldCheckAccepted},
        {"ChannelConfiguration10", ChannelConfiguration::Ch7_1_2_LRCLfeLbRbLsRsLtRt, FieldCheckAccepted},
        {"ChannelConfiguration12", ChannelConfiguration::Ch7_1_4, FieldCheckAccepted},
        {"ChannelConfiguration12", ChannelConfiguration::Ch7_1_2, FieldCheckNotSettable},
        {"ChannelConfiguration16", ChannelConfiguration::Ambisonics3P_ACN_SN3D, FieldCheckAccepted},
        {"ChannelConfiguration16", ChannelConfiguration::None, FieldCheckAccepted},
        {"ChannelConfiguration16", ChannelConfiguration::Default, FieldCheckNotSettable},
        {"ChannelConfiguration1", ChannelConfiguration::Mono, FieldCheckAccepted},
        {"ChannelConfiguration1", ChannelConfiguration::Stereo, FieldCheckNotSettable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(project.CheckFieldValue(c.field, Layout(c.code)), c.expected)
            << c.field << " " << static_cast<int>(c.code);
    // A value that is no layout code at all cannot be set either.
    EXPECT_EQ(project.CheckFieldValue("ChannelConfiguration4", Selka2Variant(std::string("Quadro"))),
              FieldCheckNotSettable);
    EXPECT_EQ(project.CheckFieldValue("BounceChannels", Selka2Variant(99)), FieldCheckAccepted);
}

TEST(KfOoProjectTest, HrtfTypeRefusesDefaultAndNoneAndIsEditableOnlyForSoundXr)
{
    KfOoProjectV2 project;
    project.SetSoftwareBinauralizerType(SpatializerType::Sound_xR);
    EXPECT_EQ(project.CheckFieldValue("HrtfType", Selka2Variant(1)), FieldCheckNotSettable);
    EXPECT_EQ(project.CheckFieldValue("HrtfType", Selka2Variant(0)), FieldCheckNotSettable);
    EXPECT_EQ(project.CheckFieldValue("HrtfType", Selka2Variant(3)), FieldCheckAccepted);
    EXPECT_TRUE(project.IsEditable("HrtfType"));
    project.SetSoftwareBinauralizerType(SpatializerType::QivBinauralizer);
    EXPECT_EQ(project.CheckFieldValue("HrtfType", Selka2Variant(1)), FieldCheckNotSettable);
    EXPECT_FALSE(project.IsEditable("HrtfType"));
    EXPECT_TRUE(project.IsEditable("BounceChannels"));
}

TEST(KfOoProjectTest, SpecialChannelConfigurationPrefersTheHighestAmbisonicsOrder)
{
    KfOoProjectV2 project;
    EXPECT_EQ(project.GetSpecialChannelConfigurationCode(), ChannelConfiguration::None);
    project.SetChannelConfiguration4(ChannelConfiguration::Ambisonics1P_ACN_SN3D);
    EXPECT_EQ(project.GetSpecialChannelConfigurationCode(), ChannelConfiguration::Ambisonics1P_ACN_SN3D);
    project.SetChannelConfiguration9(ChannelConfiguration::Ambisonics2P);
    EXPECT_EQ(project.GetSpecialChannelConfigurationCode(), ChannelConfiguration::Ambisonics2P);
    project.SetChannelConfiguration16(ChannelConfiguration::Ambisonics3P_ACN_SN3D);
    EXPECT_EQ(project.GetSpecialChannelConfigurationCode(), ChannelConfiguration::Ambisonics3P_ACN_SN3D);
}

TEST(KfOoProjectTest, LanguageSettingRefusesSuffixBesideAnIgnoredSuffix)
{
    KfOoLanguageSetting language;
    const Selka2Variant text(std::string("_en"));
    EXPECT_EQ(language.CheckFieldValue("Suffix", text), FieldCheckAccepted);
    language.SetIgnoredSuffix("_male");
    EXPECT_EQ(language.CheckFieldValue("Suffix", text), FieldCheckConflict);
    EXPECT_EQ(language.CheckFieldValue("Prefix", text), FieldCheckAccepted);
    language.SetIgnoredSuffix("");
    language.SetSuffix("_en");
    EXPECT_EQ(language.CheckFieldValue("IgnoredSuffix", text), FieldCheckConflict);
    EXPECT_TRUE(language.CanDelete() && language.CanDuplicate() && language.CanCopy() && language.CanRename());
}

TEST(KfOoProjectTest, SubFolderWithAWorkUnitBelowCanNeitherBeDeletedNorRenamed)
{
    OwnedTree units(AddNode<KfOoWorkUnitFolder>(nullptr, "WorkUnits"));
    auto* holding = AddNode<KfOoWorkUnitSubFolder>(units.get(), "Holding");
    auto* level2 = AddNode<KfOoWorkUnitSubFolder>(holding, "Level2");
    AddNode<KfOoWorkUnit>(level2, "Unit");
    auto* sparing = AddNode<KfOoWorkUnitSubFolder>(units.get(), "Sparing");
    auto* info = AddNode<KfOoMaterialInfoFile>(sparing, "Info");
    AddNode<KfOoWorkUnit>(info, "InsideInfo");

    EXPECT_FALSE(holding->CanDelete());
    EXPECT_FALSE(holding->CanRename());
    EXPECT_TRUE(sparing->CanDelete());
    EXPECT_TRUE(sparing->CanRename());
    EXPECT_FALSE(sparing->IsToolPathRoot());
    EXPECT_TRUE(static_cast<KfOoWorkUnitFolder*>(units.get())->IsToolPathRoot());
}

TEST(KfOoProjectTest, WorkUnitFolderPathsComeFromTheManagedProject)
{
    auto* loose = AddNode<KfOoWorkUnitFolder>(nullptr, "Units");
    OwnedTree looseOwner(loose);
    EXPECT_EQ(loose->GetFileManagedByVersionControl(), "WorkUnits");
    EXPECT_EQ(loose->GetFolderAbsolutePath(), "Units");

    QivTest::ManagedTree tree;
    auto* project = AddNode<KfOoProjectV2>(tree.root, "Project");
    project->SetProjectFilePath("/home/user/Game/Game.ksfgproj");
    auto* units = AddNode<KfOoWorkUnitFolder>(tree.root, "Units");
    auto* sub = AddNode<KfOoWorkUnitSubFolder>(units, "Sub");
    auto* subSub = AddNode<KfOoWorkUnitSubFolder>(sub, "Deeper");
    EXPECT_EQ(units->GetFileManagedByVersionControl(), "/home/user/Game/WorkUnits");
    EXPECT_EQ(subSub->GetFileManagedByVersionControl(), "/home/user/Game/WorkUnits/Sub/Deeper");
    EXPECT_EQ(units->GetFolderAbsolutePath(), "/home/user/Game/Units");
    EXPECT_EQ(subSub->GetFolderAbsolutePath(), "/home/user/Game/Units/Sub/Deeper");

    project->SetProjectFilePath("C:\\Work\\Game\\Game.ksfgproj");
    EXPECT_EQ(units->GetFolderAbsolutePath(), "C:/Work/Game/Units");

    // A sub-folder outside a work-unit folder answers its own name.
    KfOoWorkUnitSubFolder alone;
    alone.SetName("Alone");
    EXPECT_EQ(alone.GetFileManagedByVersionControl(), "Alone");
    EXPECT_EQ(alone.GetFolderAbsolutePath(), "Alone");
}

TEST(KfOoProjectTest, FileBackedObjectsNameTheirFiles)
{
    KfOoProjectV2 project;
    project.SetProjectFilePath("/p/Game.ksfgproj");
    KfOoGlobalFolder global;
    global.SetGlobalAbsolutePath("/p/Game.ksfgglobal");
    KfOoWorkUnit unit;
    unit.SetWorkUnitAbsolutePath("/p/WorkUnits/U/U.ksfgunit");
    KfOoWorkUnitFile unitFile;
    unitFile.SetWorkUnitAbsolutePath("/p/WorkUnits/U/U.ksfgunit");
    const IKfOoVersionControl* files[] = {&project, &global, &unit, &unitFile};
    const char* expected[] = {"/p/Game.ksfgproj", "/p/Game.ksfgglobal", "/p/WorkUnits/U/U.ksfgunit",
                              "/p/WorkUnits/U/U.ksfgunit"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(files[i]->GetFileManagedByVersionControl(), expected[i]);
}

TEST(KfOoProjectTest, DefaultsOfTheTopObjects)
{
    KfOoKestoForgeV2Root root;
    KfOoGlobalFolder global;
    KfOoWorkUnitFolder units;
    KfOoWorkUnitSubFolder sub;
    KfOoWorkUnitFile unitFile;
    KfOoWorkUnit unit;
    KfOoLanguageSettingFolder languages;
    KfOoKsfgUserSelka userSelka;
    KfOoKsfgUserSelkaGroup userGroup;

    EXPECT_TRUE(root.GetExpand() && global.GetExpand() && units.GetExpand() && sub.GetExpand() &&
                unitFile.GetExpand());
    EXPECT_FALSE(unit.GetExpand());
    EXPECT_EQ(global.GetKcfLimitSize(), 65536u);
    EXPECT_EQ(global.GetNumMaxCategories(), 4);
    EXPECT_TRUE(global.IsToolPathRoot());
    EXPECT_EQ(std::string(KfOoKestoForgeV2Root::GetDefaultName()), "QivKestoForgeV2Root");
    EXPECT_EQ(std::string(KfOoGlobalFolder::GetDefaultName()), "GlobalSettings");
    EXPECT_EQ(std::string(KfOoWorkUnitSubFolder::GetDefaultName()), "WorkUnitFolder");
    EXPECT_TRUE(unitFile.CanDelete() && unitFile.CanRename());
    EXPECT_FALSE(unitFile.CanCopy() || unitFile.CanDuplicate());
    EXPECT_TRUE(languages.CanDuplicate());
    EXPECT_FALSE(languages.CanDelete());
    EXPECT_TRUE(userSelka.GetExpand_());
    EXPECT_TRUE(userGroup.CanDelete());

    // Folders keep a display name of their own beside the object's name.
    root.SetName("Root");
    root.SetDisplayName("My Project");
    EXPECT_EQ(root.GetName(), "Root");
    EXPECT_EQ(root.GetDisplayName(), "My Project");
}
