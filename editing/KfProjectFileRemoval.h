#pragma once

#include <functional>
#include <string>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;

// What the editing operations ask about a file before they write over it or
// remove it. Tests install their own answer, since a run as root may write
// into files that are marked read-only.
struct KfFileAccess {
    // True for an existing file that can be read but not written by the
    // current user.
    using ReadOnlyTest = std::function<bool(const std::string& path)>;
    static bool IsReadOnly(const std::string& path);
    // An empty test restores the one that asks the file system.
    static void SetReadOnlyTestForTests(ReadOnlyTest test);
};

// The folder of the open project's file; empty without a project.
std::string GetOpenProjectDirectory(KfCoreManager* coreManager);

// Whether the entry at the path lies below the folder once ".." and links
// are resolved. A link counts where the link itself stands, not where it
// points, since only the link is ever removed. The folder itself is not
// below itself.
bool IsPathInsideFolder(const std::string& path, const std::string& folder);

// The check that a removal may go ahead: the path lies in the open project's
// folder. Otherwise an error names the path and false is returned.
bool CheckRemovalInsideProject(KfCoreManager* coreManager, const std::string& path);

// Removes the file, or the directory with everything in it; a link is
// removed as a link and never followed. True when nothing is left there.
bool RemoveProjectEntry(const std::string& path);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
