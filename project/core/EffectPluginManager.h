#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "build/convert/IKfEffectPluginHost.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

// One parameter of a plug-in: its name and value.
struct EffectPluginParameter {
    std::string name;
    float value = 0.0f;
};

// One plug-in the host knows of; a new instance starts with its parameters.
struct EffectPluginEntry {
    std::string effectName;
    std::string vendorName;
    int pluginType = 0;
    std::string information;
    bool available = true;
    std::vector<EffectPluginParameter> parameters;
};

// What identifies the plug-in behind an effect object.
struct CustomPluginSubInformation {
    std::string effectName;
    std::string vendorName;
    int kind = 0;
    std::string fileHash;
};

// The live plug-in instances (numbered from 1) and the list of known
// plug-ins. The hosting layer fills the list and creates instances through
// the creator it installs; the project layer releases instances when a
// project is replaced and reads the list when it converts older projects.
class EffectPluginManager : public KfMakeBinary::IKfEffectPluginHost {
public:
    // No plug-in is hosted here, so every instance's state is empty.
    std::vector<std::uint8_t> GetPluginState(std::uint64_t, bool) const override { return {}; }

    // Makes the instance of a known plug-in; false when it cannot.
    using InstanceCreator = std::function<bool(const EffectPluginEntry&)>;

    void SetKnownPlugins(std::vector<EffectPluginEntry> plugins);
    std::vector<EffectPluginEntry> GetKnownPlugins() const;
    void SetInstanceCreator(InstanceCreator creator);

    // 0 when no known plug-in matches or its instance cannot be made.
    std::uint64_t GetPluginIDWithCreatePluginIntance(const CustomPluginSubInformation& information);
    std::size_t GetInstanceCount() const;
    // 0 for id 0 or an id out of range, else the instance's plug-in type.
    int GetInstanceKind(std::uint64_t id) const;
    void ReleaseAllPluginInstances();

    // The availability of the known plug-in with that name, vendor and kind;
    // false when none is known.
    bool IsPluginAvailable(const CustomPluginSubInformation& information) const;
    // Parameters of an instance by index; id 0 or an unknown id has none.
    int GetParameterCount(std::uint64_t id) const;
    // At most 128 characters; empty for an index out of range.
    std::string GetParameterName(std::uint64_t id, int index) const;
    float GetParameterValue(std::uint64_t id, int index) const;

    // The plug-ins that a remote preview of a non-PC target runs as the
    // renderer's own effects.
    static const std::vector<std::string>& GetRemotePreviewPluginNames();

    void SetChannelCounts(int inputChannels, int outputChannels);
    int GetInputChannelCount() const { return inputChannels_; }
    int GetOutputChannelCount() const { return outputChannels_; }

private:
    const EffectPluginParameter* FindParameter(std::uint64_t id, int index) const;

    mutable std::mutex mutex_;
    std::vector<EffectPluginEntry> known_;
    std::vector<EffectPluginEntry> instances_;
    InstanceCreator creator_;
    int inputChannels_ = 2;
    int outputChannels_ = 2;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
