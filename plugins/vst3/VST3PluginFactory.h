#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugins/vst3/VST3Plugin.h"
#include "plugins/vst3/VST3Records.h"
#include "runtime/plugin/Vst3Factory.h"

namespace Qivx::SprockQt {

// One opened VST 3 module: its factory's information and class list. The
// module stays loaded while a factory of its path exists; a plug-in made
// here must go before the factory.
class VST3PluginFactory {
public:
    // Throws "cannot load library: ..." when the module does not load.
    static std::unique_ptr<VST3PluginFactory> Open(const std::string& path);
    ~VST3PluginFactory();
    VST3PluginFactory(const VST3PluginFactory&) = delete;
    VST3PluginFactory& operator=(const VST3PluginFactory&) = delete;

    // A new plug-in of the first class with the id; throws "No specified id
    // in this factory." when there is none, and what creation throws.
    std::unique_ptr<VST3Plugin> CreateByID(const VST3ClassId& classId, const HostNameFunction& hostName) const;

    const Vst3::PFactoryInfo& GetFactoryInfo() const { return factoryInfo_; }
    const std::vector<VST3ClassInfo>& GetClassList() const { return classes_; }
    const std::string& GetPath() const { return path_; }

private:
    explicit VST3PluginFactory(std::string path);

    std::string path_;
    Vst3::IPluginFactory* factory_ = nullptr;
    Vst3::PFactoryInfo factoryInfo_{};
    std::vector<VST3ClassInfo> classes_;
};

} // namespace Qivx::SprockQt
