#include "editing/KfProjectObjectCreators.h"

#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Tree.h"
#include "model/KfObjectTreeSearch.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreComponent.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfQuestionPrompt.h"
#include "project/operations/KfIdUtility.h"
#include "tests/project/ProjectSaveTestSupport.h"
#include "tests/support/ScriptedCreationDialogRunner.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::GetPrototype;
using Qivx::TypeInfoOf;
using Qivx::Selka::Selka2Object;

bool FileExists(const std::string& path)
{
    return QFileInfo::exists(QString::fromStdString(path));
}

// Counts the questions that reach the user.
class CountingPrompt : public IKfQuestionPrompt {
public:
    KfPromptAnswer Ask(const KfPromptQuestion& question) override
    {
        ++asked;
        return {question.safeButton, false};
    }
    bool AskText(const std::string&, const std::string&, std::string&) override
    {
        ++asked;
        return false;
    }
    int asked = 0;
};

class CreatorsTest : public ::testing::Test {
protected:
    void SetUp() override { Core().SetPrompt(&prompt); }
    void TearDown() override { Core().SetPrompt(nullptr); }
    KfCoreManager& Core() { return project.Context().Core(); }
    Selka2Object* Root() { return project.Root(); }
    KfOoWorkUnitFolder* WorkUnits() { return KfSearchObjectUtility::FindWorkUnitFolderChild(Root()); }

    QivTest::LoadedSampleProject project;
    CountingPrompt prompt;
};

TEST_F(CreatorsTest, WorkUnitIsOnDiskAtOnceAndBecomesCurrent)
{
    const std::string folder = WorkUnits()->GetFolderAbsolutePath();
    KfOoWorkUnit* unit = Utils::CreateObject_KfOoWorkUnit(&Core(), WorkUnits(), "Ambient", true, nullptr, nullptr);
    ASSERT_NE(unit, nullptr) << project.Context().Problems();
    EXPECT_TRUE(FileExists(folder + "/Ambient/Ambient.ksfgunit"));
    EXPECT_TRUE(FileExists(folder + "/Ambient/Ambient.materialinfo"));
    EXPECT_FALSE(unit->GetIsEdited());
    EXPECT_EQ(KfSearchObjectUtility::GetUserSettings(Root())->GetCurrentWorkUnit(), unit);
    ASSERT_EQ(Core().GetSelectedObjects().size(), 1u);
    EXPECT_NE(dynamic_cast<KfOoCueSheet*>(Core().GetSelectedObjects().front()), nullptr);
    EXPECT_TRUE(Qivx::Selka::IsDescendantOf(Core().GetSelectedObjects().front(), unit));
    EXPECT_EQ(prompt.asked, 0);

    // Without materials of its own it shares the project's.
    KfOoWorkUnit* shared = Utils::CreateObject_KfOoWorkUnit(&Core(), WorkUnits(), "Shared", false, nullptr, nullptr);
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(FileExists(folder + "/Shared/Shared.ksfgunit"));
    EXPECT_FALSE(FileExists(folder + "/Shared/Shared.materialinfo"));
}

TEST_F(CreatorsTest, MissingProjectMaterialInformationIsWrittenWithTheNewWorkUnit)
{
    const std::string materials = GetMaterialInfoFilePath(project.ProjectPath());
    ASSERT_TRUE(QFile::remove(QString::fromStdString(materials)));
    ASSERT_NE(Utils::CreateObject_KfOoWorkUnit(&Core(), WorkUnits(), "Shared", false, nullptr, nullptr), nullptr)
        << project.Context().Problems();
    EXPECT_TRUE(FileExists(materials));
}

TEST_F(CreatorsTest, WorkUnitIsNeverMadeOverFilesThatExist)
{
    const std::string folder = WorkUnits()->GetFolderAbsolutePath();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "/Stray")));
    struct Row {
        const char* name;
        const char* error;
    };
    for (const Row& row : std::vector<Row>{{"", "The name entered is empty."},
                                           {"music", "Failed to create WorkUnit. \"music\" exists."},
                                           {"STRAY", nullptr},
                                           {"..", nullptr}}) {
        project.Context().ClearLines();
        EXPECT_EQ(Utils::CreateObject_KfOoWorkUnit(&Core(), WorkUnits(), row.name, false, nullptr, nullptr), nullptr)
            << row.name;
        if (row.error)
            EXPECT_TRUE(project.Context().HasLine(KfLogError, row.error)) << project.Context().Problems();
        else
            EXPECT_FALSE(project.Context().LinesOfLevel(KfLogError).empty()) << row.name;
    }
    EXPECT_TRUE(QDir(QString::fromStdString(folder + "/Stray")).isEmpty());
}

