#include "tests/build/orchestration/WorkerTestSupport.h"

#include <algorithm>
#include <filesystem>

#include <QFile>
#include <QFileInfo>

#include "project/KfProjectGenerator.h"
#include "project/KfProjectReader.h"
#include "project/KfWorkUnitUtility.h"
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

KfOoMaterialInfoFile* WorkerProject::Complete()
{
    KfProjectGenerator generator(&context.Core());
    generator.CreateGlobalFolder(root);
    auto* unit = dynamic_cast<KfOoWorkUnit*>(cueSheets->GetParent());
    return generator.CreateMaterialInfoFile(unit, false);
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

KfOoKestoForgeV2Root* LoadSampleProject(QivTest::ProjectTestContext& context, const QTemporaryDir& folder)
{
    InitializeMetaOnce();
    KfProjectReader reader(&context.Core());
    auto* root = reader.LoadProject(QivTest::CopySampleProject(folder));
    if (root == nullptr)
        return nullptr;
    KfWorkUnitUtility units(&context.Core(), {}, {});
    std::vector<KfOoWorkUnit*> loaded;
    if (!units.IncludeWorkUnitsByName(root, {"Music", "Voices", "Forest"}, loaded).empty())
        return nullptr;
    return root;
}

void SetOldTime(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), QFileDevice::FileModificationTime));
}

QDateTime ModifiedAt(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).lastModified();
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
