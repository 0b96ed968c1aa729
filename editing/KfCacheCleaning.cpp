#include "editing/KfCacheCleaning.h"

#include <algorithm>
#include <sstream>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "build/encode/WaveformEncodeSetting.h"
#include "build/orchestration/KfMakeKestoFile.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfProjectFileRemoval.h"
#include "framework/utilities/FileUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectTexts.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using SprockQt::FileUtility;

namespace {

constexpr const char* kPreviewCacheName = "PreviewCache";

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

bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool ExistsOrIsLink(const std::string& path)
{
    return FileUtility::Exists(path) || QFileInfo(QString::fromStdString(path)).isSymLink();
}

// Progress goes out only every hundredth file, so that reporting does not
// slow a large clean down.
void ReportProgress(KfCoreManager* coreManager, std::size_t done, std::size_t count)
{
    if (!coreManager || done % 100 != 0)
        return;
    // The manager owns the event once it is sent.
    coreManager->NotifyProgress(
        nullptr, new KfProgressEventArgs(0, "Delete files...", static_cast<int>(done), static_cast<int>(count)));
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

bool DeleteFiles(const std::vector<std::string>& paths, std::ostream& report, bool checkExists,
                 const std::string& insideFolder)
{
    bool allDeleted = true;
    for (const std::string& path : paths) {
        if (!IsPathInsideFolder(path, insideFolder)) {
            report << "Not inside " << Quoted(insideFolder) << ", not deleted : " << Quoted(path) << "\n";
            allDeleted = false;
            continue;
        }
        if (checkExists && !ExistsOrIsLink(path)) {
            report << "Does not exist Delete Src File : " << Quoted(path) << "\n";
            allDeleted = false;
            continue;
        }
        report << "Delete File : " << Quoted(path) << "\n";
        allDeleted = DeleteCleanEntry(path) && allDeleted;
    }
    return allDeleted;
}

void KeepPathsInside(KfCoreManager* coreManager, std::vector<std::string>& paths, const std::string& folder)
{
    const auto outside = [&](const std::string& path) {
        if (IsPathInsideFolder(path, folder))
            return false;
        SendLog(coreManager, KfLogError,
                "Refused to delete " + Quoted(path) + ": it is not inside " + Quoted(Absolute(folder)) + ".");
        return true;
    };
    paths.erase(std::remove_if(paths.begin(), paths.end(), outside), paths.end());
}

std::vector<std::string> GetCacheFolderEntries(KfCoreManager* coreManager)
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

KfMakeBinary::EncodeJobList CollectEncodeJobs(KfCoreManager* coreManager,
                                              const std::vector<KfOoTargetConfigBase*>& targets,
                                              const std::vector<KfOoLanguageSetting*>& languages,
                                              const std::vector<KfOoCueSheet*>& cueSheets)
{
    KfMakeBinary::EncodeJobList jobs;
    auto collect = [&](KfOoTargetConfigBase* target, KfOoLanguageSetting* language, KfOoCueSheet* cueSheet) {
        KfMakeBinary::KfMakeKwb maker(coreManager, cueSheet, target, nullptr);
        maker.SetLanguage(language, languages);
        auto [collected, found] = maker.CollectEncodeJobs();
        if (!collected)
            return;
        for (auto& job : found)
            jobs.push_back(std::move(job));
    };
    // With languages there is no pass without one: each language's files
    // are all its cue sheets use.
    for (KfOoTargetConfigBase* target : targets) {
        if (languages.empty()) {
            for (KfOoCueSheet* cueSheet : cueSheets)
                collect(target, nullptr, cueSheet);
            continue;
        }
        for (KfOoLanguageSetting* language : languages)
            for (KfOoCueSheet* cueSheet : cueSheets)
                collect(target, language, cueSheet);
    }
    return jobs;
}

void DeleteCacheFilesOfCueSheets(KfCoreManager* coreManager, const std::vector<KfOoTargetConfigBase*>& targets,
                             const std::vector<KfOoLanguageSetting*>& languages,
                             const std::vector<KfOoCueSheet*>& cueSheets,
                             const CleanAbortRequested& abortRequested)
{
    std::vector<std::string> paths;
    for (const auto& job : CollectEncodeJobs(coreManager, targets, languages, cueSheets)) {
        const std::string& cacheFile = job.Setting.OutputPath;
        const std::string& secondFile = job.Setting.PrefetchPath;
        if (!Contains(paths, cacheFile))
            paths.push_back(cacheFile);
        if (!secondFile.empty() && !Contains(paths, secondFile))
            paths.push_back(secondFile);
    }
    DeleteCacheFiles(coreManager, paths, abortRequested);
}

void DeleteCueSheetCacheFolders(KfCoreManager* coreManager, const std::vector<KfOoCueSheet*>& cueSheets)
{
    KfMakeBinary::KfMakeKestoFile maker(coreManager);
    const std::string cache = maker.GetCacheFolderPath();
    std::vector<std::string> found;
    std::vector<std::string> shown;
    for (KfOoCueSheet* cueSheet : cueSheets) {
        const std::string name = KfMakeBinary::GetCacheSubFolderName(cueSheet);
        // Only a folder directly inside the cache folder is ever deleted.
        if (cache.empty() || !IsPlainFolderName(name))
            continue;
        const std::string folder = cache + "/" + name;
        const std::string absolute = Absolute(folder);
        if (!ExistsOrIsLink(folder) || Contains(found, absolute))
            continue;
        found.push_back(absolute);
        if (shown.size() < 5)
            shown.push_back(absolute + ",");
    }
    if (found.empty()) {
        SendLog(coreManager, KfLogWarning, "Not Found Delete Cache Folder.");
        return;
    }
    if (shown.size() < found.size())
        shown.insert(shown.end(), {".", ".", "."});
    std::string listing;
    for (const std::string& entry : shown)
        listing += (listing.empty() ? "" : "\n") + entry;
    if (!Ask(coreManager, "Delete Cache File",
             "Delete " + std::to_string(found.size()) +
                 " cache files below. (You cannot undo this process.)\nIs it OK?\n" + listing))
        return;
    for (const std::string& folder : found)
        DeleteCleanEntry(folder);
}

void DeleteOutputFolders(KfCoreManager* coreManager, const std::vector<KfOoTargetConfigBase*>& targets,
                                const std::vector<KfOoLanguageSetting*>& languages,
                                const std::vector<KfOoCueSheet*>& cueSheets, bool followCueSheetHierarchy)
{
    KfMakeBinary::KfMakeKestoFile maker(coreManager);
    // Without a build root the output paths would fall outside any build.
    if (maker.GetBuildRootPath().empty()) {
        Tell(coreManager, "Error", "The build root is not set; nothing is deleted.");
        return;
    }
    std::vector<std::string> listed;
    std::vector<std::string> folders;
    auto visit = [&](KfOoTargetConfigBase* target, KfOoLanguageSetting* language, KfOoCueSheet* cueSheet) {
        for (auto kind : {KfMakeBinary::BuildKind::kBinaryNormal, KfMakeBinary::BuildKind::kBinaryInGamePreview}) {
            const std::string kcb =
                maker.GetKcbPath(cueSheet, kind, language, target, followCueSheetHierarchy, false);
            const std::string folder = FileUtility::GetDirectoryPath(kcb);
            if (folder.empty() || Contains(listed, folder))
                continue;
            listed.push_back(folder);
            if (ExistsOrIsLink(folder))
                folders.push_back(Absolute(folder));
        }
    };
    for (KfOoTargetConfigBase* target : targets) {
        if (languages.empty()) {
            for (KfOoCueSheet* cueSheet : cueSheets)
                visit(target, nullptr, cueSheet);
            continue;
        }
        for (KfOoLanguageSetting* language : languages)
            for (KfOoCueSheet* cueSheet : cueSheets)
                visit(target, language, cueSheet);
    }
    KeepPathsInside(coreManager, folders, maker.GetBuildRootPath());
    if (folders.empty()) {
        Tell(coreManager, "Error", "Not Found Delete folders.");
        return;
    }
    std::string listing;
    for (std::size_t i = 0; i < folders.size() && i < 5; ++i)
        listing.append("\n").append(Quoted(folders[i])).append(",");
    if (folders.size() >= 5)
        listing += "...\n" + std::to_string(folders.size()) + " folders.";
    if (!Ask(coreManager, "Delete Cache File",
             "Delete folders below. (You cannot undo this process.) Is it OK?\n" + listing))
        return;
    for (const std::string& folder : folders) {
        if (DeleteCleanEntry(folder))
            SendLog(coreManager, KfLogInfo, "Delete file " + Quoted(folder));
        else
            SendLog(coreManager, KfLogError, "Failed to delete file " + Quoted(folder));
    }
}

void DeleteCacheFiles(KfCoreManager* coreManager, const std::vector<std::string>& paths,
                      const CleanAbortRequested& abortRequested)
{
    std::vector<std::string> existing;
    for (const std::string& path : paths)
        if (!path.empty() && ExistsOrIsLink(path))
            existing.push_back(Absolute(path));
    KeepPathsInside(coreManager, existing, KfMakeBinary::KfMakeKestoFile(coreManager).GetCacheFolderPath());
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
    for (std::size_t i = 0; i < existing.size(); ++i) {
        const std::string& path = existing[i];
        ReportProgress(coreManager, i, count);
        if (DeleteCleanEntry(path))
            SendLog(coreManager, KfLogInfo, "Deleted File " + Quoted(path));
        else
            SendLog(coreManager, KfLogError, "Failed to delete file " + Quoted(path));
        if (abortRequested && abortRequested())
            break;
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
