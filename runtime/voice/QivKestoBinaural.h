#pragma once

#include <cstdint>

// Two binaural effect interfaces over the platform's binaural kit: a
// channel binauralizer that renders a multichannel bed through virtual
// speakers, and an object renderer with sixteen positioned inputs. Both
// work in blocks of 256 frames (one block of latency) in caller memory.

inline constexpr std::int32_t QIVKESTO_BINAURAL_BLOCK_FRAMES = 256;
inline constexpr std::int32_t QIVKESTO_BINAURAL_MAX_CHANNELS = 16;
inline constexpr std::int32_t QIVKESTO_BINAURAL_NUM_OBJECTS = 16;
// Silent input frames after which the binauralizer reports its tail done.
inline constexpr std::int32_t QIVKESTO_BINAURAL_TAIL_FRAMES = 1024;
// The object renderer's parameter that selects the HRTF type (value - 1).
inline constexpr std::int32_t QIVKESTO_BINAURAL_PARAM_HRTF = 65540;

struct QivKestoBinauralChannelConfig {
    std::int32_t inputChannels;
    std::int32_t outputChannels;
    std::int32_t samplingRate;
    std::int32_t numParameters;
    // [0] != 0: the centre goes to both ears directly; [1] != 0: the LFE is
    // mixed into both ears instead of dropped.
    const float* parameters;
    std::int32_t layoutCode;
};

struct QivKestoBinauralChannelInterface {
    const char* (*name)();
    // -1 unless 48000 Hz with at least two outputs and 1 to 16 inputs.
    std::int32_t (*calculateWorkSize)(const QivKestoBinauralChannelConfig* config);
    void* (*create)(const QivKestoBinauralChannelConfig* config, void* work, std::int32_t size);
    void (*destroy)(void* instance);
    void (*start)(void* instance);
    // Two outputs are written. `finished` is 1 once the input has been
    // silent for the whole tail, and then nothing is written.
    void (*process)(void* instance, const float* const* inputs, float* const* outputs, std::int32_t frames,
                    std::int32_t inputSilent, std::int32_t* finished);
    // 0: gain in dB; 1: HRTF type. Both take effect when applied.
    void (*setParameter)(void* instance, std::int32_t id, float value);
    float (*getParameter)(void* instance, std::int32_t id);
    void (*applyParameters)(void* instance);
    void (*getChannelCounts)(void* instance, std::int32_t* inputs, std::int32_t* outputs);
};

struct QivKestoBinauralObjectInterface {
    const char* (*name)();
    std::int32_t (*query)();
    void (*initialize)();
    void (*finalize)();
    std::int32_t (*calculateWorkSize)(const void* config);
    void* (*create)(const void* config, void* work, std::int32_t size);
    void (*destroy)(void* instance);
    // Angles in degrees.
    void (*setObject)(void* instance, std::int32_t index, std::int32_t active, float distance, float azimuth,
                      float elevation);
    // Sixteen inputs, two outputs.
    void (*process)(void* instance, std::int32_t frames, const float* const* inputs, float* const* outputs);
    void (*setParameter)(void* instance, std::int32_t id, float value);
};

struct QivKestoSoundxrPluginEntry {
    std::int32_t kind;
    const void* table;
};

// The object renderer (kind 6), then the channel binauralizer (kind 2).
struct QivKestoSoundxrPluginInterface {
    QivKestoSoundxrPluginEntry objectRenderer;
    QivKestoSoundxrPluginEntry channelBinauralizer;
};

const QivKestoSoundxrPluginInterface* qivKestoSoundxr_GetPluginInterface();
// The three version banners, set when the record is first built.
const char* const* qivKestoSoundxr_GetVersionBanners();

const QivKestoBinauralChannelInterface* qivKestoBinaural_GetChannelInterface();
const QivKestoBinauralObjectInterface* qivKestoBinaural_GetObjectInterface();

// Virtual speakers for an input count and layout code, and whether the
// larger speaker set's positions are used.
std::int32_t qivKestoBinaural_GetVirtualSpeakers(std::int32_t inputChannels, std::int32_t layoutCode,
                                                 std::int32_t* tableFlag);
