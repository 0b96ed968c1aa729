#include "project/KfWorkUnitUtility.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "framework/utilities/FileUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreEventArgs.h"
#include "tests/project/ProjectTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using Qivx::SprockQt::FileUtility;

std::vector<std::string> ChildNames(Selka2Object* parent)
{
    std::vector<std::string> names;
    for (Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
        names.push_back(child->GetName() + (dynamic_cast<KfOoWorkUnitFile*>(child) ? " (entry)" : ""));
    return names;
}

class CommonEventCounter : public KfCoreComponent {
public:
    const Qivx::TypeInfo& GetTypeInfo() const override
    {
        static const Qivx::TypeInfo type = Qivx::TypeInfoOf<CommonEventCounter>();
        return type;
    }
    std::string GetName() const override { return "CommonEventCounter"; }
    void SetName(const std::string&) override {}
    void OnCommonEvent(Qivx::Core::ComponentBase*, KfCommonEventArgs* args) override { codes.push_back(args->GetCode()); }
    std::vector<int> codes;
};

class WorkUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        projectPath_ = QivTest::CopySampleProject(folder_);
        directory_ = FileUtility::GetDirectoryPath(projectPath_);
    }

    KfOoKestoForgeV2Root* Load()
    {
        KfProjectReader reader(&context_.Core());
        root_ = reader.LoadProject(projectPath_);
        EXPECT_NE(root_, nullptr);
        context_.ClearLines();
        return root_;
    }

    KfOoWorkUnitFolder* Folder() { return KfSearchObjectUtility::FindWorkUnitFolderChild(root_); }

    KfOoWorkUnitFile* Entry(const std::string& path)
    {
        return dynamic_cast<KfOoWorkUnitFile*>(Qivx::Selka::FindObjectByPath(root_, "WorkUnits/" + path));
    }

    bool HistoryIsEmpty()
    {
        return context_.Core().GetSelka2Manager()->GetUndoManager()->GetHistory().empty();
    }

    QTemporaryDir folder_;
    std::string projectPath_;
    std::string directory_;
    QivTest::ProjectTestContext context_;
    KfOoKestoForgeV2Root* root_ = nullptr;
};

TEST_F(WorkUnitTest, IncludesByNameAndReportsWhatCannotBeLoaded)
{
    Load();
    KfWorkUnitUtility units(&context_.Core(), {}, {});
    std::vector<KfOoWorkUnit*> loaded;
    EXPECT_EQ(units.IncludeWorkUnitsByName(root_, {"music", "Nope"}, loaded), std::vector<std::string>{"Nope"});
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->GetName(), "Music");
    EXPECT_TRUE(context_.HasLine(KfLogInfo, "Completed to include WorkUnit. : \"Music\"")) << context_.Problems();

    // An entry whose file went away stays an entry; the others still load.
    ASSERT_TRUE(FileUtility::DeleteFile(directory_ + "/WorkUnits/Voices/Voices.ksfgunit", false));
    context_.ClearLines();
    loaded = units.IncludeWorkUnits({Entry("Levels/Forest"), Entry("Voices")});
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->GetName(), "Forest");
    EXPECT_TRUE(context_.HasLine(KfLogError, "Failed to include WorkUnit. : Voices"));
    EXPECT_TRUE(context_.HasLine(KfLogInfo, "Completed to include WorkUnit. : \"Forest\""));
    EXPECT_NE(Entry("Voices"), nullptr);
    EXPECT_EQ(ChildNames(Folder()), (std::vector<std::string>{"Levels", "Music", "Voices (entry)"}));
    EXPECT_TRUE(HistoryIsEmpty());
}

