#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "build/convert/IKfEffectPluginHost.h"
#include "build/convert/KfIrReverbItems.h"
#include "build/convert/KfMakeKcfDspFx.h"
#include "build/tom/KfTomObjects.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoDspFxBuiltin.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using KfMakeBinary::IKfEffectPluginHost;
using KfMakeBinary::KcfItem::KfMakeKcfItemBase;
using KfMakeBinary::KcfItem::KfMakeKcfTomDspFx;
using QivTest::AddNode;
using Values = std::vector<float>;

// An echo meant for consoles only.
class ConsoleEcho : public KfOoDspFxEcho {
public:
    const DspFxTargetTypes& GetTargetType() const override { return mConsoles; }

private:
    DspFxTargetTypes mConsoles = DspFxTargetTypes::PS4;
};

// Hands out one fixed state for every instance.
class FixedStateHost : public IKfEffectPluginHost {
public:
    explicit FixedStateHost(std::vector<std::uint8_t> state) : mState(std::move(state)) {}
    std::vector<std::uint8_t> GetPluginState(std::uint64_t, bool) const override { return mState; }

private:
    std::vector<std::uint8_t> mState;
};

void ExpectValues(const Values& actual, const Values& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-4f * std::max(1.0f, std::fabs(expected[i]))) << "position " << i;
    }
}

class KfMakeKcfDspFx : public ::testing::Test {
protected:
    KfMakeKcfDspFx() : tree(AddNode<KfOoDspSetting>(nullptr, "Mixer"))
    {
        item.SetConfig(KfMakeBinary::ConfigItem::NewTomConfigRoot());
        item.SetProperties(std::make_shared<KfMakeKcfItemBase::ConvertPropertys>());
        item.GetProperties()->UsesExternalRuntime = 1;
        for (const char* name : {"Master", "Reverb", "Side"}) {
            buses.push_back(AddNode<KfOoDspBus>(tree.get(), name));
        }
    }

    // Converts the effect on the first bus and returns what it became.
    KfTomFx* Convert(KfOoDspFxBase* effect)
    {
        if (effect->GetParent() == nullptr) {
            Qivx::Selka::AppendChild(buses[0], effect);
        }
        KfTomBus bus;
        KfMakeKcfTomDspFx(item).ConvertBusEffects({effect}, bus);
        return bus.GetEffects().empty() ? nullptr : bus.GetEffects().back();
    }

    void StartBuiltInRuntimePreview()
    {
        item.GetConfig()->SetCodeGenType(KfTomConfig::CodeGenPreview);
        item.GetProperties()->UsesExternalRuntime = 0;
    }

    KfMakeKcfItemBase item;
    QivTest::OwnedTree tree;
    std::vector<KfOoDspBus*> buses;
};

