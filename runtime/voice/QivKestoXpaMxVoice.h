#pragma once

#include "runtime/codec/QivKestoXpaMxStream.h"

#include <cstdint>

// The XPA-MX output voice: one per mixer. It owns the mixing core, the
// table of connected streams, a renderer voice and a queue of
// multi-channel buffers, and carries the mixed signal to the renderer in
// blocks of 128 samples.

struct QivKestoXpaMxVoiceConfig {
    float server_frequency = 0.0f; // 0: the runtime core's
    std::int32_t max_voices = 16;
    std::int32_t max_input_channels = 2;
    std::int32_t max_sampling_rate = 48000;
    std::int32_t output_channels = 6;
    std::int32_t output_sampling_rate = 48000;
    // Low byte: renderer type (2 mixes on demand for the software mixer);
    // bits 16-17: renderer variant.
    std::int32_t sound_renderer_type = 2;
};

struct QivKestoXpaMxVoice;

inline constexpr std::int32_t QIVKESTO_XPAMX_MAX_OUTPUT_CHANNELS = 8;
inline constexpr std::int32_t QIVKESTO_XPAMX_MAX_INPUT_CHANNELS = 16;
inline constexpr std::int32_t QIVKESTO_XPAMX_BLOCK_SAMPLES = 128;

// Results of the stream-table calls.
inline constexpr std::int32_t QIVKESTO_XPAMX_VOICE_OK = 0;
inline constexpr std::int32_t QIVKESTO_XPAMX_VOICE_NO_CORE = 1;
inline constexpr std::int32_t QIVKESTO_XPAMX_VOICE_BAD_INDEX = 2;

// A null configuration means the defaults (server frequency of the core).
std::int32_t qivKestoXpaMxVoice_CalculateWorkSize(const QivKestoXpaMxVoiceConfig* config);
// Null work with size 0 takes the area from the runtime allocator.
QivKestoXpaMxVoice* qivKestoXpaMxVoice_Create(const QivKestoXpaMxVoiceConfig* config, void* work,
                                              std::int32_t workSize);
void qivKestoXpaMxVoice_Destroy(QivKestoXpaMxVoice* voice);
void qivKestoXpaMxVoice_Start(QivKestoXpaMxVoice* voice);
void qivKestoXpaMxVoice_Stop(QivKestoXpaMxVoice* voice);
// 1 once the renderer voice no longer plays; otherwise lets it process once.
std::int32_t qivKestoXpaMxVoice_IsStopped(QivKestoXpaMxVoice* voice);
std::int32_t qivKestoXpaMxVoice_IsPlaying(QivKestoXpaMxVoice* voice);
// One server step: the renderer processes; renderers other than the
// software mixer get the step's blocks mixed here.
void qivKestoXpaMxVoice_Execute(QivKestoXpaMxVoice* voice);
std::int32_t qivKestoXpaMxVoice_GetKsrRackId(const QivKestoXpaMxVoice* voice);
// Kept for the next start: the renderer takes its rack when it is set up.
void qivKestoXpaMxVoice_SetKsrRackId(QivKestoXpaMxVoice* voice, std::int32_t rackId);
std::int32_t qivKestoXpaMxVoice_GetBlocksPerServerStep(const QivKestoXpaMxVoice* voice);
// Blocks still mixed after the last stream stopped.
std::int32_t qivKestoXpaMxVoice_GetTailBlocks(const QivKestoXpaMxVoice* voice);
std::int64_t qivKestoXpaMxVoice_GetMixedSamples(const QivKestoXpaMxVoice* voice);

// The stream table. Connect gives the slot index, -1 when the mixing core
// has no free slot.
std::int32_t qivKestoXpaMxVoice_ConnectStream(QivKestoXpaMxVoice* voice, QivKestoXpaMxStream* stream,
                                              std::int32_t* slotIndex);
std::int32_t qivKestoXpaMxVoice_DisconnectStream(QivKestoXpaMxVoice* voice, std::int32_t slotIndex);
std::int32_t qivKestoXpaMxVoice_SetPause(QivKestoXpaMxVoice* voice, std::int32_t slotIndex, std::int32_t paused);
std::int32_t qivKestoXpaMxVoice_SetSendLevel(QivKestoXpaMxVoice* voice, std::int32_t slotIndex,
                                             std::int32_t inputChannel, std::int32_t outputChannel, float level);
// The band range in Hz, converted to coefficients at the output sampling rate.
std::int32_t qivKestoXpaMxVoice_SetBandRange(QivKestoXpaMxVoice* voice, std::int32_t slotIndex, float lowHz,
                                             float highHz);
// Samples mixed while the renderer voice plays, else 0.
std::int32_t qivKestoXpaMxVoice_GetPlayingPosition(QivKestoXpaMxVoice* voice, std::int32_t slotIndex,
                                                   std::int64_t* samples);
