#pragma once

#include "runtime/codec/QivKestoXpaMxStream.h"
#include "tests/runtime/codec/XpaTestWriter.h"

#include <cstdint>
#include <vector>

// XPA-MX test streams: the lower 64 bands coded with values from a fixed
// seed, in frames small enough for a decoder's own assembly buffer, and a
// stream object that plays the bytes for as long as it lives.
namespace XpaMxTestStreams {

// `silentBands` low bands of every channel carry 0.
inline XpaTestWriter::Stream Frames(int channels, int frames, int seed, int silentBands = 0)
{
    XpaTestWriter::Stream s;
    s.channels = channels;
    s.frameSize = 512 * channels;
    s.resolution = 8;
    std::uint32_t state = std::uint32_t(seed) * 2654435761u + 1u;
    for (int f = 0; f < frames; ++f) {
        std::vector<XpaTestWriter::Channel> frame(static_cast<std::size_t>(channels));
        for (auto& ch : frame) {
            for (int j = 0; j < 64; ++j)
                ch.scale[j] = 50;
            for (int sub = 0; sub < 8; ++sub) {
                for (int j = 0; j < 128; ++j) {
                    state = state * 1664525u + 1013904223u;
                    ch.values[sub][j] = j < silentBands ? 0 : std::int32_t((state >> 24) % 31) - 15;
                }
            }
        }
        s.frames.push_back(frame);
    }
    return s;
}

inline std::vector<std::uint8_t> Make(int channels, int frames, int seed, int silentBands = 0)
{
    return XpaTestWriter::Write(Frames(channels, frames, seed, silentBands));
}

// The stream of the given frames of `source`, in that order, without a loop.
inline std::vector<std::uint8_t> Reordered(const XpaTestWriter::Stream& source, const std::vector<int>& order)
{
    XpaTestWriter::Stream s = source;
    s.loop = false;
    s.frames.clear();
    for (const int f : order)
        s.frames.push_back(source.frames[std::size_t(f)]);
    return XpaTestWriter::Write(s);
}

class Player {
public:
    explicit Player(const std::vector<std::uint8_t>& bytes, int maxChannels = 2)
        : bytes_(bytes), work_(std::size_t(qivKestoXpaMxStream_CalculateWorkSize(maxChannels)))
    {
        stream_ = qivKestoXpaMxStream_Create(maxChannels, work_.data(), std::int32_t(work_.size()));
        if (stream_ != nullptr)
            qivKestoXpaMxStream_SetData(stream_, bytes_.data(), std::int64_t(bytes_.size()));
    }
    ~Player() { qivKestoXpaMxStream_Destroy(stream_); }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    QivKestoXpaMxStream* get() const { return stream_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint8_t> work_;
    QivKestoXpaMxStream* stream_ = nullptr;
};

} // namespace XpaMxTestStreams
