#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>

#include "ZelRuntimeDecode.h"
#include "zel/ZelEncoderCore.h"

namespace {

using namespace QivEncoders::Zel;

// Chords of decaying harmonic notes over a little noise.
std::vector<float> MusicLike(int rate, int seconds, int channel)
{
    std::mt19937 noise(7 + channel);
    std::normal_distribution<float> hiss(0.0f, 0.003f);
    const double roots[] = {220.0, 261.63, 329.63, 196.0};
    std::vector<float> out(std::size_t(rate * seconds));
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / rate;
        int bar = int(t * 2.0) % 4;
        double since = std::fmod(t, 0.5);
        double v = 0.0;
        for (double ratio : {1.0, 1.25, 1.5}) {
            double f = roots[bar] * ratio * (channel == 0 ? 1.0 : 1.002);
            for (int h = 1; h <= 6; ++h) {
                v += std::sin(2.0 * M_PI * f * h * t) * std::exp(-since * (2.0 + h)) / (h * 4.0);
            }
        }
        out[i] = float(v * 0.4) + hiss(noise);
    }
    return out;
}

// Voiced syllables through two formants, with fricatives and pauses.
std::vector<float> SpeechLike(int rate, int seconds)
{
    std::mt19937 noise(11);
    std::uniform_real_distribution<float> white(-1.0f, 1.0f);
    std::vector<float> out(std::size_t(rate * seconds));
    double phase = 0.0;
    double y1[2] = {0, 0}, y2[2] = {0, 0};
    const double formants[2][2] = {{700.0, 1200.0}, {300.0, 2300.0}};
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / rate;
        double syllable = std::fmod(t, 0.3);
        int index = int(t / 0.3) % 2;
        double pitch = 120.0 + 30.0 * std::sin(2.0 * M_PI * 0.7 * t);
        phase += pitch / rate;
        double excitation = 0.0;
        if (syllable < 0.18) {
            if (phase >= 1.0) {
                phase -= 1.0;
                excitation = 1.0;
            }
        } else if (syllable < 0.23) {
            excitation = white(noise) * 0.05;
        }
        double v = 0.0;
        for (int k = 0; k < 2; ++k) {
            double f = formants[index][k];
            double r = 0.97;
            double yn = excitation + 2.0 * r * std::cos(2.0 * M_PI * f / rate) * y1[k] - r * r * y2[k];
            y2[k] = y1[k];
            y1[k] = yn;
            v += yn;
        }
        out[i] = float(v);
    }
    // Material from a file stays within full scale, as the decoder's output
    // does.
    float peak = 0.0f;
    for (const float v : out)
        peak = std::max(peak, std::fabs(v));
    for (float& v : out)
        v = peak > 0.0f ? v * (0.9f / peak) : v;
    return out;
}

double SnrDb(const std::vector<float>& reference, const std::vector<float>& decoded, std::size_t offset)
{
    double signal = 0.0, error = 0.0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        double d = double(reference[i]) - double(decoded[i + offset]);
        signal += double(reference[i]) * reference[i];
        error += d * d;
    }
    return 10.0 * std::log10(signal / std::max(error, 1e-30));
}

struct RoundTrip {
    ZelOutput encoded;
    QivTest::ZelDecoded decoded;
};

RoundTrip EncodeAndDecode(const ZelInput& input, std::uint64_t key, std::uint64_t decodeKey)
{
    RoundTrip r;
    r.encoded = EncodeZel(input, KeyFromU64(key));
    r.decoded = QivTest::DecodeZel(r.encoded.Bytes, decodeKey);
    return r;
}

