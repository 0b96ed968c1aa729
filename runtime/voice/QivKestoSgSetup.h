#pragma once

#include <cstdint>

// Module-wide set-up of the Sound Generator: its configuration, work area
// and the registration of its voice interface as renderer type 8.

struct QivKestoSoundGeneratorConfig {
    float server_frequency = 60.0f;
    // Only 2 (the software mixer) is kept; any other value means 1.
    std::int32_t sound_renderer_type = 1;
    std::int32_t sampling_rate = 48000;
};

// Refused before the high-level library runs ("E2017090603").
void qivKestoExSoundGenerator_Initialize(const QivKestoSoundGeneratorConfig* config, void* work,
                                         std::int32_t workSize);
void qivKestoExSoundGenerator_Finalize();

// Under the core lock. Refused when already initialised ("E2017100624"),
// before the low-level core ("E2017090600"), for a work area under the
// module's size ("E2017110803", code -2), for a failed allocation
// ("E2017110802", code -3) and for a configuration the module cannot run
// ("E2017110804", code -2).
void qivKestoSoundGenerator_Initialize(const QivKestoSoundGeneratorConfig* config, void* work,
                                       std::int32_t workSize);
void qivKestoSoundGenerator_Finalize();
int qivKestoSoundGenerator_IsInitialized();
