#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/plugin/Vst3Base.h"
#include "runtime/plugin/Vst3Factory.h"

class QLibrary;

namespace Qivx::SprockQt {

// One loaded VST 3 module: its library and the factory its entry function
// gave. The factory's reference is given back before the library unloads.
class VST3Module {
public:
    // Null, with the reason in `error`, when the library does not load or
    // does not export the module entry function, or that gives no factory;
    // nothing stays loaded then.
    static std::shared_ptr<VST3Module> Create(const std::string& path, std::string& error);
    ~VST3Module();
    VST3Module(const VST3Module&) = delete;
    VST3Module& operator=(const VST3Module&) = delete;

    const std::string& GetPath() const { return path_; }
    Vst3::IPluginFactory* GetFactory() const { return factory_.get(); }

private:
    VST3Module(std::string path, std::unique_ptr<QLibrary> library, Vst3::IPluginFactory* factory);

    std::string path_;
    std::unique_ptr<QLibrary> library_;
    Vst3::IPtr<Vst3::IPluginFactory> factory_;
};

// Modules are loaded once per exact path (same bytes) and shared: each
// acquire counts one user of the path, each release one less, and the last
// release unloads the module. A path that does not load throws
// "cannot load library: " with the reason, counting nothing. Used from the
// main thread only.
std::shared_ptr<VST3Module> AcquireVST3Module(const std::string& path);
void ReleaseVST3Module(const std::string& path);

// The loaded modules in load order, and the users counted per path (a path
// stays listed at 0 once released).
const std::vector<std::shared_ptr<VST3Module>>& LoadedVST3Modules();
const std::map<std::string, int>& VST3ModuleUseCounts();

} // namespace Qivx::SprockQt
