#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/plugin/AudioEffectFormat.h"
#include "runtime/plugin/Vst2Effect.h"

// What the fake VST 2.4, own-format, haptics and AAC libraries are asked to
// be, and what they saw. A shared library of its own, so that it outlives
// the fakes that are unloaded.
namespace QivFakePlugins {

struct Vst2Config {
    // Null from the entry function.
    bool noEffect = false;
    std::vector<std::string> parameterNames;
    std::vector<float> values;
    std::string effectName = "Echo";
    std::string vendor = "Maker";
    std::string product = "Echo Deluxe";
    // Every parameter display.
    std::string display = "-6 dB";
    std::intptr_t vendorVersion = 1234;
    std::intptr_t category = 1;
    std::int32_t numPrograms = 0;
    std::vector<std::string> programNames;
    // Whether program names are given by index (opcode 29).
    bool indexedProgramNames = true;
    std::int32_t flags = 0;
    std::vector<std::uint8_t> chunk;
    std::intptr_t editorOpenResult = 1;
    Qivx::Vst2::EditorRect rect{10, 20, 310, 420};
    // Written past the end of every text the fake is asked for, so that a
    // host that gave no room behind a buffer is caught.
    std::size_t overrun = 0;
};

// One dispatcher call: opcode, index, value and float; the bytes a set-chunk
// call handed over.
struct Vst2Call {
    std::int32_t opcode = 0;
    std::int32_t index = 0;
    std::intptr_t value = 0;
    float option = 0.0f;
    std::vector<std::uint8_t> data;
};

struct OwnFormatConfig {
    bool noInterface = false;
    std::string name = "Maker/Gain";
    std::vector<std::pair<std::string, float>> configParameters{{"Size", 2.0f}, {"Mode", 1.0f}};
    std::vector<std::pair<std::string, float>> parameters{{"Gain", 0.5f}, {"Mix", 1.0f}, {"Tone", 0.25f}};
    std::int32_t workSize = 64;
};

struct AacConfig {
    std::int32_t result = 0;
    // The bytes the encoder puts into the output.
    std::vector<std::uint8_t> encoded{'f', 'a', 'k', 'e'};
    // The size it claims to have written; -1 means the bytes' count.
    std::int32_t claimedSize = -1;
    std::int32_t bufferUnits = 16;
};

struct AacSeen {
    std::int32_t calls = 0;
    std::uint8_t config[40] = {};
    std::int32_t frames = 0;
    std::vector<std::int16_t> samples;
    std::int32_t outputUnits = 0;
};

// Back to the defaults, with nothing seen.
void Reset();

Vst2Config& Vst2();
std::vector<Vst2Call>& Vst2Calls();
// The host callback the last entry call was given.
Qivx::Vst2::HostCallback& Vst2Host();
// Effects made and not closed.
int& LiveEffects();
// Values the effect's setParameter was given: index and value.
std::vector<std::pair<std::int32_t, float>>& Vst2ParameterSets();

OwnFormatConfig& OwnFormat();
// "create", "destroy", "configParameterCount", "parameterDescriptions
// zeroed" and the like, in call order.
std::vector<std::string>& OwnFormatEvents();
// The configuration each create was given, and its values.
std::vector<Qivx::Fx::AudioEffectConfig>& OwnFormatConfigs();
std::vector<std::vector<float>>& OwnFormatConfigValues();
// Effects created and not destroyed.
int& LiveOwnFormatEffects();

// "release <name>" for each haptics plug-in released.
std::vector<std::string>& HapticsEvents();

AacConfig& Aac();
AacSeen& AacCalls();

// The AAC library is called in a process of its own: what it is asked to
// be and what it saw pass through files in the folder that the variable
// below names, which that process inherits. The test side shares the
// configuration before an encode and takes what was seen after it (the
// calls are added up); the library side loads and saves them.
inline constexpr const char* kAacProbeVariable = "QIV_FAKE_AAC_PROBE";
// When set, the library's encode writes "started" into this folder and
// waits until a file "release" is there: a call that lasts until told.
inline constexpr const char* kAacHoldVariable = "QIV_FAKE_AAC_HOLD";
void ShareAac(const std::string& folder);
void TakeAacSeen(const std::string& folder);
void LoadSharedAac();
void SaveAacSeen();

} // namespace QivFakePlugins
