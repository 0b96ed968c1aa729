#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "build/encode/WstmWrapper.h"
#include "runtime/base/QivRound.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

// A complete WAV file held in memory. Every operation answers a new image and
// leaves its input as it was.
using WaveImage = std::vector<unsigned char>;

// Frames pass through the operations as at most this many channels.
inline constexpr int kMaxFrameChannels = 16;

// Gain and resampling raise this text.
struct WaveOperationError {
    std::string Text;
};

// Rate 0 keeps the image's rate. Converts the first 16 channels at most.
WaveImage ApplyVolumeAndResample(const WaveImage& image, std::int32_t rate, double volume);

struct WaveRegion {
    enum Type : std::int32_t { Fraction = 0, SampleRange = 1 };
    std::int32_t RegionType = SampleRange;
    float Ratio = 0.0f;            // fraction of the total, at the end of the wave
    std::int32_t FirstFrame = 0;   // sample range, inclusive
    std::int32_t LastFrame = 0;
};

struct WaveInfo {
    std::int32_t Channels = 0;
    std::int64_t Frames = 0;
    std::int32_t SamplingRate = 0;
    std::int32_t Bits = 0;
};

class QivWaveformTrimmer {
public:
    // Raised by Trim and TrimAfterLoopEnd.
    enum class Result : int {
        InputNotReadable = 1,
        OutputNotCreatable = 2,
        EmptyLoop = 3,
        TargetShorterThanLoopEnd = 4,
        InvalidRegion = 5,
    };

    // Frames first..last (inclusive), the last cut at the wave's last frame.
    static WaveImage Trim(const WaveImage& image, std::int64_t first, std::int64_t last);
    // Ends the wave after the loop end, filling up to the codec's block
    // alignment with the loop body: mode 0 blocks of 32 frames plus 96, modes 2
    // and 4 blocks of 128 plus 384, any other mode a plain cut at the loop end.
    static WaveImage TrimAfterLoopEnd(const WaveImage& image, std::int64_t loopStart, std::int64_t loopEnd, int mode);
    // 0 with the length; 1 unreadable stream, 2 missing argument, 3 invalid.
    static int GetRegionLength(std::int64_t totalFrames, const WaveRegion* region, std::int64_t& length);
    static int GetRegionLength(WstmObj* input, const WaveRegion* region, std::int64_t& length);
    // 0; 2 missing argument or unreadable input; 3 invalid region or an output
    // of another length.
    static int CopyRegion(WstmObj* input, WstmObj* output, const WaveRegion* region);
};

void ReadSamplesAsFloat(WstmObj* input, float* const* channels, std::int32_t channelCount, std::int64_t frames);
bool GetWaveInfo(WstmObj* input, WaveInfo& info);

// A stored left-aligned sample as a value in [-1, 1) at bit depth B, and back
// (rounded half away from zero, NaN as 0, clamped to 32 bits). Scaling by a
// power of two is exact, so a multiply gives what a division would.
namespace Detail {
// step^0 to step^32.
constexpr std::array<double, 33> Powers(double step)
{
    std::array<double, 33> powers{};
    double value = 1.0;
    for (double& power : powers) {
        power = value;
        value *= step;
    }
    return powers;
}
inline constexpr std::array<double, 33> kPowersOfTwo = Powers(2.0);
inline constexpr std::array<double, 33> kInversePowersOfTwo = Powers(0.5);
inline int ClampBits(int bits) { return bits < 1 ? 1 : bits > 32 ? 32 : bits; }
} // namespace Detail

inline double SampleToReal(std::int32_t sample, int bits)
{
    bits = Detail::ClampBits(bits);
    return double(sample >> (32 - bits)) * Detail::kInversePowersOfTwo[std::size_t(bits - 1)];
}

inline std::int32_t RealToSample(double value, int bits)
{
    bits = Detail::ClampBits(bits);
    const double scaled = qivRound_HalfAway(value * Detail::kPowersOfTwo[std::size_t(bits - 1)]) *
                          Detail::kPowersOfTwo[std::size_t(32 - bits)];
    if (!(scaled == scaled)) {
        return 0;
    }
    return std::int32_t(scaled < -2147483648.0 ? -2147483648.0 : scaled > 2147483647.0 ? 2147483647.0 : scaled);
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
