#include "editing/KfProjectFileRemoval.h"

#include <filesystem>
#include <system_error>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "framework/utilities/FileUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using SprockQt::FileUtility;

namespace fs = std::filesystem;

namespace {

KfFileAccess::ReadOnlyTest& InstalledReadOnlyTest()
{
    static KfFileAccess::ReadOnlyTest test;
    return test;
}

// The entry's place with every link and ".." above it resolved; the entry
// itself is resolved too unless it is a link.
fs::path ResolvedPlace(const std::string& path)
{
    std::error_code error;
    const fs::path entry = fs::absolute(fs::path(path), error).lexically_normal();
    if (error)
        return {};
    fs::path name = entry.filename();
    fs::path parent = entry.parent_path();
    if (name.empty()) {
        name = parent.filename();
        parent = parent.parent_path();
    }
    if (fs::is_symlink(fs::symlink_status(entry, error)))
        return fs::weakly_canonical(parent, error) / name;
    const fs::path resolved = fs::weakly_canonical(entry, error);
    return error ? fs::path() : resolved;
}

} // namespace

bool KfFileAccess::IsReadOnly(const std::string& path)
{
    if (const ReadOnlyTest& test = InstalledReadOnlyTest())
        return test(path);
    const QFileInfo info(QString::fromStdString(path));
    return info.exists() && info.isReadable() && FileUtility::IsReadOnly(path);
}

void KfFileAccess::SetReadOnlyTestForTests(ReadOnlyTest test)
{
    InstalledReadOnlyTest() = std::move(test);
}

std::string GetOpenProjectDirectory(KfCoreManager* coreManager)
{
    Selka::Selka2Object* root = coreManager ? coreManager->GetRootObject() : nullptr;
    KfOoProjectV2* project = root ? KfSearchObjectUtility::GetProject(root) : nullptr;
    if (!project || project->GetProjectFilePath().empty())
        return {};
    return GetProjectDirectory(project->GetProjectFilePath());
}

bool IsPathInsideFolder(const std::string& path, const std::string& folder)
{
    if (path.empty() || folder.empty())
        return false;
    std::error_code error;
    const fs::path place = ResolvedPlace(path);
    const fs::path base = fs::weakly_canonical(fs::absolute(fs::path(folder), error), error);
    if (place.empty() || error || base.empty())
        return false;
    const fs::path relative = place.lexically_relative(base);
    if (relative.empty() || relative == ".")
        return false;
    const auto first = relative.begin();
    return first != relative.end() && *first != "..";
}

bool CheckRemovalInsideProject(KfCoreManager* coreManager, const std::string& path)
{
    const std::string folder = GetOpenProjectDirectory(coreManager);
    if (IsPathInsideFolder(path, folder))
        return true;
    if (coreManager)
        coreManager->SendLogs(nullptr, KfLogError,
                              "Failed to delete \"" + path + "\": it is not inside the project folder \"" + folder +
                                  "\".");
    return false;
}

bool RemoveProjectEntry(const std::string& path)
{
    if (path.empty())
        return false;
    const QString entry = QString::fromStdString(path);
    if (FileUtility::IsSymbolicLink(path))
        return QFile::remove(entry);
    if (!FileUtility::Exists(path))
        return true;
    if (FileUtility::IsDirectory(path))
        return FileUtility::RemoveDirectory(path, true);
    return QFile::remove(entry);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
