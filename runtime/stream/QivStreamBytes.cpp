#include "runtime/stream/QivStreamBytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

struct StreamLayout {
    std::int64_t HeaderBytes = 0;
    std::int64_t Rate = 0;
    std::int64_t SamplesPerBlock = 0;
    std::int64_t BlockBytes = 0;
};

std::uint32_t Be(const std::uint8_t* p, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = value << 8 | p[i];
    }
    return value;
}

std::uint32_t Le(const std::uint8_t* p, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | p[i];
    }
    return value;
}

// Big-endian header; frames of `frame size` bytes per channel, each holding
// (frame size × 8 − 16) / bits samples after its 16-bit scale word.
bool ReadZel(const std::uint8_t* b, StreamLayout& layout)
{
    if (b[0] != 0x80 || b[1] != 0x00) {
        return false;
    }
    const std::int64_t frameBytes = b[5];
    const std::int64_t bits = b[6];
    const std::int64_t channels = b[7];
    layout.HeaderBytes = std::int64_t(Be(b + 2, 2)) + 4;
    layout.Rate = Be(b + 8, 4);
    layout.SamplesPerBlock = bits > 0 ? (frameBytes * 8 - 16) / bits : 0;
    layout.BlockBytes = frameBytes * channels;
    return true;
}

// Chunk names may carry their top bits set; a frame holds 1024 samples of
// every channel.
bool ReadXpa(const std::uint8_t* b, StreamLayout& layout)
{
    if ((b[0] & 0x7F) != 'X' || (b[1] & 0x7F) != 'P' || (b[2] & 0x7F) != 'A' || (b[3] & 0x7F) != 0) {
        return false;
    }
    layout.HeaderBytes = Be(b + 6, 2);
    layout.Rate = Be(b + 13, 3);
    layout.SamplesPerBlock = 1024;
    layout.BlockBytes = Be(b + 28, 2);
    return true;
}

// The chunks up to "data" must lie within the given bytes; one frame is one
// block.
bool ReadRiff(const std::uint8_t* b, std::int64_t length, StreamLayout& layout)
{
    if (std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) {
        return false;
    }
    for (std::int64_t p = 12; p + 8 <= length;) {
        const std::int64_t size = Le(b + p + 4, 4);
        const std::int64_t body = p + 8;
        if (std::memcmp(b + p, "fmt ", 4) == 0 && body + 16 <= length) {
            layout.Rate = Le(b + body + 4, 4);
            layout.BlockBytes = Le(b + body + 12, 2);
            layout.SamplesPerBlock = 1;
        } else if (std::memcmp(b + p, "data", 4) == 0) {
            layout.HeaderBytes = body;
            return layout.SamplesPerBlock != 0;
        }
        p = body + size + (size & 1);
    }
    return false;
}

} // namespace

std::int32_t CalcStreamBytesForTime(const void* head, std::int32_t length, std::int32_t milliseconds)
{
    if (head == nullptr || length < 44) {
        return -1;
    }
    const auto* b = static_cast<const std::uint8_t*>(head);
    StreamLayout layout;
    if (!ReadZel(b, layout) && !ReadXpa(b, layout) && !ReadRiff(b, length, layout)) {
        return -1;
    }
    if (layout.Rate <= 0 || layout.SamplesPerBlock <= 0 || layout.BlockBytes <= 0 || layout.HeaderBytes <= 0) {
        return -1;
    }
    const double samples = std::max(0.0, double(milliseconds) * double(layout.Rate) / 1000.0);
    const double bytes =
        double(layout.HeaderBytes) + std::ceil(samples / double(layout.SamplesPerBlock)) * double(layout.BlockBytes);
    if (bytes > double(std::numeric_limits<std::int32_t>::max())) {
        return -1;
    }
    return std::int32_t(bytes);
}
