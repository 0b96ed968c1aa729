#include "project/core/EffectPluginManager.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <map>
#include <mutex>

#include "build/convert/IKfEffectPluginHost.h"
#include "plugins/PluginModulePath.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

constexpr std::int32_t kInitialChannels = 8;
constexpr std::int32_t kInitialSamplingRate = 48000;
// Types 2 and 3 are always prepared at this rate and block size.
constexpr std::int32_t kHostedSamplingRate = 48000;
constexpr std::int32_t kBlockSize = 256;

// Plug-ins report refused calls by throwing; the manager's callers (reading,
// relinking, editing, scripts) get its failure value and the reason goes to
// the error stream, as the libraries' loaders report theirs.
void ReportPluginFailure(const std::string& what, const char* reason)
{
    std::cerr << "[EffectPluginManager] " << what << ": " << reason << std::endl;
}

// Runs a call into a plug-in; what it throws is reported under `what`, and
// gives false.
template <class Call>
bool CallReportingFailure(const std::string& what, Call&& call)
{
    try {
        call();
        return true;
    } catch (const std::exception& error) {
        ReportPluginFailure(what, error.what());
    } catch (...) {
        ReportPluginFailure(what, "an unknown error");
    }
    return false;
}

// One slot of the instance table; a released slot holds type 0 and nothing.
struct InstanceSlot {
    std::int32_t type = 0;
    std::unique_ptr<EffectPluginInstance> instance;
    // Whether the description it was made from keeps the plug-in's input buses.
    bool keepInputArrangement = false;
};

} // namespace

class EffectPluginManager::Impl {
public:
    // Serves the build's reads of plug-in states.
    class BuildHost : public KfMakeBinary::IKfEffectPluginHost {
    public:
        explicit BuildHost(const Impl& impl) : impl_(impl) {}
        std::vector<std::uint8_t> GetPluginState(std::uint64_t id, bool preset) const override
        {
            PluginChunk state = impl_.GetPluginState(id, preset);
            return state.type == kEffectPluginVst2 ? std::move(state.chunk) : std::move(state.controllerState);
        }

    private:
        const Impl& impl_;
    };

    Impl() : buildHost_(*this) {}
    ~Impl() { ReleaseAll(); }

    const CustomPluginSubInformation& FindPluginInformation(const PluginKey& key) const
    {
        for (const CustomPluginSubInformation& description : registered_) {
            if (description.excluded || description.effectName != key.effectName ||
                description.vendorName != key.vendorName || description.pluginType != key.pluginType)
                continue;
            if (!key.pluginFileHash.empty() && description.pluginFileHash != key.pluginFileHash)
                continue;
            return description;
        }
        return blank_;
    }

    std::uint64_t CreatePluginInstance(const CustomPluginSubInformation& description)
    {
        if (description == blank_)
            return 0;
        const std::int32_t type = description.pluginType;
        if (type != kEffectPluginVst2 && type != kEffectPluginVst3 && type != kEffectPluginOwnFormat)
            return 0;
        auto loader = loaders_.find(type);
        if (loader == loaders_.end() || !loader->second)
            return 0;
        // The library to load comes only from the registered description,
        // and may name no file but the one it was registered for.
        const std::string pathProblem = SprockQt::CheckPluginModulePath(description.pluginFilePath);
        if (!pathProblem.empty()) {
            ReportPluginFailure("Refused to load \"" + description.effectName + "\"", pathProblem.c_str());
            return 0;
        }
        EffectPluginSetup setup;
        setup.inputChannels = inputChannels_;
        setup.outputChannels = outputChannels_;
        setup.samplingRate = type == kEffectPluginOwnFormat ? samplingRate_ : kHostedSamplingRate;
        setup.blockSize = kBlockSize;
        setup.keepInputArrangement = description.keepInputArrangement;
        std::unique_ptr<EffectPluginInstance> instance;
        if (!CallReportingFailure("Failed to create an instance of \"" + description.effectName + "\"",
                                  [&] { instance = loader->second->CreateInstance(description, setup); }) ||
            !instance)
            return 0;
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        slots_.push_back({type, std::move(instance), description.keepInputArrangement});
        return slots_.size();
    }

