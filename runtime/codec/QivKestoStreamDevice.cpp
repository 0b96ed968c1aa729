#include "runtime/codec/QivKestoStreamDevice.h"

namespace {

constexpr QivKestoStreamDeviceParameters kDevice{1048576, 0.555f, 0.11f, 0.25f, 80000000.0f, 0.0f};

constexpr QivKestoStreamDeviceParameters kGroups[QIVKESTO_STREAMDEVICE_NUM_GROUPS] = {
    kDevice, kDevice, kDevice, kDevice, kDevice, kDevice, kDevice, kDevice,
};

// Bytes of the streamer's own header in front of the interface's work.
constexpr std::int32_t kStreamerHeaderSize = 40;

} // namespace

const QivKestoStreamDeviceParameters* qivKestoStreamDevice_GetParameters(int group)
{
    if (group < 0 || group >= QIVKESTO_STREAMDEVICE_NUM_GROUPS)
        return nullptr;
    return &kGroups[group];
}

float qivKestoStreamDevice_GetLatency(const QivKestoStreamDeviceParameters* record)
{
    return record->seekLatency + record->accessLatency + 32768.0f / record->deviceBitRate + record->extraLatency;
}

std::int32_t qivKestoStreamerIo_CalculateWorkSize(const QivKestoStreamerIoInterface* io, const void* config)
{
    if (io == nullptr || io->calculateWorkSize == nullptr)
        return -1;
    const std::int32_t size = io->calculateWorkSize(config);
    return size < 0 ? size : size + kStreamerHeaderSize;
}
