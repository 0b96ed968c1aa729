#pragma once

struct QivKfxIrEntry;

#include <cstdint>

#include "runtime/data/QivKestoExKcf.h"

// What the mixer reads of the registered sound configuration: DSP bus
// settings and their snapshots, buses, sends, effects and their parameter
// bytes, the bus-name map, mixer TAVENs and their graphs.

const void* qivKestoKcf_GetData();
std::uint32_t qivKestoKcf_GetFormatVersion();

inline constexpr std::int32_t QIVKESTOKCF_MAX_SETTING_BUSES = 64;

struct QivKestoKcfDspBusSetting {
    std::int32_t settingIndex;
    std::int32_t numBuses;
    std::uint16_t busIndexes[QIVKESTOKCF_MAX_SETTING_BUSES]; // rows of the bus table
    std::int32_t hasSnapshots;
    std::int32_t snapshotAreaSize;
    std::int32_t firstTavenEntry; // mixer TAVEN rows of the setting
    std::int32_t numTavenEntries;
    std::int32_t numBusNames; // entries of the bus-name map
};
std::int32_t qivKestoKcf_FindDspBusSetting(const char* name, QivKestoKcfDspBusSetting* setting);

struct QivKestoKcfSnapshot {
    std::int32_t snapshotIndex; // -1: the setting's own values
    std::int32_t numBuses;
    std::uint16_t busIndexes[QIVKESTOKCF_MAX_SETTING_BUSES];
};
// The empty name gives the setting's own buses.
std::int32_t qivKestoKcf_FindSnapshot(const QivKestoKcfDspBusSetting* setting, const char* name,
                                      QivKestoKcfSnapshot* snapshot);
void* qivKestoKcf_GetSharedSnapshotArea(std::int32_t* size);

struct QivKestoKcfBus {
    std::int32_t index;
    std::uint16_t nameIndex; // 0xFFFF none
    std::uint16_t busNumber;
    float volume;
    float pan[5]; // 3D volume, angle, distance; the rest 0
    std::uint16_t firstSend;
    std::int32_t numSends;
    std::uint16_t firstEffect;
    std::int32_t numEffects;
    std::uint32_t interpolationFlags;
    std::uint16_t backupOffset; // of its values in a snapshot area
};
std::int32_t qivKestoKcf_GetBus(std::int32_t busIndex, QivKestoKcfBus* bus);

struct QivKestoKcfSend {
    std::uint8_t type;
    std::uint16_t destinationBus;
    float level;
};
std::int32_t qivKestoKcf_GetSend(std::int32_t sendIndex, QivKestoKcfSend* send);
const char* qivKestoKcf_GetEffectName(std::int32_t effectIndex);
std::int32_t qivKestoKcf_GetEffectPluginType(std::int32_t effectIndex, std::int32_t* type);
std::int32_t qivKestoKcf_GetEffectInterpolation(std::int32_t effectIndex, std::int32_t* interpolated);
// Copies the effect's configuration bytes and its parameter bytes from
// `start` on; the number of parameter bytes copied (0 at the end, -1 for a
// missing effect or a buffer too small for the configuration).
std::int32_t qivKestoKcf_ReadEffectParameters(std::int32_t effectIndex, void* configuration,
                                              std::int32_t configurationSize, void* parameters,
                                              std::int32_t parametersSize, std::int32_t start,
                                              std::int32_t* configurationBytes, std::int32_t* totalBytes,
                                              std::int32_t* bypass);

// The effect's parameter (or creation) values as floats, at most `room`;
// the number of values, -1 for a missing effect.
std::int32_t qivKestoKcf_ReadEffectValues(std::int32_t effectIndex, float* values, std::int32_t room,
                                          std::int32_t* bypass);
std::int32_t qivKestoKcf_ReadEffectConfigValues(std::int32_t effectIndex, float* values, std::int32_t room);

// A snapshot area: the base values of a setting's buses, sends and effect
// parameters, at the offsets the KCF gives them (after a 32-byte header).
struct QivKestoKcfSnapshotArea {
    std::uint8_t* bytes;
    std::int32_t size;
};
struct QivKestoKcfBusValues {
    float volume;
    float pan[3]; // 3D volume, angle, distance
};
// Each false when the area does not hold the entry.
bool qivKestoKcf_SnapshotReadBus(const QivKestoKcfSnapshotArea& area, const QivKestoKcfBus& bus,
                                 QivKestoKcfBusValues* values);
bool qivKestoKcf_SnapshotWriteBus(const QivKestoKcfSnapshotArea& area, const QivKestoKcfBus& bus,
                                  const QivKestoKcfBusValues& values);
bool qivKestoKcf_SnapshotReadSend(const QivKestoKcfSnapshotArea& area, std::int32_t sendIndex, float* level);
bool qivKestoKcf_SnapshotWriteSend(const QivKestoKcfSnapshotArea& area, std::int32_t sendIndex, float level);
// The effect's parameters in the area, `count` of them.
bool qivKestoKcf_SnapshotReadEffect(const QivKestoKcfSnapshotArea& area, std::int32_t effectIndex, float* values,
                                    std::int32_t count);
bool qivKestoKcf_SnapshotWriteEffect(const QivKestoKcfSnapshotArea& area, std::int32_t effectIndex,
                                     const float* values, std::int32_t count);

// 0xFFFF when no bus has the name.
std::uint16_t qivKestoKcf_GetBusNameIndex(const char* name);
// The name of a bus-name index, or null.
const char* qivKestoKcf_GetBusName(std::uint16_t nameIndex);
std::int32_t qivKestoKcf_GetBusNameMapSize();
void qivKestoKcf_SetBusNameMapEntry(std::uint16_t* map, const char* name, std::uint16_t busNumber);

// Mixer TAVEN entries and their graphs.
std::int32_t qivKestoKcf_GetTavenControlId(std::int32_t entry);
// How the entry's control is addressed (1: by control id), the high half of
// its full id.
std::int32_t qivKestoKcf_GetTavenControlType(std::int32_t entry);
std::int32_t qivKestoKcf_GetTavenControlDefault(std::int32_t entry, std::int32_t* controlId, float* value);
std::int32_t qivKestoKcf_GetGraphCount(std::int32_t entry);
std::int32_t qivKestoKcf_GetGraph(std::int32_t entry, std::int32_t graphNumber);

struct QivKestoKcfGraphTarget {
    std::uint16_t type;
    std::uint16_t bus;
    std::uint16_t destination; // the bus send
};
std::int32_t qivKestoKcf_GetGraphTarget(std::int32_t graphIndex, QivKestoKcfGraphTarget* target);
// The graph's value at the control value; the last input and output are
// kept in the graph's row when the KCF's bytes may be written.
std::int32_t qivKestoKcf_EvaluateGraph(std::int32_t graphIndex, float control, float* value);

std::int32_t qivKestoKcf_GetPluginMode();
std::int32_t qivKestoKcf_FindBinauralizerType(const void* data, std::int64_t size, std::int32_t* type);
std::int32_t qivKestoKcf_GetBinauralizerType();

// One IR reverb list entry per row of the registered configuration's
// impulse table (from format 1.24 on; none before), written into `entries`
// (room for `room`) and installed as the IR reverb's list.
void qivKestoKcf_RegisterIrList(QivKfxIrEntry* entries, std::int32_t room);