TEST_F(KfMakeKcfDspFx, BuiltInEffectsCarryTheLayoutTheRuntimeReads)
{
    struct Case {
        const char* what;
        KfOoDspFxBase* effect;
        std::string name;
        int type;
        Values config;
        Values parameters;
    };
    auto* reverb = new KfOoDspFxReverb;
    reverb->SetConfigMaxPreDelay(100.0f);
    reverb->SetConfigMaxRoomSize(3000.0f);
    reverb->SetConfigMode(KfOoDspFxReverb::ConfigMode::Stereo);
    auto* comp = new KfOoDspFxComp;
    comp->SetThreshold(-20.0f);
    comp->SetGain(0.0f);
    comp->SetSideChainInputBus(buses[2]);
    auto* shifter = new KfOoDspFxPitchShifter;
    shifter->SetPitchShift(1200.0f);
    shifter->SetFormantShift(0.0f);
    shifter->SetPitchShiftMode(KfOoDspFxPitchShifter::PitchShiftMode::SE);
    shifter->SetWindowWidth(KfOoDspFxPitchShifter::WindowWidthType::WindowWidthType_512);
    shifter->SetOverlap(KfOoDspFxPitchShifter::OverlapType::EnumOverlapType_8);
    auto* bandpass = new KfOoDspFxBandpass;
    bandpass->SetBandPassLowFreq(24.0f);
    bandpass->SetBandPassHiFreq(24000.0f);
    auto* biquad = new KfOoDspFxBiquad;
    biquad->SetBiquadType(KfOoDspFxBiquad::BiquadType::Notch);
    biquad->SetBiquadFreq(1000.0f);
    auto* oldTaps = new KfOoDspFxMultiTapDelay;
    auto* newTaps = new KfOoDspFxMultiTapDelay;
    newTaps->SetModuleVersion(KfOoDspFxMultiTapDelay::MODULE_VERSION::Version2);
    newTaps->SetTap4PanElevationAngle(45.0f);
    auto* surrounder = new KfOoDspFxSurrounder;
    surrounder->SetConfigMaxDelayTime(30.0f);
    surrounder->SetDelayTime(80.0f);
    surrounder->SetSurroundGain(0.0f);
    surrounder->SetFrontGain(0.0f);
    surrounder->SetMode(KfOoDspFxSurrounder::Mode::EnumMode_Matrix);
    const FloatFieldValues band = {{"Enable", 1}, {"Type", 2}, {"Frequency", 1000}, {"Quality", 0.5f}, {"Gain", 0}};
    for (auto set : {&KfOoDspFxSurrounder::SetFrontBand1, &KfOoDspFxSurrounder::SetFrontBand2,
                     &KfOoDspFxSurrounder::SetFrontBand3, &KfOoDspFxSurrounder::SetSurroundBand1,
                     &KfOoDspFxSurrounder::SetSurroundBand2, &KfOoDspFxSurrounder::SetSurroundBand3}) {
        (surrounder->*set)(band);
    }
    surrounder->SetSurroundBand3({{"Enable", 0}, {"Type", 1}, {"Frequency", 50}, {"Quality", 2}, {"Gain", -20}});
    auto* eq = new KfOoDspFxEQ;
    eq->SetGain2(-20.0f);
    auto* chorus = new KfOoDspFxChorus;
    chorus->SetChorusDepth(0.25f);
    chorus->SetRate(3.0f);
    auto* limiter = new KfOoDspFxLimiter;
    limiter->SetThreshold(0.0f);
    limiter->SetLimiterType(KfOoDspFxLimiter::LimiterType::RMS);
    auto* surround = new KfOoDspFxHeadphoneVirtualSurround;
    surround->SetOutputLFE(DspFxBypassType::On);
    surround->SetGain(-3.0f);
    auto* pool = new KfOoDspFxBusBufferPool;
    Qivx::Selka::AppendChild(buses[1], pool);
    auto* i3dl2 = new KfOoDspFxI3DL2Reverb;
    i3dl2->SetModuleVersion(KfOoDspFxI3DL2Reverb::MODULE_VERSION::Version2);
    auto* matrix16 = new KfOoDspFxMatrix16;
    FloatFieldValues row = matrix16->GetRouting1();
    row[0].value = 0.5f;
    row[1].value = 0.25f;
    matrix16->SetRouting1(row);

    auto* echo = new KfOoDspFxEcho;
    auto* delay = new KfOoDspFxDelay;
    delay->SetDelayTime(75.0f);
    auto* flanger = new KfOoDspFxFlanger;
    flanger->SetFlangerDepth(0.3f);
    auto* distortion = new KfOoDspFxDistortion;
    distortion->SetGain(-20.0f);
    auto* analyzer = new KfOoDspFxAmplitudeAnalyzer;
    analyzer->SetConfigDetectionMode(KfOoDspFxAmplitudeAnalyzer::ConfigDetectionMode::Sum);
    auto* matrix = new KfOoDspFxMatrix;
    matrix->SetIo01(0.5f);
    matrix->SetIo70(0.25f);
    auto* crusher = new KfOoDspFxBitCrusher;
    crusher->SetBits(4);
    auto* phaser = new KfOoDspFxPhaser;
    phaser->SetStages(KfOoDspFxPhaser::Stages::Stages12);
    auto* midSide = new KfOoDspFxMidSide;
    midSide->SetSideGain(-6.0f);
    Values matrixGains(64, 0.0f);
    for (int channel = 0; channel < 8; ++channel) {
        matrixGains[channel * 9] = matrix->MakeParameterList()[channel * 9].value;
    }
    matrixGains[1] = 0.5f;
    matrixGains[56] = 0.25f;

    const Case cases[] = {
        {"echo", echo, "QIVTONE/Echo", 2, {1000}, {50, 0.3f}},
        {"delay", delay, "QIVTONE/Delay", 6, {1000}, {75}},
        {"flanger", flanger, "QIVTONE/Flanger", 10, {0}, {5, 0.3f, 1, 0, 0.71f, 0.71f}},
        {"distortion", distortion, "QIVTONE/Distortion", 11, {}, {24, 0, 1, 0.1f}},
        {"amplitude analyzer", analyzer, "QIVTONE/AmplitudeAnalyzer", 12, {1}, {}},
        {"matrix", matrix, "QIVTONE/Matrix", 17, {}, matrixGains},
        {"bit crusher", crusher, "QIVTONE/BitCrusher", 255, {}, {3, 4, 1, 0.71f, 0.71f, 0}},
        {"phaser", phaser, "QIVTONE/Phaser", 255, {}, {12, 0.5f, 1, 0, 0.71f, 0.71f}},
        {"mid/side", midSide, "QIVTONE/MidSide", 19, {}, {0, -6, 0}},
        {"reverb", reverb, "QIVTONE/Reverb", 1, {100, 3000, 1}, {2000, 10, 20, 0, 8000}},
        {"compressor", comp, "QIVTONE/Compressor", 5, {0, 2}, {0.1f, 1.5f, 10, 48, 1, 1, 0, 8000, 0.6f}},
        {"pitch shifter", shifter, "QIVTONE/PitchShifter", 7, {2, 512, 8}, {2, 1}},
        {"bandpass", bandpass, "QIVTONE/Bandpass", 4, {}, {24, 24000}},
        {"biquad", biquad, "QIVTONE/Biquad", 3, {}, {2, 1000, 1, 1}},
        {"multi-tap v1", oldTaps, "QIVTONE/MultiTapDelay", 15, {200},
         {20, 1, -30, 0, 40, 1, 30, 0, 60, 1, -120, 0, 80, 1, 120, 0}},
        {"multi-tap v2", newTaps, "QIVTONE/MultiTapDelay2", 15, {200},
         {20, 1, -30, 0, 40, 1, 30, 0, 60, 1, -120, 0, 80, 1, 120, 0, 0, 0, 0, 45}},
        {"surrounder", surrounder, "QIVTONE/SurrounderWithEqualizer", 13, {30},
         {2, 30, 1, 1, 2, 1000, 0.5f, 1, 2, 1000, 0.5f, 1, 2, 1000, 0.5f, 1, 2, 1000, 0.5f, 1, 2, 1000, 0.5f, 1,
          1, 50, 2, 0.1f}},
        {"3-band EQ", eq, "QIVTONE/3BandsEQ", 8, {3},
         {0, 52, 0.71f, 1, 2, 940, 0.71f, 0.1f, 1, 9800, 0.71f, 1}},
        {"chorus", chorus, "QIVTONE/Chorus", 9, {30}, {20, 0.25f, 3, 0, 0.71f, 0.71f, 0.71f, 0.71f}},
        {"limiter", limiter, "QIVTONE/Limiter", 16, {0, 0}, {1, 10, 48, 1, 1, 1}},
        {"headphone surround", surround, "QIVTONE/HeadphoneVirtualSurround", 255, {0, 1}, {-3, 0}},
        {"bus buffer pool", pool, "QIVTONE/BusBufferPool", 20, {1}, {1}},
        {"I3DL2 reverb v2", i3dl2, "QIVTONE/I3DL2Reverb2", 14, {},
         {-1000, -100, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100, 100, 5000, 0, 0, -10000, 0, 0, -10000}},
        {"16-channel matrix", matrix16, "QIVTONE/Matrix16", 23, {16, 16}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KfTomFx* fx = Convert(c.effect);
        ASSERT_NE(fx, nullptr);
        EXPECT_EQ(fx->GetDspName(), c.name);
        EXPECT_EQ(fx->GetEffectType(), c.type);
        EXPECT_EQ(fx->GetPluginType(), 1);
        ExpectValues(fx->GetConfigParameters(), c.config);
        if (c.effect != matrix16) {
            ExpectValues(fx->GetParameters(), c.parameters);
        }
    }
    // The rows follow one another, each in its list order.
    const Values routing = Convert(matrix16)->GetParameters();
    ASSERT_EQ(routing.size(), 256u);
    EXPECT_FLOAT_EQ(routing[0], 1.0f);
    EXPECT_FLOAT_EQ(routing[16], 0.5f);
    EXPECT_FLOAT_EQ(routing[17], 0.25f);
    EXPECT_FLOAT_EQ(routing[255], 1.0f);
}

TEST_F(KfMakeKcfDspFx, BusAndConfigurationListsGrowTogetherAndSkipEffectsNotForPc)
{
    auto* earlier = item.NewBuildObject<KfTomEcho>();
    item.GetConfig()->SetEffects({earlier});
    auto* comp = AddNode<KfOoDspFxComp>(buses[0], "Comp");
    auto* console = AddNode<ConsoleEcho>(buses[0], "ConsoleOnly");
    auto* eq = AddNode<KfOoDspFxEQ>(buses[0], "EQ");
    auto* plugin = AddNode<KfOoDspFxCustomPlugin>(buses[0], "Plugin");
    plugin->SetDspFxPluginType(DspFxPluginType::VST);
    plugin->SetVendorName("Vendor");
    plugin->SetEffectName("Wobble");
    plugin->SetBypass(DspFxBypassType::On);
    plugin->SetParameters({{"a", 0.25f}, {"b", 0.5f}});
    plugin->SetConfigParameters({{"channels", 2.0f}});
    auto* plain = AddNode<KfOoDspFxCustomPluginKsr>(buses[0], "UnknownRenderer");

    KfTomBus bus;
    KfMakeKcfTomDspFx(item).ConvertBusEffects({comp, console, eq, plugin, plain}, bus);

    const KfTomFx::List& onBus = bus.GetEffects();
    ASSERT_EQ(onBus.size(), 3u);
    EXPECT_EQ(onBus[0]->GetDspName(), "QIVTONE/Compressor");
    EXPECT_EQ(onBus[1]->GetDspName(), "QIVTONE/3BandsEQ");
    EXPECT_EQ(onBus[2]->GetDspName(), "Vendor/Wobble");
    EXPECT_EQ(item.GetConfig()->GetEffects(), (KfTomFx::List{earlier, onBus[0], onBus[1], onBus[2]}));

    KfTomFx* custom = onBus[2];
    EXPECT_EQ(custom->GetEffectType(), 19);
    EXPECT_EQ(custom->GetPluginType(), 2);
    EXPECT_EQ(custom->GetBypass(), 1);
    ExpectValues(custom->GetParameters(), {0.25f, 0.5f});
    // Without a side-chain bus the last configuration value is 0.
    ExpectValues(custom->GetConfigParameters(), {2.0f, 0.0f});

    plugin->SetSideChainInputBus(buses[2]);
    ExpectValues(Convert(plugin)->GetConfigParameters(), {2.0f, 2.0f});
}

TEST_F(KfMakeKcfDspFx, ThirtyTwoBandEqIsPaddedToTheWidestCounterpartAmongSnapshots)
{
    auto addEq = [](KfOoDspBus* bus, int used) {
        auto* eq = AddNode<KfOoDspFx32BandEQ>(bus, "EQ");
        eq->SetVendorName("QIVTONE");
        for (int i = 0; i < used + 2; ++i) {
            auto* filter = AddNode<KfOoDspFx32BandEQFilter>(eq, "Filter");
            filter->SetUseFilter(i < used);
            filter->SetFrequency(100 * (i + 1));
            filter->SetFilterType(KfDspFxEqBandBase::FilterType::HiShelf);
        }
        return eq;
    };
    KfOoDspFx32BandEQ* mixerEq = addEq(buses[0], 5);
    auto* snapshot = AddNode<KfOoDspSettingSnapshot>(tree.get(), "Snapshot");
    KfOoDspFx32BandEQ* snapshotEq = addEq(AddNode<KfOoDspBus>(snapshot, "Master"), 8);
    // A bus of another name does not count.
    addEq(AddNode<KfOoDspBus>(snapshot, "Other"), 12);

    auto* fx = dynamic_cast<KfTomEQ*>(Convert(mixerEq));
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->GetDspName(), "QIVTONE/32BandsEQ");
    EXPECT_EQ(fx->GetEffectType(), 18);
    ASSERT_EQ(fx->GetBands().size(), 8u);
    EXPECT_FLOAT_EQ(fx->GetBands()[4]->GetFrequency(), 500.0f);
    EXPECT_EQ(fx->GetBands()[4]->GetFilterType(), 1);
    EXPECT_FLOAT_EQ(fx->GetBands()[5]->GetFrequency(), 0.0f);
    EXPECT_FLOAT_EQ(fx->GetBands()[5]->GetQ(), 0.7f);
    EXPECT_EQ(fx->GetConfigParameters(), Values{8.0f});
    EXPECT_EQ(dynamic_cast<KfTomEQ*>(Convert(snapshotEq))->GetBands().size(), 8u);

    // Nothing used anywhere: no band at all.
    auto* lone = AddNode<KfOoDspSetting>(nullptr, "Lone");
    QivTest::OwnedTree loneTree(lone);
    KfOoDspFx32BandEQ* empty = addEq(AddNode<KfOoDspBus>(lone, "Bus"), 0);
    KfTomFx* emptyFx = Convert(empty);
    EXPECT_EQ(emptyFx->GetConfigParameters(), Values{0.0f});
    EXPECT_TRUE(emptyFx->GetParameters().empty());
}

