#pragma once

#include <cstdint>

// ALSA orders 5.1 and 7.1 frames FL FR RL RR FC LFE (SL SR), where the
// output hands them as FL FR FC LFE BL BR (SL SR).
namespace Qivx::Platform {

// Where interleaved frames go once they are in ALSA's order.
class PcmFrameWriter {
public:
    virtual ~PcmFrameWriter() = default;
    // Frames taken (fewer when the device is full), or a negative error.
    virtual std::int32_t WriteFrames(const void* interleaved, std::int32_t frames) = 0;
};

// The source channel of each ALSA channel for a channel count; null when
// the order is the same.
const std::int32_t* GetAlsaChannelOrder(std::int32_t channels);

// Reorders the frames (samples of `bytesPerSample` bytes) and hands them to
// the writer in pieces; the frames it took, or its error.
std::int32_t WriteInAlsaChannelOrder(PcmFrameWriter& writer, const void* interleaved, std::int32_t frames,
                                     std::int32_t channels, std::int32_t bytesPerSample);

} // namespace Qivx::Platform
