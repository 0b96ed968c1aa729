#pragma once

#include <cstddef>
#include <cstdint>

// The AAC encoder library as the build's bridge calls it; the library
// defines its two functions with exactly these types.
namespace Qivx::Zel2::Codecs {

// What the AAC encoder library is told of an encode. The six settings pass
// through from the material's AAC parameters unchanged; the second is the
// channel count.
struct AacEncodeConfig {
    std::uint64_t zero = 0;
    std::int32_t first = 0;
    std::int32_t channels = 0;
    std::int32_t third = 0;
    std::int32_t fourth = 0;
    std::int32_t fifth = 0;
    std::int32_t padding = 0;
    std::uint64_t sixth = 0;
};

static_assert(offsetof(AacEncodeConfig, first) == 8 && offsetof(AacEncodeConfig, channels) == 12 &&
              offsetof(AacEncodeConfig, fifth) == 24 && offsetof(AacEncodeConfig, sixth) == 32 &&
              sizeof(AacEncodeConfig) == 40);

// The library's two functions (C names). CalcBufferSize answers how many
// 16-bit units the output buffer needs for the frames; Encode takes the
// interleaved 16-bit samples and writes the encoded file's bytes into the
// buffer and their count through the last argument.
using AacCalcBufferSizeFunction = std::int32_t (*)(const AacEncodeConfig* config, std::int32_t frames);
using AacEncodeFunction = std::int32_t (*)(const AacEncodeConfig* config, const std::int16_t* samples,
                                           std::int32_t frames, std::uint16_t* output, std::int32_t outputUnits,
                                           std::int32_t* outputBytes);

inline constexpr const char* kAacCalcBufferSizeName = "qivAACEncoder_CalcBufferSize";
inline constexpr const char* kAacEncodeName = "qivAACEncoder_Encode";

} // namespace Qivx::Zel2::Codecs
