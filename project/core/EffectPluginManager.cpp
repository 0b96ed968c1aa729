#include "project/core/EffectPluginManager.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>

#include "build/convert/IKfEffectPluginHost.h"
#include "plugins/PluginLibraryCache.h"
#include "plugins/PluginModulePath.h"
#include "plugins/vst2/VSTInstance.h"
#include "plugins/vst3/VST3Instance.h"
#include "project/core/EffectPluginHosting.h"
#include "runtime/plugin/PluginBridgeRecords.h"
#include "runtime/plugin/PluginPreviewRecords.h"
#include "runtime/plugin/Vst3ProcessLists.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using PluginPreview::PluginPreviewRecordVst2;
using PluginPreview::PluginPreviewRecordVst3;
using Parameters = std::vector<std::pair<std::string, float>>;

constexpr std::int32_t kInitialChannels = 8;
constexpr std::int32_t kInitialSamplingRate = 48000;
// VST 2.4 and VST 3 plug-ins are always prepared at this rate; every type
// at this block size.
constexpr std::int32_t kVstSamplingRate = 48000;
constexpr std::int32_t kBlockSize = 256;

// Plug-ins report refused calls by throwing; the manager's callers (reading,
// relinking, editing, scripts, the preview) get its failure value and the
// reason goes to the error stream, as the libraries' loaders report theirs.
void ReportPluginFailure(const std::string& what, const char* reason)
{
    std::cerr << "[EffectPluginManager] " << what << ": " << reason << std::endl;
}

// Runs a call into a plug-in; what it throws is reported under the text that
// `what` makes (only made then), and gives false.
template <class What, class Call>
bool CallReportingFailure(What&& what, Call&& call)
{
    try {
        call();
        return true;
    } catch (const std::exception& error) {
        ReportPluginFailure(what(), error.what());
    } catch (...) {
        ReportPluginFailure(what(), "an unknown error");
    }
    return false;
}

// The parameters an own-format instance described when it was made.
struct OwnFormatParameterRecord {
    std::uint64_t instanceId = 0;
    Parameters parameterDescriptions;
    Parameters configParameterDescriptions;
};

// One slot of the instance table, with a copy of the description it was
// made from.
struct InstanceSlot {
    std::int32_t type = 0;
    std::unique_ptr<EffectPluginInstance> instance;
    CustomPluginSubInformation description;
};

// A VST 2.4 preview record with the parameter values it points at.
struct Vst2PreviewRecord {
    PluginPreviewRecordVst2 record{};
    std::vector<float> values;
};

