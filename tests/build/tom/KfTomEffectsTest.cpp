#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "build/tom/KfTomEffects.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::Pointwise;

MATCHER(NearlyEqual, "") { return std::fabs(std::get<0>(arg) - std::get<1>(arg)) <= 1e-3f * (1.0f + std::fabs(std::get<1>(arg))); }

// Lists are read through the base, as the row writer does.
FxValues Config(KfTomFx& fx) { return fx.GetConfigParameters(); }
FxValues Params(KfTomFx& fx) { return fx.GetParameters(); }

TEST(KfTomEffects, ReverbListsConfigurationThenTimeAndRoom)
{
    KfTomReverb reverb;
    reverb.SetConfigMode(2);
    reverb.SetCofLow(100.0f);
    EXPECT_THAT(Config(reverb), ElementsAre(10000.0f, 1000.0f, 2.0f));
    EXPECT_THAT(Params(reverb), ElementsAre(2000.0f, 10.0f, 20.0f, 100.0f, 8000.0f));
    EXPECT_EQ(reverb.GetEffectType(), 1);
}

TEST(KfTomEffects, CompressorTurnsDecibelsIntoLinearGains)
{
    KfTomComp comp;
    comp.SetConfigValue(2.0f);
    comp.SetSideChainIndex(3);
    comp.SetThreshold(-20.0f);
    comp.SetRatio(4.0f);
    comp.SetAttackTime(10.0f);
    comp.SetReleaseTime(200.0f);
    comp.SetGain(6.0f);
    comp.SetSurroundLink(1.0f);
    comp.SetEqType(2);
    comp.SetFrequency(0.5f);
    comp.SetQ(0.7f);
    EXPECT_THAT(Config(comp), ElementsAre(2.0f, 3.0f));
    EXPECT_THAT(Params(comp), Pointwise(NearlyEqual(), FxValues{0.1f, 4.0f, 10.0f, 200.0f, 1.9953f, 1.0f, 2.0f,
                                                                0.5f, 0.7f}));
}

TEST(KfTomEffects, EqualizerListsFourValuesPerBand)
{
    KfTomEqBand low, mid, high;
    low.SetFilterType(1);
    low.SetFrequency(0.2f);
    mid.SetGain(-6.0f);
    high.SetFilterType(2);
    high.SetGain(0.0f);
    KfTomEQ eq;
    eq.SetBands({&low, &mid, &high});

    EXPECT_THAT(Config(eq), ElementsAre(3.0f));
    EXPECT_THAT(Params(eq), Pointwise(NearlyEqual(), FxValues{1.0f, 0.2f, 0.7f, 1.0f,    //
                                                              0.0f, 0.0f, 0.7f, 0.5012f, //
                                                              2.0f, 0.0f, 0.7f, 1.0f}));
    eq.SetBands({});
    EXPECT_THAT(Config(eq), ElementsAre(0.0f));
    EXPECT_TRUE(Params(eq).empty());
}

TEST(KfTomEffects, MultiTapDelayAddsElevationsFromVersionTwo)
{
    KfTomMultiTapDelay delay;
    EXPECT_THAT(Config(delay), ElementsAre(200.0f));
    EXPECT_THAT(Params(delay), ElementsAre(20.0f, 1.0f, -30.0f, 0.0f,  //
                                           40.0f, 1.0f, 30.0f, 0.0f,   //
                                           60.0f, 1.0f, -120.0f, 0.0f, //
                                           80.0f, 1.0f, 120.0f, 0.0f));

    KfTomMultiTapDelay::Taps taps = delay.GetTaps();
    for (int tap = 0; tap < KfTomMultiTapDelay::kTaps; ++tap) {
        taps[tap].PanElevationAngle = 10.0f * float(tap + 1);
    }
    delay.SetTaps(taps);
    delay.SetModuleVersion(2);
    const FxValues params = Params(delay);
    ASSERT_EQ(params.size(), 20u);
    EXPECT_THAT(FxValues(params.begin() + 16, params.end()), ElementsAre(10.0f, 20.0f, 30.0f, 40.0f));
    EXPECT_EQ(Params(delay).size(), 20u) << "asking again rebuilds rather than appends";
}

TEST(KfTomEffects, DelayDefaultsAndBackupWorkSize)
{
    KfTomDelay delay;
    KfTomFx& fx = delay;
    EXPECT_THAT(Config(fx), ElementsAre(10000.0f));
    EXPECT_THAT(Params(fx), ElementsAre(50.0f));
    EXPECT_EQ(fx.GetBackupWorkSize(), 5);

    KfTomMultiTapDelay taps;
    EXPECT_EQ(static_cast<KfTomFx&>(taps).GetBackupWorkSize(), 16 * 4 + 1);
    KfTomFx empty;
    EXPECT_EQ(empty.GetBackupWorkSize(), 1);
}

