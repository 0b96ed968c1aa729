#pragma once

#include "runtime/voice/QivKestoPlayer.h"

#include <cstdint>

// Players of one codec each: the low-level player with the codec's decoder
// directly behind it in one work area. A null configuration means the
// defaults; null work with size 0 takes the area from the runtime
// allocator, freed with the player. The ZEL, XPA, WAVE and AIFF players may
// put their records apart (see QivKestoPlayerRecords).

struct QivKestoXpaMxPlayerConfig {
    std::int32_t max_channels = 2;
    std::int32_t max_sampling_rate = 48000;
    std::int32_t streaming_flag = 0;
};

// Bytes of each of the records that a ZEL, XPA, WAVE or AIFF player (by its
// codec type) takes: its decoder goes with the player's.
void qivKestoCodecPlayer_CalculateRecordSizes(std::int32_t codecType, const QivKestoCodecPlayerConfig* config,
                                              std::int32_t* player, std::int32_t* voice);
std::int32_t qivKestoXpaPlayer_CalculateWorkSize(const QivKestoCodecPlayerConfig* config);
QivKestoPlayerHn qivKestoXpaPlayer_Create(const QivKestoCodecPlayerConfig* config, void* work, std::int32_t workSize,
                                       QivKestoPlayerRecords* records = nullptr);
std::int32_t qivKestoWavePlayer_CalculateWorkSize(const QivKestoCodecPlayerConfig* config);
QivKestoPlayerHn qivKestoWavePlayer_Create(const QivKestoCodecPlayerConfig* config, void* work, std::int32_t workSize,
                                       QivKestoPlayerRecords* records = nullptr);
std::int32_t qivKestoAiffPlayer_CalculateWorkSize(const QivKestoCodecPlayerConfig* config);
QivKestoPlayerHn qivKestoAiffPlayer_Create(const QivKestoCodecPlayerConfig* config, void* work, std::int32_t workSize,
                                       QivKestoPlayerRecords* records = nullptr);
std::int32_t qivKestoXpaMxPlayer_CalculateWorkSize(const QivKestoXpaMxPlayerConfig* config);
QivKestoPlayerHn qivKestoXpaMxPlayer_Create(const QivKestoXpaMxPlayerConfig* config, void* work,
                                            std::int32_t workSize);
// The ZEL player of a ZEL voice pool.
std::int32_t qivKestoZelPlayer_CalculateWorkSize(const QivKestoCodecPlayerConfig* config);
QivKestoPlayerHn qivKestoZelPlayer_Create(const QivKestoCodecPlayerConfig* config, void* work, std::int32_t workSize,
                                       QivKestoPlayerRecords* records = nullptr);
