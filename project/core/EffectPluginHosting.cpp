#include "project/core/EffectPluginHosting.h"

#include <QLibrary>
#include <algorithm>
#include <cstring>
#include <iostream>

#include "plugins/PluginLibraryCache.h"
#include "plugins/PluginText.h"
#include "plugins/ownformat/OwnFormatPlugin.h"
#include "plugins/vst2/VSTInstance.h"
#include "plugins/vst3/VST3Instance.h"
#include "runtime/plugin/AudioEffectFormat.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using SprockQt::PluginAccessTable;

// The parameter calls of every hosted type, through its access table.
class HostedInstance : public EffectPluginInstance {
public:
    HostedInstance(const PluginAccessTable& table, void* handle) : table_(table), handle_(handle) {}

    std::uint32_t GetParameterCount() const override
    {
        return static_cast<std::uint32_t>(std::max(table_.parameterCount(handle_), 0));
    }
    void GetParameterName(std::int32_t index, char* buffer, std::size_t size) const override
    {
        char name[SprockQt::kPluginTextBufferSize] = {};
        table_.parameterName(handle_, index, name);
        std::memcpy(buffer, name, std::min(size, sizeof name));
    }
    float GetParameter(std::int32_t index) const override
    {
        float value = 0.0f;
        table_.getParameter(handle_, index, &value);
        return value;
    }
    PluginParameterProperties GetParameterProperties(std::int32_t index) const override
    {
        PluginParameterProperties properties;
        table_.parameterProperties(handle_, index, &properties);
        return properties;
    }
    void SetParameter(std::int32_t index, float value) override { table_.setParameter(handle_, index, value); }
    PluginChunk GetState(bool) const override { return {}; }
    void SetState(bool, const PluginChunk&) override {}
    void SetChannelLayout(bool, std::int32_t, std::int32_t) override {}
    void* GetNativeHandle() const override { return table_.nativeHandle(handle_); }

protected:
    const PluginAccessTable& table_;
    void* handle_;
};

// The library of a VST 2.4 or own-format description and its entry
// function, or null (a library that does not load is reported by the
// loader, a description of another type here).
QFunctionPointer ResolveEntry(const CustomPluginSubInformation& description, std::int32_t type,
                              const char* formatName, const char* entryName)
{
    QLibrary* library = SprockQt::AcquirePluginLibrary(description.pluginFilePath);
    if (!library)
        return nullptr;
    if (description.pluginType != type) {
        std::cerr << "Tried to create an instance of " << formatName << ", but it is a plug-in type other than "
                  << formatName << "." << std::endl;
        return nullptr;
    }
    return library->resolve(entryName);
}

class HostedVst2 final : public HostedInstance {
public:
    explicit HostedVst2(std::unique_ptr<SprockQt::VSTInstance> vst)
        : HostedInstance(SprockQt::kVst2AccessTable, vst.get()), vst_(std::move(vst))
    {
    }

    PluginChunk GetState(bool preset) const override
    {
        PluginChunk state;
        void* chunk = nullptr;
        const std::intptr_t size = vst_->Dispatch(Vst2::kEffectGetChunk, preset ? 1 : 0, 0, &chunk);
        if (size > 0 && chunk) {
            const auto* bytes = static_cast<const std::uint8_t*>(chunk);
            state.chunk.assign(bytes, bytes + size);
        }
        return state;
    }
    // An empty chunk is handed over too: the effect may read it as a reset.
    void SetState(bool preset, const PluginChunk& state) override
    {
        std::vector<std::uint8_t> chunk = state.chunk;
        vst_->Dispatch(Vst2::kEffectSetChunk, preset ? 1 : 0, static_cast<std::intptr_t>(chunk.size()),
                       chunk.data());
    }
    bool IsEditorOpen() const override { return vst_->IsEditorOpen(); }

private:
    std::unique_ptr<SprockQt::VSTInstance> vst_;
};

class HostedVst2Loader final : public EffectPluginLoader {
public:
    std::unique_ptr<EffectPluginInstance> CreateInstance(const CustomPluginSubInformation& description,
                                                         const EffectPluginSetup& setup) override
    {
        auto entry = reinterpret_cast<Vst2::EntryFunction>(
            ResolveEntry(description, SprockQt::kPluginTypeVst2, "VST 2.4 format", Vst2::kEntryName));
        Vst2::AEffect* effect = entry ? entry(SprockQt::Vst2HostCallback) : nullptr;
        if (!effect)
            return nullptr;
        auto vst = std::make_unique<SprockQt::VSTInstance>();
        vst->SetEffect(effect);
        // Opcode 0 (open) is not sent: the effect is used as it comes.
        vst->Dispatch(Vst2::kEffectSetSamplingRate, 0, 0, nullptr, static_cast<float>(setup.samplingRate));
        vst->Dispatch(Vst2::kEffectSetBlockSize, 0, setup.blockSize);
        vst->Dispatch(Vst2::kEffectMainsChanged, 0, 1);
        return std::make_unique<HostedVst2>(std::move(vst));
    }
};

class HostedVst3 final : public HostedInstance {
public:
    explicit HostedVst3(std::unique_ptr<SprockQt::VST3Instance> vst3)
        : HostedInstance(SprockQt::kVst3AccessTable, vst3.get()), vst3_(std::move(vst3))
    {
    }

