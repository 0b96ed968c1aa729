#include "project/KfProjectGenerator.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfProjectReader.h"
#include "project/KfProjectWriter.h"
#include "project/operations/KfObjectBaseNames.h"
#include "tests/project/ProjectSaveTestSupport.h"
#include "tests/support/TreeBuilder.h"
#include "tests/project/operations/GeneratorTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using Qivx::TypeInfoOf;
using QivTest::ChildClassNames;
using QivTest::ChildNames;
using Qivx::SprockQt::FileUtility;

using Strings = std::vector<std::string>;

size_t HistorySize(KfCoreManager& core)
{
    return core.GetSelka2Manager()->GetUndoManager()->GetHistory().size();
}

class NewProjectTest : public ::testing::Test, protected QivTest::NewProjectFixture {};

TEST_F(NewProjectTest, HasTheSkeletonInItsOrderWithTheDefaultsCurrent)
{
    ASSERT_NE(Project(), nullptr) << Context().Problems();
    EXPECT_EQ(Root()->GetName(), "QivKestoForgeV2Root");
    EXPECT_EQ(Root()->GetDisplayName(), "QivKestoForgeV3Root");
    EXPECT_EQ(ChildClassNames(Root()),
              (Strings{"KfOoProjectV2", "KfOoUserSettings", "KfOoBookMarkFolder", "KfOoIRReverbItemFolder",
                       "KfOoGlobalFolder", "KfOoWorkUnitFolder", "KfOoBasePresetFolder"}));
    EXPECT_EQ(ChildClassNames(Globals()),
              (Strings{"KfOoTargetConfigFolder", "KfOoSpeakerSettingFolder", "KfOoLanguageSettingFolder",
                       "KfOoOutputPortFolder", "KfOoVoicePoolFolder", "KfOoDspSettingFolder", "KfOoBusMapRootFolder",
                       "KfOoCategoryFolder", "KfOoKavunFolder", "KfOoVoiceLimitGroupFolder",
                       "KfOoTavenControlFolder", "KfOoGlobalTavenFolder", "KfOoGameVariableFolder",
                       "KfOoSelectorFolder", "KfOoBeatSyncLabelFolder"}));

    // The project's paths and versions.
    const std::string& d = Directory();
    EXPECT_EQ(Project()->GetName(), "Game");
    EXPECT_EQ(Project()->GetProjectFilePath(), d + "/Game.ksfgproject");
    EXPECT_EQ(Project()->GetCacheDirectory(), d + "/Game_Cache");
    EXPECT_EQ(Project()->GetBackupDirectory(), d + "/Game_Backup");
    EXPECT_EQ(Project()->GetVersionInfoV3(), "Ver.3.54.08");
    EXPECT_EQ(static_cast<int>(Project()->GetEncryptionKeyType()), 2);
    EXPECT_NE(FindChildObject<KfOoWaveMarkerTagSetting>(Project(), false, false), nullptr);
    EXPECT_EQ(Globals()->GetGlobalAbsolutePath(), d + "/Game.ksfgglobal");
    EXPECT_EQ(Child<KfOoIRReverbItemFolder>(Root())->GetIRFolderAbsolutePath(), d + "/IRReverb");
    EXPECT_EQ(Child<KfOoWorkUnitFolder>(Root())->GetName(), "WorkUnits");
    KfOoUserSettings* settings = Settings();
    EXPECT_EQ(settings->GetFormatVersion(), "Ver.1.04.00");
    EXPECT_EQ(settings->GetBuildRootAbsolutePath(), d);
    EXPECT_EQ(settings->GetUserSettingsFilePath(), d + "/Game_" + FileUtility::GetUserName() + ".user_settings");

    // Sixteen TAVEN controls with their ids.
    auto* controls = Child<KfOoTavenControlFolder>(Globals());
    std::vector<KfOoTavenControl*> list = FindChildObjects<KfOoTavenControl>(controls, false, false);
    ASSERT_EQ(list.size(), 16u);
    for (unsigned int i = 0; i < 16; ++i) {
        EXPECT_EQ(list[i]->GetName(), std::string("TavenControl_") + (i < 10 ? "0" : "") + std::to_string(i));
        EXPECT_EQ(list[i]->GetControlId(), i);
    }

    // The defaults, and the current references pointing at them.
    auto* target = FindChildObject<KfOoTargetConfigPublic>(Child<KfOoTargetConfigFolder>(Globals()), false, false);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetXpamxPlaybackRate(), 48000);
    EXPECT_EQ(target->GetForceResamplingRate(), 48000u);
    EXPECT_EQ(static_cast<int>(target->GetEncodeType()), 2);
    ASSERT_NE(target->GetSpeakerSetting(), nullptr);
    EXPECT_EQ(target->GetSpeakerSetting()->GetName(), target->GetName());
    auto* dsp = FindChildObject<KfOoDspSetting>(Child<KfOoDspSettingFolder>(Globals()), false, false);
    ASSERT_NE(dsp, nullptr);
    EXPECT_EQ(ChildNames(dsp), Strings{"MasterOut"});
    auto* busMap = FindChildObject<KfOoBusMap>(Globals(), true, false);
    ASSERT_NE(busMap, nullptr);
    EXPECT_EQ(busMap->GetName(), "BusMap_Default");
    EXPECT_EQ(settings->GetCurrentTargetConfig(), target);
    EXPECT_EQ(settings->GetCurrentPreviewTargetConfig(), target);
    EXPECT_EQ(settings->GetCurrentDspSetting(), dsp);
    EXPECT_EQ(settings->GetCurrentBusMap(), busMap);
    EXPECT_EQ(Globals()->GetDefaultMixer(), dsp);
    EXPECT_EQ(FindChildObject<KfOoGameVariable>(Globals(), true, false)->GetName(), "Default");
    auto* maps = FindChildObject<KfOoTargetPreviewSettingMapFolder>(settings, false, false);
    ASSERT_NE(maps, nullptr);
    ASSERT_EQ(ChildNames(maps), Strings{target->GetName()});
    EXPECT_EQ(static_cast<KfOoTargetPreviewSettingMap*>(maps->GetFirstChild())->GetTargetConfig(), target);

    EXPECT_TRUE(Context().Problems().empty()) << Context().Problems();
}