void CopyName(const std::string& name, char (&field)[PluginPreview::kPreviewNameSize])
{
    const std::size_t length = std::min(name.size(), sizeof field - 1);
    std::copy_n(name.data(), length, field);
    field[length] = '\0';
}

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

    Impl() : buildHost_(*this)
    {
        for (std::int32_t type : {kEffectPluginVst2, kEffectPluginVst3, kEffectPluginOwnFormat})
            loaders_[type] = CreateHostedPluginLoader(type);
    }
    ~Impl()
    {
        ReleaseAll();
        SprockQt::ClearPluginLibraryCache();
    }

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
        std::lock_guard<std::recursive_mutex> lock(mutex_);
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
        setup.samplingRate = type == kEffectPluginOwnFormat ? samplingRate_ : kVstSamplingRate;
        setup.blockSize = kBlockSize;
        setup.keepInputArrangement = description.keepInputArrangement;
        std::unique_ptr<EffectPluginInstance> instance;
        Parameters parameters;
        Parameters configParameters;
        const auto what = [&] { return "Failed to create an instance of \"" + description.effectName + "\""; };
        if (!CallReportingFailure(what, [&] {
                instance = loader->second->CreateInstance(description, setup);
                if (instance && type == kEffectPluginOwnFormat) {
                    parameters = instance->GetParameterDescriptions();
                    configParameters = instance->GetConfigParameterDescriptions();
                }
            }) ||
            !instance)
            return 0;
        slots_.push_back({type, std::move(instance), description});
        const std::uint64_t id = firstId_ + slots_.size() - 1;
        if (type == kEffectPluginOwnFormat)
            ownFormatRecords_.push_back({id, std::move(parameters), std::move(configParameters)});
        return id;
    }

    // The live slot of the id; null for 0, beyond the table or released.
    // The caller holds the lock.
    const InstanceSlot* Slot(std::uint64_t id) const
    {
        if (id < firstId_ || id - firstId_ >= slots_.size())
            return nullptr;
        const InstanceSlot& slot = slots_[id - firstId_];
        return slot.instance ? &slot : nullptr;
    }

    // Runs `call` with the live slot of the id under the lock; `failure`
    // when there is none or the plug-in throws.
    template <class Result, class Call>
    Result WithSlot(std::uint64_t id, const char* what, Result failure, Call&& call) const
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        const InstanceSlot* slot = Slot(id);
        if (!slot)
            return failure;
        Result result = failure;
        const auto describe = [&] { return std::string(what) + " of plug-in instance " + std::to_string(id); };
        if (!CallReportingFailure(describe, [&] { result = call(*slot); }))
            return failure;
        return result;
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
        PluginChunk state;
        if (!CallReportingFailure([&] { return "Failed to read the state of plug-in instance " + std::to_string(id); },
                                  [&] { state = slot->instance->GetState(preset); }))
            return result;
        if (slot->type == kEffectPluginVst2) {
            result.chunk = std::move(state.chunk);
        } else {
            result.componentState = std::move(state.componentState);
            result.controllerState = std::move(state.controllerState);
        }
        return result;
    }

    void* CreatePreviewRecord(const InstanceSlot& slot, std::int32_t first, std::int32_t second)
    {
        void* native = slot.instance->GetNativeHandle();
        if (!native)
            return nullptr;
        if (slot.type == kEffectPluginVst2) {
            Vst2::AEffect* effect = static_cast<SprockQt::VSTInstance*>(native)->GetEffect();
            auto entry = std::make_unique<Vst2PreviewRecord>();
            entry->record.effect = effect;
            const std::int32_t count = effect ? std::max(effect->numParams, 0) : 0;
            // The bridge hands every value to the plug-in: they start as the
            // plug-in's own, so a preview begins where the editor left it.
            entry->values.resize(static_cast<std::size_t>(count));
            for (std::int32_t index = 0; index < count && effect->getParameter; ++index)
                entry->values[static_cast<std::size_t>(index)] = effect->getParameter(effect, index);
            entry->record.parameterValues = entry->values.empty() ? nullptr : entry->values.data();
            entry->record.parameterCount = count;
            CopyName(slot.description.previewName, entry->record.previewName);
            vst2PreviewRecords_.push_back(std::move(entry));
            return Registered(&vst2PreviewRecords_.back()->record);
        }
        if (slot.type != kEffectPluginVst3)
            return nullptr;
        const SprockQt::VST3Plugin& plugin = static_cast<SprockQt::VST3Instance*>(native)->GetPlugin();
        auto record = std::make_unique<PluginPreviewRecordVst3>();
        record->component = plugin.GetComponent();
        record->audioProcessor = plugin.GetAudioProcessor();
        record->editController = plugin.GetEditController();
        record->midiMapping = plugin.GetMidiMapping();
        record->inputParameterChanges = plugin.GetInputParameterChanges();
        record->inputEvents = plugin.GetInputEvents();
        record->audioInputBuses = plugin.GetAudioInputBusBuffers();
        record->audioInputBusCount = plugin.GetNumBuses(Vst3::kAudio, Vst3::kInput);
        record->audioOutputBuses = plugin.GetAudioOutputBusBuffers();
        record->audioOutputBusCount = plugin.GetNumBuses(Vst3::kAudio, Vst3::kOutput);
        CopyName(plugin.GetEffectName(), record->effectName);
        const auto [inputs, outputs] = plugin.GetAudioBusInfos();
        record->second = second;
        record->inputChannels = inputs.empty() ? 0 : inputs.front().channelCount;
        record->outputChannels = outputs.empty() ? 0 : outputs.front().channelCount;
        record->first = first;
        vst3PreviewRecords_.push_back(std::move(record));
        return Registered(vst3PreviewRecords_.back().get());
    }

    // The runtime's bridges call only through records registered as live.
    static void* Registered(void* record)
    {
        if (qivKfxBridge_RegisterRecord(record) == 0) {
            ReportPluginFailure("Refused a preview record", "256 records are live already");
            return nullptr;
        }
        return record;
    }

    void ReleaseAll()
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // The records point into the instances that go now: no bridge calls
        // through them from here on.
        for (const auto& entry : vst2PreviewRecords_)
            qivKfxBridge_UnregisterRecord(&entry->record);
        for (const auto& record : vst3PreviewRecords_)
            qivKfxBridge_UnregisterRecord(record.get());
        vst2PreviewRecords_.clear();
        vst3PreviewRecords_.clear();
        ownFormatRecords_.clear();
        for (InstanceSlot& slot : slots_) {
            slot.instance.reset();
            slot.type = 0;
        }
        firstId_ += slots_.size();
        slots_.clear();
    }

    mutable std::recursive_mutex mutex_;
    std::vector<CustomPluginSubInformation> registered_;
    std::vector<PluginKey> keys_;
    const CustomPluginSubInformation blank_{};
    // Slot n holds the instance with id firstId_ + n.
    std::vector<InstanceSlot> slots_;
    std::uint64_t firstId_ = 1;
    std::vector<OwnFormatParameterRecord> ownFormatRecords_;
    std::vector<std::unique_ptr<Vst2PreviewRecord>> vst2PreviewRecords_;
    std::vector<std::unique_ptr<PluginPreviewRecordVst3>> vst3PreviewRecords_;
    std::vector<void*> previewPlugins_;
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
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex_);
    impl_->keys_.push_back(description.GetKey());
    impl_->registered_.push_back(std::move(description));
}

