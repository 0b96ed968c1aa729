#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "WaveTestImages.h"
#include "build/encode/WaveOperations.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfMakeBinary;
using QivTest::MakeWaveImage;
using QivTest::ReadWaveSamples;
using Trimmer = QivWaveformTrimmer;

std::int32_t WrappingRamp(std::int64_t frame, std::int32_t channel)
{
    return std::int32_t((frame * 3 + channel) % 30000) << 16;
}

struct SineStats {
    double rms = 0;
    double mean = 0;
    double frequency = 0;
};

// Measured away from both ends, where the filter settles.
SineStats Measure(const std::vector<std::int32_t>& samples, std::int32_t rate)
{
    std::size_t from = samples.size() / 10;
    std::size_t to = samples.size() - from;
    SineStats stats;
    int crossings = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t i = from; i < to; ++i) {
        double v = SampleToReal(samples[i], 16);
        stats.rms += v * v;
        stats.mean += v;
        if (i > from && samples[i - 1] < 0 && samples[i] >= 0) {
            if (crossings == 0) {
                first = i;
            }
            last = i;
            ++crossings;
        }
    }
    stats.rms = std::sqrt(stats.rms / double(to - from));
    stats.mean /= double(to - from);
    stats.frequency = double(crossings - 1) * rate / double(last - first);
    return stats;
}

TEST(WaveOperations, ResamplingASineKeepsLengthLevelAndFrequency)
{
    constexpr double kAmplitude = 0.5;
    for (auto [in, out] : {std::pair{44100, 48000}, std::pair{48000, 24000}, std::pair{48000, 47999}}) {
        SCOPED_TRACE(out);
        std::int64_t frames = in * 3 / 2;
        WaveImage image = MakeWaveImage(in, 1, 16, frames, [in = in](std::int64_t f, std::int32_t) {
            return RealToSample(kAmplitude * std::sin(2 * M_PI * 1000.0 * double(f) / in), 16);
        });
        std::int32_t rate = 0;
        std::vector<std::int32_t> samples = ReadWaveSamples(ApplyVolumeAndResample(image, out, 1.0), nullptr, &rate);
        EXPECT_EQ(rate, out);
        EXPECT_NEAR(double(samples.size()), double(frames) * out / in, 2.0);
        SineStats stats = Measure(samples, out);
        // The resampling runs the converter at its shortest filter (8 taps per
        // phase), whose pass band droops slightly: within 0.3 dB.
        EXPECT_NEAR(20 * std::log10(stats.rms * std::sqrt(2.0) / kAmplitude), 0.0, 0.3);
        EXPECT_NEAR(stats.frequency, 1000.0, 1.0);
        EXPECT_NEAR(stats.mean, 0.0, 1e-3);
    }
}

TEST(WaveOperations, VolumeOneAtTheSameRateKeepsEverySample)
{
    WaveImage image = MakeWaveImage(44100, 3, 24, 500,
                                    [](std::int64_t f, std::int32_t c) { return WrappingRamp(f, c); });
    std::int32_t channels = 0;
    EXPECT_EQ(ReadWaveSamples(ApplyVolumeAndResample(image, 44100, 1.0), &channels), ReadWaveSamples(image));
    EXPECT_EQ(channels, 3);

    std::vector<std::int32_t> halved = ReadWaveSamples(ApplyVolumeAndResample(image, 44100, 0.5));
    EXPECT_EQ(halved[3 * 100], WrappingRamp(100, 0) / 2);
}

TEST(WaveOperations, ResamplingRefusesRatesItCannotConvert)
{
    WaveImage image = MakeWaveImage(44100, 1, 16, 10, WrappingRamp);
    try {
        ApplyVolumeAndResample(image, 1000000, 1.0);
        ADD_FAILURE() << "no refusal";
    } catch (const WaveOperationError& error) {
        EXPECT_EQ(error.Text, "Can not resample from 44100 Hz to 1000000 Hz.");
    }
    WaveImage garbage(100, 0);
    EXPECT_THROW(ApplyVolumeAndResample(garbage, 48000, 1.0), WaveOperationError);
}

TEST(WaveOperations, TrimCutsToTheRangeAndStopsAtTheLastFrame)
{
    WaveImage image = MakeWaveImage(8000, 2, 16, 100, WrappingRamp);
    std::vector<std::int32_t> cut = ReadWaveSamples(Trimmer::Trim(image, 10, 19));
    ASSERT_EQ(cut.size(), 20u);
    EXPECT_EQ(cut[0], WrappingRamp(10, 0));
    EXPECT_EQ(cut[19], WrappingRamp(19, 1));
    EXPECT_EQ(ReadWaveSamples(Trimmer::Trim(image, 90, 5000)).size(), 20u);
    EXPECT_THROW(Trimmer::Trim(image, 100, 200), Trimmer::Result);
    EXPECT_THROW(Trimmer::Trim(WaveImage(10, 0), 0, 1), Trimmer::Result);
}

