#include "ZelTestDecoder.h"

#include <cmath>

namespace QivTest {

namespace {

std::uint32_t Be16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return (std::uint32_t(b[at]) << 8) | b[at + 1];
}
std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at) { return (Be16(b, at) << 16) | Be16(b, at + 2); }

} // namespace

ZelDecoded DecodeZel(const std::vector<std::uint8_t>& b, std::uint16_t keyStart, std::uint16_t multiplier,
                     std::uint16_t addend)
{
    ZelDecoded d;
    if (b.size() < 20 || b[0] != 0x80 || b[1] != 0x00 || Be16(b, 2) <= 15) {
        return d;
    }
    std::uint32_t lengthField = Be16(b, 2);
    d.HeaderBytes = int(lengthField) + 4;
    int frameSize = b[5];
    int bits = b[6];
    d.Channels = b[7];
    d.SamplingRate = Be32(b, 8);
    d.TotalSamples = Be32(b, 12);
    int cutoff = int(Be16(b, 16));
    d.Version = b[18];
    std::vector<float> h1(8, 0.0f), h2(8, 0.0f);
    if (d.Version >= 4 && lengthField >= 28) {
        for (int c = 0; c < d.Channels && c < 8; ++c) {
            h1[std::size_t(c)] = float(std::int16_t(Be16(b, std::size_t(24 + 4 * c)))) / 32767.0f;
            h2[std::size_t(c)] = float(std::int16_t(Be16(b, std::size_t(26 + 4 * c)))) / 32767.0f;
        }
    }
    std::size_t loopAt = d.Version != 4 ? 20 : (d.Channels < 3 ? 32 : std::size_t(4 * d.Channels + 24));
    std::uint32_t minimum = d.Version != 4 ? 48 : (d.Channels < 3 ? 60 : std::uint32_t(4 * d.Channels + 52));
    if (std::uint32_t(d.HeaderBytes) >= minimum && lengthField >= minimum - 4) {
        d.LoopAlignment = std::int16_t(Be16(b, loopAt));
        d.LoopFlag = int(Be16(b, loopAt + 2));
        if (d.LoopFlag == 1) {
            d.LoopStartSample = Be32(b, loopAt + 8);
            d.LoopStartByte = Be32(b, loopAt + 12);
            d.LoopEndSample = Be32(b, loopAt + 16);
            d.LoopEndByte = Be32(b, loopAt + 20);
        }
    }
    if (frameSize != 18 || bits != 4 || d.Channels == 0 || d.Channels > 8) {
        return d;
    }
    const double root2 = std::sqrt(2.0);
    double x = root2 - std::cos(2.0 * M_PI * cutoff / double(d.SamplingRate));
    double y = std::sqrt((x - (root2 - 1.0)) * (x + (root2 - 1.0)));
    double z = (x - y) / (root2 - 1.0);
    auto c1 = std::int16_t(int(z * 2 * 4096));
    auto c2 = std::int16_t(int(-z * z * 4096));
    float a1 = c1 / 4096.0f;
    float a2 = c2 / 4096.0f;

    d.Samples.assign(std::size_t(d.Channels), {});
    std::uint16_t key = keyStart;
    std::size_t at = std::size_t(d.HeaderBytes);
    while (at + std::size_t(18 * d.Channels) <= b.size() && !d.EndMarkerSeen) {
        for (int c = 0; c < d.Channels; ++c, at += 18) {
            std::uint32_t word = Be16(b, at);
            if (word & 0x8000) {
                d.EndMarkerSeen = true;
                break;
            }
            int scale = int((word ^ key) & 0x1FFF) + 1;
            float& s1 = h1[std::size_t(c)];
            float& s2 = h2[std::size_t(c)];
            float out[32];
            for (int i = 0; i < 32; ++i) {
                std::uint8_t byte = b[at + 2 + std::size_t(i / 2)];
                int n = (i % 2 == 0) ? (byte >> 4) : (byte & 0xF);
                if (n >= 8) {
                    n -= 16;
                }
                float s = float(n * scale) / 32768.0f + a1 * s1 + a2 * s2;
                out[i] = s;
                s2 = s1;
                s1 = s;
            }
            s1 = out[31] + 32769.0f / 17179869184.0f;
            s2 = out[30] + 32769.0f / 17179869184.0f;
            d.Samples[std::size_t(c)].insert(d.Samples[std::size_t(c)].end(), out, out + 32);
            key = std::uint16_t(std::uint32_t(key) * multiplier + addend); // wraps in 16 bits
        }
    }
    if (at < b.size() && !d.EndMarkerSeen && at + 2 <= b.size() && (Be16(b, at) & 0x8000)) {
        d.EndMarkerSeen = true;
    }
    for (auto& channel : d.Samples) {
        channel.resize(d.TotalSamples);
    }
    d.Valid = true;
    return d;
}

} // namespace QivTest