void EffectPluginManager::SetPluginLoader(std::int32_t pluginType, std::shared_ptr<EffectPluginLoader> loader)
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex_);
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
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex_);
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
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex_);
    return impl_->FindPluginInformation({effectName, vendorName, pluginType, std::string()}).availability;
}

std::uint32_t EffectPluginManager::GetParameterCount(std::uint64_t id) const
{
    return impl_->WithSlot(id, "Failed to count the parameters", std::uint32_t{0},
                           [](const InstanceSlot& slot) { return slot.instance->GetParameterCount(); });
}

std::string EffectPluginManager::GetParameterName(std::uint64_t id, std::int32_t index) const
{
    return impl_->WithSlot(id, "Failed to read a parameter name", std::string(), [&](const InstanceSlot& slot) {
        char buffer[EffectPluginInstance::kParameterNameSize] = {};
        slot.instance->GetParameterName(index, buffer, sizeof buffer);
        // A plug-in may fill the whole buffer without a terminator.
        std::string name(buffer, sizeof buffer);
        name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
        return name;
    });
}

float EffectPluginManager::GetParameterValue(std::uint64_t id, std::int32_t index) const
{
    return impl_->WithSlot(id, "Failed to read a parameter", 0.0f,
                           [&](const InstanceSlot& slot) { return slot.instance->GetParameter(index); });
}

PluginParameterInfo EffectPluginManager::GetPluginParameterInfo(std::uint64_t id, std::int32_t index) const
{
    return impl_->WithSlot(id, "Failed to describe a parameter", PluginParameterInfo(),
                           [&](const InstanceSlot& slot) { return slot.instance->GetParameterInfo(index); });
}

PluginParameterProperties EffectPluginManager::GetParameterProperties(std::uint64_t id, std::int32_t index) const
{
    return impl_->WithSlot(id, "Failed to describe a parameter", PluginParameterProperties(),
                           [&](const InstanceSlot& slot) {
                               PluginParameterProperties properties = slot.instance->GetParameterProperties(index);
                               properties.automatable = properties.automatable ? 1 : 0;
                               properties.readOnly = properties.readOnly ? 1 : 0;
                               properties.bypass = properties.bypass ? 1 : 0;
                               return properties;
                           });
}

void EffectPluginManager::SetParameterValue(std::uint64_t id, std::int32_t index, float value)
{
    impl_->WithSlot(id, "Failed to set a parameter", false, [&](const InstanceSlot& slot) {
        slot.instance->SetParameter(index, value);
        return true;
    });
}

