#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "build/orchestration/KfMakeKestoFile.h"
#include "editing/KfCacheCleaning.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfQuestionPrompt.h"
#include "model/KfObjectTreeQuery.h"
#include "tests/project/ProjectSaveTestSupport.h"
#include "tests/project/ProjectTreeBuilder.h"
#include "tests/support/NumberedName.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
namespace KfMakeBinary = Qivx::Zel2::QivKestoForge::KfMakeBinary;

// Answers every question with `yes` and keeps what it was asked.
class ScriptedPrompt final : public IKfQuestionPrompt {
public:
    KfPromptAnswer Ask(const KfPromptQuestion& question) override
    {
        asked.push_back(question.text);
        return {question.buttons.size() > 1 && yes ? 0 : question.safeButton, false};
    }
    bool AskText(const std::string&, const std::string&, std::string&) override { return false; }
    std::vector<std::string> asked;
    bool yes = true;
};

class CacheCleaningTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* project = tree.Add<KfOoProjectV2>(tree.Root(), "Game");
        project->SetProjectFilePath(Path("Game.ksfgproj"));
        settings = tree.Add<KfOoUserSettings>(tree.Root(), "UserSettings");
        settings->SetBuildRootAbsolutePath(Path("Build"));
        tree.Core().SetPrompt(&prompt);
    }
    void TearDown() override { tree.Core().SetPrompt(nullptr); }
    std::string Path(const std::string& relative) const { return dir.path().toStdString() + "/" + relative; }
    void Touch(const std::string& relative)
    {
        QDir().mkpath(QFileInfo(QString::fromStdString(Path(relative))).absolutePath());
        QFile(QString::fromStdString(Path(relative))).open(QIODevice::WriteOnly);
    }
    bool Exists(const std::string& relative) const { return QFileInfo::exists(QString::fromStdString(Path(relative))); }

    QTemporaryDir dir;
    QivTest::ProjectTreeBuilder tree;
    ScriptedPrompt prompt;
    KfOoUserSettings* settings = nullptr;
};

TEST_F(CacheCleaningTest, CleanBuildKeepsThePreviewCache)
{
    EXPECT_TRUE(Utils::GetCacheFolderEntries(&tree.Core()).empty());
    Touch("Game_Cache/PreviewCache/a.bin");
    Touch("Game_Cache/Sheet/b.bin");
    Touch("Game_Cache/PreviewCache.txt");
    EXPECT_EQ(Utils::GetCacheFolderEntries(&tree.Core()),
              (std::vector<std::string>{Path("Game_Cache/Sheet"), Path("Game_Cache/PreviewCache.txt")}));
}

TEST_F(CacheCleaningTest, ListingsOfFiveAndSixFiles)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) {
        Touch("Game_Cache/f" + std::to_string(i));
        paths.push_back(Path("Game_Cache/f" + std::to_string(i)));
    }
    prompt.yes = false;
    Utils::DeleteCacheFiles(&tree.Core(), std::vector<std::string>(paths.begin(), paths.begin() + 5));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_NE(prompt.asked[0].find("Delete 5 cache files below."), std::string::npos);
    EXPECT_NE(prompt.asked[0].find("\"" + paths[4] + "\",\n"), std::string::npos);
    EXPECT_TRUE(Exists("Game_Cache/f0"));

    prompt.yes = true;
    Utils::DeleteCacheFiles(&tree.Core(), paths);
    EXPECT_NE(prompt.asked[1].find("\"" + paths[4] + "\"\n...\n6 items."), std::string::npos);
    EXPECT_FALSE(Exists("Game_Cache/f5"));
}

TEST_F(CacheCleaningTest, AbortStopsAfterTheFileInHand)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        Touch("Game_Cache/f" + std::to_string(i));
        paths.push_back(Path("Game_Cache/f" + std::to_string(i)));
    }
    int asked = 0;
    Utils::DeleteCacheFiles(&tree.Core(), paths, [&] { return ++asked == 2; });
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(Exists("Game_Cache/f0"));
    EXPECT_FALSE(Exists("Game_Cache/f1"));
    EXPECT_TRUE(Exists("Game_Cache/f2"));
    EXPECT_TRUE(Exists("Game_Cache/f3"));
}

TEST_F(CacheCleaningTest, TargetFoldersAskWithTheirNames)
{
    QDir().mkpath(QString::fromStdString(Path("Build/A")));
    QDir().mkpath(QString::fromStdString(Path("Build/C")));
    Utils::CleanTargetOutputFolders(&tree.Core(), {"A", "B", "C"});
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_NE(prompt.asked[0].find("TargetName = \"A C \""), std::string::npos);
    EXPECT_FALSE(Exists("Build/A"));
    EXPECT_FALSE(Exists("Build/C"));
}

