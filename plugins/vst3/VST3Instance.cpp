#include "plugins/vst3/VST3Instance.h"

#include <algorithm>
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

std::int32_t VST3Instance::ParseVersion(const std::string& version)
{
    // Unsigned, so that a plug-in's overlong number wraps instead of
    // overflowing.
    std::uint32_t parts[3] = {0, 0, 0};
    std::size_t at = 0;
    for (std::uint32_t& part : parts) {
        if (at > version.size())
            break;
        const std::size_t end = std::min(version.find('.', at), version.size());
        for (std::size_t i = at; i < end && version[i] >= '0' && version[i] <= '9'; ++i)
            part = part * 10 + static_cast<std::uint32_t>(version[i] - '0');
        at = end + 1;
    }
    return static_cast<std::int32_t>((parts[0] << 16) | (parts[1] << 8) | parts[2]);
}

std::int32_t VST3Instance::GetCategory(const std::vector<std::string>& subCategories)
{
    const auto has = [&](const char* name) {
        return std::find(subCategories.begin(), subCategories.end(), name) != subCategories.end();
    };
    return (has("Fx") ? 2 : 0) + (has("Instrument") ? 4 : 0);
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
