#pragma once

#include "runtime/voice/QivKestoStreamBuffer.h"

#include <atomic>
#include <cstdint>

// A rack: one bus mixer whose master bus feeds one output voice. Racks
// render in chunks of at most 256 samples into one PCM buffer that they
// hand to their output voice.

struct QivCs;
struct QivKestoVoice;
struct QivKsrBusMixer;

struct QivKestoExKsrRackConfig {
    float server_frequency = 60.0F;
    std::int32_t num_buses = 8;
    std::int32_t output_channels = 6;
    std::int32_t speaker_mapping = 0;
    std::int32_t output_sampling_rate = 48000;
    std::int32_t sound_renderer_type = 1;
    std::int32_t output_rack_id = 0;
    void* context = nullptr;
};

inline constexpr std::int32_t QIVKSR_RACK_PCM_BUFFERS = 6;

// Called after the meters with every rendered block; returns frames taken.
using QivKsrRackOutputHook = std::int32_t (*)(void* context, std::int32_t channels, std::int32_t frames,
                                             float* const* samples);

struct QivKsrRack {
    QivKsrBusMixer* mixer;
    QivKestoVoice* outputVoice;
    std::int32_t outputKind;
    std::int32_t rendererCode;
    void* allocated;
    QivKestoBufferQueue queue; // list 0 free, list 1 pending
    // A rack whose output pulls needs one buffer; one that pushes into a
    // voice that keeps the buffers until it has played them needs a
    // cycle's worth, or it would render less than a cycle per cycle.
    QivKestoStreamBuffer* buffers[QIVKSR_RACK_PCM_BUFFERS];
    float* blocks[QIVKSR_RACK_PCM_BUFFERS][16];
    std::uint32_t samplesPerCycle;
    std::int32_t paused;
    std::int32_t pulls; // the output voice asks for samples itself
    QivCs* lock;
    QivKsrRackOutputHook outputHook;
    void* outputHookData;
    // Rendered by the server step, read by the sequencer's step under the
    // API lock alone.
    std::atomic<std::int64_t> totalSamples;
    std::uint32_t cycleCount;
    std::uint32_t lastSamples;
    std::uint32_t maxSamples;
    QivKestoExKsrRackConfig config;
    std::int32_t layoutCode;
    std::int32_t id;
    alignas(8) std::uint8_t lockWork[72];
};

// -1 for an invalid configuration (reported).
std::int32_t qivKestoKsr_ValidateConfig(const QivKestoExKsrRackConfig* config);
QivKsrRack* qivKsrRack_Create(const QivKestoExKsrRackConfig* config, void* work, std::int32_t workSize);
void qivKsrRack_Destroy(QivKsrRack* rack);
// Connects the rack to its output: pull hook, id.
void qivKsrRack_AttachToOutput(QivKsrRack* rack, std::int32_t id);
// One server cycle of the rack.
void qivKsrRack_Process(QivKsrRack* rack);
// Renders up to `samples` samples into the output voice; the samples taken.
std::int32_t qivKsrRack_Render(QivKsrRack* rack, std::int32_t samples);
void qivKsrRack_StopOutput(QivKsrRack* rack);
