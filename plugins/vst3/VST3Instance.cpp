#include "plugins/vst3/VST3Instance.h"

#include <stdexcept>

namespace Qivx::SprockQt {

std::unique_ptr<VST3Instance> VST3Instance::Create(const std::string& modulePath, const std::string& classIdText,
                                                   const HostNameFunction& hostName)
{
    std::unique_ptr<VST3Instance> instance(new VST3Instance);
    instance->factory_ = VST3PluginFactory::Open(modulePath);
    const ConvertedClassId classId = ConvertClassIdText(classIdText, true);
    if (!classId.valid)
        throw std::runtime_error("Failed to convert ClassID");
    instance->plugin_ = instance->factory_->CreateByID(classId.id, hostName);
    for (std::int32_t unit = 0; unit < instance->plugin_->GetNumUnits(); ++unit) {
        const UnitRecord& record = instance->plugin_->GetUnitInfoByIndex(unit);
        instance->programs_.insert(instance->programs_.end(), record.programs.begin(), record.programs.end());
    }
    return instance;
}

VST3Instance::~VST3Instance()
{
    programs_.clear();
    plugin_.reset();
    factory_.reset();
}

bool VST3Instance::SetChannelLayout(bool keepInputArrangement, std::int32_t inputs, std::int32_t outputs)
{
    auto [inputBuses, outputBuses] = plugin_->GetAudioBusInfos();
    const Vst3::SpeakerArrangement inputArrangement = SpeakerArrangementForChannels(inputs);
    const Vst3::SpeakerArrangement outputArrangement = SpeakerArrangementForChannels(outputs);
    if (!keepInputArrangement) {
        // A side-chain input follows the main input.
        for (std::size_t bus = 0; bus < inputBuses.size() && bus < 2; ++bus)
            inputBuses[bus].speakerArrangement = inputArrangement;
    }
    if (!outputBuses.empty())
        outputBuses[0].speakerArrangement = outputArrangement;
    return plugin_->SetAudioBusesActive(inputBuses, outputBuses);
}

Vst3::SpeakerArrangement SpeakerArrangementForChannels(std::int32_t channels)
{
    namespace Arr = Vst3::SpeakerArr;
    switch (channels) {
    case 1:
        return Arr::kMono;
    case 2:
        return Arr::kStereo;
    case 3:
        return Arr::k30Cine;
    case 4:
        return Arr::k40Cine;
    case 5:
        return Arr::k50;
    case 6:
        return Arr::k51;
    case 7:
        return Arr::k61Cine;
    case 8:
        return Arr::k71Cine;
    case 12:
        return Arr::k71_4;
    case 16:
        return Arr::kAmbi3rdOrderACN;
    default:
        return Arr::kEmpty;
    }
}

std::string GetVst3HostName(Vst3::IPluginFactory*, const Vst3::PFactoryInfo&, const VST3ClassInfo&)
{
    return "QIVTONE/QivKestoForge";
}

} // namespace Qivx::SprockQt
