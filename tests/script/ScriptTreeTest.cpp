#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "framework/objects/Selka2Tree.h"
#include "model/KfOoProject.h"
#include "project/KfProjectGenerator.h"
#include "project/core/KfCoreComponent.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "script/KfScriptPluginHost.h"
#include "script/ScriptTree.h"
#include "tests/registry/KfMetaTestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfScript;

void WriteScriptText(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

class ScriptTreeTest : public ::testing::Test {
protected:
    fs::path Folder() const { return fs::path(folder.path().toStdString()); }
    QTemporaryDir folder;
};

TEST_F(ScriptTreeTest, FilesCarryTheirHeaderDescriptionsAndUserVariables)
{
    struct Case {
        const char* file;
        std::string content;
        std::string description;
        std::string english;
        std::string japanese;
        std::string chinese;
        bool userVariables;
    };
    const Case cases[] = {
        {"tagged.py", "#--Description:[en]English text\n", "", "English text", "", "", false},
        {"blank.py", "#--Description: [en]x\n", " [en]x", "", "", "", false},
        {"spaced.py", "#-- Description:x\n#--Description :y\n", "", "", "", "", false},
        {"whitespace.py", "print(1) # \t--Description:[zh]中文\n", "", "", "", "中文", false},
        {"twice.py", "#--Description:[ja]一\n#--Description:[ja]二\n#--Description:plain\n", "plain", "", "二", "",
         false},
        {"vars.py", "x = 1\ncode #  --BeginUserVariable here\nA = 1\nB = 2\n# --EndUserVariable\n", "", "", "", "",
         true},
        {"unended.py", "#--BeginUserVariable\nA = 1\n", "", "", "", "", false},
    };
    for (const Case& c : cases) {
        WriteScriptText(Folder() / c.file, c.content);
        const ScriptFile file(QString::fromStdString((Folder() / c.file).string()));
        EXPECT_TRUE(file.isFile) << c.file;
        EXPECT_EQ(file.description.toStdString(), c.description) << c.file;
        EXPECT_EQ(file.englishDescription.toStdString(), c.english) << c.file;
        EXPECT_EQ(file.japaneseDescription.toStdString(), c.japanese) << c.file;
        EXPECT_EQ(file.chineseDescription.toStdString(), c.chinese) << c.file;
        EXPECT_EQ(file.hasUserVariables, c.userVariables) << c.file;
        EXPECT_EQ(file.folderPath.toStdString(), Folder().string()) << c.file;
    }
    const ScriptFile missing(QStringLiteral("no/such.py"));
    EXPECT_FALSE(missing.isFile);
    EXPECT_EQ(missing.filePath, QStringLiteral("no/such.py"));
    EXPECT_TRUE(missing.name.isEmpty());
    EXPECT_EQ(ScriptFile(QString()).filePath, QString());
}

TEST_F(ScriptTreeTest, FoldersListTheirScriptsInNameOrderSystemFoldersLast)
{
    const fs::path user = Folder() / "my.scripts";
    fs::create_directories(user / "sub.py");
    WriteScriptText(user / "b.py", "");
    WriteScriptText(user / "Z.py", "");
    WriteScriptText(user / "a.b.py", "");
    WriteScriptText(user / "notes.txt", "");
    const fs::path system = Folder() / "samples/robot/local/Python";
    fs::create_directories(system);
    WriteScriptText(system / "s.py", "");

    ScriptTree tree;
    tree.Rebuild({user.string(), (Folder() / "missing").string()}, {system.string()});
    ASSERT_EQ(tree.GetFolders().size(), 3u);
    ASSERT_EQ(tree.GetFiles().size(), 3u);

    const ScriptFolder& first = *tree.GetFolders()[0];
    EXPECT_EQ(first.GetItemKind(), 2);
    EXPECT_EQ(first.name, QStringLiteral("my"));
    EXPECT_TRUE(first.exists);
    EXPECT_FALSE(first.isSystemFolder);
    std::vector<std::string> names;
    std::vector<bool> isFile;
    for (const auto& file : tree.GetFiles()[0]) {
        names.push_back(fs::path(file->filePath.toStdString()).filename().string());
        isFile.push_back(file->isFile);
    }
    EXPECT_EQ(names, std::vector<std::string>({"Z.py", "a.b.py", "b.py", "sub.py"}));
    EXPECT_EQ(isFile, std::vector<bool>({true, true, true, false}));
    EXPECT_EQ(tree.GetFiles()[0][1]->name, QStringLiteral("a"));
    EXPECT_EQ(tree.GetFiles()[0][1]->GetItemKind(), 1);

    const ScriptFolder& missing = *tree.GetFolders()[1];
    EXPECT_FALSE(missing.exists);
    EXPECT_TRUE(missing.name.isEmpty());
    EXPECT_EQ(missing.path.toStdString(), (Folder() / "missing").string());
    EXPECT_TRUE(tree.GetFiles()[1].empty());

    const ScriptFolder& samples = *tree.GetFolders()[2];
    EXPECT_TRUE(samples.isSystemFolder);
    EXPECT_EQ(samples.name, QStringLiteral("samples [QIV]"));
    ASSERT_EQ(tree.GetFiles()[2].size(), 1u);

    tree.Rebuild({}, {});
    EXPECT_TRUE(tree.GetFolders().empty());
    EXPECT_TRUE(tree.GetFiles().empty());
}

// Hears the script events.
class RefreshEventRecorder : public KfCore::KfCoreComponent {
public:
    std::string GetName() const override { return "recorder"; }
    void SetName(const std::string&) override {}
    const Qivx::TypeInfo& GetTypeInfo() const override { return Qivx::TypeInfoOf<RefreshEventRecorder>(); }
    void OnScriptEvent(Qivx::Core::ComponentBase*, KfCore::KfScriptEventArgs* event) override
    {
        codes.push_back(event->GetCode());
    }
    std::vector<int> codes;
};

class ScriptRefreshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::InitializeMetaOnce();
        manager.Initialize();
        manager.RegisterComponent(&recorder);
        host.Setup(manager);
    }
    void TearDown() override
    {
        manager.ClearAndDeleteRoot();
        manager.Shutdown();
    }
    std::vector<std::string> UserFolderPaths() const
    {
        std::vector<std::string> paths;
        for (const auto& folder : host.GetScriptTree().GetFolders())
            if (!folder->isSystemFolder)
                paths.push_back(folder->path.toStdString());
        return paths;
    }

    KfCore::KfCoreManager manager;
    RefreshEventRecorder recorder;
    KfScriptPluginHost host;
};

