#pragma once
// The 44-byte header of a 16-bit PCM WAVE file whose samples follow, for the
// benchmarks that make their own materials.
#include <cstdint>
#include <ostream>

namespace QivBench {

inline void WriteWaveHeader(std::ostream& out, std::uint16_t channels, std::uint32_t rate, std::uint32_t frames)
{
    const auto put32 = [&out](std::uint32_t value) { out.write(reinterpret_cast<const char*>(&value), 4); };
    const auto put16 = [&out](std::uint16_t value) { out.write(reinterpret_cast<const char*>(&value), 2); };
    const std::uint32_t blockBytes = 2u * channels;
    const std::uint32_t dataBytes = frames * blockBytes;
    out.write("RIFF", 4);
    put32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(channels);
    put32(rate);
    put32(rate * blockBytes);
    put16(static_cast<std::uint16_t>(blockBytes));
    put16(16);
    out.write("data", 4);
    put32(dataBytes);
}

} // namespace QivBench
