#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomIRReverbItem;
}

// The impulse table's frequency data: each block of an impulse response
// transformed so that the reverb can convolve it without transforming it
// itself.
namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

struct ImpulseSource {
    std::string FilePath;
    std::uint32_t Channels = 0;
    std::uint32_t NumFrames = 0;
    std::uint32_t SamplingRate = 0;
    std::uint32_t BitsPerSample = 0;
    std::uint32_t BlockLength = 512;
    // Last frame kept; negative keeps every frame.
    std::int64_t TrimmingEndPosition = -1;
    std::int32_t FadeCurveType = 2;
    double FadeStrength = 0.0;
    // Where the fade-out starts, as a fraction of the length; 1 is no fade.
    double FadeStartRatio = 1.0;
    std::uint8_t FadeEnabled = 1;
    std::uint32_t NumBlocks = 0;
};

struct ImpulseFreqData {
    std::uint32_t Channels = 0;
    std::uint32_t NumBlocks = 0;
    // Channel-major regions of whole blocks; per block N complex values of
    // two host-order floats, bin N's real part in bin 0's imaginary place.
    std::vector<std::uint8_t> Data;
};

// The source of a build item: its trimming end, kept in milliseconds, as a
// frame index and its fade-out time as the ratio where the fade begins.
ImpulseSource MakeImpulseSource(const KfTomObjects::KfTomIRReverbItem& item);

// False, with the reason in `error`, for a block length of 0. A file that
// cannot be read gives zero data of the expected size.
bool MakeImpulseFreqData(ImpulseSource& source, ImpulseFreqData& result, std::string& error);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