TEST(NewProject, IsNeitherUndoableNorAnnounced)
{
    QivTest::ProjectTestContext context;
    QivTest::ObjectEventRecorder events;
    context.Core().RegisterComponent(&events);
    KfOoKestoForgeV2Root* root = KfProjectGenerator::CreateRoot();
    context.Core().SetRoot(root);
    EXPECT_NE(KfProjectGenerator(&context.Core()).CreateProject(root, "Game", "/projects/Game"), nullptr);
    EXPECT_EQ(HistorySize(context.Core()), 0u);
    EXPECT_TRUE(events.created.empty());
    EXPECT_TRUE(context.Core().IsNotifyEventEnabled());
    context.Core().UnregisterComponent(&events);
}

TEST_F(NewProjectTest, SavedItLoadsCleanAndASecondSaveWritesNothing)
{
    ASSERT_TRUE(KfProjectWriter(&Core(), {}, {}).SaveProject()) << Context().Problems();
    EXPECT_TRUE(FileUtility::Exists(Directory() + "/Preset/Default.ksfgpreset"));

    QivTest::ProjectTestContext again;
    KfProjectReader reader(&again.Core());
    KfOoKestoForgeV2Root* loaded = reader.LoadProject(ProjectPath());
    ASSERT_NE(loaded, nullptr) << again.Problems();
    EXPECT_TRUE(again.Problems().empty()) << again.Problems();
    // The reader adds the sound-program bank folder after the others.
    Strings loadedGlobals = ChildClassNames(FindChildObject<KfOoGlobalFolder>(loaded, false, false));
    loadedGlobals.resize(15);
    EXPECT_EQ(loadedGlobals, ChildClassNames(Globals()));

    const auto before = QivTest::SnapshotFiles(Directory(), "Game_Backup");
    ASSERT_TRUE(KfProjectWriter(&again.Core(), {}, {}).SaveProject()) << again.Problems();
    EXPECT_TRUE(QivTest::ChangedFiles(before, QivTest::SnapshotFiles(Directory(), "Game_Backup")).empty());
}

TEST_F(NewProjectTest, AnExistingProjectIsKeptAndOnlyMissingPartsAreAdded)
{
    KfProjectGenerator generator(&Core());
    const std::string path = Project()->GetProjectFilePath();
    auto* globals = Globals();
    const size_t targets = FindChildObjects<KfOoTargetConfigBase>(globals, true, true).size();
    // Gone parts come back; the existing ones stay as they are.
    Selka2Object* kavun = Child<KfOoKavunFolder>(globals);
    Qivx::Selka::Detach(kavun);
    Qivx::Selka::DeleteTree(kavun);
    auto* controls = Child<KfOoTavenControlFolder>(globals);
    Selka2Object* firstControl = controls->GetFirstChild();
    Qivx::Selka::Detach(firstControl);
    Qivx::Selka::DeleteTree(firstControl);

    EXPECT_EQ(generator.CreateProject(Root(), "Other", "/elsewhere"), Project());
    EXPECT_EQ(Project()->GetProjectFilePath(), path);
    EXPECT_EQ(generator.CreateGlobalFolder(Root()), globals);
    // A second call must not grow the target list.
    EXPECT_EQ(FindChildObjects<KfOoTargetConfigBase>(globals, true, true).size(), targets);
    EXPECT_NE(Child<KfOoKavunFolder>(globals), nullptr);
    EXPECT_EQ(ChildClassNames(globals)[8], "KfOoKavunFolder");
    EXPECT_EQ(FindChildObjects<KfOoTavenControl>(controls, false, false).size(), 15u);
    EXPECT_EQ(FindChildObjects<KfOoUserSettings>(Root(), false, false).size(), 1u);
}

