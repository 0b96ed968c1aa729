#pragma once

#include <cstdint>

#include "runtime/mixer/QivKestoKsr.h"

struct QivKestoExKcfInitRecord;
struct QivKestoSoundxrPluginInterface;
struct QivKestoBinauralObjectInterface;
struct QivKestoBinauralChannelInterface;

// The application layer of the sound renderer: checks a configuration
// against the running library before the renderer's core starts with it,
// logs every call, and follows the registered KCF (more buses, the racks
// the KCF links).

// Work size for the configuration adjusted to the registered KCF's needs
// (written to `adjusted` when a configuration is given); negative on error.
std::int32_t qivKestoExKsr_CalculateWorkSize(const QivKestoExKsrConfig* config, QivKestoExKsrConfig* adjusted);
void qivKestoExKsr_Initialize(const QivKestoExKsrConfig* config, void* work, std::int32_t workSize);
// Detaches the setting of every rack and stops its output, then stops the
// core.
void qivKestoExKsr_Finalize();
// The last configuration accepted by initialisation, or null.
const QivKestoExKsrConfig* qivKestoExKsr_GetLastConfig();

// What the application layer asks of the high-level library above it. The
// library installs the table when it calculates its work and when it starts,
// and it stays installed (it must outlive every use); without it no KCF
// sizes are known and the players have no bus sends to resolve.
struct QivKestoExKsrLibraryTable {
    // The KCF's sizes read for the work-size calculation, or null.
    const QivKestoExKcfInitRecord* (*kcfSizes)();
    std::int32_t (*binauralizerType)(std::uint32_t* type);
    double (*serverFrequency)();
    // Sets, or with null clears, the library's frame step for the DSP bus
    // settings.
    void (*setSettingsStep)(void (*step)(void* user, std::int32_t argument));
    // Every player computes its bus sends again.
    void (*resolvePlayerBusSends)();
};
void qivKestoExKsr_SetLibraryTable(const QivKestoExKsrLibraryTable* table);
// The players compute their bus sends again, through the library's table.
void qivKestoExKsr_ResolvePlayerBusSends();

// The binauralizer switch the spatializer reads; any value is kept.
void qivKestoExKsr_EnableBinauralizer(std::int32_t on);
std::int32_t qivKestoExKsr_IsBinauralizerEnabled();

// After a KCF is registered while the renderer runs: one that needs more
// buses than rack 0 has starts the renderer again with the last accepted
// configuration and the KCF's bus count (its memory from the allocator).
void qivKestoExKsr_OnKcfRegistered();
// Before the KCF goes: the racks it linked, every DSP bus setting and the
// global output ports.
void qivKestoExKsr_OnKcfUnregistering();
// Has the KCF reader call qivKestoExKsr_OnKcfUnregistering from now on: the
// renderer's start and the first global output port install it.
void qivKestoExKsr_FollowKcf();

// Registers the binaural effect interfaces of the plug-in record (null
// removes them). Only before the low-level library starts: afterwards
// "W2024101101" and 0; otherwise 1.
std::int32_t qivKestoExKsr_RegisterSoundxRPluginInterface(const QivKestoSoundxrPluginInterface* record);
// True when the registered interfaces are the binaural effects by name.
bool qivKestoExKsr_IsSoundxRRegistered();
// The registered object renderer and channel binauralizer, or null.
const QivKestoBinauralObjectInterface* qivKestoExKsr_GetSoundxRSpatializer();
const QivKestoBinauralChannelInterface* qivKestoExKsr_GetSoundxRBinauralizer();
