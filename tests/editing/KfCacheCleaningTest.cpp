#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "editing/KfCacheCleaning.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfQuestionPrompt.h"
#include "tests/project/ProjectTreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;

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
    EXPECT_TRUE(Utils::GetCleanBuildCacheEntries(&tree.Core()).empty());
    Touch("Game_Cache/PreviewCache/a.bin");
    Touch("Game_Cache/Sheet/b.bin");
    Touch("Game_Cache/PreviewCache.txt");
    EXPECT_EQ(Utils::GetCleanBuildCacheEntries(&tree.Core()),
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
    for (const std::string& entry : Utils::GetCleanBuildCacheEntries(&tree.Core()))
        EXPECT_TRUE(Utils::DeleteCleanEntry(entry));
    EXPECT_FALSE(QFileInfo(QString::fromStdString(Path("Game_Cache/Link"))).isSymLink());
    EXPECT_TRUE(Exists("Outside/keep.txt"));
}

} // namespace