bool EffectPluginManager::IsEditorOpen(std::uint64_t id) const
{
    return impl_->WithSlot(id, "Failed to ask for the editor", false,
                           [](const InstanceSlot& slot) { return slot.instance->IsEditorOpen(); });
}

PluginChunk EffectPluginManager::GetPluginState(std::uint64_t id, bool preset) const
{
    return impl_->GetPluginState(id, preset);
}

void EffectPluginManager::RestorePluginState(std::uint64_t id, bool preset, const PluginChunk& state)
{
    impl_->WithSlot(id, "Failed to restore the state", false, [&](const InstanceSlot& slot) {
        PluginChunk typed;
        typed.type = slot.type;
        if (slot.type == kEffectPluginVst2) {
            typed.chunk = state.chunk;
        } else if (slot.type == kEffectPluginVst3) {
            typed.componentState = state.componentState;
            typed.controllerState = state.controllerState;
        } else {
            return false;
        }
        slot.instance->SetState(preset, typed);
        return true;
    });
}

std::vector<std::pair<std::string, float>> EffectPluginManager::GetConfigParameterDescriptions(std::uint64_t id) const
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex_);
    for (const OwnFormatParameterRecord& record : impl_->ownFormatRecords_)
        if (record.instanceId == id)
            return record.configParameterDescriptions;
    return {};
}

std::vector<std::pair<std::string, float>> EffectPluginManager::GetParameterDescriptions(std::uint64_t id) const
{
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex_);
    for (const OwnFormatParameterRecord& record : impl_->ownFormatRecords_)
        if (record.instanceId == id)
            return record.parameterDescriptions;
    return {};
}

std::vector<std::pair<std::string, float>> EffectPluginManager::GetParameterDescriptionsWithConfig(
    std::uint64_t id, std::vector<float> values) const
{
    return impl_->WithSlot(id, "Failed to describe the parameters", Parameters(), [&](const InstanceSlot& slot) {
        EffectPluginSetup setup;
        setup.inputChannels = impl_->inputChannels_;
        setup.outputChannels = impl_->outputChannels_;
        setup.samplingRate = impl_->samplingRate_;
        setup.blockSize = kBlockSize;
        return slot.type == kEffectPluginOwnFormat ? slot.instance->DescribeParametersWithConfig(values, setup)
                                                   : Parameters();
    });
}

void* EffectPluginManager::CreatePreviewRecord(std::uint64_t id, std::int32_t first, std::int32_t second)
{
    return impl_->WithSlot(id, "Failed to make a preview record", static_cast<void*>(nullptr),
                           [&](const InstanceSlot& slot) { return impl_->CreatePreviewRecord(slot, first, second); });
}

std::vector<void*>& EffectPluginManager::GetPreviewPluginList() { return impl_->previewPlugins_; }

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
        CallReportingFailure(
            [&] {
                return "Failed to change the channels of plug-in instance " + std::to_string(impl_->firstId_ + index);
            },
            [&] { slot.instance->SetChannelLayout(slot.description.keepInputArrangement, inputs, outputs); });
    }
    for (const auto& record : impl_->vst3PreviewRecords_)
        record->outputChannels = outputs;
}

void EffectPluginManager::SetAudioFormat(std::int32_t channelCount, std::int32_t samplingRate)
{
    SetChannelCount(channelCount, channelCount);
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex_);
    impl_->samplingRate_ = samplingRate;
}

std::int32_t EffectPluginManager::GetInputChannelCount() const { return impl_->inputChannels_; }

std::int32_t EffectPluginManager::GetOutputChannelCount() const { return impl_->outputChannels_; }

std::int32_t EffectPluginManager::GetSamplingRate() const { return impl_->samplingRate_; }

void EffectPluginManager::ReleaseAllPluginInstances() { impl_->ReleaseAll(); }

KfMakeBinary::IKfEffectPluginHost* EffectPluginManager::GetBuildPluginHost() { return &impl_->buildHost_; }

std::int32_t ToInstanceIdField(std::uint64_t id)
{
    if (id <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return static_cast<std::int32_t>(id);
    std::cerr << "[EffectPluginManager] Plug-in instance " << id
              << " cannot be kept in a 32-bit instance id; the effect keeps no instance" << std::endl;
    return 0;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
