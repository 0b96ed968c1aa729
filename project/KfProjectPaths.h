#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoProjectV2;

// Where each file of a project lives, formed from the project file path P:
// D is P's directory and B its file name without the last extension. Paths
// are joined with "/". Nothing here touches the disk.
std::string GetProjectDirectory(const std::string& projectFilePath);
std::string GetProjectBaseName(const std::string& projectFilePath);
std::string GetGlobalsFilePath(const std::string& projectFilePath);
std::string GetMaterialInfoFilePath(const std::string& projectFilePath);
std::string GetBookmarksFilePath(const std::string& projectFilePath);
// D/B_U.user_settings for the user running the program, read on each call.
std::string GetUserSettingsFilePath(const std::string& projectFilePath);
std::string GetUserSettingsFilePath(const std::string& projectFilePath, const std::string& userName);
// The directory of the project's file path followed by "/Preset/"; empty
// without a project.
std::string GetPresetFolderPath(const KfOoProjectV2* project);
std::string GetIRReverbProjectPath(const std::string& projectFilePath);
std::string GetIRReverbFolderPath(const std::string& projectFilePath);
std::string GetCacheFolderPath(const std::string& projectFilePath);
std::string GetBackupFolderPath(const std::string& projectFilePath);
// The name up to its last "." (anywhere in the text) and "_lips.json".
std::string GetLipSyncJsonFileName(const std::string& name);
// D/SoundInstrumentsFolder/K/K.spb for a sound-program bank named K.
std::string GetSoundProgramBankFilePath(const std::string& projectFilePath, const std::string& bankName);
std::string GetSoundInstrumentsFolderPath(const std::string& projectFilePath);

// Whether `path` is `folder` itself or lies below it.
inline bool IsAtOrBelow(const std::string& path, const std::string& folder)
{
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

// Records kept by path, for a file or folder that took the name `to` on
// disk: the entries of `from` and of what lies below it take the new path.
template <class Value>
void MovePathKeys(std::map<std::string, Value>& records, const std::string& from, const std::string& to)
{
    if (from.empty() || from == to)
        return;
    std::vector<std::pair<std::string, Value>> moved;
    // Every key that begins with `from` follows it in the map's order.
    for (auto entry = records.lower_bound(from);
         entry != records.end() && entry->first.compare(0, from.size(), from) == 0;) {
        if (IsAtOrBelow(entry->first, from)) {
            moved.emplace_back(to + entry->first.substr(from.size()), std::move(entry->second));
            entry = records.erase(entry);
        } else {
            ++entry;
        }
    }
    for (auto& [path, value] : moved)
        records[std::move(path)] = std::move(value);
}

// File extensions of the project's files.
inline constexpr const char* kProjectFileExtension = "ksfgproject";
inline constexpr const char* kGlobalsFileExtension = "ksfgglobal";
inline constexpr const char* kMaterialInfoFileExtension = "materialinfo";
inline constexpr const char* kBookmarksFileExtension = "bookmarks";
inline constexpr const char* kUserSettingsFileExtension = "user_settings";
inline constexpr const char* kPresetFileExtension = "ksfgpreset";
inline constexpr const char* kWorkUnitFileExtension = "ksfgunit";
inline constexpr const char* kSoundProgramBankFileExtension = "spb";

// Why a name cannot become a file or folder name.
enum class FileObjectNameProblem {
    None,
    Empty,
    Separator,  // holds "/", "\" or ":"
    NulCharacter,
    ControlCharacter, // a byte from 1 to 31, which no saved file can hold
    DotName,          // "." or ".."
};

// The one check for names that become file or folder names inside the
// project folder (work units, presets, banks, waveforms, CSV names and
// destinations): such a name must not be empty, must hold no "/", "\", ":",
// NUL or control character, and must not be "." or "..", so that the path
// built from it stays in the folder it is meant for and the files that
// record it stay readable.
FileObjectNameProblem CheckFileObjectName(std::string_view name);
bool IsValidFileObjectName(std::string_view name);
// The text with every byte from 0 to 31 shown as "?", for messages.
std::string PrintableText(std::string text);
// The refusal text for a name that fails the check; empty for a valid name.
// `what` names the kind of object ("work unit", "preset").
std::string DescribeFileObjectNameProblem(const std::string& what, const std::string& name);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
