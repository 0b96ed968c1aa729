#include "runtime/codec/QivKestoAmbi.h"

#include "tests/runtime/ErrorCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

TEST(QivKestoAmbi, OrderFromChannelCount)
{
    ErrorCapture errors;
    EXPECT_EQ(qivKestoAmbi_GetOrderFromChannels(1), 0);
    EXPECT_EQ(qivKestoAmbi_GetOrderFromChannels(4), 1);
    EXPECT_EQ(qivKestoAmbi_GetOrderFromChannels(64), 7);
    EXPECT_EQ(qivKestoAmbi_GetOrderFromChannels(81), 8);
    EXPECT_TRUE(errors.Ids().empty());
    EXPECT_EQ(qivKestoAmbi_GetOrderFromChannels(10), -1);
    EXPECT_EQ(qivKestoAmbi_GetOrderFromChannels(0), -1);
    EXPECT_EQ(errors.Count("E2024080510"), 2);
}

TEST(QivKestoAmbi, EncodingFrontAndLeft)
{
    float c[64];
    qivKestoAmbi_Encode(1, 0.0f, 0.0f, c);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_NEAR(c[1], 0.0f, 1e-6f);
    EXPECT_NEAR(c[2], 0.0f, 1e-6f);
    EXPECT_NEAR(c[3], std::sqrt(3.0f), 1e-6f);
    qivKestoAmbi_Encode(1, 1.5707964f, 0.0f, c);
    EXPECT_NEAR(c[1], std::sqrt(3.0f), 1e-6f);
}

TEST(QivKestoAmbi, EncodingIsN3dNormalised)
{
    // The mean of Y_i² over the sphere is 1 for N3D at every order.
    std::vector<double> sum(64, 0.0);
    const int steps = 64;
    double area = 0.0;
    for (int i = 0; i < steps; ++i) {
        const float el = float(-1.5707963 + 3.1415927 * (i + 0.5) / steps);
        for (int j = 0; j < 2 * steps; ++j) {
            const float az = float(3.1415927 * 2.0 * j / (2 * steps));
            float c[64];
            qivKestoAmbi_Encode(7, az, el, c);
            const double w = std::cos(el);
            area += w;
            for (int k = 0; k < 64; ++k)
                sum[k] += w * c[k] * c[k];
        }
    }
    for (int k = 0; k < 64; ++k)
        EXPECT_NEAR(sum[k] / area, 1.0, 0.01) << k;
}

TEST(QivKestoAmbi, RotationsEqualEncodingOfTheRotatedDirection)
{
    std::mt19937 rng(93);
    std::uniform_real_distribution<float> az(-3.14159f, 3.14159f), el(-1.5f, 1.5f);
    for (int order = 1; order <= 7; ++order) {
        const int n = (order + 1) * (order + 1);
        for (int trial = 0; trial < 8; ++trial) {
            const float a = az(rng), e = el(rng), theta = az(rng);
            float rotated[64], expected[64];
            qivKestoAmbi_Encode(order, a, e, rotated);
            qivKestoAmbi_RotateAboutZ(order, theta, rotated);
            qivKestoAmbi_Encode(order, a + theta, e, expected);
            for (int k = 0; k < n; ++k)
                EXPECT_NEAR(rotated[k], expected[k], 2e-4f) << order << " " << k;

            // (x, y, z) -> (-z, y, x) in ambisonic axes (x front, y left, z up).
            const float x = std::cos(a) * std::cos(e), y = std::sin(a) * std::cos(e), z = std::sin(e);
            float tilted[64];
            qivKestoAmbi_Encode(order, a, e, tilted);
            qivKestoAmbi_TiltY90(order, tilted);
            qivKestoAmbi_Encode(order, std::atan2(y, -z), std::atan2(x, std::sqrt(z * z + y * y)), expected);
            for (int k = 0; k < n; ++k)
                EXPECT_NEAR(tilted[k], expected[k], 2e-4f) << order << " " << k;
        }
    }
    float c[64], full[64];
    qivKestoAmbi_Encode(3, 0.7f, 0.2f, c);
    std::copy(c, c + 16, full);
    qivKestoAmbi_RotateAboutZ(3, 6.2831855f, full);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(full[k], c[k], 1e-4f);
}

