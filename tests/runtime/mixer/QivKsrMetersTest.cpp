#include "runtime/mixer/QivKestoExKsrBus.h"
#include "runtime/mixer/QivKestoExKsrMeter.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/mixer/QivKsrMeters.h"

#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/mixer/KsrRenderHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// `frames` of a sine on the channels in `mask`, zero on the others.
std::vector<std::vector<float>> MeterSine(std::int32_t channels, std::uint32_t mask, double hz, float amplitude,
                                          std::int32_t frames, double phase = 0.0)
{
    std::vector<std::vector<float>> out(std::size_t(channels), std::vector<float>(std::size_t(frames), 0.0F));
    for (std::int32_t c = 0; c < channels; ++c)
        if ((mask >> c) & 1U)
            for (std::int32_t i = 0; i < frames; ++i)
                out[std::size_t(c)][std::size_t(i)] =
                    amplitude * float(std::sin(2.0 * M_PI * hz * i / 48000.0 + phase));
    return out;
}

// A meter module in a heap block of its work size.
struct Meter {
    Meter(const QivKsrMeterInterface* ops, const void* config) : ops(ops)
    {
        const std::int32_t size = ops->workSize(config);
        work.resize(std::size_t(size));
        meter = ops->create(config, work.data(), size);
    }
    ~Meter() { ops->destroy(meter); }
    // Blocks of 256 samples of the channel-major signal.
    void Feed(const std::vector<std::vector<float>>& signal, std::int32_t from = 0, std::int32_t frames = -1)
    {
        const std::int32_t end = frames < 0 ? std::int32_t(signal.front().size()) : from + frames;
        for (std::int32_t at = from; at < end; at += 256) {
            const float* in[16] = {};
            for (std::size_t c = 0; c < signal.size(); ++c)
                in[c] = signal[c].data() + at;
            ops->process(meter, std::int32_t(signal.size()), std::min(256, end - at), in, nullptr, nullptr, nullptr);
        }
    }
    const QivKsrMeterInterface* ops;
    std::vector<std::uint8_t> work;
    QivKsrMeter* meter;
};

} // namespace

TEST(QivKsrMeters, LoudnessOfASineOnOneChannelAndOfTheLfeAlone)
{
    QivKsrLoudnessMeterConfig config;
    config.channels = 6;
    Meter loudness(qivKsrLoudnessMeter_GetInterface(), &config);
    ASSERT_NE(loudness.meter, nullptr);
    EXPECT_EQ(loudness.meter->results[0], 0.0F);
    EXPECT_EQ(loudness.meter->results[1], -96.0F);
    EXPECT_EQ(loudness.meter->results[3], -96.0F);
    loudness.Feed(MeterSine(6, 0x1, 1000.0, 1.0F, 4800 * 4));
    EXPECT_NEAR(loudness.meter->results[1], -3.0F, 0.1F);
    EXPECT_EQ(loudness.meter->results[0], 100.0F); // 192-sample blocks
    // Integrated: the four 400 ms windows so far hold a quarter, a half,
    // three quarters and all of the tone.
    EXPECT_NEAR(loudness.meter->results[3], -3.0F + 10.0F * std::log10(2.5F / 4.0F), 0.15F);

    Meter lfe(qivKsrLoudnessMeter_GetInterface(), &config);
    lfe.Feed(MeterSine(6, 0x8, 100.0, 1.0F, 4800 * 4));
    EXPECT_EQ(lfe.meter->results[1], -96.0F);
    EXPECT_EQ(lfe.meter->results[2], -96.0F);

    // The silence after the tone is gated out: only the seven windows that
    // hold some of the tone count (with the silence it would be -13.7).
    loudness.Feed(MeterSine(6, 0, 1000.0, 1.0F, 4800 * 40));
    EXPECT_EQ(loudness.meter->results[1], -96.0F);
    EXPECT_NEAR(loudness.meter->results[3], -3.0F + 10.0F * std::log10(4.0F / 7.0F), 0.15F);
    loudness.ops->reset(loudness.meter);
    EXPECT_EQ(loudness.meter->results[0], 0.0F);
    EXPECT_EQ(loudness.meter->results[3], -96.0F);
}