TEST_F(KfMakeKcfDspFx, ChannelSplitEqCarriesUsedBandsWithEightChannelFlags)
{
    auto* eq = AddNode<KfOoDspFxChannelSplitEQ>(buses[0], "Split");
    auto* unused = AddNode<KfOoDspFxChannelSplitEQFilter>(eq, "F1");
    unused->SetUseFilter(false);
    auto* used = AddNode<KfOoDspFxChannelSplitEQFilter>(eq, "F2");
    used->SetUseFilter(true);
    used->SetFrequency(1000);
    used->SetGain(0.0f);
    for (int channel = 0; channel < static_cast<int>(SplitEqChannel::Count); ++channel) {
        used->SetApply(static_cast<SplitEqChannel>(channel), false);
    }
    used->SetApplyLb(true);

    KfTomFx* fx = Convert(eq);
    EXPECT_EQ(fx->GetDspName(), "QIVTONE/ChannelSplitEQ");
    EXPECT_EQ(fx->GetEffectType(), 22);
    EXPECT_EQ(fx->GetConfigParameters(), Values{1.0f});
    ExpectValues(fx->GetParameters(), {1, 2, 1000, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0});
}

TEST_F(KfMakeKcfDspFx, BuiltInRuntimePreviewRunsSoundRendererEffectsAsPlugins)
{
    auto* surrounder = AddNode<KfOoDspFxSurrounder>(buses[0], "Surrounder");
    auto* analyzer = AddNode<KfOoDspFxAmplitudeAnalyzer>(buses[1], "Analyzer");
    auto* echo = AddNode<KfOoDspFxEcho>(buses[0], "Echo");

    EXPECT_EQ(Convert(surrounder)->GetDspName(), "QIVTONE/SurrounderWithEqualizer");
    EXPECT_EQ(Convert(analyzer)->GetEffectType(), 12);

    StartBuiltInRuntimePreview();
    KfTomFx* plugin = Convert(surrounder);
    ASSERT_NE(dynamic_cast<KfTomDspFxCustomPlugin*>(plugin), nullptr);
    EXPECT_EQ(plugin->GetDspName(), "QIVTONE/Surrounder");
    EXPECT_EQ(plugin->GetPluginType(), 3);
    KfTomFx* pool = Convert(analyzer);
    ASSERT_NE(dynamic_cast<KfTomBusBufferPool*>(pool), nullptr);
    EXPECT_EQ(pool->GetEffectType(), 20);
    EXPECT_EQ(pool->GetConfigParameters(), Values{1.0f});
    EXPECT_EQ(Convert(echo)->GetDspName(), "QIVTONE/Echo");

    // A preview on an outside runtime converts as any build.
    item.GetProperties()->UsesExternalRuntime = 1;
    EXPECT_EQ(Convert(surrounder)->GetDspName(), "QIVTONE/SurrounderWithEqualizer");
}