TEST_F(WorkUnitTest, ExcludePutsTheEntryBackInPlace)
{
    Load();
    CommonEventCounter counter;
    context_.Core().RegisterComponent(&counter);
    KfWorkUnitUtility units(&context_.Core(), {}, {});
    ASSERT_TRUE(units.IncludeAllWorkUnits(Folder()));
    std::vector<KfOoWorkUnit*> all = KfSearchObjectUtility::GetAllWorkUnits(root_);
    auto* music = dynamic_cast<KfOoWorkUnit*>(Qivx::Selka::FindObjectByPath(root_, "WorkUnits/Music"));
    auto* voices = dynamic_cast<KfOoWorkUnit*>(Qivx::Selka::FindObjectByPath(root_, "WorkUnits/Voices"));
    ASSERT_NE(music, nullptr);
    ASSERT_NE(voices, nullptr);
    KfSearchObjectUtility::GetUserSettings(root_)->SetCurrentWorkUnit(music);
    auto* bookmark = dynamic_cast<KfOoBookMark*>(Qivx::Selka::FindObjectByPath(root_, "Bookmarks/Title theme"));
    ASSERT_NE(bookmark, nullptr);
    const std::string titlePath = bookmark->GetBookMarkObject()->GetPath();

    std::vector<KfOoWorkUnitFile*> entries = units.ExcludeWorkUnits({music, voices});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(ChildNames(Folder()), (std::vector<std::string>{"Levels", "Music (entry)", "Voices (entry)"}));
    EXPECT_EQ(entries[0]->GetWorkUnitAbsolutePath(), directory_ + "/WorkUnits/Music");
    EXPECT_EQ(KfSearchObjectUtility::GetUserSettings(root_)->GetCurrentWorkUnit(), nullptr);
    EXPECT_EQ(std::count(counter.codes.begin(), counter.codes.end(), KfCommonCurrentWorkUnitExcluded), 1);
    EXPECT_TRUE(context_.HasLine(KfLogInfo, "Completed to exclude WorkUnit."));
    EXPECT_TRUE(HistoryIsEmpty());
    // The bookmark keeps the path of what it marked and finds it again.
    ASSERT_NE(bookmark->GetBookMarkObject(), nullptr);
    EXPECT_EQ(bookmark->GetBookMarkObject()->GetParent(), nullptr);
    units.IncludeAllWorkUnits(Folder());
    ASSERT_NE(bookmark->GetBookMarkObject(), nullptr);
    EXPECT_EQ(bookmark->GetBookMarkObject()->GetPath(), titlePath);
    EXPECT_NE(bookmark->GetBookMarkObject()->GetParent(), nullptr);
    context_.Core().UnregisterComponent(&counter);
}

TEST_F(WorkUnitTest, DiskScanComparesFolderNamesExactlyAndWorkUnitNamesWithoutCase)
{
    FileUtility::CreateDirectories(directory_ + "/WorkUnits/levels/Cave");
    std::stringstream log;
    ASSERT_TRUE(FileUtility::Copy(directory_ + "/WorkUnits/Music/Music.ksfgunit",
                                  directory_ + "/WorkUnits/levels/Cave/Cave.ksfgunit", 0, log));
    FileUtility::CreateDirectories(directory_ + "/WorkUnits/MUSIC");
    ASSERT_TRUE(FileUtility::Copy(directory_ + "/WorkUnits/Music/Music.ksfgunit",
                                  directory_ + "/WorkUnits/MUSIC/MUSIC.ksfgunit", 0, log));
    Load();
    EXPECT_NE(dynamic_cast<KfOoWorkUnitSubFolder*>(Qivx::Selka::FindObjectByPath(root_, "WorkUnits/levels")), nullptr);
    EXPECT_NE(Entry("levels/Cave"), nullptr);
    EXPECT_EQ(Qivx::Selka::FindObjectByPath(root_, "WorkUnits/MUSIC"), nullptr);
}

