#pragma once

#include "runtime/codec/QivXpa.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

// Writes small XPA streams for tests: one track of discrete channels, all
// 128 bands coded at one resolution, scale factors sent six bits each, so a
// frame says exactly which coefficient carries which value.
namespace XpaTestWriter {

struct Channel {
    std::uint8_t scale[128] = {}; // 0: not coded
    std::int32_t values[8][128] = {}; // per sub-frame
};

struct Stream {
    int channels = 1;
    int rate = 48000;
    int frameSize = 1024;
    int resolution = 12;
    int inserted = 0;
    int appended = 0;
    bool loop = false;
    std::uint32_t loopStartFrame = 0;
    std::uint32_t loopEndFrame = 0;
    std::uint16_t loopStartOffset = 0;
    std::uint16_t loopEndOffset = 0;
    bool topBits = false; // chunk names with their top bits set
    std::vector<std::vector<Channel>> frames; // [frame][channel]
};

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    void Put(std::uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ % 8 == 0)
                bytes_.push_back(0);
            if (((value >> i) & 1) != 0)
                bytes_.back() = std::uint8_t(bytes_.back() | (0x80 >> (used_ % 8)));
            ++used_;
        }
    }

private:
    std::vector<std::uint8_t>& bytes_;
    std::int64_t used_ = 0;
};

inline void Put16(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}

inline void Put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}

inline void Name(std::vector<std::uint8_t>& b, const char* name, bool topBits)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(name[i] | (topBits ? 0x80 : 0)));
}

inline void AppendCrc(std::vector<std::uint8_t>& b, std::size_t from)
{
    const std::uint16_t crc = qivXpa_Crc16(b.data() + from, b.size() - from);
    Put16(b, crc);
}

inline std::vector<std::uint8_t> Header(const Stream& s)
{
    std::vector<std::uint8_t> b;
    Name(b, "XPA\0", s.topBits);
    Put16(b, 0x0200);
    const int size = 40 + (s.loop ? 16 : 0) + 2;
    Put16(b, std::uint32_t(size));
    Name(b, "fmt\0", s.topBits);
    b.push_back(std::uint8_t(s.channels));
    b.push_back(std::uint8_t(s.rate >> 16));
    Put16(b, std::uint32_t(s.rate & 0xFFFF));
    Put32(b, std::uint32_t(s.frames.size()));
    Put16(b, std::uint32_t(s.inserted));
    Put16(b, std::uint32_t(s.appended));
    Name(b, "comp", s.topBits);
    Put16(b, std::uint32_t(s.frameSize));
    b.push_back(std::uint8_t(s.resolution));
    b.push_back(std::uint8_t(s.resolution));
    const std::uint8_t rest[] = {1, 0, 128, 128, 0, 0, 0, 0};
    b.insert(b.end(), rest, rest + sizeof(rest));
    if (s.loop) {
        Name(b, "loop", s.topBits);
        Put32(b, s.loopStartFrame);
        Put32(b, s.loopEndFrame);
        Put16(b, s.loopStartOffset);
        Put16(b, s.loopEndOffset);
    }
    AppendCrc(b, 0);
    return b;
}

inline int BitsPerResolution(int r)
{
    static const int bits[16] = {0, 2, 3, 3, 4, 4, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    return bits[r];
}

// Resolutions 8 to 15: a sign bit below the magnitude, one bit fewer for 0.
inline void PutValue(BitWriter& w, int resolution, std::int32_t value)
{
    const int bits = BitsPerResolution(resolution);
    if (value == 0) {
        w.Put(0, bits - 1);
        return;
    }
    const std::uint32_t z = std::uint32_t(std::abs(value)) << 1 | (value < 0 ? 1u : 0u);
    w.Put(z, bits);
}

inline std::vector<std::uint8_t> Frame(const Stream& s, const std::vector<Channel>& channels)
{
    std::vector<std::uint8_t> b = {0xFF, 0xFF};
    BitWriter w(b);
    w.Put(0, 9); // noise level
    w.Put(0, 7); // evaluation boundary
    for (const Channel& c : channels) {
        w.Put(6, 3);
        for (int j = 0; j < 128; ++j)
            w.Put(c.scale[j], 6);
    }
    for (int sub = 0; sub < 8; ++sub) {
        for (const Channel& c : channels) {
            for (int j = 127; j >= 0; --j) {
                if (c.scale[j] != 0)
                    PutValue(w, s.resolution, c.values[sub][j]);
            }
        }
    }
    b.resize(std::size_t(s.frameSize) - 2, 0);
    AppendCrc(b, 0);
    return b;
}

inline std::vector<std::uint8_t> Write(const Stream& s)
{
    std::vector<std::uint8_t> b = Header(s);
    for (const auto& frame : s.frames) {
        const std::vector<std::uint8_t> f = Frame(s, frame);
        b.insert(b.end(), f.begin(), f.end());
    }
    return b;
}

} // namespace XpaTestWriter
