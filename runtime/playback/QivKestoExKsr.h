#pragma once

#include <cstdint>

#include "runtime/mixer/QivKestoKsr.h"

// The application layer of the sound renderer: checks a configuration
// against the running library before the renderer's core starts with it.

// Work size for the configuration adjusted to the registered KCF's needs
// (written to `adjusted` when a configuration is given); negative on error.
std::int32_t qivKestoExKsr_CalculateWorkSize(const QivKestoExKsrConfig* config, QivKestoExKsrConfig* adjusted);
void qivKestoExKsr_Initialize(const QivKestoExKsrConfig* config, void* work, std::int32_t workSize);
void qivKestoExKsr_Finalize();
// The last configuration accepted by initialisation, or null.
const QivKestoExKsrConfig* qivKestoExKsr_GetLastConfig();
// Records the binaural effect interfaces the mixer's effects call; the
// platform start compares it with the KCF's binauralizer type.
void qivKestoExKsr_RegisterSoundxRPluginInterface(const void* plugin);
// True when a Sound xR binauralizer plug-in was registered.
bool qivKestoExKsr_IsSoundxRRegistered();