TEST_F(ScriptRefreshTest, ProjectDirectoryIsTheOpenProjectsFolder)
{
    host.GetConfig().scriptFolders = {"%PROJECTDIR%scripts", "%PROJECTDIR%\\win", "%PROJECTDIR%/other", "/abs",
                                      "x%PROJECTDIR%"};
    host.RefreshScriptFiles();
    EXPECT_EQ(UserFolderPaths(), host.GetConfig().scriptFolders);
    EXPECT_FALSE(host.GetScriptTree().GetFolders()[0]->exists);

    auto* root = KfCore::KfProjectGenerator::CreateRoot();
    manager.SetRoot(root);
    auto* project = new KfCore::KfOoProjectV2();
    project->SetName("Game");
    project->SetProjectFilePath("/w/Game/Game.ksfgproject");
    Qivx::Selka::AppendChild(root, project);
    host.RefreshScriptFiles();
    EXPECT_EQ(UserFolderPaths(), std::vector<std::string>({"/w/Game/scripts", "/w/Game\\win", "/w/Game/other",
                                                           "/abs", "x%PROJECTDIR%"}));
    // System folders come after the user's.
    const auto& folders = host.GetScriptTree().GetFolders();
    ASSERT_EQ(folders.size(), 7u);
    EXPECT_TRUE(folders[5]->isSystemFolder);
    EXPECT_EQ(folders[5]->path.toStdString(), GetSystemScriptFolders()[0]);
    EXPECT_EQ(folders[6]->path.toStdString(), GetSystemScriptFolders()[1]);
}

TEST_F(ScriptRefreshTest, RebuildIsAnnouncedAlsoWithoutFolders)
{
    host.RefreshScriptFiles();
    EXPECT_EQ(recorder.codes, std::vector<int>({2, 3}));
}

} // namespace
