#include "tests/runtime/effects/IrReverbFixture.h"

#include "runtime/data/QivKestoExKcf.h"
#include "runtime/mixer/QivKestoExKsrBus.h"
#include "runtime/mixer/QivKestoExKsrDspBusSetting.h"
#include "runtime/utf/QivUtf.h"
#include "tests/runtime/SampleKcf.h"
#include "tests/runtime/UtfTestTables.h"
#include "tests/runtime/mixer/MixerSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace KfxIrReverbKcfTests {
namespace {

using QivTest::BigEndianFloats;
using QivTest::Column;

// The spectra of a response in the list's layout, as the build writes them.
std::string Spectra(const std::vector<float>& response, std::uint32_t n)
{
    TestIrList list(n);
    list.Add({response});
    list.Install();
    const QivKfxIrList installed = qivKfxIrReverb_GetIrList();
    const auto* bytes = reinterpret_cast<const char*>(installed.entries[0].spectra);
    return std::string(bytes, bytes + installed.entries[0].bytes);
}

// The sample's mixer configuration with an impulse table of one response
// of two partitions of 512, and the reverb bus's effect an IR reverb that
// uses it.
std::vector<std::uint8_t> KcfWithIrReverb(const std::vector<float>& response)
{
    const std::vector<std::uint8_t> sample = QivTest::ReadSampleKcf("SampleGameMixer.kcf");
    QivTest::Table header = QivTest::ReadTable(sample.data(), sample.size());

    const std::string& fxBytes = header["DspFxTable"].texts[0];
    QivTest::Table fx = QivTest::ReadTable(reinterpret_cast<const std::uint8_t*>(fxBytes.data()), fxBytes.size());
    bool found = false;
    for (std::uint32_t r = 0; r < fx.rows; ++r) {
        if (fx["DspName"].texts[r] != "QIVTONE/Reverb")
            continue;
        fx["DspName"].texts[r] = "QIVTONE/IRReverb";
        fx["ConfigParameters"].texts[r] = BigEndianFloats({512.0F, 2.0F});
        // Wet only, the sides apart, front in and out.
        fx["Parameters"].texts[r] =
            BigEndianFloats({0.0F, 1.0F, 1.0F, 1.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 0.0F});
        found = true;
    }
    EXPECT_TRUE(found);
    header["DspFxTable"].texts[0] = QivTest::AsBlob(fx.Write());

    QivTest::Table impulses;
    impulses.name = "Impulses";
    impulses.rows = 1;
    impulses.columns = {
        Column{"Name", QIVUTF_TYPE_STRING, false, {}, {"Hall"}},
        Column{"Channels", QIVUTF_TYPE_U8, false, {1}, {}},
        Column{"SamplingRate", QIVUTF_TYPE_U32, false, {48000}, {}},
        Column{"NumBlocks", QIVUTF_TYPE_U16, false, {2}, {}},
        Column{"Format", QIVUTF_TYPE_U8, false, {0}, {}},
        Column{"FreqData", QIVUTF_TYPE_DATA, false, {}, {Spectra(response, 512)}},
    };
    header["Impulses"].texts[0] = QivTest::AsBlob(impulses.Write());
    return header.Write();
}

std::vector<float> Response()
{
    std::vector<float> h(1024, 0.0F);
    h[0] = 0.5F;
    h[700] = -0.25F;
    return h;
}

} // namespace

TEST(IrReverbKcf, TheImpulseTableBecomesTheListAndTheBusesReverbUsesIt)
{
    MixerSession session(KcfWithIrReverb(Response()), 2, 8);
    ASSERT_TRUE(session.Started());
    QivKfxIrList list = qivKfxIrReverb_GetIrList();
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.entries[0].channels, 1u);
    EXPECT_EQ(list.entries[0].partitions, 2u);
    EXPECT_EQ(list.entries[0].bytes, 2u * 512u * 8u);

    qivKestoExKsrRack_AttachDspBusSetting(0, "Mixer", nullptr, 0);
    EXPECT_TRUE(qivKfxIrReverb_IsWorkerRunning());
    std::vector<std::vector<float>> click(2, std::vector<float>(48000, 0.0F));
    click[0][0] = click[1][0] = 1.0F;
    session.Play(click, 1);
    // The response's two taps. The offline server runs ahead of the worker
    // (its own thread), and a piece the worker has not finished comes later:
    // the taps lie at least 700 samples apart. Sixty paced frames, and more
    // while a busy machine keeps the worker from the second tap.
    const auto tapsOf = [](const std::vector<float>& channel) {
        std::vector<std::size_t> taps;
        for (std::size_t i = 0; i < channel.size(); ++i)
            if (std::fabs(channel[i]) > 0.01F)
                taps.push_back(i);
        return taps;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto waiting = [&] {
        return tapsOf(session.Channel(0)).size() < 2 && std::chrono::steady_clock::now() < deadline;
    };
    for (int step = 0; step < 60 || waiting(); ++step) {
        session.Execute(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::vector<float> left = session.Channel(0);
    const std::vector<std::size_t> taps = tapsOf(left);
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_NEAR(left[taps[0]], 0.5F, 1e-5F);
    EXPECT_NEAR(left[taps[1]], -0.25F, 1e-5F);
    EXPECT_GE(taps[1] - taps[0], 700u);

    // Unregistering takes the setting (and with it the reverb and its
    // worker) off the rack before the list goes.
    qivKestoEx_UnregisterKcfCore();
    EXPECT_FALSE(qivKfxIrReverb_IsWorkerRunning());
    list = qivKfxIrReverb_GetIrList();
    EXPECT_EQ(list.count, 0u);
}

TEST(IrReverbKcfConcurrency, UnregisteringTheConfigurationWhileTheReverbRendersIsClean)
{
    MixerSession session(KcfWithIrReverb(Response()), 2, 8);
    ASSERT_TRUE(session.Started());
    qivKestoExKsrRack_AttachDspBusSetting(0, "Mixer", nullptr, 0);
    std::vector<std::vector<float>> noise(2, std::vector<float>(96000));
    std::uint32_t seed = 3;
    for (auto& channel : noise)
        for (float& v : channel) {
            seed = seed * 1664525U + 1013904223U;
            v = float(seed >> 8) / float(1U << 24) - 0.5F;
        }
    session.Play(noise, 1);
    // The worker runs on its own thread meanwhile.
    session.Execute(30);
    qivKestoEx_UnregisterKcfCore();
    session.Execute(5);
    EXPECT_FALSE(qivKfxIrReverb_IsWorkerRunning());
}

} // namespace KfxIrReverbKcfTests
