#include "tests/runtime/DecodedSound.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "runtime/voice/QivKestoResampler.h"

namespace QivTest {

std::vector<float> DecodeToRackRate(const QivKestoCodecInterface* codec, const std::vector<std::uint8_t>& bytes,
                                    std::int32_t rate, const CodecDriveOptions& options, std::vector<float>* decodedOut)
{
    const CodecDriveResult decoded = DriveCodec(codec, bytes, options);
    EXPECT_EQ(decoded.result, 0);
    if (decoded.samples.empty() || decoded.samples[0].empty() || rate <= 0)
        return {};
    const std::vector<float>& in = decoded.samples[0];
    if (decodedOut != nullptr)
        *decodedOut = in;
    std::vector<std::uint8_t> work(static_cast<std::size_t>(qivKestoResampler_CalculateWorkSize(1)));
    QivKestoResampler* resampler = qivKestoResampler_Initialize(1, work.data());
    qivKestoResampler_SetRatio(resampler, rate, 48000);
    std::vector<float> out(in.size() * 48000 / static_cast<std::size_t>(rate) + 64);
    const float* inputs[1] = {in.data()};
    float* outputs[1] = {out.data()};
    std::int32_t channels = 0;
    std::int32_t count = static_cast<std::int32_t>(out.size());
    qivKestoResampler_Process(resampler, 1, static_cast<std::int32_t>(in.size()), inputs, &channels, &count, outputs);
    out.resize(static_cast<std::size_t>(std::max(count, 0)));
    return out;
}

double SignalToDifference(const std::vector<float>& got, std::size_t offset, const std::vector<float>& expected,
                          std::size_t count)
{
    double signal = 0.0;
    double difference = 0.0;
    count = std::min(count, expected.size());
    for (std::size_t i = 0; i < count; ++i) {
        const double g = offset + i < got.size() ? got[offset + i] : 0.0;
        signal += double(expected[i]) * expected[i];
        difference += (g - expected[i]) * (g - expected[i]);
    }
    return difference == 0.0 ? 400.0 : 10.0 * std::log10(signal / difference);
}

} // namespace QivTest
