#include "plugins/haptics/VibrelPluginLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <algorithm>

#include "framework/utilities/LibraryUtility.h"

namespace Qivx::SprockQt {

namespace {

std::string FileNameOf(const QLibrary* library)
{
    return QFileInfo(library->fileName()).fileName().toStdString();
}

void Unload(QLibrary* library)
{
    library->unload();
    delete library;
}

} // namespace

VibrelPluginLoader::~VibrelPluginLoader()
{
    for (const std::string& name : GetLoadedFiles())
        UnloadPlugin(name);
}

bool VibrelPluginLoader::LoadPlugins(const std::string& folder)
{
    std::vector<QLibrary*> loaded = LibraryUtility::LoadPluginLibraries({folder}, nullptr);
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        QLibrary* library = loaded[i];
        auto entry = reinterpret_cast<VibrelPluginEntryFunction>(library->resolve(kVibrelPluginEntryName));
        VibrelPluginInterface* plugin = entry ? entry() : nullptr;
        const std::string name = FileNameOf(library);
        if (!plugin) {
            failedFiles_.push_back(name);
            // Nothing of this library or of those after it is taken.
            for (std::size_t rest = i; rest < loaded.size(); ++rest)
                Unload(loaded[rest]);
            return false;
        }
        libraries_.push_back(library);
        plugins_.emplace(name, plugin);
    }
    return true;
}

bool VibrelPluginLoader::HasPlugin(const std::string& name) const
{
    return std::any_of(plugins_.begin(), plugins_.end(), [&](const auto& entry) {
        const char* reported = entry.second->getName ? entry.second->getName() : nullptr;
        return reported && name == reported;
    });
}

bool VibrelPluginLoader::UnloadPlugin(const std::string& fileName)
{
    if (auto found = plugins_.find(fileName); found != plugins_.end()) {
        VibrelPluginInterface* plugin = found->second;
        plugins_.erase(found);
        if (plugin && plugin->release)
            plugin->release(plugin);
    }
    auto library = std::find_if(libraries_.begin(), libraries_.end(),
                                [&](const QLibrary* loaded) { return FileNameOf(loaded) == fileName; });
    if (library != libraries_.end()) {
        QLibrary* unloaded = *library;
        libraries_.erase(library);
        Unload(unloaded);
    }
    return true;
}

std::vector<std::string> VibrelPluginLoader::GetLoadedFiles() const
{
    std::vector<std::string> names;
    for (const QLibrary* library : libraries_)
        names.push_back(FileNameOf(library));
    return names;
}

std::string GetVibrelPluginFolder()
{
    // The program's own folder, whatever the current directory: a plug-in is
    // code that runs with the user's rights.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("plugins/Vibrel")).toStdString();
}

} // namespace Qivx::SprockQt
