#include "tests/runtime/effects/EffectDriver.h"

#include "runtime/dsp/QivKfxMixing.h"
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/mixer/QivKsrSendRouter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace KfxDynamicsTests {
namespace {

const KfxInterface* Compressor() { return qivkfx_GetCompressorInterface(); }
const KfxInterface* Limiter() { return qivkfx_GetLimiterInterface(); }
const KfxInterface* Analyzer() { return qivkfx_GetAmplitudeAnalyzerInterface(); }

std::vector<float> Steady(float level) { return std::vector<float>(EffectDriver::kBlock, level); }

// Compressor parameters: threshold, ratio, attack, release, gain, link.
void SetCompressor(EffectDriver& e, float threshold, float ratio, float attack, float release, float gain,
                   float link = 1.0F)
{
    const float values[] = {threshold, ratio, attack, release, gain, link};
    for (std::uint32_t i = 0; i < 6; ++i)
        e.Set(i, values[i]);
    e.Apply();
}

// The rack's shared slots of a test: the process's table, emptied.
struct CleanSlots {
    CleanSlots() { Clear(); }
    ~CleanSlots() { Clear(); }
    static void Clear()
    {
        const QivKfxSharedBuffer empty{};
        for (std::int32_t id = 1; id <= QIVKFX_SHARED_BUFFER_SLOTS; ++id)
            qivkfx_shared_buffer_set(id, &empty);
    }
};

} // namespace

TEST(KfxDynamics, DefaultCompressorPassesTheSignalBitForBit)
{
    EffectDriver e(Compressor(), 2);
    std::vector<float> signal(EffectDriver::kBlock);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = 0.9F * std::sin(0.05F * float(i));
    std::int32_t result = -1;
    const auto out = e.Process(signal, false, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out[0], signal);
    EXPECT_EQ(out[1], signal);
}

TEST(KfxDynamics, SteadyLevelsSettleAtTheGainComputersGain)
{
    struct Case {
        float level, threshold, ratio, makeup;
    };
    for (const Case& c : {Case{0.8F, 0.5F, 4.0F, 1.0F}, Case{0.6F, 0.2F, 2.0F, 1.5F}, Case{0.3F, 0.5F, 8.0F, 2.0F}}) {
        EffectDriver e(Compressor(), 2);
        SetCompressor(e, c.threshold, c.ratio, 5.0F, 50.0F, c.makeup);
        std::int32_t result = 0;
        std::vector<std::vector<float>> out;
        for (int block = 0; block < 200; ++block)
            out = e.Process(Steady(c.level), false, result);
        const double x = c.level;
        const double t = c.threshold;
        const double expected = (x > t ? ((x - t) / c.ratio + t) / x : 1.0) * c.makeup;
        EXPECT_NEAR(out[0].back() / c.level, expected, 1e-4) << c.level << " " << c.threshold;
        EXPECT_NEAR(out[1].front() / c.level, expected, 1e-4);
    }
}

TEST(KfxDynamics, LimiterWithoutAttackHoldsItsThresholdWithinTheFirstPiece)
{
    EffectDriver e(Limiter(), 2);
    e.Set(0, 0.5F);
    e.Apply();
    std::int32_t result = 0;
    const auto out = e.Process(Steady(1.0F), false, result);
    EXPECT_EQ(result, 0);
    EXPECT_FLOAT_EQ(out[0].front(), 0.5F);
    EXPECT_FLOAT_EQ(out[0].back(), 0.5F);
    // By RMS the same level is the same amplitude.
    EffectDriver rms(Limiter(), 2);
    rms.Set(0, 0.5F);
    rms.Set(5, 1.0F);
    rms.Apply();
    EXPECT_FLOAT_EQ(rms.Process(Steady(-1.0F), false, result)[1][100], -0.5F);
}

TEST(KfxDynamics, LinkGivesEveryChannelTheSmallestGain)
{
    for (const float link : {1.0F, 0.0F}) {
        EffectDriver e(Compressor(), 2);
        SetCompressor(e, 0.5F, 4.0F, 0.0F, 0.0F, 1.0F, link);
        const std::vector<std::vector<float>> channels = {Steady(0.8F), Steady(0.2F)};
        std::int32_t result = 0;
        const auto out = e.Process({}, false, result, &channels);
        const float loud = ((0.8F - 0.5F) / 4.0F + 0.5F) / 0.8F;
        EXPECT_NEAR(out[0][10], 0.8F * loud, 1e-6F);
        EXPECT_NEAR(out[1][10], link == 1.0F ? 0.2F * loud : 0.2F, 1e-6F) << link;
    }
}

TEST(KfxDynamics, BypassEndingPassesAtTheSettledGainFromTheFirstBlock)
{
    // A release of five seconds would fade the signal in if the gains
    // started from nothing.
    EffectDriver e(Compressor(), 2);
    SetCompressor(e, 0.5F, 2.0F, 0.0F, 5000.0F, 1.0F);
    std::int32_t result = 0;
    e.Process(Steady(0.1F), false, result);
    e.Reset(); // what turning the bypass on does
    const auto quiet = e.Process(Steady(0.1F), false, result);
    EXPECT_EQ(quiet[0], Steady(0.1F));
    e.Reset();
    const auto loud = e.Process(Steady(0.8F), false, result);
    EXPECT_NEAR(loud[0][0], 0.8F * ((0.8F - 0.5F) / 2.0F + 0.5F) / 0.8F, 1e-6F);
}

TEST(KfxDynamics, SideChainIdsChooseTheDetector)
{
    const CleanSlots slots;
    EffectDriver analyser(Analyzer(), 2);
    analyser.Set(0, 7.0F);
    analyser.Apply();
    std::int32_t result = 0;
    const auto passed = analyser.Process(Steady(1.0F), false, result);
    EXPECT_EQ(passed[0], Steady(1.0F));
    QivKfxSharedBuffer record;
    qivkfx_shared_buffer_get(&record, 7);
    EXPECT_EQ(record.state, 1u);
    float published[2];
    std::memcpy(published, record.channels[1], sizeof published);
    EXPECT_FLOAT_EQ(published[0], 1.0F); // peak power
    EXPECT_FLOAT_EQ(published[1], 1.0F); // RMS

    const float keyed = ((1.0F - 0.5F) / 2.0F + 0.5F);
    struct Case {
        float id;
        float gain; // on an input of 0.3, below the threshold
    };
    // Its own level, the key of analyser 7, and id 64, which names no slot:
    // only the output gain of 1.5 acts.
    for (const Case& c : {Case{0.0F, 1.5F}, Case{7.0F, keyed * 1.5F}, Case{64.0F, 1.5F}}) {
        EffectDriver e(Compressor(), 2, {0.0F, c.id});
        SetCompressor(e, 0.5F, 2.0F, 0.0F, 0.0F, 1.5F);
        const auto out = e.Process(Steady(0.3F), false, result);
        EXPECT_NEAR(out[0][20], 0.3F * c.gain, 1e-6F) << c.id;
    }
    // A silent bus whose key sounds is processed; a silent analyser
    // publishes zeros, and then the compressor reports silence too.
    EffectDriver keyedSilence(Compressor(), 2, {0.0F, 7.0F});
    SetCompressor(keyedSilence, 0.5F, 2.0F, 0.0F, 0.0F, 1.0F);
    keyedSilence.Process({}, true, result);
    EXPECT_EQ(result, 0);
    analyser.Process({}, true, result);
    EXPECT_EQ(result, 1);
    keyedSilence.Process({}, true, result);
    EXPECT_EQ(result, 1);
    // The default analyser id (-1) publishes nothing.
    EffectDriver anonymous(Analyzer(), 2);
    qivkfx_shared_buffer_get(&record, 7);
    const QivKfxSharedBuffer before = record;
    anonymous.Process(Steady(0.5F), false, result);
    qivkfx_shared_buffer_get(&record, 7);
    EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0);
}