TEST_F(CreatorsTest, VoicePoolTakesTheClassDefaults)
{
    auto* prototype = dynamic_cast<KfOoVoicePool*>(GetPrototype(TypeInfoOf<KfOoVoicePool>()));
    ASSERT_NE(prototype, nullptr);
    auto* globals = KfSearchObjectUtility::GetGlobalFolder(Root());
    KfOoVoicePool* pool = Utils::CreateObject_KfOoVoicePool(&Core(), globals, "Pool", 1, 2, nullptr);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetParent(), globals);
    EXPECT_EQ(pool->GetVoicePoolCodecType(), prototype->GetVoicePoolCodecType());
    EXPECT_EQ(pool->GetVoicePoolStreamType(), prototype->GetVoicePoolStreamType());
    EXPECT_EQ(pool->GetNumVoices(), prototype->GetNumVoices());
    EXPECT_EQ(pool->GetMaxSamplingRate(), prototype->GetMaxSamplingRate());
    EXPECT_EQ(pool->GetMinChannels(), 1);
    EXPECT_EQ(pool->GetMaxChannels(), 2);
}

TEST_F(CreatorsTest, BankGetsItsFolderAndFileBesideTheProject)
{
    auto* instruments = new KfOoSoundInstrumentFolder();
    instruments->SetName("SoundInstrumentFolder");
    Qivx::Selka::AppendChild(Root(), instruments);
    KfOoSoundProgramBank* bank =
        Utils::CreateObject_KfOoSoundProgramBank(&Core(), instruments, "Drums", 2, false, nullptr, nullptr);
    ASSERT_NE(bank, nullptr) << project.Context().Problems();
    const std::string path = GetSoundProgramBankFilePath(project.ProjectPath(), "Drums");
    EXPECT_EQ(path, project.Directory() + "/SoundInstrumentsFolder/Drums/Drums.spb");
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(bank->GetName(), "Drums");
    EXPECT_EQ(static_cast<unsigned int>(bank->GetBankIndex()), KfIdUtility::GetUniqueBankIndex(instruments) - 1);
    EXPECT_EQ(Qivx::Selka::CountChildren(bank, false), 2);
    // Its material information lies beside it, with its own material root.
    KfOoMaterialInfoFile* materials = KfSearchObjectUtility::GetSoundInstrumentMaterialInfo(bank);
    ASSERT_NE(materials, nullptr);
    EXPECT_EQ(materials->GetName(), "Drums_MaterialInfo");
    EXPECT_EQ(materials->GetMaterialInfoPathAbsolutePath(), project.Directory() + "/SoundInstrumentsFolder/Drums/Drums.materialinfo");
    EXPECT_TRUE(FileExists(materials->GetMaterialInfoPathAbsolutePath()));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(project.Directory() + "/SoundInstrumentsFolder/Drums/Materials")).isDir());
    EXPECT_NE(Qivx::Selka::FindChildOf<KfOoWaveformFolder>(materials), nullptr);

    // A name that would leave the folder is refused, and a rejected dialog
    // makes nothing.
    EXPECT_EQ(Utils::CreateObject_KfOoSoundProgramBank(&Core(), instruments, "..", 1, false, nullptr, nullptr),
              nullptr);
    QivTest::ScriptedCreationDialogRunner dialogs;
    EXPECT_EQ(Utils::CreateObject_KfOoSoundProgramBank(&Core(), instruments, "Keys", 1, true, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(dialogs.bankInput.existingNames, std::vector<std::string>{"Drums"});
    EXPECT_EQ(dialogs.bankInput.name, "Keys");
    // The dialog's name and count are taken.
    dialogs.bank = KfSoundProgramBankChoice{"Strings", 3};
    KfOoSoundProgramBank* strings =
        Utils::CreateObject_KfOoSoundProgramBank(&Core(), instruments, "Keys", 1, true, nullptr, nullptr);
    ASSERT_NE(strings, nullptr) << project.Context().Problems();
    EXPECT_EQ(strings->GetName(), "Strings");
    EXPECT_EQ(Qivx::Selka::CountChildren(strings, false), 3);
    EXPECT_EQ(prompt.asked, 0);
}

// Every bank keeps its files in a folder of its own name, whichever bank
// folder holds it: a second bank of that name, which the dialog of another
// bank folder lets through, would write over the first one's files.
TEST_F(CreatorsTest, BankOfANameInUseIsRefusedAndTheFirstBanksFilesStay)
{
    auto* instruments = new KfOoSoundInstrumentFolder();
    instruments->SetName("SoundInstrumentFolder");
    Qivx::Selka::AppendChild(Root(), instruments);
    auto* kits = new KfOoSoundProgramBankFolder();
    kits->SetName("Kits");
    Qivx::Selka::AppendChild(instruments, kits);
    ASSERT_NE(Utils::CreateObject_KfOoSoundProgramBank(&Core(), instruments, "Drums", 3, false, nullptr, nullptr),
              nullptr)
        << project.Context().Problems();
    const std::string path = GetSoundProgramBankFilePath(project.ProjectPath(), "Drums");
    QFile first(QString::fromStdString(path));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray written = first.readAll();
    first.close();
    project.Context().ClearLines();

    QivTest::ScriptedCreationDialogRunner dialogs;
    dialogs.bank = KfSoundProgramBankChoice{"Drums", 1};
    EXPECT_EQ(Utils::CreateObject_KfOoSoundProgramBank(&Core(), kits, "SoundProgramBank", 1, true, nullptr, nullptr),
              nullptr);
    EXPECT_TRUE(dialogs.bankInput.existingNames.empty());
    EXPECT_EQ(Qivx::Selka::CountChildren(kits, false), 0);
    EXPECT_TRUE(project.Context().HasLine(KfLogError, "A SoundProgramBank of the same name already exists: \"" +
                                                          path + "\" is the file of the bank \"Drums\"."))
        << project.Context().Problems();
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), written);
}