TEST(KfMakeKcfDspFxUnits, FrequenciesRoundTripThroughTheCurve)
{
    using KfMakeBinary::KcfItem::NormalizeFrequency;
    using KfMakeBinary::KcfItem::RoundToFiveDecimals;
    EXPECT_FLOAT_EQ(RoundToFiveDecimals(0.123456f), 0.12346f);
    EXPECT_EQ(RoundToFiveDecimals(1.0f), 1.0f);
    EXPECT_EQ(NormalizeFrequency(24.0f), 0.0f);
    EXPECT_EQ(NormalizeFrequency(30000.0f), 1.0f);
    EXPECT_NEAR(NormalizeFrequency(24.0f * std::sqrt(1000.0f)), 0.5f, 1e-6f);
    EXPECT_EQ(NormalizeFrequency(std::nanf("")), 0.0f);
}

// Impulse responses of the IR reverb, read from wave files named in the
// plug-in state.
class KfMakeKcfIrReverb : public KfMakeKcfDspFx {
protected:
    void SetUp() override
    {
        folder = std::filesystem::path(::testing::TempDir()) / "ir-reverb-items";
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        IKfEffectPluginHost::Unregister(host.get());
        std::filesystem::remove_all(folder);
    }

    std::string WriteWave(const std::string& name, std::uint16_t channels, std::uint32_t frames)
    {
        const std::string path = (folder / name).string();
        std::ofstream out(path, std::ios::binary);
        auto u32 = [&out](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i)));
        };
        auto u16 = [&out](std::uint16_t v) {
            out.put(static_cast<char>(v));
            out.put(static_cast<char>(v >> 8));
        };
        const std::uint32_t bytes = frames * channels * 2;
        out.write("RIFF", 4);
        u32(36 + bytes);
        out.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(channels);
        u32(48000);
        u32(48000 * channels * 2);
        u16(static_cast<std::uint16_t>(channels * 2));
        u16(16);
        out.write("data", 4);
        u32(bytes);
        out << std::string(bytes, '\0');
        return path;
    }

    void UseState(const std::vector<std::string>& paths, std::uint32_t count)
    {
        std::vector<std::uint8_t> state = {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
                                           static_cast<std::uint8_t>(count >> 16),
                                           static_cast<std::uint8_t>(count >> 24)};
        for (const std::string& path : paths) {
            state.insert(state.end(), path.begin(), path.end());
            state.push_back(0);
        }
        host = std::make_unique<FixedStateHost>(std::move(state));
        IKfEffectPluginHost::Register(host.get());
    }

    KfOoDspFxCustomPlugin* IrPlugin(DspFxPluginType type, float irIndex)
    {
        auto* plugin = AddNode<KfOoDspFxCustomPlugin>(buses[0], "IR");
        plugin->SetVendorName("QIVTONE");
        plugin->SetEffectName("IRReverb");
        plugin->SetDspFxPluginType(type);
        plugin->SetParameters({{"Dry", 1.0f}, {"IrIndex", irIndex}});
        return plugin;
    }

    std::filesystem::path folder;
    std::unique_ptr<FixedStateHost> host;
};

