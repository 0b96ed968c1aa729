#include "editing/ProjectUtility.h"

#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "editing/KfProjectFileRemoval.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfQuestionPrompt.h"
#include "tests/editing/EditingTestTree.h"
#include "tests/project/ProjectSaveTestSupport.h"
#include "tests/support/FakeEffectPlugin.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using QivTest::ReplaceInFile;

std::vector<int> Codes(const QivTest::CommonEventRecorder& recorder)
{
    std::vector<int> codes;
    for (const auto& [code, payload] : recorder.events)
        codes.push_back(code);
    return codes;
}

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Answers as a user would: the first question's button and check box, then
// every further question's check box from the list, in order.
class UserLikePrompt : public IKfQuestionPrompt {
public:
    KfPromptAnswer Ask(const KfPromptQuestion& question) override
    {
        asked.push_back(question);
        if (asked.size() == 1)
            return first;
        const std::size_t index = asked.size() - 2;
        return {0, index < perFile.size() ? perFile[index] : true};
    }
    bool AskText(const std::string&, const std::string&, std::string&) override { return false; }

    KfPromptAnswer first;
    std::vector<bool> perFile;
    std::vector<KfPromptQuestion> asked;
};

class ProjectUtilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        projectPath = QivTest::CopySampleProject(folder);
        directory = QFileInfo(QString::fromStdString(projectPath)).absolutePath().toStdString();
        Core().RegisterComponent(&recorder);
    }
    void TearDown() override
    {
        Core().UnregisterComponent(&recorder);
        Core().SetPrompt(nullptr);
        KfFileAccess::SetReadOnlyTestForTests({});
    }
    KfCoreManager& Core() { return context.Core(); }
    bool Load(std::string& message) { return ProjectUtility::LoadProject(projectPath, &Core(), nullptr, message); }

    QTemporaryDir folder;
    QivTest::ProjectTestContext context;
    QivTest::CommonEventRecorder recorder;
    std::string projectPath;
    std::string directory;
};

TEST_F(ProjectUtilityTest, CreateProjectAnnouncesItselfAndDiscardsTheOpenOne)
{
    const std::string path = folder.path().toStdString() + "/Fresh/Deep/Fresh.ksfgproject";
    ASSERT_TRUE(ProjectUtility::CreateProject(path, &Core(), nullptr, nullptr)) << context.Problems();
    EXPECT_EQ(Codes(recorder), (std::vector<int>{1, 2}));
    KfOoProjectV2* project = KfSearchObjectUtility::GetProject(Core().GetRootObject());
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->GetName(), "Fresh");
    EXPECT_EQ(project->GetProjectFilePath(), path);
    EXPECT_TRUE(Core().GetSelka2Manager()->GetUndoManager()->GetHistory().empty());
    const QString deep = folder.path() + "/Fresh/Deep/";
    for (const char* made : {"WorkUnits", "Fresh_Cache", "Fresh_Backup"})
        EXPECT_TRUE(QFileInfo(deep + made).isDir()) << made;

    recorder.events.clear();
    ASSERT_TRUE(ProjectUtility::CreateProject(folder.path().toStdString() + "/Other/Other.ksfgproject", &Core(),
                                              nullptr, nullptr));
    EXPECT_EQ(Codes(recorder), (std::vector<int>{1, 7, 8, 2}));
}

