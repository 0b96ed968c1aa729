#include "editing/KfLipSyncActions.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;

TEST(LipSyncActionsTest, CreatingFilesIsRefusedThroughThePromptWhichAConsoleAnswersAtOnce)
{
    KfCoreManager manager;
    manager.Initialize();
    std::vector<std::pair<int, std::string>> lines;
    manager.SetLogSink([&lines](int level, const std::string& text) { lines.emplace_back(level, text); });
    KfLoggedQuestionPrompt prompt(&manager);
    manager.SetPrompt(&prompt);
    KfOoWaveform waveform;
    for (const std::vector<KfOoBase*>& materials : {std::vector<KfOoBase*>{}, std::vector<KfOoBase*>{&waveform}}) {
        lines.clear();
        EXPECT_FALSE(KfAction::LipSyncCreateProject::CreateLipSyncFiles(materials, &manager, nullptr, nullptr));
        bool told = false;
        for (const auto& [level, text] : lines)
            told = told || text.find("LipSync Function is not available.") != std::string::npos;
        EXPECT_TRUE(told) << materials.size();
    }
    manager.SetPrompt(nullptr);
    manager.SetLogSink({});
    manager.Shutdown();
}

TEST(LipSyncActionsTest, OnlyAnExistingFileOrLinkIsRemoved)
{
    QTemporaryDir folder;
    const QString voice = folder.filePath("voice");
    QDir().mkpath(voice);
    const auto touch = [](const QString& path) { QFile(path).open(QIODevice::WriteOnly); };
    touch(voice + "/a.wav");
    touch(voice + "/a_lips.json");
    touch(folder.filePath("elsewhere.json"));
    ASSERT_TRUE(QFile::link(folder.filePath("elsewhere.json"), voice + "/b_lips.json"));
    QDir().mkpath(voice + "/c_lips.json");

    const auto waveform = [&](const char* name, const char* lipSync) {
        auto* made = new KfOoWaveform();
        made->SetName(name);
        made->SetSrcFileAbsolutePath((voice + "/" + name).toStdString());
        made->SetLipSyncJsonFileName(lipSync);
        return std::unique_ptr<KfOoWaveform>(made);
    };
    KfAction::DeleteLipSyncJsonFile(waveform("a.wav", "a_lips.json").get());
    EXPECT_FALSE(QFileInfo::exists(voice + "/a_lips.json"));
    EXPECT_TRUE(QFileInfo::exists(voice + "/a.wav"));
    KfAction::DeleteLipSyncJsonFile(waveform("b.wav", "b_lips.json").get());
    EXPECT_FALSE(QFileInfo(voice + "/b_lips.json").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("elsewhere.json")));
    KfAction::DeleteLipSyncJsonFile(waveform("c.wav", "c_lips.json").get());
    EXPECT_TRUE(QFileInfo(voice + "/c_lips.json").isDir());
    // Gone already, without a name, or no waveform: nothing happens.
    KfAction::DeleteLipSyncJsonFile(waveform("a.wav", "a_lips.json").get());
    KfAction::DeleteLipSyncJsonFile(waveform("a.wav", "").get());
    KfAction::DeleteLipSyncJsonFile(nullptr);
    EXPECT_TRUE(QFileInfo::exists(voice + "/a.wav"));
}

} // namespace
