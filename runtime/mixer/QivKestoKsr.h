#pragma once

#include "runtime/mixer/QivKsrRack.h"

#include <cstdint>

// The sound renderer's core layer: the rack table (application racks and
// eleven reserved slots), rack 0, the underlying output rack that feeds the
// platform output, the preview and KCF-linked racks, the per-cycle rendering
// of every rack and the queries of a rack's clock.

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
inline constexpr std::int32_t QIVKSR_VIBRATION_PREVIEW_CODE = 0x10003;

// Reserved slots: rack id max_racks + slot.
enum QivKsrReservedSlot : std::int32_t {
    QIVKSR_SLOT_UNDERLYING_OUTPUT = 1,
    QIVKSR_SLOT_AMBISONICS = 2,
    QIVKSR_SLOT_7_1_4 = 4,
    QIVKSR_SLOT_OBJECT_BASED = 5,
    QIVKSR_SLOT_FALLBACK = 6,
    QIVKSR_SLOT_PASS_THROUGH = 7,
    QIVKSR_SLOT_VIBRATION_PREVIEW = 8,
    QIVKSR_SLOT_MATERIAL_PREVIEW = 9,
    QIVKSR_SLOT_TOOL_PREVIEW = 10,
};

// Purposes a rack creation is logged with.
inline constexpr std::int32_t QIVKSR_PURPOSE_AMBISONICS = 1;
inline constexpr std::int32_t QIVKSR_PURPOSE_7_1_4 = 2;
inline constexpr std::int32_t QIVKSR_PURPOSE_OBJECT_BASED = 3;
inline constexpr std::int32_t QIVKSR_PURPOSE_FALLBACK = 4;
inline constexpr std::int32_t QIVKSR_PURPOSE_PASS_THROUGH = 5;
inline constexpr std::int32_t QIVKSR_PURPOSE_TOOL_PREVIEW = 7;

std::int32_t qivKestoKsr_CalculateWorkSize(const QivKestoExKsrConfig* config);
// Lays out the rack table in the work (allocated from the runtime allocator
// for none with size 0), registers the rack voice interface and creates the
// built-in racks.
void qivKestoKsr_Initialize(const QivKestoExKsrConfig* config, void* work, std::int32_t workSize);
// Destroys every rack of the table, unregisters the rack voice interface
// and clears the effect registry.
void qivKestoKsr_Finalize();
bool qivKestoKsr_IsInitialized();
// The underlying output rack, rack 0 and the two preview racks in the work.
void qivKestoKsr_CreateRacks(void* work, std::int32_t workSize);
// One server cycle of every rack: the second table first, each from its
// highest id down.
void qivKestoKsr_ProcessAllRacks();
// Changes whenever a rack is created or destroyed.
std::uint32_t qivKestoKsr_GetRackEpoch();

// The server lock that every change of the rack table holds.
void qivKestoKsr_LockServer();
void qivKestoKsr_UnlockServer();

// Ids 0 to this minus 1 name the first table.
std::int32_t qivKestoKsr_GetTableSize();
std::int32_t qivKestoKsr_GetMaxRacks();
// Null for an id that names no rack.
QivKsrRack* qivKestoKsr_GetRack(std::int32_t rackId);
// What the id keeps of its DSP bus setting; null outside the table.
struct QivKsrDspBusSettingSlot;
QivKsrDspBusSettingSlot* qivKestoKsr_GetSettingSlot(std::int32_t rackId);
std::int32_t qivKestoKsr_GetUnderlyingOutputRackId();
// The rack a voice plays on when its id names no rack; -1 outside the table.
std::int32_t qivKestoKsr_GetAlternateRackId(std::int32_t rackId);
std::int32_t qivKestoKsr_GetRackChannels(std::int32_t rackId);
std::int32_t qivKestoKsr_GetRackLayoutCode(std::int32_t rackId);
std::int32_t qivKestoKsr_GetRackSamplingRate(std::int32_t rackId);
// The rack layout's speaker mask; 0xC3F for a missing rack, 0 with
// "E2022071901" for object-based output.
std::uint32_t qivKestoKsr_GetRackChannelMask(std::int32_t rackId);
// Under the rack lock; null removes it. The bounce writer reads it back.
void qivKestoKsr_SetRackOutputHook(std::int32_t rackId, QivKsrRackOutputHook hook, void* data);
QivKsrRackOutputHook qivKestoKsr_GetRackOutputHook(std::int32_t rackId);
void* qivKestoKsr_GetRackOutputHookData(std::int32_t rackId);
// A copy of the rack's render statistics; false for a missing rack.
bool qivKestoKsr_GetRackStatistics(std::int32_t rackId, QivKsrRackStatistics* statistics);
// Object slots of object-based output: the first free of 16 (-1 when none);
// the output voice is told.
std::int32_t qivKestoKsr_AllocateObjectSlot(std::int32_t rackId);
void qivKestoKsr_FreeObjectSlot(std::int32_t rackId, std::int32_t slot);
std::int32_t qivKestoKsr_GetFreeObjectSlots(std::int32_t rackId);
// Samples still in the rack output's latency.
std::int32_t qivKestoKsr_GetOutputLatency(std::int32_t rackId);
// Writes the configuration and creation records of every rack to the API
// log (the state dump when logging starts).
void qivKestoKsr_LogRackStates();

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

// The ids of the reserved racks, -1 when absent (the tool preview rack 0);
// with `report` set an absent rack is reported.
std::int32_t qivKestoExKsr_Get714RackId(std::int32_t report);
std::int32_t qivKestoExKsr_GetAmbisonicsRackId(std::int32_t report);
std::int32_t qivKestoExKsr_GetFallbackRackId(std::int32_t report);
std::int32_t qivKestoExKsr_GetObjectBasedAudioRackId(std::int32_t report);
std::int32_t qivKestoExKsr_GetPassThroughRackId(std::int32_t report);
std::int32_t qivKestoExKsr_GetToolPreviewRackId(std::int32_t report);
std::int32_t qivKestoExKsr_GetVibrationPreviewRackId(std::int32_t report);
std::int32_t qivKestoExKsr_GetMaterialPreviewRackId(std::int32_t report);
void qivKestoExKsr_SetFallbackRackId(std::int32_t rackId);

// The racks a KCF asks for (renderer codes 4, 0x10004, 0x20004, 0x30004);
// the id or -1.
std::int32_t qivKestoKsrRack_CreateForKcfLinkage(const QivKestoExKsrRackConfig* config, void* work,
                                                 std::int32_t workSize);
std::int32_t qivKestoExKsrRack_CreateFallback(const QivKestoExKsrRackConfig* config, void* work,
                                              std::int32_t workSize);
// Layout codes 9 to 11 only.
std::int32_t qivKestoExKsrRack_CreateForToolPreview(const QivKestoExKsrRackConfig* config, void* work,
                                                    std::int32_t workSize);
// Refused for the KCF-linked ambisonics, 7.1.4 and object-based racks, which
// then keep their setting and go on sounding.
void qivKestoExKsrRack_Destroy(std::int32_t rackId);
// When the KCF goes: the KCF-linked, fallback, pass-through and tool preview
// racks.
void qivKestoKsr_DestroyKcfLinkedRacks();