// A created project is saved with its user settings under the name that
// the reader looks for, so it reopens with them.
TEST_F(ProjectUtilityTest, ACreatedProjectReopensWithItsUserSettings)
{
    const std::string path = folder.path().toStdString() + "/Made/Made.ksfgproject";
    ASSERT_TRUE(ProjectUtility::CreateProject(path, &Core(), nullptr, nullptr)) << context.Problems();
    auto* settings = KfSearchObjectUtility::GetUserSettings(Core().GetRootObject());
    ASSERT_NE(settings, nullptr);
    settings->SetBuildRootPath("Out");
    settings->SetIsEdited(true);
    ASSERT_TRUE(ProjectUtility::SaveProject(&Core(), nullptr, nullptr)) << context.Problems();
    const QStringList files = QDir(folder.path() + "/Made").entryList({"*.user_settings"}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    // The file the new settings record is the one written.
    EXPECT_EQ(settings->GetUserSettingsFilePath(), folder.path().toStdString() + "/Made/" + files[0].toStdString());

    context.ClearLines();
    std::string message;
    ASSERT_TRUE(ProjectUtility::LoadProject(path, &Core(), nullptr, message)) << context.Problems();
    settings = KfSearchObjectUtility::GetUserSettings(Core().GetRootObject());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetBuildRootPath(), "Out");
    EXPECT_EQ(settings->GetUserSettingsFilePath(), folder.path().toStdString() + "/Made/" + files[0].toStdString());
    EXPECT_EQ(context.Problems().find("UserSettingsFile"), std::string::npos) << context.Problems();
}

TEST_F(ProjectUtilityTest, CreateProjectWhoseFolderCannotBeMadeFails)
{
    const std::string blocker = folder.path().toStdString() + "/file";
    QFile file(QString::fromStdString(blocker));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(ProjectUtility::CreateProject(blocker + "/P/P.ksfgproject", &Core(), nullptr, nullptr));
    EXPECT_EQ(Codes(recorder), std::vector<int>{1});
    EXPECT_NE(context.Problems().find(blocker + "/P"), std::string::npos) << context.Problems();
    EXPECT_EQ(Core().GetRootObject(), nullptr);

    // A file where one of its folders belongs fails the creation by name.
    QDir().mkpath(folder.path() + "/Q");
    QFile cache(folder.path() + "/Q/Q_Cache");
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.close();
    EXPECT_FALSE(ProjectUtility::CreateProject(folder.path().toStdString() + "/Q/Q.ksfgproject", &Core(), nullptr,
                                               nullptr));
    EXPECT_EQ(Codes(recorder), (std::vector<int>{1, 1}));
    EXPECT_NE(context.Problems().find("/Q/Q_Cache"), std::string::npos) << context.Problems();
}

TEST_F(ProjectUtilityTest, LoadTurnsTheVersionVerdictIntoOneMessage)
{
    std::string message = "stale";
    ASSERT_TRUE(Load(message)) << context.Problems();
    EXPECT_EQ(message, "");
    EXPECT_NE(Core().GetRootObject(), nullptr);
    EXPECT_EQ(Codes(recorder).back(), 4);

    const std::string incompatible = "A file incompatible with the format version was detected.";
    ReplaceInFile(directory + "/SampleGame.ksfgglobal", "FormatVersion=\"Ver.1.14.00\"",
                  "FormatVersion=\"Ver.1.13.00\"");
    context.ClearLines();
    ASSERT_TRUE(Load(message)) << context.Problems();
    EXPECT_EQ(message.rfind(incompatible, 0), 0u) << message;
    EXPECT_EQ(Occurrences(message, "3.54.08"), 1u) << message;
    EXPECT_NE(message.find("Ver.3.54.08"), std::string::npos);
    EXPECT_FALSE(context.LinesOfLevel(KfLogWarning).empty());

    ReplaceInFile(directory + "/SampleGame.ksfgglobal", "FormatVersion=\"Ver.1.13.00\"",
                  "FormatVersion=\"Ver.1.15.00\"");
    EXPECT_FALSE(Load(message));
    EXPECT_NE(message.find("\nPlease open the latest tool."), std::string::npos) << message;
    EXPECT_EQ(Core().GetRootObject(), nullptr);

    ReplaceInFile(directory + "/SampleGame.ksfgglobal", "FormatVersion=\"Ver.1.15.00\"",
                  "FormatVersion=\"Ver.1.14.00\"");
    ReplaceInFile(projectPath, "VersionInfoV3=\"Ver.3.54.08\"", "VersionInfoV3=\"Ver.2.27.00\"");
    EXPECT_FALSE(Load(message));
    EXPECT_EQ(message.rfind(incompatible, 0), 0u) << message;
    EXPECT_NE(message.find("Projects under Ver.2.27.01 are unsupported."), std::string::npos) << message;
    EXPECT_EQ(message.find("prior to"), std::string::npos);
    EXPECT_EQ(Core().GetRootObject(), nullptr);

    EXPECT_FALSE(ProjectUtility::LoadProject("", &Core(), nullptr, message));
    EXPECT_EQ(message, "Project file is not found.");
    EXPECT_FALSE(ProjectUtility::LoadProject(directory + "/Missing.ksfgproject", &Core(), nullptr, message));
    EXPECT_EQ(message, "Failed to load Project.");
    EXPECT_TRUE(context.HasLine(KfLogError, "Failed to load Project."));
}

