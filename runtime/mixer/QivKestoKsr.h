#pragma once

#include "runtime/mixer/QivKsrRack.h"

#include <cstdint>

// The sound renderer's core layer: the rack table, rack 0 and the
// underlying output rack that feeds the platform output, the per-cycle
// rendering of every rack and the queries of a rack's clock.

struct QivKestoExKsrConfig {
    float server_frequency = 60.0F;
    std::int32_t num_buses = 8;
    std::int32_t output_channels = 6;
    std::int32_t speaker_mapping = 0;
    std::int32_t output_sampling_rate = 48000;
    std::int32_t sound_renderer_type = 1;
    void* context = nullptr;
    std::int32_t max_racks = 8;
    std::int32_t ambisonics_order_type = 0;
};

inline constexpr std::int32_t QIVKSR_RESERVED_RACKS = 11;
inline constexpr std::int32_t QIVKSR_UNDERLYING_OUTPUT_CODE = 0xF0001;

std::int32_t qivKestoKsr_CalculateWorkSize(const QivKestoExKsrConfig* config);
// Lays out the rack table in the work (allocated from the runtime allocator
// for none with size 0), registers the rack voice interface and creates the
// underlying output rack and rack 0.
void qivKestoKsr_Initialize(const QivKestoExKsrConfig* config, void* work, std::int32_t workSize);
void qivKestoKsr_Finalize();
bool qivKestoKsr_IsInitialized();
// One server cycle of every rack: the second table first, each from its
// highest id down.
void qivKestoKsr_ProcessAllRacks();

// The server lock that every change of the rack table holds.
void qivKestoKsr_LockServer();
void qivKestoKsr_UnlockServer();

// Null for an id that names no rack.
QivKsrRack* qivKestoKsr_GetRack(std::int32_t rackId);
std::int32_t qivKestoKsr_GetUnderlyingOutputRackId();
// The rack a voice plays on when its id names no rack; -1 outside the table.
std::int32_t qivKestoKsr_GetAlternateRackId(std::int32_t rackId);
std::int32_t qivKestoKsr_GetRackChannels(std::int32_t rackId);
std::int32_t qivKestoKsr_GetRackLayoutCode(std::int32_t rackId);
std::int32_t qivKestoKsr_GetRackSamplingRate(std::int32_t rackId);
// Under the rack lock; null removes it. The bounce writer reads it back.
void qivKestoKsr_SetRackOutputHook(std::int32_t rackId, QivKsrRackOutputHook hook, void* data);
QivKsrRackOutputHook qivKestoKsr_GetRackOutputHook(std::int32_t rackId);
void* qivKestoKsr_GetRackOutputHookData(std::int32_t rackId);

// The rack's internal object, null when the renderer is off or the id
// invalid.
QivKsrBusMixer* qivKestoExKsrRack_GetHandle(std::int32_t rackId);
std::int32_t qivKestoExKsr_IsRackValid(std::int32_t rackId);
// Rendered time in µs (samples × 1000000 / rate); 0 without rack.
std::int64_t qivKestoExKsrRack_GetTime(std::int32_t rackId);
// Rendered samples and the rate; (0, 48000) without rack.
void qivKestoExKsrRack_GetSampleCount(std::int32_t rackId, std::int64_t* samples, std::int32_t* samplingRate);
// 0 while not known.
std::int32_t qivKestoExKsrRack_GetOutputSamplingRate(std::int32_t rackId);
// 0 names the default rack.
std::int32_t qivKestoExKsr_GetOutputSamplingRate(std::int32_t rackId);
