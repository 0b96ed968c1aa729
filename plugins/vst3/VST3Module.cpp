#include "plugins/vst3/VST3Module.h"

#include <algorithm>
#include <stdexcept>

#include <QLibrary>
#include <QString>

namespace Qivx::SprockQt {

namespace {

std::vector<std::shared_ptr<VST3Module>>& Modules()
{
    static std::vector<std::shared_ptr<VST3Module>> modules;
    return modules;
}

std::map<std::string, int>& UseCounts()
{
    static std::map<std::string, int> counts;
    return counts;
}

} // namespace

std::shared_ptr<VST3Module> VST3Module::Create(const std::string& path, std::string& error)
{
    auto library = std::make_unique<QLibrary>(QString::fromStdString(path));
    // Every symbol now: a module that cannot be bound fails here, not in a
    // later call.
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library->load()) {
        error = library->errorString().toStdString();
        return nullptr;
    }
    auto entry = reinterpret_cast<Vst3::ModuleEntryFunction>(library->resolve(Vst3::kModuleEntryName));
    if (!entry) {
        error = path + " does not export " + Vst3::kModuleEntryName + ", so it is no VST 3 module of this host";
        library->unload();
        return nullptr;
    }
    Vst3::IPluginFactory* factory = entry();
    if (!factory) {
        error = path + ": " + Vst3::kModuleEntryName + " gave no plug-in factory";
        library->unload();
        return nullptr;
    }
    return std::shared_ptr<VST3Module>(new VST3Module(path, std::move(library), factory));
}

VST3Module::VST3Module(std::string path, std::unique_ptr<QLibrary> library, Vst3::IPluginFactory* factory)
    : path_(std::move(path)), library_(std::move(library)), factory_(Vst3::IPtr<Vst3::IPluginFactory>::Adopt(factory))
{
}

VST3Module::~VST3Module()
{
    factory_.reset();
    library_->unload();
}

std::shared_ptr<VST3Module> AcquireVST3Module(const std::string& path)
{
    std::vector<std::shared_ptr<VST3Module>>& modules = Modules();
    auto found = std::find_if(modules.begin(), modules.end(),
                              [&path](const std::shared_ptr<VST3Module>& module) { return module->GetPath() == path; });
    if (found != modules.end()) {
        ++UseCounts()[path];
        return *found;
    }
    std::string error;
    std::shared_ptr<VST3Module> module = VST3Module::Create(path, error);
    if (!module)
        throw std::runtime_error("cannot load library: " + error);
    UseCounts()[path] = 1;
    modules.push_back(module);
    return module;
}

void ReleaseVST3Module(const std::string& path)
{
    auto count = UseCounts().find(path);
    if (count == UseCounts().end() || count->second <= 0)
        return;
    if (--count->second > 0)
        return;
    std::vector<std::shared_ptr<VST3Module>>& modules = Modules();
    auto found = std::find_if(modules.begin(), modules.end(),
                              [&path](const std::shared_ptr<VST3Module>& module) { return module->GetPath() == path; });
    if (found != modules.end())
        modules.erase(found);
}

const std::vector<std::shared_ptr<VST3Module>>& LoadedVST3Modules() { return Modules(); }

const std::map<std::string, int>& VST3ModuleUseCounts() { return UseCounts(); }

} // namespace Qivx::SprockQt