TEST_F(NewProjectTest, TargetConfigurationsGetASpeakerSettingOnlyForPcAndPublic)
{
    auto* folder = Child<KfOoTargetConfigFolder>(Globals());
    struct Case {
        const char* type;
        const char* name;
        bool speaker;
    };
    const Case cases[] = {
        {KfOoTargetConfigPc::kTypeName, "PC", true},
        {KfOoTargetConfigPublic::kTypeName, "Public2", true},
        {KfOoTargetConfigiPhone::kTypeName, "iPhone", false},
        {KfOoTargetConfigAndroid::kTypeName, "Android", false},
    };
    auto* speakers = Child<KfOoSpeakerSettingFolder>(Globals());
    for (const Case& c : cases) {
        const int before = Qivx::Selka::CountChildren(speakers, false);
        auto* target = KfProjectGenerator::CreateTargetConfig(folder, c.type, c.name, &Core(), nullptr);
        ASSERT_NE(target, nullptr) << c.name;
        EXPECT_EQ(target->GetSpeakerSetting() != nullptr, c.speaker) << c.name;
        if (c.speaker) {
            EXPECT_EQ(target->GetSpeakerSetting()->GetName(), c.name);
        }
        EXPECT_EQ(Qivx::Selka::CountChildren(speakers, false), before + (c.speaker ? 1 : 0)) << c.name;
    }
    auto* android = FindChildObject<KfOoTargetConfigAndroid>(folder, false, false);
    EXPECT_EQ(static_cast<int>(android->GetEncodeTypeStm()), 2);
    EXPECT_FALSE(android->GetForceResamplingRateEnableFlag());
    // One undo step per configuration; an unknown type name makes none.
    EXPECT_EQ(HistorySize(Core()), 4u);
    EXPECT_EQ(KfProjectGenerator::CreateTargetConfig(folder, "Qivx.NoSuchTarget", "X", &Core(), nullptr), nullptr);
    EXPECT_EQ(speakers->GetParent(), Globals());
}

TEST_F(NewProjectTest, SortingPutsUnrankedChildrenFirstInTheirOldOrder)
{
    auto* globals = Globals();
    // Shuffle: move the last ranked folders first and add two unranked ones.
    Selka2Object* last = globals->GetLastChild();
    Qivx::Selka::Detach(last);
    Qivx::Selka::InsertBefore(globals->GetFirstChild(), last);
    QivTest::AddChild<KfOoSoundProgramBankFolder>(globals, "Banks");
    QivTest::AddChild<KfOoBusMap>(globals, "Loose");
    KfProjectGenerator::SortObjectInGlobalFolder(globals, &Core());
    Strings sorted = ChildClassNames(globals);
    ASSERT_EQ(sorted.size(), 17u);
    EXPECT_EQ(sorted[0], "KfOoSoundProgramBankFolder");
    EXPECT_EQ(sorted[1], "KfOoBusMap");
    EXPECT_EQ(sorted[2], "KfOoTargetConfigFolder");
    EXPECT_EQ(sorted[16], "KfOoBeatSyncLabelFolder");
}

TEST_F(NewProjectTest, ADspBusMasterGoesOnlyIntoSettingsAndSnapshots)
{
    KfProjectGenerator generator(&Core());
    auto* snapshot = new KfOoDspSettingSnapshot();
    EXPECT_NE(generator.CreateDspBusMaster(snapshot), nullptr);
    EXPECT_EQ(ChildNames(snapshot), Strings{"MasterOut"});
    EXPECT_EQ(generator.CreateDspBusMaster(Globals()), nullptr);
    EXPECT_TRUE(
        Context().HasLine(KfLogDetail, "DspBusMaster作成 NG 親が不正です。\"" + Globals()->GetPath() + "\""));
    Qivx::Selka::DeleteTree(snapshot);
}

} // namespace
