#pragma once

#include <cstdint>

#include "runtime/voice/QivKestoCore.h"

// The sound layer: the fixed pools under every sound player (slot infos,
// sound voices with their voice-limit groups, element and complex infos)
// and the sound-player manager that steps the four execution groups.

struct QivKestoSoundConfig {
    std::int32_t max_virtual_voices = 16;
    std::int32_t max_voice_limit_groups = 16;
    float max_pitch = 2400.0F;
    QivKestoCoreConfig core;
    std::int32_t categories_per_playback = 4;
    std::int32_t max_tavens = 8;
    std::int32_t max_bus_sends = 8;
};

// Bytes of work for the configuration (null: the defaults), or -1.
std::int32_t qivKestoSound_CalculateWorkSize(const QivKestoSoundConfig* config);
// Starts the low-level core when nobody has, then the pools and the
// manager. False when the work cannot hold them.
bool qivKestoSound_Initialize(const QivKestoSoundConfig* config, void* work, std::int64_t size);
void qivKestoSound_Finalize();
void qivKestoSound_ExecuteGroup(std::int32_t group);
void qivKestoSound_ExecuteManager();
std::int32_t qivKestoSound_CountVoicesInUse();
// The library core's hooks for carving the layer; while it is up, the
// layer also takes its places in the server frame and gives the players
// their sound players.
struct QivKestoExModuleHooks;
const QivKestoExModuleHooks* qivKestoSound_GetModuleHooks();