    PluginParameterInfo GetParameterInfo(std::int32_t index) const override
    {
        if (index < 0 || index >= vst3_->GetPlugin().GetNumParameters())
            return {};
        const SprockQt::ParameterRecord& parameter = vst3_->GetPlugin().GetParameterInfoByIndex(index);
        return {static_cast<std::int32_t>(parameter.id), parameter.canAutomate, parameter.readOnly,
                parameter.wrapAround};
    }
    PluginChunk GetState(bool) const override
    {
        SprockQt::VST3PluginState state = vst3_->GetState();
        PluginChunk chunk;
        chunk.componentState = std::move(state.componentState);
        chunk.controllerState = std::move(state.controllerState);
        return chunk;
    }
    void SetState(bool, const PluginChunk& state) override
    {
        vst3_->SetState({state.componentState, state.controllerState});
    }
    void SetChannelLayout(bool keepInputArrangement, std::int32_t inputs, std::int32_t outputs) override
    {
        vst3_->GetPlugin().Suspend();
        vst3_->SetChannelLayout(keepInputArrangement, inputs, outputs);
        vst3_->GetPlugin().Resume();
    }
    bool IsEditorOpen() const override { return vst3_->IsEditorOpen(); }

private:
    std::unique_ptr<SprockQt::VST3Instance> vst3_;
};

class HostedVst3Loader final : public EffectPluginLoader {
public:
    std::unique_ptr<EffectPluginInstance> CreateInstance(const CustomPluginSubInformation& description,
                                                         const EffectPluginSetup& setup) override
    {
        auto vst3 =
            SprockQt::VST3Instance::Create(description.pluginFilePath, description.vst3ClassId, SprockQt::GetVst3HostName);
        SprockQt::VST3Plugin& plugin = vst3->GetPlugin();
        plugin.SetSamplingRate(setup.samplingRate);
        plugin.SetBlockSize(setup.blockSize);
        vst3->SetChannelLayout(description.keepInputArrangement, setup.inputChannels, setup.outputChannels);
        plugin.Resume();
        return std::make_unique<HostedVst3>(std::move(vst3));
    }
};

Fx::AudioEffectConfig ConfigOf(const EffectPluginSetup& setup)
{
    Fx::AudioEffectConfig config{};
    config.num_input_channels = static_cast<std::uint32_t>(std::max(setup.inputChannels, 0));
    config.num_output_channels = static_cast<std::uint32_t>(std::max(setup.outputChannels, 0));
    config.sampling_rate = static_cast<std::uint32_t>(std::max(setup.samplingRate, 0));
    config.max_samples_per_process = static_cast<std::uint32_t>(std::max(setup.blockSize, 0));
    return config;
}

class HostedOwnFormat final : public HostedInstance {
public:
    HostedOwnFormat(Fx::AudioEffectPluginInterface* plugin, SprockQt::OwnFormatDescriptions descriptions)
        : HostedInstance(SprockQt::kOwnFormatAccessTable, plugin), plugin_(*plugin),
          descriptions_(std::move(descriptions))
    {
    }

    std::vector<std::pair<std::string, float>> GetConfigParameterDescriptions() const override
    {
        return descriptions_.configParameters;
    }
    std::vector<std::pair<std::string, float>> GetParameterDescriptions() const override
    {
        return descriptions_.parameters;
    }
    std::vector<std::pair<std::string, float>> DescribeParametersWithConfig(
        const std::vector<float>& values, const EffectPluginSetup& setup) const override
    {
        return SprockQt::DescribeOwnFormatEffectWithConfig(plugin_, ConfigOf(setup), values);
    }

private:
    const Fx::AudioEffectPluginInterface& plugin_;
    SprockQt::OwnFormatDescriptions descriptions_;
};

class HostedOwnFormatLoader final : public EffectPluginLoader {
public:
    std::unique_ptr<EffectPluginInstance> CreateInstance(const CustomPluginSubInformation& description,
                                                         const EffectPluginSetup& setup) override
    {
        auto entry = reinterpret_cast<Fx::OwnFormatEntryFunction>(ResolveEntry(
            description, SprockQt::kPluginTypeOwnFormat, "QIV Audio Effect Format", Fx::kOwnFormatEntryName));
        Fx::AudioEffectPluginInterface* plugin = entry ? entry(SprockQt::Vst2HostCallback) : nullptr;
        if (!plugin)
            return nullptr;
        return std::make_unique<HostedOwnFormat>(plugin, SprockQt::DescribeOwnFormatEffect(*plugin, ConfigOf(setup)));
    }
};

} // namespace

std::shared_ptr<EffectPluginLoader> CreateHostedPluginLoader(std::int32_t pluginType)
{
    switch (pluginType) {
    case SprockQt::kPluginTypeVst2: return std::make_shared<HostedVst2Loader>();
    case SprockQt::kPluginTypeVst3: return std::make_shared<HostedVst3Loader>();
    case SprockQt::kPluginTypeOwnFormat: return std::make_shared<HostedOwnFormatLoader>();
    default: return nullptr;
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