TEST(KfTomEffects, PitchShifterGivesWindowOverlapAndRatios)
{
    KfTomPitchShifter shifter;
    EXPECT_THAT(Config(shifter), ElementsAre(0.0f, 1024.0f, 4.0f));
    EXPECT_THAT(Params(shifter), ElementsAre(1.0f, 1.0f));

    shifter.SetPitchShift(1200.0f);
    shifter.SetFormantShift(-1200.0f);
    shifter.SetWindowWidth(0);
    shifter.SetOverlap(3);
    EXPECT_THAT(Config(shifter), ElementsAre(0.0f, 128.0f, 8.0f));
    EXPECT_THAT(Params(shifter), Pointwise(NearlyEqual(), FxValues{2.0f, 0.5f}));

    // An index the runtime has no size for stays within the table.
    shifter.SetWindowWidth(9);
    shifter.SetOverlap(9);
    EXPECT_THAT(Config(shifter), ElementsAre(0.0f, 2048.0f, 8.0f));
}

TEST(KfTomEffects, MatrixDefaultsToIdentityRowByRow)
{
    KfTomMatrix matrix;
    const FxValues gains = Params(matrix);
    ASSERT_EQ(gains.size(), 64u);
    for (std::size_t i = 0; i < gains.size(); ++i) {
        EXPECT_EQ(gains[i], i % 9 == 0 ? 1.0f : 0.0f) << i;
    }
}

TEST(KfTomEffects, NormalisedFrequenciesBecomeHertzWithPinnedEnds)
{
    KfTomBandpass bandpass;
    bandpass.SetLowFrequency(0.0f);
    bandpass.SetHighFrequency(1.0f);
    EXPECT_THAT(Params(bandpass), ElementsAre(24.0f, 24000.0f));
    bandpass.SetLowFrequency(0.5f);
    bandpass.SetHighFrequency(0.99999f);
    EXPECT_THAT(Params(bandpass), ElementsAre(FloatNear(24.0f * std::sqrt(1000.0f), 0.01f), 24000.0f));
}

TEST(KfTomEffects, BusBufferPoolPutsTheIndexIntoBothColumns)
{
    KfTomBusBufferPool pool;
    pool.SetBusIndex(7);
    KfTomFx& fx = pool;
    EXPECT_THAT(fx.GetConfigParameters(), ElementsAre(7.0f));
    EXPECT_THAT(fx.GetParameters(), ElementsAre(7.0f));
}

TEST(KfTomEffects, SurrounderReadsBandEntriesAndClampsDelay)
{
    KfTomSurrounder surrounder;
    surrounder.SetConfigMaxDelayTime(30.0f);
    EXPECT_EQ(surrounder.ClampSecondParameter(50.0f), 30.0f);
    EXPECT_EQ(surrounder.GetDelayTime(), 30.0f);
    surrounder.ClampSecondParameter(10.0f);
    EXPECT_EQ(surrounder.GetDelayTime(), 10.0f);

    const KfTomSurrounder::BandList band{{"Enable", 1.0f}, {"Type", 2.0f}, {"Frequency", 0.3f}, {"Q", 0.7f},
                                         {"Gain", 6.0f}};
    surrounder.SetBandList1(band);
    surrounder.SetBandList6({{"Enable", 1.0f}, {"Type", 4.0f}}); // shorter than the runtime reads
    const FxValues params = Params(surrounder);
    ASSERT_EQ(params.size(), 28u);
    EXPECT_THAT(FxValues(params.begin(), params.begin() + 8),
                Pointwise(NearlyEqual(), FxValues{0.0f, 10.0f, 0.5012f, 1.0f, 2.0f, 0.3f, 0.7f, 1.9953f}));
    EXPECT_THAT(FxValues(params.end() - 4, params.end()), ElementsAre(4.0f, 0.0f, 0.0f, 1.0f));
}

TEST(KfTomEffects, ChannelSplitEqualizerListsThirteenValuesPerBand)
{
    KfTomChannelSplitEqBand band;
    band.SetUseFilter(1);
    band.SetApplyLFE(0);
    KfTomChannelSplitEQ eq;
    eq.SetBands({&band});
    EXPECT_THAT(Config(eq), ElementsAre(1.0f));
    EXPECT_THAT(Params(eq), ElementsAre(1.0f, 0.0f, 0.0f, FloatNear(0.7f, 1e-6f), 1.0f, 1.0f, 1.0f, 1.0f, 0.0f,
                                        1.0f, 1.0f, 1.0f, 1.0f));
}

TEST(KfTomEffects, CustomPluginPassesItsListsThrough)
{
    KfTomDspFxCustomPlugin plugin;
    plugin.SetPluginConfigParameters({1.0f, 2.0f});
    plugin.SetPluginParameters({0.5f});
    EXPECT_THAT(Config(plugin), ElementsAre(1.0f, 2.0f));
    EXPECT_THAT(Params(plugin), ElementsAre(0.5f));
}

} // namespace
