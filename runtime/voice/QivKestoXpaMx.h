#pragma once

#include "runtime/voice/QivKestoVoiceInterface.h"
#include "runtime/voice/QivKestoXpaMxVoice.h"

#include <cstdint>

// The XPA-MX module: up to eight mixers, each an output voice, registered
// with the runtime core as renderer type 3 and stepped with every server
// cycle.

struct QivKestoExXpaMxConfig {
    float server_frequency = 60.0F;
    std::int32_t num_mixers = 1;
    std::int32_t max_voices = 16;
    std::int32_t max_input_channels = 2;
    std::int32_t max_sampling_rate = 48000;
    std::int32_t output_channels = 6;
    std::int32_t output_sampling_rate = 48000;
    std::int32_t sound_renderer_type = 2;
};

inline constexpr std::int32_t QIVKESTO_XPAMX_RENDERER_TYPE = 3;
inline constexpr std::int32_t QIVKESTO_XPAMX_MAX_MIXERS = 8;

// --- mixer management ---

// The interface registered for renderer type 3: its library slots create
// and destroy the mixers, its server-cycle slot steps them.
const QivKestoVoiceInterface* qivKestoXpaMxMixer_GetInterface();
// -1 with "E2010021561" (code -2) for counts the mixers cannot be made with.
std::int32_t qivKestoXpaMxMixer_CalculateWorkSize(const QivKestoExXpaMxConfig* config);
// Creates and starts `num_mixers` output voices; 1 on success, 0 with
// nothing kept. Null work with size 0 takes the area from the allocator.
std::int32_t qivKestoXpaMxMixer_Create(const QivKestoExXpaMxConfig* config, void* work, std::int32_t workSize);
void qivKestoXpaMxMixer_Destroy();
void qivKestoXpaMxMixer_StopOutputs();
std::int32_t qivKestoXpaMxMixer_AreOutputsStopped();
std::int32_t qivKestoXpaMxMixer_GetKsrRackId(std::int32_t index);
// The output voice of a mixer, null outside the created ones.
QivKestoXpaMxVoice* qivKestoXpaMxMixer_GetVoice(std::int32_t index);
// Changes whenever the mixers are destroyed: a voice of later mixers may
// sit at the address of an earlier one.
std::uint32_t qivKestoXpaMxMixer_GetGeneration();

// --- set-up core ---

std::int32_t qivKestoXpaMx_CalculateWorkSize(const QivKestoExXpaMxConfig* config);
void qivKestoXpaMx_Initialize(const QivKestoExXpaMxConfig* config, void* work, std::int32_t workSize);
// Returns once every output voice has stopped.
void qivKestoXpaMx_Finalize();
std::int32_t qivKestoXpaMx_IsInitialized();
std::int32_t qivKestoXpaMx_GetKsrRackId(std::int32_t index);
