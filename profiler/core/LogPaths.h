#pragma once

#include <ctime>
#include <optional>
#include <string>

// Where logs are kept: one folder per log below a root, by default the
// user's documents folder followed by "/QIVTONE/Profiler" (the window's
// load-log dialog lists the same root).
namespace Qivx::Zel2::Profiler {

std::string DefaultLogRoot();
// The root and a name joined with "/" unless the root ends with "/" or "\".
std::string JoinLogPath(const std::string& root, const std::string& name);
// A folder name as the requests give it: an absolute path stays as it is,
// a name is looked for below the root.
std::string ResolveLogFolder(const std::string& root, const std::string& name);
// Whether two paths name one folder: the same text, or two names by which
// the disk reaches the same folder (a link, a "." or a trailing "/").
bool IsSameFolder(const std::string& path, const std::string& other);
// "Log" and the local time as "%Y%m%d_%H%M".
std::string DefaultLogName(std::time_t now);
// Makes the log's folder below the root (made when missing): the name, or
// when taken the name with " 1", " 2", ... appended. The folder's path, or
// nothing with the reason.
std::optional<std::string> MakeLogFolder(const std::string& root, const std::string& name, std::string& error);

} // namespace Qivx::Zel2::Profiler