TEST_F(CacheCleaningTest, NamesThatLeaveTheBuildRootAreRefused)
{
    QDir().mkpath(QString::fromStdString(Path("Build/A")));
    for (const char* name : {"", ".", "..", "../Build"}) {
        prompt.asked.clear();
        Utils::CleanTargetOutputFolders(&tree.Core(), {"A", name});
        EXPECT_TRUE(Exists("Build/A")) << name;
    }
    settings->SetBuildRootAbsolutePath("");
    Utils::CleanTargetOutputFolders(&tree.Core(), {"A"});
    EXPECT_TRUE(Exists("Build/A"));
}

TEST_F(CacheCleaningTest, LinksAreRemovedNotFollowed)
{
    Touch("Outside/keep.txt");
    QDir().mkpath(QString::fromStdString(Path("Game_Cache")));
    QFile::link(QString::fromStdString(Path("Outside")), QString::fromStdString(Path("Game_Cache/Link")));
    for (const std::string& entry : Utils::GetCacheFolderEntries(&tree.Core()))
        EXPECT_TRUE(Utils::DeleteCleanEntry(entry));
    EXPECT_FALSE(QFileInfo(QString::fromStdString(Path("Game_Cache/Link"))).isSymLink());
    EXPECT_TRUE(Exists("Outside/keep.txt"));
}

TEST_F(CacheCleaningTest, DeleteFilesKeepsToItsFolderAndReportsEachPath)
{
    Touch("Game_Cache/a.bin");
    Touch("Game_Cache/Sheet/b.bin");
    Touch("Outside/keep.txt");
    QFile::link(QString::fromStdString(Path("Outside")), QString::fromStdString(Path("Game_Cache/Link")));
    const std::string cache = Path("Game_Cache");
    std::ostringstream report;
    EXPECT_FALSE(Utils::DeleteFiles({Path("Game_Cache/a.bin"), Path("Game_Cache/Link"), Path("Game_Cache/../Outside"),
                                     Path("Outside/keep.txt"), Path("Game_Cache/Sheet")},
                                    report, false, cache));
    EXPECT_FALSE(Exists("Game_Cache/a.bin"));
    EXPECT_FALSE(Exists("Game_Cache/Sheet"));
    EXPECT_FALSE(QFileInfo(QString::fromStdString(Path("Game_Cache/Link"))).isSymLink());
    EXPECT_TRUE(Exists("Outside/keep.txt"));
    const std::string text = report.str();
    EXPECT_NE(text.find("Delete File : \"" + Path("Game_Cache/a.bin") + "\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("not deleted : \"" + Path("Outside/keep.txt") + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("not deleted : \"" + Path("Game_Cache/../Outside") + "\""), std::string::npos) << text;

    // With the existence check a missing path fails and is named.
    std::ostringstream missing;
    EXPECT_FALSE(Utils::DeleteFiles({Path("Game_Cache/gone.bin")}, missing, true, cache));
    EXPECT_NE(missing.str().find("Does not exist"), std::string::npos);
    std::ostringstream none;
    EXPECT_TRUE(Utils::DeleteFiles({}, none, true, cache));
}

TEST_F(CacheCleaningTest, CacheFilesOutsideTheCacheFolderAreRefusedByName)
{
    Touch("Game_Cache/a.bin");
    Touch("Outside/keep.txt");
    Utils::DeleteCacheFiles(&tree.Core(), {Path("Game_Cache/a.bin"), Path("Outside/keep.txt")});
    EXPECT_FALSE(Exists("Game_Cache/a.bin"));
    EXPECT_TRUE(Exists("Outside/keep.txt"));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].find("keep.txt"), std::string::npos) << prompt.asked[0];
}

TEST_F(CacheCleaningTest, CueSheetCacheFoldersListFiveNamesAndDots)
{
    auto* unit = tree.AddWorkUnit("Unit");
    std::vector<KfOoCueSheet*> sheets;
    for (int i = 0; i < 6; ++i)
        sheets.push_back(tree.Add<KfOoCueSheet>(QivTest::ProjectTreeBuilder::CueSheetFolderOf(unit),
                                                QivTest::Numbered("S", i)));
    Utils::DeleteCueSheetCacheFolders(&tree.Core(), sheets);
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(tree.Context().LinesOfLevel(3), std::vector<std::string>{"Not Found Delete Cache Folder."});

    for (int i = 0; i < 6; ++i)
        Touch("Game_Cache/Unit_S" + std::to_string(i) + "/x.bin");
    prompt.yes = false;
    Utils::DeleteCueSheetCacheFolders(&tree.Core(), sheets);
    ASSERT_EQ(prompt.asked.size(), 1u);
    std::string listing;
    for (int i = 0; i < 5; ++i)
        listing += Path("Game_Cache/Unit_S" + std::to_string(i)) + ",\n";
    EXPECT_EQ(prompt.asked[0],
              "Delete 6 cache files below. (You cannot undo this process.)\nIs it OK?\n" + listing + ".\n.\n.");
    EXPECT_TRUE(Exists("Game_Cache/Unit_S5"));
    prompt.yes = true;
    Utils::DeleteCueSheetCacheFolders(&tree.Core(), sheets);
    EXPECT_FALSE(Exists("Game_Cache/Unit_S5"));
}

