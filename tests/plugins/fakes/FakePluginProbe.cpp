#include "tests/plugins/fakes/FakePluginProbe.h"

namespace QivFakePlugins {

namespace {

struct Probe {
    Vst2Config vst2;
    std::vector<Vst2Call> vst2Calls;
    Qivx::Vst2::HostCallback vst2Host = nullptr;
    int liveEffects = 0;
    std::vector<std::pair<std::int32_t, float>> vst2ParameterSets;
    OwnFormatConfig ownFormat;
    std::vector<std::string> ownFormatEvents;
    std::vector<Qivx::Fx::AudioEffectConfig> ownFormatConfigs;
    std::vector<std::vector<float>> ownFormatConfigValues;
    int liveOwnFormatEffects = 0;
    std::vector<std::string> hapticsEvents;
    AacConfig aac;
    AacSeen aacSeen;
};

Probe& State()
{
    static Probe probe;
    return probe;
}

} // namespace

void Reset()
{
    const int liveEffects = State().liveEffects;
    const int liveOwn = State().liveOwnFormatEffects;
    State() = Probe();
    // Live counts stay true across tests: a leak shows in the next one too.
    State().liveEffects = liveEffects;
    State().liveOwnFormatEffects = liveOwn;
}

Vst2Config& Vst2() { return State().vst2; }
std::vector<Vst2Call>& Vst2Calls() { return State().vst2Calls; }
Qivx::Vst2::HostCallback& Vst2Host() { return State().vst2Host; }
int& LiveEffects() { return State().liveEffects; }
std::vector<std::pair<std::int32_t, float>>& Vst2ParameterSets() { return State().vst2ParameterSets; }
OwnFormatConfig& OwnFormat() { return State().ownFormat; }
std::vector<std::string>& OwnFormatEvents() { return State().ownFormatEvents; }
std::vector<Qivx::Fx::AudioEffectConfig>& OwnFormatConfigs() { return State().ownFormatConfigs; }
std::vector<std::vector<float>>& OwnFormatConfigValues() { return State().ownFormatConfigValues; }
int& LiveOwnFormatEffects() { return State().liveOwnFormatEffects; }
std::vector<std::string>& HapticsEvents() { return State().hapticsEvents; }
AacConfig& Aac() { return State().aac; }
AacSeen& AacCalls() { return State().aacSeen; }

} // namespace QivFakePlugins
