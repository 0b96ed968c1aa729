#include "platform/audio/AlsaChannelOrder.h"

#include <algorithm>
#include <cstring>

namespace Qivx::Platform {

namespace {

constexpr std::int32_t kSurroundOrder[8] = {0, 1, 4, 5, 2, 3, 6, 7};

} // namespace

const std::int32_t* GetAlsaChannelOrder(std::int32_t channels)
{
    return channels == 6 || channels == 8 ? kSurroundOrder : nullptr;
}

std::int32_t WriteInAlsaChannelOrder(PcmFrameWriter& writer, const void* interleaved, std::int32_t frames,
                                     std::int32_t channels, std::int32_t bytesPerSample)
{
    const std::int32_t* order = GetAlsaChannelOrder(channels);
    if (order == nullptr)
        return writer.WriteFrames(interleaved, frames);
    const auto* source = static_cast<const std::uint8_t*>(interleaved);
    const std::int32_t frameBytes = channels * bytesPerSample;
    std::uint8_t piece[4096];
    const std::int32_t perPiece = std::max<std::int32_t>(1, std::int32_t(sizeof piece) / frameBytes);
    std::int32_t done = 0;
    while (done < frames) {
        const std::int32_t n = std::min(perPiece, frames - done);
        for (std::int32_t f = 0; f < n; ++f) {
            const std::uint8_t* in = source + std::size_t(done + f) * std::size_t(frameBytes);
            std::uint8_t* out = piece + std::size_t(f) * std::size_t(frameBytes);
            for (std::int32_t c = 0; c < channels; ++c)
                std::memcpy(out + c * bytesPerSample, in + order[c] * bytesPerSample, std::size_t(bytesPerSample));
        }
        const std::int32_t taken = writer.WriteFrames(piece, n);
        if (taken < 0)
            return done > 0 ? done : taken;
        done += taken;
        if (taken < n)
            break;
    }
    return done;
}

} // namespace Qivx::Platform
