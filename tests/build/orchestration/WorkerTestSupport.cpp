#include "tests/build/orchestration/WorkerTestSupport.h"

#include <algorithm>
#include <filesystem>

#include "tests/build/support/BuildMetaEnvironment.h"

namespace QivBuildTest {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::AddChild;

WorkerProject::WorkerProject()
{
    InitializeMetaOnce();
    top = folder.path().toStdString();
    root = new KfOoKestoForgeV2Root();
    root->SetName("QivKestoForgeV2Root");
    context.Core().SetRoot(root);
    project = AddChild<KfOoProjectV2>(root, "Game");
    project->SetProjectFilePath(Path("/proj/Game.ksfgproject"));
    global = AddChild<KfOoGlobalFolder>(root, "GlobalFolder");
    languages = AddChild<KfOoLanguageSettingFolder>(global, "LanguageSettingFolder");
    target = AddChild<KfOoTargetConfigPc>(global, "PC");
    settings = AddChild<KfOoUserSettings>(root, "UserSettings");
    settings->SetBuildRootAbsolutePath(Path("/out"));
    auto* units = AddChild<KfOoWorkUnitFolder>(root, "WorkUnits");
    auto* unit = AddChild<KfOoWorkUnit>(units, "Unit");
    cueSheets = AddChild<KfOoCueSheetFolder>(unit, "CueSheetFolder");
    voice = AddChild<KfOoCueSheet>(cueSheets, "Voice");
    auto* s = AddChild<KfOoCueSheetSubFolder>(cueSheets, "S");
    subFolder = AddChild<KfOoCueSheetSubFolder>(s, "A");
    deep = AddChild<KfOoCueSheet>(subFolder, "Deep");
}

KfOoLanguageSetting* WorkerProject::AddLanguage(const std::string& name, const std::string& folderName,
                                                const std::string& prefix, const std::string& suffix)
{
    auto* language = AddChild<KfOoLanguageSetting>(languages, name);
    language->SetOutputFolderName(folderName);
    language->SetOutputPrefix(prefix);
    language->SetOutputSuffix(suffix);
    return language;
}

std::vector<std::string> WorkerProject::FilesOnDisk() const
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top))
        files.push_back(entry.path().string().substr(top.size()));
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> TextsOfLevel(const Qivx::Zel2::QivKestoForge::KfBuildMessageList& list, LogType level)
{
    std::vector<std::string> texts;
    for (const auto& message : list.Messages) {
        if (message.Level == level)
            texts.push_back(message.MainText.empty() ? message.SubText : message.MainText);
    }
    return texts;
}

} // namespace QivBuildTest