TEST_F(KfMakeKcfIrReverb, VstStateListsEachReadableFileOnceAndPointsTheIndexIntoIt)
{
    const std::string a = WriteWave("a.wav", 2, 1000);
    const std::string b = WriteWave("b.wav", 1, 300);
    UseState({a, b, a, (folder / "missing.wav").string()}, 4);
    KfTomFx* fx = Convert(IrPlugin(DspFxPluginType::VST, 0.5f));

    // (4 - 1) x 0.5 = 1.5, rounded away from zero.
    ExpectValues(fx->GetParameters(), {1.0f, 2.0f});
    // The 1000-frame file makes 2 blocks of 500 samples.
    ExpectValues(fx->GetConfigParameters(), {512.0f, 500.0f});
    const KfTomIRReverbItem::List& items = item.GetConfig()->GetIrReverbItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->GetName(), a);
    EXPECT_EQ(items[0]->GetNumChannels(), 2);
    EXPECT_EQ(items[0]->GetNumSamples(), 1000);
    EXPECT_EQ(items[0]->GetNumBlocks(), 2);
    EXPECT_EQ(items[0]->GetSamplingRate(), 48000);
    EXPECT_EQ(items[1]->GetNumBlocks(), 1);
}

TEST_F(KfMakeKcfIrReverb, StateIsReadNoFurtherThanItsBytes)
{
    const std::string a = WriteWave("a.wav", 1, 100);
    UseState({a}, 0xFFFFFFFFu);
    std::vector<std::uint8_t> state = host->GetPluginState(0, true);
    state.insert(state.end(), {'x', 'y'});  // a last path without its end
    EXPECT_EQ(KfMakeBinary::KcfItem::ReadIrFileList(state), std::vector<std::string>{a});
    EXPECT_TRUE(KfMakeBinary::KcfItem::ReadIrFileList({1, 0}).empty());

    Convert(IrPlugin(DspFxPluginType::VST, 1.0f));
    EXPECT_EQ(item.GetConfig()->GetIrReverbItems().size(), 1u);
}

