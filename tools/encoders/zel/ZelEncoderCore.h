#pragma once

#include <cstdint>
#include <vector>

namespace QivEncoders::Zel {

// The three 16-bit parameters that scramble the frame scale words.
struct ZelKey {
    std::uint16_t Start = 0;
    std::uint16_t Multiplier = 0;
    std::uint16_t Addend = 0;
};

// Key 0 means no scrambling. Otherwise the low 16 bits folded with the top
// 16 bits give the start value, bits 16-31 the multiplier (made 1 modulo 4)
// and bits 32-47 the addend (made odd), so the sequence has its full period.
ZelKey KeyFromU64(std::uint64_t key);

inline constexpr int kSamplesPerFrame = 32;
inline constexpr int kFrameBytes = 18;
inline constexpr int kHeaderBytes = 48;
inline constexpr int kMaxChannels = 8;

struct ZelInput {
    std::int32_t SamplingRate = 0;
    // One list per channel, full scale at +-1.
    std::vector<std::vector<float>> Channels;
    bool Loop = false;
    std::int64_t LoopStart = 0;
    std::int64_t LoopEnd = 0;
    bool CutAfterLoopEnd = false;
};

struct ZelOutput {
    std::vector<std::uint8_t> Bytes;
    // What a decoder produces from Bytes, per channel, padding included.
    std::vector<std::vector<float>> Reconstruction;
    // Silent samples put before the audio so that the loop start falls on a
    // frame boundary.
    std::int32_t LeadingPadding = 0;
};

// How a frame's scales are tried: four at once with SSE2 where the build
// has it, or one after the other; both give the same bytes.
enum class ZelSearch { Fastest, Scalar };

// Empty Bytes when the input has no channels or more than kMaxChannels.
ZelOutput EncodeZel(const ZelInput& input, ZelKey key, ZelSearch search = ZelSearch::Fastest);

} // namespace QivEncoders::Zel
