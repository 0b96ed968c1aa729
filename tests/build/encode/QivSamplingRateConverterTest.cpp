#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "build/encode/QivSamplingRateConverter.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfMakeBinary;

std::unique_ptr<QivSamplingRateConverter> Make(std::int32_t in, std::int32_t out, std::uint32_t quality = 3)
{
    auto converter = std::make_unique<QivSamplingRateConverter>();
    converter->SetQuality(quality);
    converter->SetSamplingRates(in, out);
    return converter;
}

std::vector<double> Convert(IQivSamplingRateConverter& converter, const std::vector<double>& input,
                            std::size_t chunk)
{
    std::vector<double> output;
    const double* out = nullptr;
    std::int32_t count = 0;
    for (std::size_t at = 0; at < input.size(); at += chunk) {
        count = 0;
        std::size_t n = std::min(chunk, input.size() - at);
        converter.Process(input.data() + at, std::int32_t(n), &out, &count);
        output.insert(output.end(), out, out + count);
    }
    count = 0;
    converter.Flush(&out, &count);
    output.insert(output.end(), out, out + count);
    return output;
}

std::vector<double> Noise(std::size_t n)
{
    std::vector<double> x(n);
    unsigned state = 12345;
    for (double& v : x) {
        state = state * 1103515245u + 12345u;
        v = double((state >> 8) & 0xFFFF) / 32768.0 - 1.0;
    }
    return x;
}

TEST(QivSamplingRateConverter, FactorsAndFilterFollowTheRates)
{
    auto up = Make(44100, 48000, 10);
    EXPECT_EQ(up->GetUpFactor(), 160);
    EXPECT_EQ(up->GetDownFactor(), 147);

    auto half = Make(48000, 24000);
    EXPECT_EQ(half->GetUpFactor(), 1);
    EXPECT_EQ(half->GetDownFactor(), 2);
    EXPECT_DOUBLE_EQ(half->GetCutoff(), 0.25);
    EXPECT_EQ(half->GetTaps(), 8);
    EXPECT_EQ(half->GetWindowLength(), 8);

    // The common multiple of these rates needs more than 32 bits.
    auto near = Make(48000, 47999);
    EXPECT_EQ(near->GetUpFactor(), 47999);
    EXPECT_EQ(near->GetDownFactor(), 48000);
    EXPECT_TRUE(near->HasCoefficientTable());
}

TEST(QivSamplingRateConverter, IgnoresArgumentsOutsideItsRange)
{
    auto converter = Make(44100, 48000);
    converter->SetQuality(2);
    converter->SetQuality(11);
    EXPECT_EQ(converter->GetQuality(), 3u);
    converter->SetSamplingRates(0, 48000);
    converter->SetSamplingRates(44100, kMaxConvertibleSamplingRate + 1);
    std::int32_t in = 0, out = 0;
    converter->GetSamplingRates(&in, &out);
    EXPECT_EQ(in, 44100);
    EXPECT_EQ(out, 48000);

    std::vector<double> tooLong(44101, 0.25);
    const double* output = nullptr;
    std::int32_t count = -1;
    converter->Process(tooLong.data(), 44101, &output, &count);
    EXPECT_EQ(count, -1) << "more than one second of input is not taken";
}

TEST(QivSamplingRateConverter, EqualRatesCopyAndFlushNothing)
{
    auto converter = Make(32000, 32000);
    std::vector<double> input = Noise(100);
    EXPECT_EQ(Convert(*converter, input, 100), input);
}

TEST(QivSamplingRateConverter, OutputDoesNotDependOnChunkingCloningOrTheTable)
{
    for (auto [in, out] : {std::pair{44100, 48000}, std::pair{48000, 22050}, std::pair{8000, 48000}, std::pair{96000, 8000}}) {
        SCOPED_TRACE(in);
        std::vector<double> input = Noise(std::size_t(in) * 3 / 2);
        auto whole = Make(in, out);
        std::unique_ptr<IQivSamplingRateConverter> clone(whole->Clone());
        std::vector<double> reference = Convert(*whole, input, std::size_t(in));
        EXPECT_NEAR(double(reference.size()), double(input.size()) * out / in, 1.0);
        EXPECT_EQ(Convert(*Make(in, out), input, 997), reference);
        EXPECT_EQ(Convert(*Make(in, out), input, 1), reference);
        EXPECT_EQ(Convert(*clone, input, 5000), reference);

        auto onTheFly = Make(in, out);
        onTheFly->SetMaxTableSize(0);
        EXPECT_FALSE(onTheFly->HasCoefficientTable());
        std::vector<double> computed = Convert(*onTheFly, input, std::size_t(in));
        ASSERT_EQ(computed.size(), reference.size());
        for (std::size_t i = 0; i < computed.size(); i += 101) {
            EXPECT_NEAR(computed[i], reference[i], 1e-12);
        }
    }
}

} // namespace
