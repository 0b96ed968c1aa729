#include "runtime/dsp/QivKfxMixing.h"

#include "tests/runtime/dsp/KfxContractCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

// 16-byte aligned channel buffers.
struct alignas(16) Block {
    float v[64];
};

std::vector<float> RandomSamples(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> out(n);
    for (float& v : out)
        v = dist(rng);
    return out;
}

} // namespace

TEST(QivKfxMixing, ConversionsAndPrimes)
{
    EXPECT_FLOAT_EQ(qivkfx_db_to_gain(-6.0f), 0.50118723f);
    EXPECT_FLOAT_EQ(qivkfx_cent_to_ratio(1200.0f), 2.0f);
    EXPECT_FLOAT_EQ(qivkfx_gain_to_db(0.5f), float(20.0 * std::log10(0.5)));
    EXPECT_TRUE(std::isinf(qivkfx_gain_to_db(0.0f)));
    EXPECT_FLOAT_EQ(qivkfx_wrap_phase(4.0f), float(4.0 - 2.0 * M_PI));
    EXPECT_FLOAT_EQ(qivkfx_wrap_phase(-3.0f), -3.0f);
    const std::pair<std::uint32_t, std::uint32_t> primes[] = {{0, 2}, {1, 2}, {3, 3}, {4, 5},  {9, 11},
                                                            {10, 11}, {13, 13}, {24, 29}, {7919, 7919}};
    for (const auto& [n, prime] : primes)
        EXPECT_EQ(qivkfx_next_prime(n), prime) << n;
    EXPECT_EQ(qivkfx_is_prime(1), 0);
    EXPECT_EQ(qivkfx_is_prime(25), 0);
    EXPECT_EQ(qivkfx_is_prime(7919), 1);
}