TEST(WaveOperations, CutAfterLoopEndRepeatsTheLoopBodyUpToTheCodecBlock)
{
    WaveImage image = MakeWaveImage(8000, 1, 16, 12000, WrappingRamp);
    struct Case {
        int mode;
        std::size_t frames;
    };
    for (Case c : {Case{0, 10080}, Case{2, 10368}, Case{4, 10368}, Case{3, 10000}, Case{1, 10000}}) {
        SCOPED_TRACE(c.mode);
        std::vector<std::int32_t> cut = ReadWaveSamples(Trimmer::TrimAfterLoopEnd(image, 1000, 10000, c.mode));
        ASSERT_EQ(cut.size(), c.frames);
        EXPECT_EQ(cut[9999], WrappingRamp(9999, 0));
        if (c.frames > 10000) {
            EXPECT_EQ(cut[10000], WrappingRamp(1000, 0));
            EXPECT_EQ(cut[c.frames - 1], WrappingRamp(1000 + std::int64_t(c.frames) - 10001, 0));
        }
    }
    // A loop shorter than the fill wraps around to its start.
    std::vector<std::int32_t> wrapped = ReadWaveSamples(Trimmer::TrimAfterLoopEnd(image, 9990, 10000, 0));
    EXPECT_EQ(wrapped[10010], WrappingRamp(9990, 0));
    auto result = [&](std::int64_t s, std::int64_t e) {
        try {
            Trimmer::TrimAfterLoopEnd(image, s, e, 0);
        } catch (Trimmer::Result r) {
            return int(r);
        }
        return 0;
    };
    EXPECT_EQ(result(5000, 5000), 3);
    EXPECT_EQ(result(5000, 20000), 5);
}

TEST(WaveOperations, RegionLengthsAndCopies)
{
    struct Case {
        WaveRegion region;
        int answer;
        std::int64_t length;
    };
    for (const Case& c : {Case{{WaveRegion::SampleRange, 0, 10, 19}, 0, 10}, Case{{WaveRegion::SampleRange, 0, 5, 4}, 3, 0},
                          Case{{WaveRegion::Fraction, 0.25f, 0, 0}, 0, 25}, Case{{WaveRegion::Fraction, 1.5f, 0, 0}, 3, 0},
                          Case{{WaveRegion::SampleRange, 0, 0, 100}, 3, 0}, Case{{7, 0, 0, 1}, 3, 0}}) {
        std::int64_t length = 0;
        EXPECT_EQ(Trimmer::GetRegionLength(100, &c.region, length), c.answer);
        if (c.answer == 0) {
            EXPECT_EQ(length, c.length);
        }
    }
    std::int64_t length = 0;
    EXPECT_EQ(Trimmer::GetRegionLength(100, nullptr, length), 2);

    WaveImage wide = MakeWaveImage(8000, 17, 16, 4, WrappingRamp);
    auto wrapper = WstmWrapper::GetInstance();
    auto in = wrapper->OpenRefMem(wide.data(), std::int64_t(wide.size()));
    WaveRegion all{WaveRegion::SampleRange, 0, 0, 3};
    EXPECT_EQ(Trimmer::GetRegionLength(in.get(), &all, length), 3) << "frames hold 16 channels at most";

    WaveImage image = MakeWaveImage(8000, 1, 16, 100, WrappingRamp);
    WaveImage tail = MakeWaveImage(8000, 1, 16, 25, [](std::int64_t, std::int32_t) { return 0; });
    auto source = wrapper->OpenRefMem(image.data(), std::int64_t(image.size()));
    auto target = wrapper->CreateRefMem(tail.data(), std::int64_t(tail.size()), 8000, 1, 16, 25, WSTM_FILETYPE_WAV);
    WaveRegion lastQuarter{WaveRegion::Fraction, 0.25f, 0, 0};
    WSTM_Seek(source.get(), 7, 0);
    ASSERT_EQ(Trimmer::CopyRegion(source.get(), target.get(), &lastQuarter), 0);
    EXPECT_EQ(WSTM_Tell(source.get()), 7) << "the input's position is restored";
    target.reset();
    EXPECT_EQ(ReadWaveSamples(tail)[0], WrappingRamp(75, 0));
    WaveRegion tooShort{WaveRegion::SampleRange, 0, 0, 9};
    auto other = wrapper->CreateRefMem(tail.data(), std::int64_t(tail.size()), 8000, 1, 16, 25, WSTM_FILETYPE_WAV);
    EXPECT_EQ(Trimmer::CopyRegion(source.get(), other.get(), &tooShort), 3);
}

} // namespace