// A load refused for a newer-format file leaves that file's path refused for
// saving; a project made afresh at the same place writes its own files there.
TEST_F(ProjectUtilityTest, AProjectCreatedWhereARefusedOneStoodSavesItsFiles)
{
    const std::string globals = directory + "/SampleGame.ksfgglobal";
    ReplaceInFile(globals, "FormatVersion=\"Ver.1.14.00\"", "FormatVersion=\"Ver.1.15.00\"");
    std::string message;
    ASSERT_FALSE(Load(message));

    ASSERT_TRUE(QDir(QString::fromStdString(directory)).removeRecursively());
    context.ClearLines();
    ASSERT_TRUE(ProjectUtility::CreateProject(projectPath, &Core(), nullptr, nullptr)) << context.Problems();
    EXPECT_TRUE(ProjectUtility::SaveProject(&Core(), nullptr, nullptr)) << context.Problems();
    EXPECT_EQ(context.Problems().find("newer format"), std::string::npos) << context.Problems();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(globals)));
}

TEST(ProjectUtilitySaveProgressTest, BarFillsByTwentiethsOfTheTotal)
{
    struct Row {
        int count;
        int total;
        std::size_t marks;
    };
    for (const Row& row : std::vector<Row>{{1, 3, 7}, {2, 3, 14}, {3, 3, 20}, {1, 40, 1}}) {
        const std::string line = ProjectUtility::FormatSaveProgress(row.count, row.total);
        EXPECT_EQ(line.substr(0, 2), "\r[");
        EXPECT_EQ(line.size(), 2 + 20 + 2 + std::to_string(row.count).size() + 1 + std::to_string(row.total).size());
        EXPECT_EQ(Occurrences(line, "#"), row.marks) << line;
        EXPECT_EQ(line.substr(line.find(']')), "] " + std::to_string(row.count) + "/" + std::to_string(row.total));
    }
}

TEST_F(ProjectUtilityTest, ConsoleSaveShowsOneBarPerFileAndLogsWhatItSaved)
{
    std::string message;
    ASSERT_TRUE(Load(message));
    KfOoProjectV2* project = KfSearchObjectUtility::GetProject(Core().GetRootObject());
    project->SetIsEdited(true);
    recorder.events.clear();
    testing::internal::CaptureStdout();
    const bool saved = ProjectUtility::SaveProject(&Core(), nullptr, nullptr);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(saved) << context.Problems();
    ASSERT_FALSE(recorder.events.empty());
    EXPECT_EQ(Codes(recorder).front(), 5);
    EXPECT_EQ(Codes(recorder).back(), 6);
    const std::size_t files = Occurrences(output, "\r[");
    ASSERT_GE(files, 1u);
    EXPECT_NE(output.find(std::to_string(files) + "/" + std::to_string(files) + "\n"), std::string::npos) << output;
    EXPECT_TRUE(context.HasLine(KfLogInfo, "Save Project"));
    EXPECT_TRUE(context.HasLine(KfLogInfo, "Saved. \"SampleGame\" \"" + projectPath + "\""));
}

