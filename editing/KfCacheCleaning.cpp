#include "editing/KfCacheCleaning.h"

#include <sstream>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "build/orchestration/KfMakeKestoFile.h"
#include "editing/KfEditingUtility.h"
#include "framework/utilities/FileUtility.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using SprockQt::FileUtility;

namespace {

constexpr const char* kPreviewCacheName = "PreviewCache";

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

void Tell(KfCoreManager* coreManager, const std::string& title, const std::string& text)
{
    if (!coreManager)
        return;
    KfPromptQuestion box;
    box.title = title;
    box.text = text;
    box.buttons = {"OK"};
    coreManager->GetPrompt().Ask(box);
}

bool Ask(KfCoreManager* coreManager, const std::string& title, const std::string& text)
{
    return coreManager && coreManager->GetPrompt().AskYesNo(title, text);
}

// Listed paths are absolute, so the question says exactly what goes.
std::string Absolute(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
}

// A target name that stays one folder below the build root.
bool IsPlainFolderName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

} // namespace

namespace Utils {

bool DeleteCleanEntry(const std::string& path)
{
    const QFileInfo entry(QString::fromStdString(path));
    if (entry.isSymLink())
        return QFile::remove(entry.absoluteFilePath());
    return FileUtility::DeleteFile(path, true);
}

std::vector<std::string> GetCleanBuildCacheEntries(KfCoreManager* coreManager)
{
    std::vector<std::string> entries;
    KfMakeBinary::KfMakeKestoFile maker(coreManager);
    const std::string cache = maker.GetCacheFolderPath();
    if (cache.empty() || !QFileInfo(QString::fromStdString(cache)).isDir())
        return entries;
    const QDir folder(QString::fromStdString(cache));
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        if (entry.fileName() != kPreviewCacheName)
            entries.push_back(cache + "/" + entry.fileName().toStdString());
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        entries.push_back(cache + "/" + entry.fileName().toStdString());
    return entries;
}

void DeleteCacheFiles(KfCoreManager* coreManager, const std::vector<std::string>& paths)
{
    std::vector<std::string> existing;
    for (const std::string& path : paths)
        if (FileUtility::Exists(path) || QFileInfo(QString::fromStdString(path)).isSymLink())
            existing.push_back(Absolute(path));
    if (existing.empty()) {
        Tell(coreManager, "Error", "Not Found Delete Cache File.");
        return;
    }
    const std::size_t count = existing.size();
    std::string listing;
    if (count > 5) {
        for (std::size_t i = 0; i < 5; ++i)
            listing += Quoted(existing[i]) + "\n";
        listing += "...\n" + std::to_string(count) + " items.";
    } else {
        for (const std::string& path : existing)
            listing += Quoted(path) + ",\n";
    }
    if (!Ask(coreManager, "Delete Cache File",
             "Delete " + std::to_string(count) + " cache files below. (You cannot undo this process.)\nIs it OK?\n" +
                 listing))
        return;
    for (const std::string& path : existing) {
        if (DeleteCleanEntry(path))
            SendLog(coreManager, KfLogInfo, "Deleted File " + Quoted(path));
        else
            SendLog(coreManager, KfLogError, "Failed to delete file " + Quoted(path));
    }
}

void CleanTargetOutputFolders(KfCoreManager* coreManager, const std::vector<std::string>& targetNames)
{
    KfMakeBinary::KfMakeKestoFile maker(coreManager);
    const std::string root = maker.GetBuildRootPath();
    const std::string title = "Clean Output Folders of all Targets";
    if (root.empty()) {
        Tell(coreManager, title, "The build root is not set; nothing is deleted.");
        return;
    }
    std::string names;
    std::vector<std::string> folders;
    for (const std::string& name : targetNames) {
        if (!IsPlainFolderName(name)) {
            Tell(coreManager, title, "Invalid target folder name " + Quoted(name) + "; nothing is deleted.");
            return;
        }
        const std::string folder = root + "/" + name;
        if (!FileUtility::Exists(folder))
            continue;
        names += name + " ";
        folders.push_back(Absolute(folder));
    }
    const std::string shownRoot = Absolute(root);
    if (folders.empty()) {
        Tell(coreManager, title, "No output folders.\nPath = \"" + shownRoot + "(Targets)\"");
        return;
    }
    if (!Ask(coreManager, title,
             "Delete folders? (You cannot undo this process.) \nPath = \"" + shownRoot +
                 "(Targets)\" \nTargetName = \"" + names + "\""))
        return;
    for (const std::string& folder : folders) {
        std::stringstream messages;
        const bool removed = QFileInfo(QString::fromStdString(folder)).isSymLink()
                                 ? DeleteCleanEntry(folder)
                                 : FileUtility::DeleteDirectory(folder, messages);
        if (!removed) {
            Tell(coreManager, "Error",
                 "Failed to delete. \nPath = \"" + folder + "\" \nMessage = \"" + messages.str() + "\"");
            return;
        }
    }
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
