#pragma once

#include <string>
#include <vector>

namespace Qivx::Zel2::QivKestoForge::KfScript {

// The script configuration: which plug-in runs scripts, where the script
// server listens and the user's script folders. Kept in the file
// "QivKestoForge_ScriptConfigs.json" of the per-user settings folder.
struct KfScriptConfigs {
    // The defaults; the first configuration made also fills the system
    // script folders.
    KfScriptConfigs();

    int port = 9000;
    std::string ipAddress = "127.0.0.1";
    bool autoServerStart = false;
    // An entry may begin with "%PROJECTDIR%", the open project's folder.
    std::vector<std::string> scriptFolders;
    int pluginType = 0;

    // False, changing nothing, for a file shorter than 10 bytes or one that
    // cannot be opened. Keys that are missing, empty or not texts keep their
    // values, as does everything when the content is not JSON.
    bool ReadFile(const std::string& path);
    // Writes beside the path and puts the file in place only when every byte
    // reached the disk, so an interrupted write leaves the old file; a file
    // that already holds exactly that text is left as it is.
    bool WriteFile(const std::string& path) const;
};

// The folders of the scripts that come with the program ("samples" and
// "tutorials", each "robot/local/Python" below the program's folder), as
// absolute paths. Not part of the configuration file.
const std::vector<std::string>& GetSystemScriptFolders();

} // namespace Qivx::Zel2::QivKestoForge::KfScript