TEST_F(WorkUnitTest, FilesOfARenamedFolderAreRenamedButNeverOverAnother)
{
    std::stringstream log;
    ASSERT_TRUE(FileUtility::RenameFile(directory_ + "/WorkUnits/Voices", directory_ + "/WorkUnits/Speech", log));
    Load();
    KfWorkUnitUtility units(&context_.Core(), {}, {});
    std::vector<KfOoWorkUnit*> loaded = units.IncludeWorkUnits({Entry("Speech")});
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->GetName(), "Speech");
    EXPECT_TRUE(loaded[0]->GetIsEdited());
    const std::string speech = directory_ + "/WorkUnits/Speech/";
    EXPECT_TRUE(FileUtility::Exists(speech + "Speech.ksfgunit"));
    EXPECT_TRUE(FileUtility::Exists(speech + "Speech.materialinfo"));
    EXPECT_FALSE(FileUtility::Exists(speech + "Voices.ksfgunit"));
    EXPECT_TRUE(context_.HasLine(KfLogInfo, "[Reader] Changing Work Unit File Name \"" + speech + "Voices.ksfgunit > " +
                                                speech + "Speech.ksfgunit\""));

    // A second unit file under the old name: the expected name is taken.
    ASSERT_TRUE(FileUtility::Copy(speech + "Speech.ksfgunit", speech + "Voices.ksfgunit", 0, log));
    const std::string before = FileUtility::GetFileMd5Hash(speech + "Speech.ksfgunit");
    units.ExcludeWorkUnits(loaded);
    context_.ClearLines();
    ASSERT_EQ(units.IncludeWorkUnits({Entry("Speech")}).size(), 1u);
    EXPECT_TRUE(FileUtility::Exists(speech + "Voices.ksfgunit"));
    EXPECT_EQ(FileUtility::GetFileMd5Hash(speech + "Speech.ksfgunit"), before);
    ASSERT_EQ(context_.LinesOfLevel(KfLogError).size(), 1u) << context_.Problems();
    EXPECT_NE(context_.LinesOfLevel(KfLogError)[0].find("Both files are kept"), std::string::npos);
}

TEST_F(WorkUnitTest, MaterialInformationBelongsToTheWorkUnitThatKeepsItsOwn)
{
    Load();
    KfWorkUnitUtility units(&context_.Core(), {}, {});
    ASSERT_TRUE(units.IncludeAllWorkUnits(Folder()));
    auto* plain = QivTest::AddChild<KfOoWorkUnit>(Folder(), "Extra");
    auto* owner = QivTest::AddChild<KfOoWorkUnit>(Folder(), "Extra");
    owner->SetUsedMaterialFlag(true);
    auto* file = QivTest::AddChild<KfOoMaterialInfoFile>(Folder(), "Extra_MaterialInfo");
    auto* waveform = QivTest::AddChild<KfOoWaveform>(QivTest::AddChild<KfOoWaveformFolder>(file, "Root"), "a.wav");
    EXPECT_EQ(units.FindWorkUnitOfMaterialInfo(file), owner);
    EXPECT_NE(units.FindWorkUnitOfMaterialInfo(file), plain);
    EXPECT_EQ(KfWorkUnitUtility::GetMaterialInfoAndWorkUnit(waveform), std::make_pair(file, owner));
    Selka2Object* cue = Qivx::Selka::FindObjectByPath(root_, "WorkUnits/Music/CueSheetFolder/BGM/Title");
    EXPECT_EQ(KfWorkUnitUtility::GetMaterialInfoAndWorkUnit(cue).first, KfSearchObjectUtility::GetMaterialInfoFile(root_));
    std::vector<std::string> names = units.GetWorkUnitNames(true);
    EXPECT_EQ(names, (std::vector<std::string>{"EXTRA", "EXTRA", "FOREST", "MUSIC", "VOICES"}));
}

TEST_F(WorkUnitTest, EntryNamesThatWouldLeaveTheFolderAreRefused)
{
    Load();
    KfWorkUnitUtility units(&context_.Core(), {}, {});
    auto* escape = KfProjectGenerator::CreateWorkUnitFile(&context_.Core(), Folder(), "..");
    ASSERT_NE(escape, nullptr);
    EXPECT_TRUE(units.IncludeWorkUnits({escape}).empty());
    EXPECT_EQ(context_.LinesOfLevel(KfLogError).size(), 2u) << context_.Problems();
    EXPECT_NE(context_.Problems().find("\"..\""), std::string::npos);
}

} // namespace