TEST_F(CacheCleaningTest, OutputFoldersOfFourAndFiveTargets)
{
    auto* unit = tree.AddWorkUnit("Unit");
    auto* sheet = tree.Add<KfOoCueSheet>(QivTest::ProjectTreeBuilder::CueSheetFolderOf(unit), "Sheet");
    KfMakeBinary::KfMakeKestoFile maker(&tree.Core());
    std::vector<KfOoTargetConfigBase*> targets;
    std::vector<std::string> folders;
    for (int i = 0; i < 5; ++i) {
        targets.push_back(tree.Add<KfOoTargetConfigPc>(tree.Global(), QivTest::Numbered("T", i)));
        const std::string kcb = maker.GetKcbPath(sheet, KfMakeBinary::BuildKind::kBinaryNormal, nullptr,
                                                 targets.back(), false, false);
        Touch(kcb.substr(dir.path().size() + 1));
        folders.push_back(QFileInfo(QString::fromStdString(kcb)).absolutePath().toStdString());
    }
    prompt.yes = false;
    Utils::DeleteOutputFolders(&tree.Core(), std::vector<KfOoTargetConfigBase*>(targets.begin(), targets.begin() + 4),
                                      {}, {sheet}, false);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].find("..."), std::string::npos);
    EXPECT_NE(prompt.asked[0].find("\n\"" + folders[3] + "\","), std::string::npos);

    prompt.yes = true;
    Utils::DeleteOutputFolders(&tree.Core(), targets, {}, {sheet}, false);
    EXPECT_NE(prompt.asked[1].find("\"" + folders[4] + "\",...\n5 folders."), std::string::npos);
    for (const std::string& folder : folders)
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder))) << folder;
}

TEST_F(CacheCleaningTest, ConsolePromptDeletesNothingAndLogsTheQuestion)
{
    KfLoggedQuestionPrompt console(&tree.Core());
    tree.Core().SetPrompt(&console);
    Touch("Game_Cache/f0");
    Utils::DeleteCacheFiles(&tree.Core(), {Path("Game_Cache/f0")});
    EXPECT_TRUE(Exists("Game_Cache/f0"));
    bool logged = false;
    for (const auto& [level, text] : tree.Context().Lines())
        logged = logged || text.find("Delete 1 cache files below.") != std::string::npos;
    EXPECT_TRUE(logged);
}

// The sample's waveforms encode to cache files; a file that two jobs name
// (the same target given twice) is asked about and deleted once.
TEST(CacheCleaningSampleTest, CacheFilesOfTheJobsAreListedOnce)
{
    QivTest::LoadedSampleProject project;
    KfCoreManager& core = project.Context().Core();
    ScriptedPrompt prompt;
    core.SetPrompt(&prompt);
    auto targets = Qivx::Zel2::QivKestoForge::CollectChildrenOfType<KfOoTargetConfigBase>(project.Root(), true, true);
    auto sheets = Qivx::Zel2::QivKestoForge::CollectChildrenOfType<KfOoCueSheet>(project.Root(), true, false);
    ASSERT_FALSE(targets.empty());
    targets.erase(targets.begin() + 1, targets.end());
    const auto jobs = Utils::CollectEncodeJobs(&core, targets, {}, sheets);
    ASSERT_FALSE(jobs.empty());
    std::vector<std::string> files;
    for (const auto& job : jobs)
        for (const std::string& path : {job.Setting.OutputPath, job.Setting.PrefetchPath})
            if (!path.empty() && std::find(files.begin(), files.end(), path) == files.end()) {
                QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
                QFile(QString::fromStdString(path)).open(QIODevice::WriteOnly);
                files.push_back(path);
            }

    Utils::DeleteCacheFilesOfCueSheets(&core, {targets[0], targets[0]}, {}, sheets);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_NE(prompt.asked[0].find("Delete " + std::to_string(files.size()) + " cache files below."),
              std::string::npos)
        << prompt.asked[0];
    for (const std::string& path : files)
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path))) << path;
    core.SetPrompt(nullptr);
}

} // namespace
