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

void EffectPluginManager::SetChannelCounts(int inputChannels, int outputChannels)
{
    std::lock_guard<std::mutex> lock(mutex_);
    inputChannels_ = inputChannels;
    outputChannels_ = outputChannels;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