    // The live slot of the id; null for 0, beyond the table or released.
    // The caller holds the lock.
    const InstanceSlot* Slot(std::uint64_t id) const
    {
        if (id == 0 || id > slots_.size())
            return nullptr;
        const InstanceSlot& slot = slots_[id - 1];
        return slot.instance ? &slot : nullptr;
    }

    PluginChunk GetPluginState(std::uint64_t id, bool preset) const
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        PluginChunk result;
        const InstanceSlot* slot = Slot(id);
        if (!slot)
            return result;
        result.type = slot->type;
        if (slot->type != kEffectPluginVst2 && slot->type != kEffectPluginVst3)
            return result;
        PluginChunk state = slot->instance->GetState(preset);
        if (slot->type == kEffectPluginVst2) {
            result.chunk = std::move(state.chunk);
        } else {
            result.componentState = std::move(state.componentState);
            result.controllerState = std::move(state.controllerState);
        }
        return result;
    }

    void ReleaseAll()
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        for (InstanceSlot& slot : slots_) {
            slot.instance.reset();
            slot.type = 0;
        }
        slots_.clear();
    }

    mutable std::recursive_mutex mutex_;
    std::vector<CustomPluginSubInformation> registered_;
    std::vector<PluginKey> keys_;
    const CustomPluginSubInformation blank_{};
    std::vector<InstanceSlot> slots_;
    std::map<std::int32_t, std::shared_ptr<EffectPluginLoader>> loaders_;
    std::int32_t inputChannels_ = kInitialChannels;
    std::int32_t outputChannels_ = kInitialChannels;
    std::int32_t samplingRate_ = kInitialSamplingRate;
    BuildHost buildHost_;
};

EffectPluginManager::EffectPluginManager() : impl_(std::make_unique<Impl>()) {}

EffectPluginManager::~EffectPluginManager() = default;

void EffectPluginManager::RegisterPlugin(CustomPluginSubInformation description)
{
    impl_->keys_.push_back(description.GetKey());
    impl_->registered_.push_back(std::move(description));
}

void EffectPluginManager::SetPluginLoader(std::int32_t pluginType, std::shared_ptr<EffectPluginLoader> loader)
{
    impl_->loaders_[pluginType] = std::move(loader);
}

const std::vector<CustomPluginSubInformation>& EffectPluginManager::GetPluginList() const
{
    return impl_->registered_;
}

const std::vector<PluginKey>& EffectPluginManager::GetPluginKeyList() const { return impl_->keys_; }

const std::vector<std::string>& EffectPluginManager::GetBrandedPluginNames()
{
    static const std::vector<std::string> names{"AE600_for_QIVTONE", "FutzBox_for_QIVTONE", "ML4000_ML1_for_QIVTONE",
                                                "SA2_for_QIVTONE"};
    return names;
}

std::uint64_t EffectPluginManager::GetPluginIDWithCreatePluginIntance(const std::string& effectName,
                                                                      const std::string& vendorName,
                                                                      std::int32_t pluginType,
                                                                      const std::string& pluginFileHash)
{
    return impl_->CreatePluginInstance(
        impl_->FindPluginInformation({effectName, vendorName, pluginType, pluginFileHash}));
}

std::int32_t EffectPluginManager::GetPluginType(std::uint64_t id) const
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex_);
    const InstanceSlot* slot = impl_->Slot(id);
    return slot ? slot->type : 0;
}

std::int32_t EffectPluginManager::GetPluginAvailability(const std::string& effectName, const std::string& vendorName,
                                                        std::int32_t pluginType) const
{
    return impl_->FindPluginInformation({effectName, vendorName, pluginType, std::string()}).availability;
}

std::uint32_t EffectPluginManager::GetParameterCount(std::uint64_t id) const
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex_);
    const InstanceSlot* slot = impl_->Slot(id);
    return slot ? slot->instance->GetParameterCount() : 0;
}

