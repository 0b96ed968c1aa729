#pragma once

#include <filesystem>

// Standard file-system calls for the build's cache of encoded files, each in
// the form (raising or not) that its callers need.
namespace Qivx::SprockQt {

// Creates the directory and its missing parents; never raises. A failure
// shows later, when writing into the folder fails.
void CreateDirectoryChain(std::filesystem::path path);

// True when nothing exists at the path afterwards because nothing was there;
// otherwise whether the entry (a directory with its whole tree) was removed.
// Raises std::filesystem::filesystem_error when a query or removal fails.
bool RemoveIfExists(std::filesystem::path path);

// Raises std::filesystem::filesystem_error when the query fails.
bool PathExists(std::filesystem::path path);

// The path without its last component; a bare root comes back whole.
std::filesystem::path GetParentPath(std::filesystem::path path);

} // namespace Qivx::SprockQt