TEST(QivKsrMeters, TruePeakOfAConstantAndOfAQuarterRateSineAndItsHold)
{
    QivKsrTruePeakMeterConfig config;
    config.intervalMs = 50.0F;
    config.holdMs = 100.0F;
    Meter peak(qivKsrTruePeakMeter_GetInterface(), &config);
    // Past the onset's overshoot the constant reads its own level.
    peak.Feed({std::vector<float>(9600, 0.5F)});
    EXPECT_NEAR(peak.meter->results[0], -6.02F, 0.05F);

    // Samples of ±0.7071: the waveform between them reaches 1.
    Meter quarter(qivKsrTruePeakMeter_GetInterface(), &config);
    quarter.Feed(MeterSine(1, 1, 12000.0, 1.0F, 9600, M_PI / 4.0));
    EXPECT_NEAR(quarter.meter->results[0], 0.0F, 0.3F);

    // One loud piece, then silence: the hold stays for its hold time (4800
    // samples), then falls 5 % per piece.
    Meter hold(qivKsrTruePeakMeter_GetInterface(), &config);
    hold.Feed({std::vector<float>(256, 0.5F)});
    const float held = hold.meter->results[16];
    hold.Feed({std::vector<float>(256 * 17, 0.0F)});
    EXPECT_EQ(hold.meter->results[16], held);
    hold.Feed({std::vector<float>(256 * 4, 0.0F)});
    const float before = hold.meter->results[16];
    EXPECT_LT(before, held);
    hold.Feed({std::vector<float>(256, 0.0F)});
    EXPECT_NEAR(hold.meter->results[16], before + 20.0F * std::log10(0.95F), 0.01F);
}

TEST(QivKsrMeters, RackMetersAttachOnceAndBusAnalysersReportTheirLevels)
{
    ErrorCapture errors;
    KsrRenderHarness harness(2);
    qivKestoExKsrRack_AttachLoudnessMeter(0, nullptr, nullptr, 0);
    ASSERT_EQ(errors.Count("W2022112907"), 1);
    EXPECT_EQ(errors.Messages().back(), "W2022112907:LoudnessMeter meter is attached.");
    qivKestoExKsrRack_DetachLoudnessMeter(0);
    qivKestoExKsrRack_DetachLoudnessMeter(0);
    ASSERT_EQ(errors.Count("W2022112909"), 1);
    EXPECT_EQ(errors.Messages().back(), "W2022112909:LoudnessMeter meter is not attached.");
    qivKestoExKsrRack_DetachTruePeakMeter(0);
    qivKestoExKsrRack_DetachLevelMeter(0);
    EXPECT_EQ(errors.Count("W2022112914"), 1);
    EXPECT_EQ(errors.Count("W2022112905"), 1);
    std::vector<std::uint8_t> loudnessWork(QIVKSR_RACK_LOUDNESS_AREA), peakWork(8192);
    qivKestoExKsrRack_AttachLoudnessMeter(0, nullptr, loudnessWork.data(), std::int32_t(loudnessWork.size()));
    qivKestoExKsrRack_AttachTruePeakMeter(0, nullptr, peakWork.data(), std::int32_t(peakWork.size()));
    qivKestoExKsrRack_GetLoudnessMeterInfo(99, nullptr);
    EXPECT_EQ(errors.Count("W2022112901"), 1);

    // A sine of amplitude 0.4 on the left channel of the master bus.
    FedVoice voice(2, 48000);
    const auto sine = MeterSine(2, 0x1, 1000.0, 0.4F, 48000);
    voice.Feed(sine, 0, 48000);
    voice.Start();
    for (int step = 0; step < 30; ++step)
        harness.Step();
    QivKestoExKsrBusAnalyzeInfo info{};
    qivKestoExKsrRack_GetBusAnalyzeInfo(0, 0, &info);
    EXPECT_EQ(info.num_channels, 2);
    EXPECT_NEAR(info.rms_levels[0], 0.4F / std::sqrt(2.0F), 0.002F);
    EXPECT_NEAR(info.peak_levels[0], 0.4F, 0.002F);
    EXPECT_NEAR(info.peak_hold_levels[0], 0.4F, 0.002F);
    EXPECT_EQ(info.rms_levels[1], 0.0F);
    QivKestoExKsrLoudnessMeterInfo loudness{};
    qivKestoExKsrRack_GetLoudnessMeterInfo(0, &loudness);
    EXPECT_GT(loudness.num_processed_blocks, 0);
    EXPECT_NEAR(loudness.momentary, -3.0F + 20.0F * std::log10(0.4F), 0.2F);
    QivKestoExKsrTruePeakMeterInfo peak{};
    qivKestoExKsrRack_GetTruePeakMeterInfo(0, &peak);
    EXPECT_NEAR(peak.true_peak[0], 20.0F * std::log10(0.4F), 0.1F);
    qivKestoExKsrRack_GetBusAnalyzeInfo(0, 8, &info);
    EXPECT_EQ(errors.Count("E09091401KS"), 1);
    qivKestoExKsrRack_DetachTruePeakMeter(0);
    qivKestoExKsrRack_DetachLoudnessMeter(0);
}
