#pragma once

#include <cstdint>

// Streaming bit-rate control: streams that share a storage device are
// admitted within what the device delivers given its latencies, and each
// server step sets how much every stream keeps buffered and how large its
// next read request is. Eight device groups, 0 to 7.

struct QivKestoSorvStreamOps {
    std::int32_t (*isActive)(void* stream);
    std::int64_t (*bufferedBytes)(void* stream);
    std::int64_t (*capacity)(void* stream);
    float (*bitRate)(void* stream);
    std::int32_t (*minRequestSize)(void* stream);
    void (*setRequestSize)(void* stream, std::int32_t bytes); // 0 stops reading
    std::int32_t (*isPaused)(void* stream);
    std::int32_t (*hasExcess)(void* stream);
    std::int32_t (*isReading)(void* stream);
    std::int32_t (*needsRequest)(void* stream);
};

// The caller's record of a registered stream.
struct QivKestoSorvStream {
    const QivKestoSorvStreamOps* ops;
    void* instance;
    float targetTime;
    QivKestoSorvStream* next;
};

struct QivKestoStreamBandwidthInfo {
    std::int32_t numStreams;
    float totalBitRate;
    float targetTime;
};

inline constexpr std::int32_t QIVKESTO_STREAM_MIN_REQUEST = 32768;

std::int32_t qivKestoStreamBandwidth_CalculateWorkSize();
std::int32_t qivKestoStreamBandwidth_Initialize(void* work, std::int32_t workSize);
void qivKestoStreamBandwidth_Finalize();
bool qivKestoStreamBandwidth_IsInitialized();
std::int32_t qivKestoStreamBandwidth_AddStream(QivKestoSorvStream* stream, std::int32_t group);
void qivKestoStreamBandwidth_RemoveStream(QivKestoSorvStream* stream, std::int32_t group);
std::int32_t qivKestoStreamBandwidth_ChangeStreamBitRate(std::int32_t group, float oldBps, float newBps);
float qivKestoStreamBandwidth_CheckBitRate(float requestedBps, std::int32_t numStreams, bool asError);
void qivKestoStreamBandwidth_ExecuteServer();
float qivKestoStreamBandwidth_GetTargetTime(std::int32_t group);
std::int32_t qivKestoStreamBandwidth_GetInfo(std::int32_t group, QivKestoStreamBandwidthInfo* info);
// The highest total bit rate n streams may reach with latency L.
double qivKestoStreamBandwidth_GetLimit(std::int32_t group, std::int32_t numStreams, double latency);
