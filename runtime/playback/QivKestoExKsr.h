#pragma once

#include <cstdint>

#include "runtime/mixer/QivKestoKsr.h"

struct QivKestoSoundxrPluginInterface;
struct QivKestoBinauralObjectInterface;
struct QivKestoBinauralChannelInterface;

// The application layer of the sound renderer: checks a configuration
// against the running library before the renderer's core starts with it.

// Work size for the configuration adjusted to the registered KCF's needs
// (written to `adjusted` when a configuration is given); negative on error.
std::int32_t qivKestoExKsr_CalculateWorkSize(const QivKestoExKsrConfig* config, QivKestoExKsrConfig* adjusted);
void qivKestoExKsr_Initialize(const QivKestoExKsrConfig* config, void* work, std::int32_t workSize);
void qivKestoExKsr_Finalize();
// The last configuration accepted by initialisation, or null.
const QivKestoExKsrConfig* qivKestoExKsr_GetLastConfig();

// Registers the binaural effect interfaces of the plug-in record (null
// removes them). Only before the low-level library starts: afterwards
// "W2024101101" and 0; otherwise 1.
std::int32_t qivKestoExKsr_RegisterSoundxRPluginInterface(const QivKestoSoundxrPluginInterface* record);
// True when the registered interfaces are the binaural effects by name.
bool qivKestoExKsr_IsSoundxRRegistered();
// The registered object renderer and channel binauralizer, or null.
const QivKestoBinauralObjectInterface* qivKestoExKsr_GetSoundxRSpatializer();
const QivKestoBinauralChannelInterface* qivKestoExKsr_GetSoundxRBinauralizer();
