#include "plugins/ownformat/OwnFormatPlugin.h"

#include <cstddef>
#include <memory>

namespace Qivx::SprockQt {

namespace {

// One effect created in its own work area and destroyed with it.
class OwnFormatEffect {
public:
    OwnFormatEffect(const Fx::AudioEffectInterface& table, const Fx::AudioEffectConfig& config) : table_(table)
    {
        const std::int32_t size = table.CalculateWorkSize ? table.CalculateWorkSize(&config) : 0;
        const std::size_t bytes = size > 0 ? static_cast<std::size_t>(size) : 0;
        // max_align_t units, so the effect may keep any type in its area.
        work_ = std::make_unique<std::max_align_t[]>(bytes / sizeof(std::max_align_t) + 1);
        if (table.Create)
            handle_ = table.Create(&config, work_.get(), size);
    }
    ~OwnFormatEffect()
    {
        if (handle_ && table_.Destroy)
            table_.Destroy(handle_);
    }
    OwnFormatEffect(const OwnFormatEffect&) = delete;
    OwnFormatEffect& operator=(const OwnFormatEffect&) = delete;

    void* Handle() const { return handle_; }

private:
    const Fx::AudioEffectInterface& table_;
    std::unique_ptr<std::max_align_t[]> work_;
    void* handle_ = nullptr;
};

using CountFunction = std::int32_t (*)(void*);
using DescribeFunction = void (*)(void*, Fx::AudioEffectParameterDesc*);

std::vector<OwnFormatParameter> ReadDescriptions(CountFunction count, DescribeFunction describe, void* handle)
{
    std::vector<OwnFormatParameter> parameters;
    const std::int32_t n = count ? count(handle) : 0;
    if (n <= 0 || !describe)
        return parameters;
    std::vector<Fx::AudioEffectParameterDesc> descriptions(static_cast<std::size_t>(n));
    describe(handle, descriptions.data());
    parameters.reserve(descriptions.size());
    for (const Fx::AudioEffectParameterDesc& description : descriptions)
        parameters.emplace_back(description.name ? description.name : "", description.value);
    return parameters;
}

} // namespace

const Fx::AudioEffectInterface* EffectTableOf(const Fx::AudioEffectPluginInterface* plugin)
{
    return plugin && plugin->effect ? plugin->effect->interface : nullptr;
}

OwnFormatDescriptions DescribeOwnFormatEffect(const Fx::AudioEffectPluginInterface& plugin,
                                              const Fx::AudioEffectConfig& config)
{
    OwnFormatDescriptions result;
    const Fx::AudioEffectInterface* table = EffectTableOf(&plugin);
    if (!table)
        return result;
    const OwnFormatEffect effect(*table, config);
    if (!effect.Handle())
        return result;
    result.configParameters =
        ReadDescriptions(plugin.getConfigParameterCount, plugin.getConfigParameterDescriptions, effect.Handle());
    result.parameters = ReadDescriptions(plugin.getParameterCount, plugin.getParameterDescriptions, effect.Handle());
    return result;
}

std::vector<OwnFormatParameter> DescribeOwnFormatEffectWithConfig(const Fx::AudioEffectPluginInterface& plugin,
                                                                  Fx::AudioEffectConfig config,
                                                                  const std::vector<float>& configValues)
{
    const Fx::AudioEffectInterface* table = EffectTableOf(&plugin);
    if (!table)
        return {};
    config.num_config_values = static_cast<std::uint32_t>(configValues.size());
    config.config_values = configValues.empty() ? nullptr : configValues.data();
    const OwnFormatEffect effect(*table, config);
    if (!effect.Handle())
        return {};
    return ReadDescriptions(plugin.getParameterCount, plugin.getParameterDescriptions, effect.Handle());
}

std::pair<std::string, std::string> SplitOwnFormatName(const std::string& name)
{
    const std::size_t slash = name.find('/');
    if (slash == std::string::npos)
        return {name, name};
    return {name.substr(0, slash), name.substr(slash + 1)};
}

} // namespace Qivx::SprockQt
