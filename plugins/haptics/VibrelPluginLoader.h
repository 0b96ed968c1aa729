#pragma once

#include <map>
#include <string>
#include <vector>

class QLibrary;

namespace Qivx::SprockQt {

// What a haptics plug-in library's "QivVibrelPluginMain" returns; owned by
// the library. Only the first two positions are used here.
struct VibrelPluginInterface {
    void (*release)(VibrelPluginInterface* plugin);
    const char* (*getName)();
};

using VibrelPluginEntryFunction = VibrelPluginInterface* (*)();

inline constexpr const char* kVibrelPluginEntryName = "QivVibrelPluginMain";

// The haptics plug-ins of the program's plug-in folder, kept by library file
// name; released and unloaded when the loader goes.
class VibrelPluginLoader {
public:
    VibrelPluginLoader() = default;
    ~VibrelPluginLoader();
    VibrelPluginLoader(const VibrelPluginLoader&) = delete;
    VibrelPluginLoader& operator=(const VibrelPluginLoader&) = delete;

    // Loads every library of the folder and its sub-folders. Stops with false
    // at the first library without a plug-in (its name goes to the failed
    // files); the libraries after it are unloaded untaken. A file name seen
    // before keeps the first plug-in.
    bool LoadPlugins(const std::string& folder);
    // Whether a plug-in reports exactly this name.
    bool HasPlugin(const std::string& name) const;
    // Releases the plug-in of that file name and unloads the first library
    // of that name.
    bool UnloadPlugin(const std::string& fileName);

    const std::vector<std::string>& GetFailedFiles() const { return failedFiles_; }
    std::vector<std::string> GetLoadedFiles() const;

private:
    std::vector<QLibrary*> libraries_;
    std::map<std::string, VibrelPluginInterface*> plugins_;
    std::vector<std::string> failedFiles_;
};

// The haptics plug-in folder beside the program: "plugins/Vibrel".
std::string GetVibrelPluginFolder();

} // namespace Qivx::SprockQt