TEST(ZelEncode, DecoderEqualsTheEncodersReconstructionAndTheSoundHolds)
{
    struct Case {
        const char* name;
        int rate;
        std::vector<std::vector<float>> channels;
        std::uint64_t key;
        double minimumSnr;
    } cases[] = {
        {"music", 44100, {MusicLike(44100, 3, 0), MusicLike(44100, 3, 1)}, 0x0123456789ABCDEFull, 35.0},
        {"speech", 24000, {SpeechLike(24000, 3)}, 0, 35.0},
    };
    for (const Case& c : cases) {
        ZelInput input;
        input.SamplingRate = c.rate;
        input.Channels = c.channels;
        RoundTrip r = EncodeAndDecode(input, c.key, c.key);
        ASSERT_TRUE(r.decoded.Valid) << c.name;
        EXPECT_TRUE(r.decoded.EndMarkerSeen) << c.name;
        ASSERT_EQ(r.decoded.Channels, int(c.channels.size()));
        EXPECT_EQ(r.decoded.TotalSamples, c.channels[0].size());
        for (std::size_t ch = 0; ch < c.channels.size(); ++ch) {
            ASSERT_EQ(r.decoded.Samples[ch].size(), r.encoded.Reconstruction[ch].size());
            // Bit for bit, not approximately; the decoder clamps what a loud
            // passage overshoots to full scale.
            for (std::size_t i = 0; i < r.decoded.Samples[ch].size(); ++i) {
                const float full = std::clamp(r.encoded.Reconstruction[ch][i], -1.0f, 1.0f);
                ASSERT_EQ(r.decoded.Samples[ch][i], full) << c.name << " at " << i;
            }
            double snr = SnrDb(c.channels[ch], r.decoded.Samples[ch], 0);
            std::cout << "ZEL " << c.name << " channel " << ch << ": SNR " << snr << " dB" << std::endl;
            EXPECT_GT(snr, c.minimumSnr) << c.name;
        }
    }
}

TEST(ZelEncode, AWrongKeyScramblesTheScales)
{
    ZelInput input;
    input.SamplingRate = 44100;
    input.Channels = {MusicLike(44100, 1, 0)};
    RoundTrip r = EncodeAndDecode(input, 0xFEEDFACECAFEBEEFull, 0x1111222233334444ull);
    ASSERT_TRUE(r.decoded.Valid);
    EXPECT_LT(SnrDb(input.Channels[0], r.decoded.Samples[0], 0), 5.0);
    EXPECT_EQ(KeyFromU64(0).Start | KeyFromU64(0).Multiplier | KeyFromU64(0).Addend, 0);
}

TEST(ZelEncode, LoopStartIsPaddedOntoAFrameBoundary)
{
    ZelInput input;
    input.SamplingRate = 48000;
    input.Channels = {MusicLike(48000, 1, 0), MusicLike(48000, 1, 1)};
    input.Loop = true;
    input.LoopStart = 1000;
    input.LoopEnd = 40000;
    struct Case {
        bool cut;
        std::uint32_t total;
    } cases[] = {{true, 40000 + 24}, {false, 48000 + 24}};
    for (const Case& c : cases) {
        input.CutAfterLoopEnd = c.cut;
        RoundTrip r = EncodeAndDecode(input, 42, 42);
        ASSERT_TRUE(r.decoded.Valid);
        EXPECT_EQ(r.decoded.LoopFlag, 1);
        EXPECT_EQ(r.decoded.LoopAlignment, 24);
        EXPECT_EQ(r.decoded.LoopStartSample, 1024u);
        EXPECT_EQ(r.decoded.LoopStartSample % 32, 0u);
        EXPECT_EQ(r.decoded.LoopStartByte, 48u + 32u * 18u * 2u);
        EXPECT_EQ(r.decoded.LoopEndSample, 40024u);
        EXPECT_EQ(r.decoded.TotalSamples, c.total);
        // The padding is silent and the audio follows it unchanged in time.
        EXPECT_EQ(r.decoded.Samples[0][0], 0.0f);
        std::vector<float> head(input.Channels[0].begin(), input.Channels[0].begin() + 30000);
        EXPECT_GT(SnrDb(head, r.decoded.Samples[0], 24), 20.0);
    }
}

TEST(ZelEncode, RefusesInputsWithoutChannelsOrWithTooMany)
{
    ZelInput input;
    input.SamplingRate = 48000;
    EXPECT_TRUE(EncodeZel(input, {}).Bytes.empty());
    input.Channels.assign(9, std::vector<float>(64, 0.0f));
    EXPECT_TRUE(EncodeZel(input, {}).Bytes.empty());
}

} // namespace