TEST_F(KfMakeKcfIrReverb, Vst3TakesTheConfigurationsItems)
{
    UseState({}, 0);
    std::vector<std::string> warnings;
    item.SetWarningCallback([&warnings](const std::string& text) { warnings.push_back(text); });
    KfTomIRReverbItem::List items;
    for (int i = 0; i < 5; ++i) {
        auto* entry = item.NewBuildObject<KfTomIRReverbItem>();
        entry->SetNumBlocks(10 + i * (i % 2 == 0 ? 1 : 3));
        entry->SetBlockSize(256 * (i + 1));
        items.push_back(entry);
    }
    item.GetConfig()->SetIrReverbItems(items);

    KfTomFx* fx = Convert(IrPlugin(DspFxPluginType::VST3, 0.3f));
    ExpectValues(fx->GetParameters(), {1.0f, 1.0f});
    ExpectValues(fx->GetConfigParameters(), {1280.0f, 19.0f});

    ExpectValues(Convert(IrPlugin(DspFxPluginType::VST3, std::nanf("")))->GetParameters(), {1.0f, 0.0f});
    EXPECT_EQ(warnings,
              std::vector<std::string>{"An invalid value was attempted to be set for IR Index. Instead, 0.0 is set."});

    item.GetConfig()->SetIrReverbItems({items[0]});
    ExpectValues(Convert(IrPlugin(DspFxPluginType::VST3, 0.9f))->GetParameters(), {1.0f, 0.0f});
}

TEST_F(KfMakeKcfIrReverb, PreviewUpdateAndEmptyStateLeaveTheEffectAlone)
{
    KfTomFx* noState = Convert(IrPlugin(DspFxPluginType::VST, 0.5f));
    ExpectValues(noState->GetParameters(), {1.0f, 0.5f});
    ExpectValues(noState->GetConfigParameters(), {0.0f});

    UseState({WriteWave("a.wav", 1, 10)}, 1);
    item.GetProperties()->IsPreviewUpdate = 1;
    KfTomFx* update = Convert(IrPlugin(DspFxPluginType::VST, 0.5f));
    ExpectValues(update->GetConfigParameters(), {0.0f});
    EXPECT_TRUE(item.GetConfig()->GetIrReverbItems().empty());
}

} // namespace
