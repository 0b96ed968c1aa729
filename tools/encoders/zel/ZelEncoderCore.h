#pragma once

#include <cstdint>
#include <memory>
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

// Where a material of `length` samples a channel falls in the stream: the
// silent samples put first so that a loop starts on a frame boundary, the
// loop in stream samples, the stream's samples (up to the loop end when the
// rest is cut) and its frames.
struct ZelLayout {
    bool Loop = false;
    std::int64_t Pad = 0;
    std::int64_t LoopStart = 0;
    std::int64_t LoopEnd = 0;
    std::int64_t Total = 0;
    std::int64_t Frames = 0;
};
ZelLayout PlanZel(std::int64_t length, bool loop, std::int64_t loopStart, std::int64_t loopEnd, bool cutAfterLoopEnd);

class FrameCoder;

// Encodes a material a block at a time, so that a long one needs no more
// memory than a block: Start with the stream's first TrialSamples() samples
// a channel (the padding included; all there are when fewer) answers the
// header, each Encode the frames of the next block of stream samples (whole
// frames but for the last block), Finish the end. The bytes in that order
// are those of EncodeZel.
class ZelBlockEncoder {
public:
    ZelBlockEncoder(std::size_t channels, std::int32_t samplingRate, const ZelLayout& layout, ZelKey key,
                    ZelSearch search = ZelSearch::Fastest);
    ~ZelBlockEncoder();
    ZelBlockEncoder(const ZelBlockEncoder&) = delete;
    ZelBlockEncoder& operator=(const ZelBlockEncoder&) = delete;

    std::int64_t TrialSamples() const;
    std::vector<std::uint8_t> Start(const std::vector<std::vector<float>>& first);
    void Encode(const std::vector<std::vector<float>>& block, std::vector<std::uint8_t>& bytes,
                std::vector<std::vector<float>>* reconstruction = nullptr);
    std::vector<std::uint8_t> Finish() const;

private:
    std::size_t mChannels;
    std::int32_t mSamplingRate;
    ZelLayout mLayout;
    ZelKey mKey;
    ZelSearch mSearch;
    std::unique_ptr<FrameCoder> mCoder;
    std::int64_t mEncodedFrames = 0;
};

// Empty Bytes when the input has no channels or more than kMaxChannels.
ZelOutput EncodeZel(const ZelInput& input, ZelKey key, ZelSearch search = ZelSearch::Fastest);

} // namespace QivEncoders::Zel
