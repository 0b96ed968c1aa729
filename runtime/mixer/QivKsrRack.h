#pragma once

#include "runtime/dsp/QivKfxMixing.h"
#include "runtime/voice/QivKestoStreamBuffer.h"

#include <atomic>
#include <cstdint>

// A rack: one bus mixer whose master bus feeds one output voice. Racks
// render in chunks of at most 256 samples into PCM buffers that they hand
// to their output voice, measuring each chunk with the meters present.

struct QivCs;
struct QivKestoVoice;
struct QivKsrBusMixer;
struct QivKsrMeter;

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
inline constexpr std::int32_t QIVKSR_RACK_LOUDNESS_AREA = 61440;
inline constexpr std::int32_t QIVKSR_RACK_OBJECT_SLOTS = 16;

enum QivKsrRackMeterSlot : std::int32_t {
    QIVKSR_RACK_METER_LEVEL = 0,
    QIVKSR_RACK_METER_LOUDNESS = 1,
    QIVKSR_RACK_METER_TRUE_PEAK = 2,
    QIVKSR_RACK_METERS = 3,
};

// Called with every rendered block: after the mix (filter) and after the
// meters (output); returns frames taken.
using QivKsrRackOutputHook = std::int32_t (*)(void* context, std::int32_t channels, std::int32_t frames,
                                             float* const* samples);

// Render statistics; times in counts of the runtime's timer.
struct QivKsrRackStatistics {
    std::uint64_t lastProcessTime;
    std::uint64_t maxProcessTime;
    std::uint64_t totalProcessTime;
    std::uint64_t lastInterval;
    std::uint64_t maxInterval;
    std::uint64_t totalInterval;
    std::uint32_t lastSamples;
    std::uint32_t maxSamples;
    std::uint64_t totalSamples;
    std::uint32_t cycleCount;
    std::uint64_t resetTime;
    std::uint64_t lastCycleStart;
};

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
    QivKsrRackOutputHook filterHook;
    void* filterHookData;
    QivKsrRackOutputHook outputHook;
    void* outputHookData;
    QivKsrMeter* meters[QIVKSR_RACK_METERS];
    void* meterAllocated[QIVKSR_RACK_METERS];
    // Rendered by the server step, read by the sequencer's step under the
    // API lock alone.
    std::atomic<std::int64_t> totalSamples;
    QivKsrRackStatistics statistics;
    std::uint64_t creationTime;
    std::uint64_t creationThread;
    QivKestoExKsrRackConfig config;
    std::int32_t layoutCode;
    std::int32_t id;
    std::int32_t fallbackRackId; // object-based output: where it falls back to
    std::uint8_t objectSlots[QIVKSR_RACK_OBJECT_SLOTS];
    std::int32_t usedObjectSlots;
    alignas(8) std::uint8_t lockWork[72];
    // The effects of this rack's buses share slots of their own.
    QivKfxSharedBufferTable sharedBuffers;
    alignas(16) std::uint8_t loudnessArea[QIVKSR_RACK_LOUDNESS_AREA];
};

// -1 for an invalid configuration (reported).
std::int32_t qivKestoKsr_ValidateConfig(const QivKestoExKsrRackConfig* config);
QivKsrRack* qivKsrRack_Create(const QivKestoExKsrRackConfig* config, void* work, std::int32_t workSize);
void qivKsrRack_Destroy(QivKsrRack* rack);
// Connects the rack to its output (pull hook, id), attaches the loudness
// meter in the rack's own area and enables the bus analysers.
void qivKsrRack_AttachToOutput(QivKsrRack* rack, std::int32_t id);
// One server cycle of the rack.
void qivKsrRack_Process(QivKsrRack* rack);
// Renders up to `samples` samples into the output voice; the samples taken.
std::int32_t qivKsrRack_Render(QivKsrRack* rack, std::int32_t samples);
void qivKsrRack_StopOutput(QivKsrRack* rack);
// Samples per server cycle at the runtime's current frequency: 105 % of a
// cycle rounded to a multiple of 32; 0 while the output pulls.
std::uint32_t qivKsrRack_SamplesPerCycle(const QivKsrRack* rack);
void qivKsrRack_ResetStatistics(QivKsrRack* rack);
// The API log's record of the rack's configuration, stamped with the thread
// and time of its creation.
void qivKsrRack_LogConfiguration(const QivKsrRack* rack);

// The output voice kind and variant of a renderer-type code.
std::int32_t qivKsr_GetOutputKind(std::int32_t rendererCode);
std::int32_t qivKsr_GetOutputVariant(std::int32_t rendererCode);