TEST_F(ProjectUtilityTest, ReadOnlyFilesAreAskedAboutAndTheConsoleDeclines)
{
    std::string message;
    ASSERT_TRUE(Load(message));
    KfOoProjectV2* project = KfSearchObjectUtility::GetProject(Core().GetRootObject());
    KfOoGlobalFolder* globals = KfSearchObjectUtility::GetGlobalFolder(Core().GetRootObject());
    project->SetIsEdited(true);
    globals->SetIsEdited(true);
    KfFileAccess::SetReadOnlyTestForTests([this](const std::string& path) { return path == projectPath; });
    const std::string before = QivTest::SnapshotFiles(directory, "_").at("SampleGame.ksfgproject").digest;

    testing::internal::CaptureStdout();
    EXPECT_FALSE(ProjectUtility::SaveProject(&Core(), nullptr, nullptr));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(context.HasLine(KfLogError, "Failed to save Project."));
    EXPECT_NE(context.Problems().find(projectPath), std::string::npos) << context.Problems();
    EXPECT_EQ(QivTest::SnapshotFiles(directory, "_").at("SampleGame.ksfgproject").digest, before);

    // Unchecking that one file saves the others and still succeeds.
    UserLikePrompt prompt;
    prompt.first = {0, false};
    prompt.perFile = {false};
    Core().SetPrompt(&prompt);
    SaveList list{{projectPath, project}, {directory + "/SampleGame.ksfgglobal", globals}};
    EXPECT_TRUE(ProjectUtility::ConfirmReadOnlyFiles(list, &Core()));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().object, globals);
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked.front().checkBoxText, "Select All");
    EXPECT_EQ(prompt.asked.back().checkBoxText, projectPath);

    prompt.asked.clear();
    prompt.first = {1, true};
    SaveList kept{{projectPath, project}};
    EXPECT_FALSE(ProjectUtility::ConfirmReadOnlyFiles(kept, &Core()));
    EXPECT_EQ(kept.size(), 1u);
}

TEST_F(ProjectUtilityTest, WorkUnitSaveWritesNothingWhenDeclined)
{
    std::string message;
    ASSERT_TRUE(Load(message));
    std::vector<KfOoWorkUnit*> units = Utils::IncludeWorkUnit(
        &Core(), KfSearchObjectUtility::GetAllWorkUnitFiles(Core().GetRootObject()), nullptr, nullptr);
    ASSERT_FALSE(units.empty());
    KfOoWorkUnit* unit = units.front();
    unit->SetIsEdited(true);
    const std::string unitPath = unit->GetWorkUnitAbsolutePath();
    KfFileAccess::SetReadOnlyTestForTests([](const std::string&) { return true; });
    const auto before = QivTest::SnapshotFiles(directory, "_");
    EXPECT_FALSE(ProjectUtility::SaveWorkUnit(unit, &Core(), nullptr, nullptr));
    EXPECT_TRUE(context.HasLine(KfLogError, "Failed to save WorkUnit."));
    EXPECT_TRUE(unit->GetIsEdited());
    EXPECT_TRUE(QivTest::ChangedFiles(before, QivTest::SnapshotFiles(directory, "_")).empty());

    KfFileAccess::SetReadOnlyTestForTests({});
    EXPECT_TRUE(ProjectUtility::SaveWorkUnit(unit, &Core(), nullptr, nullptr)) << context.Problems();
    EXPECT_FALSE(unit->GetIsEdited());
}

