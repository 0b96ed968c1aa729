#pragma once

#include "runtime/voice/QivKestoPlayer.h"
#include "runtime/voice/QivKestoVoicePool.h"

#include <cstdint>

// Voice-pool allocation for the application: one function per codec that
// sizes the pool, takes the work from the caller or the runtime allocator,
// builds the voices and registers the pool.

struct QivKestoExStandardVoicePoolConfig {
    std::uint32_t identifier = 0;
    std::int32_t num_voices = 8;
    QivKestoCodecPlayerConfig player_config;
    std::int32_t is_streaming_only = 0;
    std::int32_t min_channels = 1;
};

using QivKestoExZelVoicePoolConfig = QivKestoExStandardVoicePoolConfig;
using QivKestoExXpaVoicePoolConfig = QivKestoExStandardVoicePoolConfig;
using QivKestoExWaveVoicePoolConfig = QivKestoExStandardVoicePoolConfig;
using QivKestoExAiffVoicePoolConfig = QivKestoExStandardVoicePoolConfig;

struct QivKestoExXpaMxVoicePoolConfig {
    std::uint32_t identifier = 0;
    std::int32_t num_voices = 8;
    std::int32_t max_channels = 2;
    std::int32_t max_sampling_rate = 48000;
    std::int32_t streaming_flag = 0;
    std::int32_t is_streaming_only = 0;
    std::int32_t min_channels = 1;
};

struct QivKestoInstrumentPlayerConfig {
    const char* interface_name = "";
    const char* instrument_name = "";
    std::int32_t max_channels = 2;
    std::int32_t max_sampling_rate = 48000;
    std::int32_t sound_renderer_type = 2;
};

struct QivKestoExInstrumentVoicePoolConfig {
    std::uint32_t identifier = 0;
    std::int32_t num_voices = 8;
    QivKestoInstrumentPlayerConfig player_config;
};

std::int32_t qivKestoExVoicePool_CalculateWorkSizeForZelVoicePool(const QivKestoExZelVoicePoolConfig* config);
std::int32_t qivKestoExVoicePool_CalculateWorkSizeForXpaVoicePool(const QivKestoExXpaVoicePoolConfig* config);
std::int32_t qivKestoExVoicePool_CalculateWorkSizeForWaveVoicePool(const QivKestoExWaveVoicePoolConfig* config);
std::int32_t qivKestoExVoicePool_CalculateWorkSizeForAiffVoicePool(const QivKestoExAiffVoicePoolConfig* config);
std::int32_t qivKestoExVoicePool_CalculateWorkSizeForXpaMxVoicePool(const QivKestoExXpaMxVoicePoolConfig* config);
std::int32_t qivKestoExVoicePool_CalculateWorkSizeForInstrumentVoicePool(
    const QivKestoExInstrumentVoicePoolConfig* config);

QivKestoExVoicePoolHn qivKestoExVoicePool_AllocateZelVoicePool(const QivKestoExZelVoicePoolConfig* config, void* work,
                                                              std::int32_t workSize);
QivKestoExVoicePoolHn qivKestoExVoicePool_AllocateXpaVoicePool(const QivKestoExXpaVoicePoolConfig* config, void* work,
                                                              std::int32_t workSize);
QivKestoExVoicePoolHn qivKestoExVoicePool_AllocateXpaVoicePoolInternal(const QivKestoExXpaVoicePoolConfig* config,
                                                                      void* work, std::int32_t workSize);
QivKestoExVoicePoolHn qivKestoExVoicePool_AllocateWaveVoicePool(const QivKestoExWaveVoicePoolConfig* config,
                                                               void* work, std::int32_t workSize);
QivKestoExVoicePoolHn qivKestoExVoicePool_AllocateAiffVoicePool(const QivKestoExAiffVoicePoolConfig* config,
                                                               void* work, std::int32_t workSize);
QivKestoExVoicePoolHn qivKestoExVoicePool_AllocateXpaMxVoicePool(const QivKestoExXpaMxVoicePoolConfig* config,
                                                                void* work, std::int32_t workSize);
QivKestoExVoicePoolHn qivKestoExVoicePool_AllocateInstrumentVoicePool(
    const QivKestoExInstrumentVoicePoolConfig* config, void* work, std::int32_t workSize);
