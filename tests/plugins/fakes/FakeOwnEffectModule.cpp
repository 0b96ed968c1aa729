// A QIV Audio Effect Format library of the hosting tests: its effect is
// described by the probe's configuration, and every call is recorded there.
#include <algorithm>
#include <cstring>
#include <string>

#include "tests/plugins/fakes/FakePluginProbe.h"

namespace {

using namespace QivFakePlugins;
using namespace Qivx::Fx;

const char* GetName() { return OwnFormat().name.c_str(); }

std::int32_t GetWorkSize(const AudioEffectConfig*) { return OwnFormat().workSize; }

void* Create(const AudioEffectConfig* config, void* work, std::int32_t size)
{
    OwnFormatEvents().push_back("create " + std::to_string(size));
    OwnFormatConfigs().push_back(*config);
    OwnFormatConfigValues().emplace_back(config->config_values, config->config_values + config->num_config_values);
    ++LiveOwnFormatEffects();
    // The whole area is the effect's to use.
    std::memset(work, 0xAB, static_cast<std::size_t>(size));
    return work;
}

void Destroy(void*)
{
    OwnFormatEvents().push_back("destroy");
    --LiveOwnFormatEffects();
}

void SetParameter(void*, std::uint32_t index, float value)
{
    OwnFormatEvents().push_back("set " + std::to_string(index) + " " + std::to_string(value));
    auto& parameters = OwnFormat().parameters;
    if (index < parameters.size())
        parameters[index].second = value;
}

float GetParameter(void*, std::uint32_t index)
{
    const auto& parameters = OwnFormat().parameters;
    return index < parameters.size() ? parameters[index].second : -1.0f;
}

AudioEffectInterface MakeTable()
{
    AudioEffectInterface table{};
    table.GetName = GetName;
    table.CalculateWorkSize = GetWorkSize;
    table.Create = Create;
    table.Destroy = Destroy;
    table.SetParameter = SetParameter;
    table.GetParameter = GetParameter;
    return table;
}

const AudioEffectInterface kTable = MakeTable();
const AudioEffectVersionedInterface kVersioned = {KFX_INTERFACE_VERSION, &kTable};

// A description array the host did not zero shows in the events.
void Describe(const char* what, const std::vector<std::pair<std::string, float>>& list,
              AudioEffectParameterDesc* descriptions)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(descriptions);
    const bool zeroed = std::all_of(bytes, bytes + list.size() * sizeof *descriptions, [](unsigned char b) {
        return b == 0;
    });
    OwnFormatEvents().push_back(std::string(what) + (zeroed ? " zeroed" : " dirty"));
    for (std::size_t i = 0; i < list.size(); ++i) {
        descriptions[i].name = list[i].first.c_str();
        descriptions[i].value = list[i].second;
    }
}

std::int32_t ParameterCount(void*) { return static_cast<std::int32_t>(OwnFormat().parameters.size()); }

void ParameterDescriptions(void*, AudioEffectParameterDesc* descriptions)
{
    Describe("parameterDescriptions", OwnFormat().parameters, descriptions);
}

std::int32_t ConfigParameterCount(void*) { return static_cast<std::int32_t>(OwnFormat().configParameters.size()); }

void ConfigParameterDescriptions(void*, AudioEffectParameterDesc* descriptions)
{
    Describe("configParameterDescriptions", OwnFormat().configParameters, descriptions);
}

AudioEffectPluginInterface kInterface = {&kVersioned, ParameterCount, ParameterDescriptions, ConfigParameterCount,
                                         ConfigParameterDescriptions};

} // namespace

extern "C" __attribute__((visibility("default"))) AudioEffectPluginInterface* GetInterfaceForQivKestoForgePlugin(
    Qivx::Vst2::HostCallback)
{
    return OwnFormat().noInterface ? nullptr : &kInterface;
}
