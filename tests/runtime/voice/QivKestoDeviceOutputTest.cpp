#include "runtime/output/QivKestoDeviceOutput.h"

#include "platform/audio/AudioOutput.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/voice/QivKestoCore.h"

#include "tests/runtime/ErrorCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A sound card that plays by itself, whose endpoint can go away.
class FlakyCard : public Qivx::Platform::AudioOutputDevice {
public:
    bool present = false;
    std::int64_t written = 0;
    bool Open(std::int32_t, std::int32_t channels) override
    {
        channels_ = channels;
        return present;
    }
    void Close() override {}
    bool Start() override { return present; }
    void Stop() override {}
    bool PlaysBySelf() const override { return true; }
    std::int32_t Write(const float*, std::int32_t frames) override
    {
        written += frames;
        return frames;
    }
    std::int32_t GetChannels() const override { return channels_; }
    std::int32_t GetSamplingRate() const override { return 48000; }

private:
    std::int32_t channels_ = 0;
};

std::int64_t RackZeroSamples()
{
    std::int64_t samples = 0;
    qivKestoExKsrRack_GetSampleCount(0, &samples, nullptr);
    return samples;
}

void Step()
{
    qivKestoOutput_BeginServerCycle();
    qivKestoOutput_EndServerCycle();
}

} // namespace

TEST(QivKestoDeviceOutput, CardWithoutEndpointStillConsumesOneStepPerStep)
{
    FlakyCard card;
    Qivx::Platform::SetOutputWarmUpEnabled(false);
    QivKestoCoreConfig core;
    core.threadModel = 2;
    qivKesto_Initialize(&core);
    qivKestoOutput_ResetForTest();
    qivKestoDeviceOutput_SetDevice(&card);
    EXPECT_EQ(qivKestoDeviceOutput_Initialize(), 1);
    EXPECT_EQ(qivKestoDeviceOutput_Initialize(), 1);
    qivKestoDeviceOutput_Finalize(); // still in use once
    qivKestoDeviceOutput_RegisterInterfaces();
    QivKestoExKsrConfig config;
    config.output_channels = 2;
    std::vector<std::uint8_t> work(std::size_t(qivKestoKsr_CalculateWorkSize(&config)));
    qivKestoKsr_Initialize(&config, work.data(), std::int32_t(work.size()));
    ASSERT_TRUE(qivKestoKsr_IsInitialized());

    for (int s = 1; s <= 3; ++s) {
        Step();
        EXPECT_EQ(RackZeroSamples(), 800 * s);
    }
    EXPECT_EQ(card.written, 0);

    // The endpoint comes back: recovered at the next step, then the card
    // plays by itself and the rack pushes into it.
    card.present = true;
    qivKestoDeviceOutput_NotifyDevicesChanged();
    Step();
    // 105 % of a step, in whole chunks of 32.
    EXPECT_EQ(RackZeroSamples(), 3 * 800 + 864) << "the rack hands its output a step and a little more";
    EXPECT_EQ(card.written, 864);

    ErrorCapture errors;
    qivKestoKsr_Finalize();
    qivKestoDeviceOutput_Finalize();
    EXPECT_EQ(errors.Count("E2017060722"), 0);
    qivKestoDeviceOutput_SetDevice(nullptr);
    qivKestoOutput_ResetForTest();
    qivKesto_Finalize();
}