std::string EffectPluginManager::GetParameterName(std::uint64_t id, std::int32_t index) const
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex_);
    const InstanceSlot* slot = impl_->Slot(id);
    if (!slot)
        return std::string();
    char buffer[EffectPluginInstance::kParameterNameSize] = {};
    slot->instance->GetParameterName(index, buffer, sizeof buffer);
    // A plug-in may fill the whole buffer without a terminator.
    std::string name(buffer, sizeof buffer);
    name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
    return name;
}

float EffectPluginManager::GetParameterValue(std::uint64_t id, std::int32_t index) const
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex_);
    const InstanceSlot* slot = impl_->Slot(id);
    return slot ? slot->instance->GetParameter(index) : 0.0f;
}

PluginParameterInfo EffectPluginManager::GetPluginParameterInfo(std::uint64_t id, std::int32_t index) const
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex_);
    const InstanceSlot* slot = impl_->Slot(id);
    return slot ? slot->instance->GetParameterInfo(index) : PluginParameterInfo();
}

void EffectPluginManager::SetParameterValue(std::uint64_t id, std::int32_t index, float value)
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex_);
    if (const InstanceSlot* slot = impl_->Slot(id))
        slot->instance->SetParameter(index, value);
}

PluginChunk EffectPluginManager::GetPluginState(std::uint64_t id, bool preset) const
{
    return impl_->GetPluginState(id, preset);
}

void EffectPluginManager::RestorePluginState(std::uint64_t id, bool preset, const PluginChunk& state)
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex_);
    const InstanceSlot* slot = impl_->Slot(id);
    if (!slot)
        return;
    PluginChunk typed;
    typed.type = slot->type;
    if (slot->type == kEffectPluginVst2) {
        typed.chunk = state.chunk;
    } else if (slot->type == kEffectPluginVst3) {
        typed.componentState = state.componentState;
        typed.controllerState = state.controllerState;
    } else {
        return;
    }
    slot->instance->SetState(preset, typed);
}

std::vector<std::pair<std::string, float>> EffectPluginManager::GetConfigParameterDescriptions(std::uint64_t id) const
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex_);
    const InstanceSlot* slot = impl_->Slot(id);
    if (!slot || slot->type != kEffectPluginOwnFormat)
        return {};
    return slot->instance->GetConfigParameterDescriptions();
}

std::vector<std::pair<std::string, float>> EffectPluginManager::GetParameterDescriptions(std::uint64_t id) const
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex_);
    const InstanceSlot* slot = impl_->Slot(id);
    if (!slot || slot->type != kEffectPluginOwnFormat)
        return {};
    return slot->instance->GetParameterDescriptions();
}

void EffectPluginManager::SetChannelCount(std::int32_t inputs, std::int32_t outputs)
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex_);
    if (inputs == impl_->inputChannels_ && outputs == impl_->outputChannels_)
        return;
    impl_->inputChannels_ = inputs;
    impl_->outputChannels_ = outputs;
    for (std::size_t index = 0; index < impl_->slots_.size(); ++index) {
        const InstanceSlot& slot = impl_->slots_[index];
        if (slot.type != kEffectPluginVst3 || !slot.instance)
            continue;
        // One instance that refuses its new buses keeps the others going.
        CallReportingFailure("Failed to change the channels of plug-in instance " + std::to_string(index + 1),
                             [&] { slot.instance->SetChannelLayout(slot.keepInputArrangement, inputs, outputs); });
    }
}

void EffectPluginManager::SetAudioFormat(std::int32_t channelCount, std::int32_t samplingRate)
{
    SetChannelCount(channelCount, channelCount);
    impl_->samplingRate_ = samplingRate;
}

std::int32_t EffectPluginManager::GetInputChannelCount() const { return impl_->inputChannels_; }

std::int32_t EffectPluginManager::GetOutputChannelCount() const { return impl_->outputChannels_; }

std::int32_t EffectPluginManager::GetSamplingRate() const { return impl_->samplingRate_; }

void EffectPluginManager::ReleaseAllPluginInstances() { impl_->ReleaseAll(); }

KfMakeBinary::IKfEffectPluginHost* EffectPluginManager::GetBuildPluginHost() { return &impl_->buildHost_; }

} // namespace Qivx::Zel2::QivKestoForge::KfCore
