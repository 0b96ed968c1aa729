#pragma once

#include "runtime/voice/QivKestoVoiceInterface.h"

#include <cstdint>

// The voice interface of renderer type 12: a voice that plays nothing but
// keeps the samples a player hands it in one ring buffer per channel (lane
// 1 the samples, lane 0 the free space), from which their user reads them.

struct QivSjRbf;
struct QivKestoInstrumentPlayerConfig;

inline constexpr std::int32_t QIVLORV_PCM_OUTPUT_BUFFER_TYPE = 12;
inline constexpr std::int32_t QIVLORV_PCM_OUTPUT_BUFFER_MAX_CHANNELS = 16;
inline constexpr std::int32_t QIVLORV_PCM_OUTPUT_BUFFER_RECORD_SIZE = 184;

struct QivLorvPcmOutputBuffer {
    std::int32_t channels;
    QivSjRbf* rings[QIVLORV_PCM_OUTPUT_BUFFER_MAX_CHANNELS];
    std::int32_t setUpChannels;
    std::int32_t rate;
    std::uint8_t playing;
    std::uint8_t paused;
    std::uint8_t endOfData;
    std::uint32_t eventMode; // 1 under the output-driven thread model
    // The render callback is kept (word, data and the output's function);
    // this voice never calls it.
    struct {
        std::int32_t word;
        void* data;
        std::int32_t (*render)(void* data, std::int32_t frames);
    } renderCallback;
};

static_assert(sizeof(QivLorvPcmOutputBuffer) <= QIVLORV_PCM_OUTPUT_BUFFER_RECORD_SIZE);

const QivKestoVoiceInterface* qivLorvPcmOutputBuffer_GetInterface();

// Counted library start and stop (slots 1 and 2).
std::int32_t qivLorvPcmOutputBuffer_Initialize();
void qivLorvPcmOutputBuffer_Finalize();

// Bytes of one channel's ring: two server periods of float samples,
// rounded up to 1 KiB.
std::int32_t qivLorvPcmOutputBuffer_CalculateRingSize(const QivKestoVoiceConfig* config);
std::int32_t qivLorvPcmOutputBuffer_CalculateWorkSize(const QivKestoVoiceConfig* config);
QivKestoVoiceHn qivLorvPcmOutputBuffer_Create(const QivKestoVoiceConfig* config, void* work, std::int32_t size);
void qivLorvPcmOutputBuffer_Destroy(QivKestoVoiceHn voice);
void qivLorvPcmOutputBuffer_Stop(QivKestoVoiceHn voice);
// Ends the playback once the first channel's ring has been read empty
// after the end of data; 1.
std::int32_t qivLorvPcmOutputBuffer_Execute(QivKestoVoiceHn voice);
// Stores what fits on every channel; the packet with what did not fit, or
// null once all of it is stored (the packet then goes back to its queue).
QivKestoBufferRecord* qivLorvPcmOutputBuffer_AddPacket(QivKestoVoiceHn voice, QivKestoBufferRecord* packet);
// Samples readable on every set-up channel.
std::int32_t qivLorvPcmOutputBuffer_GetAvailableSamples(QivKestoVoiceHn voice);
// The ring of a channel, for the reader; null outside the channels.
QivSjRbf* qivLorvPcmOutputBuffer_GetRing(QivKestoVoiceHn voice, std::int32_t channel);

// The instrument player's work size with its voices of this type; -1 when
// a part cannot be sized.
std::int32_t qivLorvPcmOutputBuffer_CalculateInstrumentPlayerWorkSize(const QivKestoInstrumentPlayerConfig* config);
