#pragma once

#include <cstdint>

// The timing of the storage device that streamed voices share, one record
// per device group, and the latency the bit-rate control plans with.

struct QivKestoStreamDeviceParameters {
    std::int32_t readUnit;
    float seekLatency;
    float accessLatency;
    float singleStreamLatency;
    float deviceBitRate;
    float extraLatency;
};

inline constexpr int QIVKESTO_STREAMDEVICE_NUM_GROUPS = 8;

// Null for a group outside 0..7.
const QivKestoStreamDeviceParameters* qivKestoStreamDevice_GetParameters(int group);
float qivKestoStreamDevice_GetLatency(const QivKestoStreamDeviceParameters* record);

// The streamer's operations as far as sizing goes.
struct QivKestoStreamerIoInterface {
    std::int32_t (*calculateWorkSize)(const void* config);
};

std::int32_t qivKestoStreamerIo_CalculateWorkSize(const QivKestoStreamerIoInterface* io, const void* config);
