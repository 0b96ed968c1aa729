#include "project/core/EffectPluginManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

void EffectPluginManager::SetKnownPlugins(std::vector<EffectPluginEntry> plugins)
{
    std::lock_guard<std::mutex> lock(mutex_);
    known_ = std::move(plugins);
}

std::vector<EffectPluginEntry> EffectPluginManager::GetKnownPlugins() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return known_;
}

void EffectPluginManager::SetInstanceCreator(InstanceCreator creator)
{
    std::lock_guard<std::mutex> lock(mutex_);
    creator_ = std::move(creator);
}

std::uint64_t EffectPluginManager::GetPluginIDWithCreatePluginIntance(const CustomPluginSubInformation& information)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const EffectPluginEntry& entry : known_) {
        if (entry.effectName != information.effectName || entry.vendorName != information.vendorName ||
            entry.pluginType != information.kind)
            continue;
        if (!entry.available || !creator_ || !creator_(entry))
            return 0;
        instances_.push_back(entry);
        return instances_.size();
    }
    return 0;
}

std::size_t EffectPluginManager::GetInstanceCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return instances_.size();
}

int EffectPluginManager::GetInstanceKind(std::uint64_t id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (id == 0 || id > instances_.size())
        return 0;
    return instances_[id - 1].pluginType;
}

void EffectPluginManager::ReleaseAllPluginInstances()
{
    std::lock_guard<std::mutex> lock(mutex_);
    instances_.clear();
}

bool EffectPluginManager::IsPluginAvailable(const CustomPluginSubInformation& information) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const EffectPluginEntry& entry : known_)
        if (entry.effectName == information.effectName && entry.vendorName == information.vendorName &&
            entry.pluginType == information.kind)
            return entry.available;
    return false;
}

int EffectPluginManager::GetParameterCount(std::uint64_t id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (id == 0 || id > instances_.size())
        return 0;
    return static_cast<int>(instances_[id - 1].parameters.size());
}

const EffectPluginParameter* EffectPluginManager::FindParameter(std::uint64_t id, int index) const
{
    if (id == 0 || id > instances_.size() || index < 0)
        return nullptr;
    const auto& parameters = instances_[id - 1].parameters;
    return static_cast<std::size_t>(index) < parameters.size() ? &parameters[index] : nullptr;
}

std::string EffectPluginManager::GetParameterName(std::uint64_t id, int index) const
{
    constexpr std::size_t kMaxNameLength = 128;
    std::lock_guard<std::mutex> lock(mutex_);
    const EffectPluginParameter* parameter = FindParameter(id, index);
    return parameter ? parameter->name.substr(0, kMaxNameLength) : std::string();
}

float EffectPluginManager::GetParameterValue(std::uint64_t id, int index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const EffectPluginParameter* parameter = FindParameter(id, index);
    return parameter ? parameter->value : 0.0f;
}

const std::vector<std::string>& EffectPluginManager::GetRemotePreviewPluginNames()
{
    static const std::vector<std::string> names{"AE600_for_QIVTONE", "FutzBox_for_QIVTONE", "ML4000_ML1_for_QIVTONE",
                                                "SA2_for_QIVTONE"};
    return names;
}

void EffectPluginManager::SetChannelCounts(int inputChannels, int outputChannels)
{
    std::lock_guard<std::mutex> lock(mutex_);
    inputChannels_ = inputChannels;
    outputChannels_ = outputChannels;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