TEST(QivKestoAmbi, ChannelConventionsAndWeights)
{
    float g = 0.0f;
    EXPECT_EQ(qivKestoAmbi_ConvertChannel(QIVKESTO_AMBI_CONVENTION_FUMA, 1, &g), 3);
    EXPECT_NEAR(g, 1.7320508f, 1e-6f);
    EXPECT_EQ(qivKestoAmbi_ConvertChannel(QIVKESTO_AMBI_CONVENTION_SN3D, 20, &g), 20);
    EXPECT_NEAR(g, 3.0f, 1e-6f);
    EXPECT_EQ(qivKestoAmbi_ConvertChannel(QIVKESTO_AMBI_CONVENTION_FUMA, 20, &g), 20);
    EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(qivKestoAmbi_ConvertChannel(QIVKESTO_AMBI_CONVENTION_N3D, 7, &g), 7);
    EXPECT_EQ(g, 1.0f);

    EXPECT_EQ(qivKestoAmbi_GetOrderGain(2, 2), 1.0f);
    EXPECT_NEAR(qivKestoAmbi_GetOrderGain(1, 2), std::sqrt((9.0f / 5.0f) / (4.0f / 3.0f)), 1e-6f);
    EXPECT_EQ(qivKestoAmbi_GetInPhaseWeight(0, 5), 1.0f);
    EXPECT_EQ(qivKestoAmbi_GetInPhaseWeight(3, 0), 1.0f);
    EXPECT_NEAR(qivKestoAmbi_GetInPhaseWeight(1, 2), 1.0f / 3.0f, 1e-6f); // 1!2!/(3!0!)
    EXPECT_EQ(qivKestoAmbi_GetInPhaseWeight(1, 4), 0.0f);
}

struct QivKestoAmbiDecoderTest : ::testing::Test {
    alignas(16) unsigned char work[QIVKESTO_AMBI_DECODER_WORK_SIZE + 1];
};

TEST_F(QivKestoAmbiDecoderTest, RefusesSmallWorkAndUnknownFormats)
{
    ErrorCapture errors;
    EXPECT_EQ(qivKestoAmbiDecoder_CalculateWorkSize(), 2920);
    QivKestoAmbiDecoderConfig config{0, 0};
    EXPECT_EQ(qivKestoAmbiDecoder_Create(&config, work + 1, 2919), nullptr);
    EXPECT_EQ(qivKestoAmbiDecoder_Create(&config, nullptr, 2920), nullptr);
    config = {3, 0};
    EXPECT_EQ(qivKestoAmbiDecoder_Create(&config, work + 1, 2920), nullptr);
    config = {0, 8};
    EXPECT_EQ(qivKestoAmbiDecoder_Create(&config, work + 1, 2920), nullptr);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2022093001", "E2022093001", "E2022093002", "E2022093003"}));
    config = {0, 0};
    EXPECT_NE(qivKestoAmbiDecoder_Create(&config, work + 1, 2920), nullptr);
}

TEST_F(QivKestoAmbiDecoderTest, ThirdOrderInputIgnoresHigherChannelsAndChannelThreeIsSilent)
{
    QivKestoAmbiDecoderConfig config{2, 7};
    QivKestoAmbiDecoder* decoder = qivKestoAmbiDecoder_Create(&config, work, sizeof(work));
    ASSERT_NE(decoder, nullptr);
    ASSERT_EQ(qivKestoAmbiDecoder_GetOutputChannels(decoder), 16);
    float enc[64];
    qivKestoAmbi_Encode(3, 0.5f, 0.3f, enc);
    constexpr int kSamples = 13;
    std::vector<std::vector<float>> in(16, std::vector<float>(kSamples)), low(16, std::vector<float>(kSamples));
    for (int k = 0; k < 16; ++k)
        for (int i = 0; i < kSamples; ++i) {
            in[k][i] = enc[k] * float(i + 1);
            low[k][i] = k < 4 ? in[k][i] : 0.0f;
        }
    auto run = [&](const std::vector<std::vector<float>>& input) {
        std::vector<std::vector<float>> out(16, std::vector<float>(kSamples, 99.0f));
        const float* ip[16];
        float* op[16];
        for (int k = 0; k < 16; ++k) {
            ip[k] = input[k].data();
            op[k] = out[k].data();
        }
        qivKestoAmbiDecoder_Process(decoder, ip, op, kSamples);
        return out;
    };
    const auto full = run(in);
    const auto firstOrder = run(low);
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < kSamples; ++i)
            EXPECT_EQ(full[j][i], firstOrder[j][i]);
    for (int i = 0; i < kSamples; ++i)
        EXPECT_EQ(full[3][i], 0.0f);
}

TEST_F(QivKestoAmbiDecoderTest, StereoDecodeFavoursTheSideOfTheSource)
{
    QivKestoAmbiDecoderConfig config{0, 0};
    QivKestoAmbiDecoder* decoder = qivKestoAmbiDecoder_Create(&config, work, sizeof(work));
    ASSERT_NE(decoder, nullptr);
    float enc[4];
    qivKestoAmbi_Encode(1, 1.5707964f, 0.0f, enc); // left
    float l = 0.0f, r = 0.0f;
    const float* ip[4] = {&enc[0], &enc[1], &enc[2], &enc[3]};
    float* op[2] = {&l, &r};
    qivKestoAmbiDecoder_Process(decoder, ip, op, 1);
    EXPECT_GT(l, r);
}

} // namespace