TEST_F(ProjectUtilityTest, IncludedWorkUnitsStandWhereTheirRecordsStood)
{
    std::string message;
    ASSERT_TRUE(Load(message));
    KfOoWorkUnitFolder* folder = KfSearchObjectUtility::FindWorkUnitFolderChild(Core().GetRootObject());
    std::vector<KfOoWorkUnitFile*> files;
    std::vector<std::pair<std::string, int>> places;
    for (Selka2Object* child = folder->GetFirstChild(); child; child = child->GetNextSibling())
        if (auto* file = dynamic_cast<KfOoWorkUnitFile*>(child)) {
            files.push_back(file);
            places.emplace_back(file->GetName(), file->GetIndex());
        }
    ASSERT_GE(files.size(), 2u);
    // Given in reverse: the order of the list does not decide.
    std::vector<KfOoWorkUnitFile*> reversed(files.rbegin(), files.rend());
    recorder.events.clear();
    std::vector<KfOoWorkUnit*> units = Utils::IncludeWorkUnit(&Core(), reversed, nullptr, nullptr);
    ASSERT_EQ(units.size(), files.size()) << context.Problems();
    for (const auto& [name, index] : places) {
        Selka2Object* at = folder->GetChildAt(index);
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(at->GetName(), name);
        EXPECT_NE(dynamic_cast<KfOoWorkUnit*>(at), nullptr) << name;
    }
    EXPECT_EQ(Codes(recorder), std::vector<int>{25});

    recorder.events.clear();
    std::vector<KfOoWorkUnitFile*> records = Utils::ExcludeWorkUnit(&Core(), units, nullptr);
    EXPECT_EQ(records.size(), units.size());
    EXPECT_EQ(Codes(recorder).front(), 24);
    EXPECT_TRUE(Utils::ExcludeWorkUnit(&Core(), {}, nullptr).empty());
}

TEST(RefreshCustomPluginParametersTest, RunningPluginsGiveTheirParameters)
{
    QivTest::CueSheetTree project;
    KfCoreManager& core = project.tree.Core();
    auto* settings = project.tree.Add<KfOoUserSettings>(project.tree.Root(), "UserSettings");
    auto* mixer = project.tree.Add<KfOoDspSetting>(project.tree.Global(), "Mixer");
    auto* bus = project.tree.Add<KfOoDspBus>(mixer, "Bus");
    auto* running = project.tree.Add<KfOoDspFxCustomPlugin>(bus, "Echo");
    auto* idle = project.tree.Add<KfOoDspFxCustomPlugin>(bus, "Idle");
    settings->SetCurrentDspSetting(mixer);

    auto kind = QivTest::InstallFakePluginKind(*core.GetEffectPluginManager());
    kind->SetInitialParameters("Echo", {{"Gain", 0.5f}, {"Mix", 0.25f}});
    core.GetEffectPluginManager()->RegisterPlugin(QivTest::FakePluginDescription("Echo", "Qiv", 4));
    const auto id = core.GetEffectPluginManager()->GetPluginIDWithCreatePluginIntance("Echo", "Qiv", 4, "");
    ASSERT_NE(id, 0u);
    running->SetFxInstanceID(static_cast<int>(id));
    idle->SetParameters({{"Kept", 1.0f}});

    ProjectUtility::RefreshCustomPluginParameters(&core);
    ASSERT_EQ(running->GetParameters().size(), 2u);
    EXPECT_EQ(running->GetParameters()[0].key, "Gain");
    EXPECT_FLOAT_EQ(running->GetParameters()[0].value, 0.5f);
    EXPECT_EQ(running->GetParameters()[1].key, "Mix");
    EXPECT_FLOAT_EQ(running->GetParameters()[1].value, 0.25f);
    ASSERT_EQ(idle->GetParameters().size(), 1u);
    EXPECT_EQ(idle->GetParameters()[0].key, "Kept");

    // Once the instances are let go, the id names none: a save keeps what
    // the effect last gave, and an id that never named one keeps its list too.
    core.GetEffectPluginManager()->ReleaseAllPluginInstances();
    idle->SetFxInstanceID(static_cast<int>(id) + 7);
    ProjectUtility::RefreshCustomPluginParameters(&core);
    EXPECT_EQ(running->GetParameters().size(), 2u);
    ASSERT_EQ(idle->GetParameters().size(), 1u);
    EXPECT_EQ(idle->GetParameters()[0].key, "Kept");
}

} // namespace
