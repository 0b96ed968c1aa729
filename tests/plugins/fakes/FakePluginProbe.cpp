#include "tests/plugins/fakes/FakePluginProbe.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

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

namespace {

std::string SharedFolder()
{
    const char* folder = std::getenv(kAacProbeVariable);
    return folder != nullptr ? folder : "";
}

} // namespace

void ShareAac(const std::string& folder)
{
    const AacConfig& config = Aac();
    std::ofstream out(folder + "/config", std::ios::trunc);
    out << config.result << ' ' << config.claimedSize << ' ' << config.bufferUnits << ' ' << config.encoded.size();
    for (const std::uint8_t byte : config.encoded)
        out << ' ' << int(byte);
    out << '\n';
    std::remove((folder + "/seen").c_str());
}

void TakeAacSeen(const std::string& folder)
{
    std::ifstream in(folder + "/seen");
    AacSeen seen;
    std::size_t samples = 0;
    if (!(in >> seen.calls >> seen.frames >> seen.outputUnits >> samples))
        return;
    for (std::uint8_t& byte : seen.config) {
        int value = 0;
        in >> value;
        byte = static_cast<std::uint8_t>(value);
    }
    seen.samples.resize(samples);
    for (std::int16_t& sample : seen.samples)
        in >> sample;
    seen.calls += AacCalls().calls;
    AacCalls() = std::move(seen);
}

void LoadSharedAac()
{
    const std::string folder = SharedFolder();
    std::ifstream in(folder + "/config");
    AacConfig config;
    std::size_t count = 0;
    if (folder.empty() || !(in >> config.result >> config.claimedSize >> config.bufferUnits >> count))
        return;
    config.encoded.resize(count);
    for (std::uint8_t& byte : config.encoded) {
        int value = 0;
        in >> value;
        byte = static_cast<std::uint8_t>(value);
    }
    Aac() = std::move(config);
}

void SaveAacSeen()
{
    const std::string folder = SharedFolder();
    if (folder.empty())
        return;
    const AacSeen& seen = AacCalls();
    std::ofstream out(folder + "/seen", std::ios::trunc);
    out << seen.calls << ' ' << seen.frames << ' ' << seen.outputUnits << ' ' << seen.samples.size();
    for (const std::uint8_t byte : seen.config)
        out << ' ' << int(byte);
    for (const std::int16_t sample : seen.samples)
        out << ' ' << sample;
    out << '\n';
}

} // namespace QivFakePlugins