TEST_F(CreatorsTest, TargetConfigurationTakesTheDialogsNameAndLinksItsPreviewSettingMap)
{
    Selka2Object* targets = project.Named("TargetConfigs");
    ASSERT_NE(targets, nullptr);
    KfOoTargetConfigBase* target = Utils::CreateObject_KfOoTargetConfig(
        &Core(), targets, TypeInfoOf<KfOoTargetConfigPc>(), "PC2", false, nullptr, nullptr);
    ASSERT_NE(target, nullptr) << project.Context().Problems();
    EXPECT_EQ(target->GetParent(), targets);
    EXPECT_EQ(prompt.asked, 0);

    QivTest::ScriptedCreationDialogRunner dialogs;
    const int before = Qivx::Selka::CountChildren(targets, false);
    EXPECT_EQ(Utils::CreateObject_KfOoTargetConfig(&Core(), targets, TypeInfoOf<KfOoTargetConfigPc>(), "PC3", true,
                                                   nullptr, nullptr),
              nullptr);
    EXPECT_EQ(dialogs.titles, std::vector<std::string>{kCreateTargetConfigTitle});
    EXPECT_EQ(dialogs.targetConfigInput.name, "PC3");
    EXPECT_TRUE(dialogs.targetConfigInput.type == TypeInfoOf<KfOoTargetConfigPc>());
    EXPECT_EQ(Qivx::Selka::CountChildren(targets, false), before);

    // The dialog leaves its map in the user settings; the creation names it
    // after the configuration and points it there.
    auto* settings = FindChildObject<KfOoUserSettings>(Root(), false, false);
    ASSERT_NE(settings, nullptr);
    auto* map = new KfOoTargetPreviewSettingMap();
    map->SetName("Proposed");
    Qivx::Selka::AppendChild(settings, map);
    dialogs.targetConfig = KfTargetConfigChoice{"Handheld", map};
    KfOoTargetConfigBase* chosen = Utils::CreateObject_KfOoTargetConfig(
        &Core(), targets, TypeInfoOf<KfOoTargetConfigPc>(), "PC3", true, nullptr, nullptr);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->GetName(), "Handheld");
    EXPECT_EQ(map->GetName(), "Handheld");
    EXPECT_EQ(map->GetTargetConfig(), chosen);
    EXPECT_EQ(qiv_uuid::Compare(map->GetTargetConfigUniqId(), chosen->GetOoUniqId()), 0);
    EXPECT_EQ(prompt.asked, 0);
    EXPECT_FALSE(Core().IsUpdating());
}

TEST_F(CreatorsTest, PreviewSettingIsLinkedForItsTarget)
{
    auto* folder = new KfOoTargetPreviewSettingFolder();
    EXPECT_EQ(Utils::CreateObject_KfOoTargetPreviewSetting(folder, TypeInfoOf<KfOoTargetConfigPc>(), "X"), nullptr);
    KfOoTargetPreviewSettingDefault* setting =
        Utils::CreateObject_KfOoTargetPreviewSetting(folder, TypeInfoOf<KfOoTargetPreviewSettingPc>(), "");
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(setting->GetParent(), folder);
    EXPECT_FALSE(setting->GetName().empty());
    ASSERT_NE(setting->GetTargetConfigType(), nullptr);
    EXPECT_EQ(*setting->GetTargetConfigType(), TypeInfoOf<KfOoTargetConfigPc>());
    Qivx::Selka::DeleteTree(folder);
}

} // namespace