namespace {

// A source for a bus of the test mixer: writes its level whatever it gets.
struct ConstantSource {
    float level;
};
const char* SourceName() { return "Test/Constant"; }
std::int32_t SourceSize(const KfxConfig*) { return sizeof(ConstantSource); }
KfxHn SourceCreate(const KfxConfig*, void* work, std::int32_t) { return work; }
void SourceNothing(KfxHn) {}
void SourceProcess(KfxHn h, const float* const*, float* const* out, std::uint32_t n, std::int32_t,
                   std::int32_t* result)
{
    for (int c = 0; c < 2; ++c)
        std::fill(out[c], out[c] + n, static_cast<ConstantSource*>(h)->level);
    *result = 0;
}
void SourceSet(KfxHn, std::uint32_t, float) {}
float SourceGet(KfxHn, std::uint32_t) { return 0.0F; }
void SourceChannels(KfxHn, std::int32_t* in, std::int32_t* out) { *in = *out = 2; }
const KfxInterface kSource{SourceName, SourceSize, SourceCreate, SourceNothing, SourceNothing,
                           SourceProcess, SourceSet, SourceGet, SourceNothing, SourceChannels};

} // namespace

TEST(KfxDynamics, AnAnalyserOnADeeperBusKeysACompressorInTheSameChunk)
{
    const CleanSlots slots;
    std::vector<std::uint8_t> work(std::size_t(qivKsrBusMixer_CalculateWorkSize(2, 48000, 6)) + 16);
    QivKsrBusMixer* m = qivKsrBusMixer_Create(2, 48000, 6, work.data(), std::int32_t(work.size()));
    ASSERT_NE(m, nullptr);
    // Bus 5 -> bus 4 -> master and bus 3 -> master: bus 5 runs before bus 3.
    qivKsrBusMixer_SetBusSend(m, 5, 4, QIVKSR_SEND_POST_PAN, 1.0F);
    qivKsrBusMixer_SetBusSend(m, 4, 0, QIVKSR_SEND_POST_PAN, 0.0F);
    qivKsrBusMixer_SetBusSend(m, 3, 0, QIVKSR_SEND_POST_PAN, 1.0F);
    qivKsrBusMixer_RebuildOrder(m);

    ConstantSource loud{1.0F};
    ConstantSource quiet{0.3F};
    EffectDriver analyser(Analyzer(), 2);
    analyser.Set(0, 5.0F);
    analyser.Apply();
    EffectDriver compressor(Compressor(), 2, {0.0F, 5.0F});
    SetCompressor(compressor, 0.5F, 2.0F, 0.0F, 0.0F, 1.0F);
    qivKsrBusMixer_Lock(m);
    QivKsrDspChain& keyChain = qivKsrBusMixer_GetBus(m, 5)->chain;
    keyChain.slots[0] = {&kSource, &loud, "Test/Constant"};
    keyChain.slots[1] = {Analyzer(), analyser.Handle(), "QIVTONE/AmplitudeAnalyzer"};
    keyChain.numSlots = 2;
    QivKsrDspChain& keyedChain = qivKsrBusMixer_GetBus(m, 3)->chain;
    keyedChain.slots[0] = {&kSource, &quiet, "Test/Constant"};
    keyedChain.slots[1] = {Compressor(), compressor.Handle(), "QIVTONE/Compressor"};
    keyedChain.numSlots = 2;
    qivKsrBusMixer_Unlock(m);

    ASSERT_EQ(qivKsrBusMixer_Process(m, 256, 0), 256);
    const float* master = qivKsrBusMixer_GetBus(m, 0)->channels[0];
    EXPECT_NEAR(master[128], 0.3F * ((1.0F - 0.5F) / 2.0F + 0.5F), 1e-5F);

    qivKsrBusMixer_Lock(m);
    keyChain = QivKsrDspChain{};
    keyedChain = QivKsrDspChain{};
    qivKsrBusMixer_Unlock(m);
    qivKsrBusMixer_Destroy(m);
}

} // namespace KfxDynamicsTests