TEST(QivKfxMixing, RampsStartAtTheFirstGainAndStopShortOfTheSecond)
{
    Block dst{};
    Block src;
    std::fill(std::begin(src.v), std::end(src.v), 1.0f);
    qivkfx_mixing_add_ramp(dst.v, src.v, 4, 0.0f, 1.0f);
    EXPECT_EQ(std::vector<float>(dst.v, dst.v + 4), (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
    Block scaled{};
    qivkfx_mixing_scale_ramp(scaled.v, src.v, 4, 1.0f, 0.0f);
    EXPECT_EQ(std::vector<float>(scaled.v, scaled.v + 4), (std::vector<float>{1.0f, 0.75f, 0.5f, 0.25f}));
    Block vector{};
    qivkfx_mixing_add_ramp_simd(vector.v, src.v, 16, 0.0f, 1.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(vector.v[i], float(i) / 16.0f) << i;
}

TEST(QivKfxMixing, VectorKernelsEqualTheScalarOnes)
{
    const std::vector<float> a = RandomSamples(64, 1);
    const std::vector<float> b = RandomSamples(64, 2);
    using Kernel = std::function<void(float*, const float*)>;
    const struct {
        const char* name;
        Kernel scalar;
        Kernel vector;
        float tolerance;
    } cases[] = {
        {"add", [](float* d, const float* s) { qivkfx_mixing_add(d, s, 64); },
         [](float* d, const float* s) { qivkfx_mixing_add_simd(d, s, 64); }, 0.0f},
        {"add scaled", [](float* d, const float* s) { qivkfx_mixing_add_scaled(d, s, 64, 0.3f); },
         [](float* d, const float* s) { qivkfx_mixing_add_scaled_simd(d, s, 64, 0.3f); }, 0.0f},
        {"scale", [](float* d, const float* s) { qivkfx_mixing_scale(d, s, 64, -1.7f); },
         [](float* d, const float* s) { qivkfx_mixing_scale_simd(d, s, 64, -1.7f); }, 0.0f},
        {"ramp", [](float* d, const float* s) { qivkfx_mixing_add_ramp(d, s, 64, 0.2f, 1.3f); },
         [](float* d, const float* s) { qivkfx_mixing_add_ramp_simd(d, s, 64, 0.2f, 1.3f); }, 1e-6f},
    };
    for (const auto& c : cases) {
        Block expected, actual, source;
        std::copy(a.begin(), a.end(), expected.v);
        std::copy(a.begin(), a.end(), actual.v);
        std::copy(b.begin(), b.end(), source.v);
        c.scalar(expected.v, source.v);
        c.vector(actual.v, source.v);
        for (int i = 0; i < 64; ++i)
            EXPECT_NEAR(actual.v[i], expected.v[i], c.tolerance) << c.name << " " << i;
    }
}

TEST(QivKfxMixing, VectorKernelsRefuseCountsThatAreNoWholeVectors)
{
    KfxContractCapture contracts;
    Block dst{};
    Block src;
    std::fill(std::begin(src.v), std::end(src.v), 1.0f);
    qivkfx_mixing_add_simd(dst.v, src.v, 24);
    qivkfx_mixing_add_scaled_simd(dst.v, src.v, 24, 2.0f);
    qivkfx_mixing_scale_simd(dst.v, src.v, 24, 2.0f);
    qivkfx_mixing_add_ramp_simd(dst.v, src.v, 24, 0.0f, 1.0f);
    EXPECT_EQ(KfxContractCapture::Failures(), std::vector<std::string>(4, "(num_samples & 0xF) == 0"));
    EXPECT_EQ(dst.v[0], 0.0f); // nothing was touched
    qivkfx_mixing_sum_scaled(nullptr, src.v, src.v, 4, 1.0f);
    qivkfx_mixing_sum_scaled(dst.v, src.v, nullptr, 4, 1.0f);
    float* missing[8] = {dst.v, nullptr};
    qivkfx_mixing_stereo_to_mono(missing, 4);
    qivkfx_mixing_downmix(missing, 4, 9, 2);
    EXPECT_EQ(std::vector<std::string>(KfxContractCapture::Failures().begin() + 4, KfxContractCapture::Failures().end()),
              (std::vector<std::string>{"dst != NULL", "(src1 != NULL) && (src2 != NULL)",
                                        "(data[0] != NULL) && (data[1] != NULL)", "num_input_channels <= 8"}));
}

TEST(QivKfxMixing, DownmixFoldsStepByStep)
{
    // 5.1 in the runtime's order: L R C LFE SL SR.
    const double in[6] = {0.1, -0.2, 0.3, 0.9, 0.25, -0.35};
    Block ch[8];
    float* data[8];
    for (int c = 0; c < 6; ++c) {
        std::fill(std::begin(ch[c].v), std::end(ch[c].v), float(in[c]));
        data[c] = ch[c].v;
    }
    qivkfx_mixing_downmix(data, 16, 6, 2);
    const double k = 0.70710677;
    EXPECT_NEAR(ch[0].v[5], in[0] + k * in[2] + k * in[4], 1e-6);
    EXPECT_NEAR(ch[1].v[5], in[1] + k * in[2] + k * in[5], 1e-6);
    // A target at or above the input count leaves the channels as they are.
    qivkfx_mixing_downmix(data, 16, 2, 2);
    EXPECT_NEAR(ch[0].v[5], in[0] + k * in[2] + k * in[4], 1e-6);
}

TEST(QivKfxMixing, FoldByMaskBringsSixteenChannelsToSevenOne)
{
    Block ch[16];
    float* data[16];
    for (int c = 0; c < 16; ++c) {
        std::fill(std::begin(ch[c].v), std::end(ch[c].v), float(c + 1));
        data[c] = ch[c].v;
    }
    qivkfx_mixing_fold_by_mask(data, 16, 0x3C33C3F);
    const double k = 0.70710677;
    // Channels 12..15 join 0, 1, 6, 7 first, then 8..11 the same way.
    EXPECT_NEAR(ch[0].v[0], 1 + k * 13 + k * 9, 1e-5);
    EXPECT_NEAR(ch[1].v[0], 2 + k * 14 + k * 10, 1e-5);
    EXPECT_NEAR(ch[6].v[0], 7 + k * 15 + k * 11, 1e-5);
    EXPECT_NEAR(ch[7].v[0], 8 + k * 16 + k * 12, 1e-5);
    // An unknown mask changes nothing.
    qivkfx_mixing_fold_by_mask(data, 16, 0x3);
    EXPECT_NEAR(ch[7].v[0], 8 + k * 16 + k * 12, 1e-5);
}

TEST(QivKfxMixing, MidSideAndLevel)
{
    std::vector<float> l = RandomSamples(37, 3), r = RandomSamples(37, 4);
    std::vector<float> m(37), s(37), l2(37), r2(37);
    const float* in[2] = {l.data(), r.data()};
    float* mid[2] = {m.data(), s.data()};
    qivkfx_mid_side_encode(mid, in, 37);
    EXPECT_FLOAT_EQ(m[36], l[36] + r[36]);
    const float* encoded[2] = {m.data(), s.data()};
    float* back[2] = {l2.data(), r2.data()};
    qivkfx_mid_side_decode(back, encoded, 37);
    for (int i = 0; i < 37; ++i)
        EXPECT_NEAR(l2[i], l[i], 1e-6f);

    QivKfxLevelMeter meter{};
    const float block[4] = {0.5f, -1.0f, 0.5f, 0.0f};
    qivkfx_level_meter_update(&meter, block, 4);
    EXPECT_FLOAT_EQ(meter.peak_power, 1.0f);
    EXPECT_FLOAT_EQ(meter.total, std::sqrt(1.5f / 4.0f));
    qivkfx_level_meter_update(&meter, block, 0);
    EXPECT_FLOAT_EQ(meter.total, 0.0f);
}

TEST(QivKfxMixing, SharedBufferSlotsBelongToTheTableBound)
{
    QivKfxSharedBuffer record{};
    record.state = 2;
    record.channels[3][0] = 7;
    qivkfx_shared_buffer_set(0, &record);
    qivkfx_shared_buffer_set(5, &record);
    QivKfxSharedBuffer out{};
    out.state = 99;
    qivkfx_shared_buffer_get(&out, 64);
    EXPECT_EQ(out.state, 0u);
    qivkfx_shared_buffer_get(&out, 0);
    EXPECT_EQ(out.state, 0u);
    qivkfx_shared_buffer_get(&out, 5);
    EXPECT_EQ(out.channels[3][0], 7);

    // A rack's own table hides the process's slots and keeps its own.
    QivKfxSharedBufferTable rack{};
    QivKfxSharedBufferTable* before = qivkfx_shared_buffer_bind(&rack);
    qivkfx_shared_buffer_get(&out, 5);
    EXPECT_EQ(out.state, 0u);
    record.channels[3][0] = 9;
    qivkfx_shared_buffer_set(5, &record);
    qivkfx_shared_buffer_bind(before);
    qivkfx_shared_buffer_get(&out, 5);
    EXPECT_EQ(out.channels[3][0], 7);
    EXPECT_EQ(rack.slots[4].channels[3][0], 9);
    QivKfxSharedBuffer clear{};
    qivkfx_shared_buffer_set(5, &clear);
}

TEST(QivKfxMixing, OffsetOfTimeCountsWholeBlocksAfterTheHeader)
{
    // A 16-bit stereo WAVE header at 48 kHz: 4 bytes per sample frame.
    std::vector<std::uint8_t> wav(44 + 4 * 4800, 0);
    auto put = [&](std::size_t at, const char* text) { std::memcpy(wav.data() + at, text, 4); };
    auto u32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav[at + i] = std::uint8_t(v >> (8 * i));
    };
    auto u16 = [&](std::size_t at, std::uint16_t v) {
        wav[at] = std::uint8_t(v);
        wav[at + 1] = std::uint8_t(v >> 8);
    };
    put(0, "RIFF");
    u32(4, std::uint32_t(wav.size() - 8));
    put(8, "WAVE");
    put(12, "fmt ");
    u32(16, 16);
    u16(20, 1);
    u16(22, 2);
    u32(24, 48000);
    u32(28, 48000 * 4);
    u16(32, 4);
    u16(34, 16);
    put(36, "data");
    u32(40, 4 * 4800);
    EXPECT_EQ(qivkfx_offset_of_time(wav.data(), std::int32_t(wav.size()), 50), 44 + 2400 * 4);
    EXPECT_EQ(qivkfx_offset_of_time(wav.data(), std::int32_t(wav.size()), -5), 44);
    const std::uint8_t junk[64] = {};
    EXPECT_EQ(qivkfx_offset_of_time(junk, 64, 10), -1);
}
