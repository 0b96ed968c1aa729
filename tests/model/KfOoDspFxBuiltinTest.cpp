#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/objects/Selka2Variant.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoDspFxBuiltin.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using Qivx::Selka::Selka2Variant;
using QivTest::AddNode;
using QivTest::OwnedTree;

namespace {

float ValueOf(const FloatFieldValues& list, const std::string& name)
{
    for (const auto& entry : list) {
        if (entry.key == name)
            return entry.value;
    }
    return std::numeric_limits<float>::quiet_NaN();
}

template <class T>
std::unique_ptr<KfOoDspFxBase> Make()
{
    return std::make_unique<T>();
}

constexpr float kFloatNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

TEST(KfOoDspFxBuiltinTest, EachEffectAnswersItsIdentifierAndVendor)
{
    struct Case {
        std::function<std::unique_ptr<KfOoDspFxBase>()> make;
        const char* effectName;
    };
    const Case cases[] = {
        {Make<KfOoDspFxI3DL2Reverb>, "I3DL2Reverb"},
        {Make<KfOoDspFxMultiTapDelay>, "MultiTapDelay"},
        {Make<KfOoDspFxAmplitudeAnalyzer>, "AmplitudeAnalyzer"},
        {Make<KfOoDspFxEcho>, "Echo"},
        {Make<KfOoDspFxPitchShifter>, "PitchShifter"},
        {Make<KfOoDspFxFlanger>, "Flanger"},
        {Make<KfOoDspFxHeadphoneVirtualSurround>, "HeadphoneVirtualSurround"},
        {Make<KfOoDspFxReverb>, "Reverb"},
        {Make<KfOoDspFxDelay>, "Delay"},
        {Make<KfOoDspFxPhaser>, "Phaser"},
        {Make<KfOoDspFxBandpass>, "Bandpass"},
        {Make<KfOoDspFxBitCrusher>, "BitCrusher"},
        {Make<KfOoDspFxMidSide>, "MidSide"},
        {Make<KfOoDspFxDistortion>, "Distortion"},
        {Make<KfOoDspFxBiquad>, "Biquad"},
        {Make<KfOoDspFxChorus>, "Chorus"},
        {Make<KfOoDspFxEQ>, "3-BandsEQ"},
        {Make<KfOoDspFxSurrounder>, "Surrounder"},
        {Make<KfOoDspFx32BandEQ>, "32BandsEqualizer"},
        {Make<KfOoDspFxChannelSplitEQ>, "ChannelSplitEqualizer"},
        {Make<KfOoDspFxMatrix>, "Matrix"},
        {Make<KfOoDspFxMatrix16>, "Matrix16"},
    };
    for (const Case& c : cases) {
        auto effect = c.make();
        EXPECT_EQ(effect->GetEffectName(), c.effectName);
        EXPECT_EQ(effect->GetVendorName(), "QIVTONE") << c.effectName;
        // Copies keep the identifier.
        std::unique_ptr<Selka2Object> clone(effect->Clone());
        EXPECT_EQ(static_cast<KfOoDspFxBase*>(clone.get())->GetEffectName(), c.effectName);
    }
}

TEST(KfOoDspFxBuiltinTest, DefaultsOfTheTables)
{
    KfOoDspFxI3DL2Reverb i3dl2;
    EXPECT_EQ(i3dl2.GetModuleVersion(), KfOoDspFxI3DL2Reverb::MODULE_VERSION::Version1);
    EXPECT_FLOAT_EQ(i3dl2.GetReflections(), -2602.0f);
    EXPECT_FLOAT_EQ(i3dl2.GetCenterOutput(), -10000.0f);
    KfOoDspFxMultiTapDelay taps;
    EXPECT_FLOAT_EQ(taps.GetTap3PanAngle(), -120.0f);
    EXPECT_FLOAT_EQ(taps.GetTap4DelayTime(), 80.0f);
    KfOoDspFxPitchShifter shifter;
    EXPECT_EQ(shifter.GetWindowWidth(), KfOoDspFxPitchShifter::WindowWidthType::WindowWidthType_1024);
    EXPECT_EQ(shifter.GetOverlap(), KfOoDspFxPitchShifter::OverlapType::EnumOverlapType_4);
    KfOoDspFxPhaser phaser;
    EXPECT_EQ(static_cast<int>(phaser.GetStages()), 8);
    KfOoDspFxBitCrusher crusher;
    EXPECT_EQ(crusher.GetBits(), 8);
    KfOoDspFxEQ eq;
    EXPECT_EQ(eq.GetEqType2(), KfOoDspFxEQ::EqType::PeaqingEQ);
    EXPECT_EQ(eq.GetEqType3(), KfOoDspFxEQ::EqType::HiSelf);
    EXPECT_FLOAT_EQ(eq.GetFrequency3(), 9800.0f);
    KfOoDspFxChorus chorus;
    EXPECT_FLOAT_EQ(chorus.GetConfigMaxDelayTime(), 30.0f);
    EXPECT_FLOAT_EQ(chorus.GetWetMix3(), 0.71f);
}

TEST(KfOoDspFxBuiltinTest, ValueChecksRefuseABrokenBoundAndAcceptEqualValues)
{
    struct Case {
        const char* name;
        std::function<int()> check;
        int expected;
    };
    auto ask = [](auto setup, const char* field, float value) {
        return [setup, field, value]() {
            auto effect = setup();
            return effect->CheckFieldValue(field, Selka2Variant(value));
        };
    };
    auto echo = [] { return std::make_unique<KfOoDspFxEcho>(); };
    auto delay = [] { return std::make_unique<KfOoDspFxDelay>(); };
    auto chorus = [] { return std::make_unique<KfOoDspFxChorus>(); };
    auto reverb = [] { return std::make_unique<KfOoDspFxReverb>(); };
    auto bandpass = [] { return std::make_unique<KfOoDspFxBandpass>(); };
    auto surrounder = [] { return std::make_unique<KfOoDspFxSurrounder>(); };
    auto midSide = [] { return std::make_unique<KfOoDspFxMidSide>(); };
    const Case cases[] = {
        {"echo delay at max", ask(echo, "DelayTime", 1000.0f), 0},
        {"echo delay above max", ask(echo, "DelayTime", 1000.5f), 1},
        {"echo max below delay", ask(echo, "ConfigMaxDelayTime", 40.0f), 1},
        {"echo max equal delay", ask(echo, "ConfigMaxDelayTime", 50.0f), 0},
        {"echo NaN", ask(echo, "DelayTime", kFloatNaN), 0},
        {"echo other field", ask(echo, "FeedbackGain", 1e9f), 0},
        {"delay above max", ask(delay, "DelayTime", 1001.0f), 1},
        {"delay max below delay", ask(delay, "ConfigMaxDelayTime", 49.0f), 1},
        {"chorus above max", ask(chorus, "DelayTime", 31.0f), 1},
        {"chorus at max", ask(chorus, "DelayTime", 30.0f), 0},
        {"reverb room above max", ask(reverb, "RoomSize", 51.0f), 1},
        {"reverb max room below room", ask(reverb, "ConfigMaxRoomSize", 9.0f), 1},
        {"reverb pre-delay above max", ask(reverb, "PreDelay", 1001.0f), 1},
        {"reverb max pre-delay below", ask(reverb, "ConfigMaxPreDelay", 19.0f), 1},
        {"reverb low equal high", ask(reverb, "CofLow", 8000.0f), 0},
        {"reverb low above high", ask(reverb, "CofLow", 8001.0f), 1},
        {"reverb high below low", ask([] {
             auto fx = std::make_unique<KfOoDspFxReverb>();
             fx->SetCofLow(500.0f);
             return fx;
         }, "CofHi", 400.0f), 1},
        {"bandpass high below low", ask(bandpass, "BandPassHiFreq", 20.0f), 1},
        {"bandpass low equal high", ask(bandpass, "BandPassLowFreq", 24000.0f), 0},
        {"bandpass low above high", ask([] {
             auto fx = std::make_unique<KfOoDspFxBandpass>();
             fx->SetBandPassHiFreq(1000.0f);
             return fx;
         }, "BandPassLowFreq", 1001.0f), 1},
        {"surrounder delay above max", ask(surrounder, "DelayTime", 120.0f), 1},
        {"surrounder max below delay", ask(surrounder, "ConfigMaxDelayTime", 40.0f), 1},
        {"surrounder delay at max", ask(surrounder, "DelayTime", 100.0f), 0},
        {"surrounder NaN", ask(surrounder, "ConfigMaxDelayTime", kFloatNaN), 0},
        {"mid/side any", ask(midSide, "MiddleGain", 1e9f), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.check(), c.expected) << c.name;

    // A value of another kind is not compared.
    KfOoDspFxEcho echoFx;
    EXPECT_EQ(echoFx.CheckFieldValue("DelayTime", Selka2Variant(5000)), 0);
}

TEST(KfOoDspFxBuiltinTest, SnapshotCommonFieldsPerClass)
{
    struct Case {
        std::function<std::unique_ptr<KfOoDspFxBase>()> make;
        std::vector<const char*> common;
        std::vector<const char*> notCommon;
    };
    const Case cases[] = {
        {Make<KfOoDspFxI3DL2Reverb>, {"ModuleVersion"}, {"Room"}},
        {Make<KfOoDspFxMultiTapDelay>, {"ModuleVersion", "ConfigMaxDelayTime"}, {"Tap1DelayTime"}},
        {Make<KfOoDspFxEcho>, {"ConfigMaxDelayTime"}, {"DelayTime"}},
        {Make<KfOoDspFxDelay>, {"ConfigMaxDelayTime"}, {"DelayTime"}},
        {Make<KfOoDspFxChorus>, {"ConfigMaxDelayTime"}, {"Rate"}},
        {Make<KfOoDspFxPitchShifter>, {"WindowWidth", "Overlap", "PitchShiftMode"}, {"PitchShift"}},
        {Make<KfOoDspFxHeadphoneVirtualSurround>, {"CenterBypass", "OutputLFE"}, {"Gain"}},
        {Make<KfOoDspFxReverb>, {"ConfigMaxPreDelay", "ConfigMaxRoomSize", "ConfigMode"}, {"RoomSize"}},
        {Make<KfOoDspFxBandpass>, {}, {"BandPassHi"}},
        {Make<KfOoDspFxEQ>, {}, {"Gain1"}},
        {Make<KfOoDspFxSurrounder>, {"ConfigMaxDelayTime"}, {"DelayTime"}},
    };
    for (const Case& c : cases) {
        auto effect = c.make();
        SCOPED_TRACE(effect->GetEffectName());
        EXPECT_TRUE(effect->IsSnapshotCommonField("Bypass"));
        EXPECT_FALSE(effect->IsSnapshotCommonField("SideChainInputBus"));
        for (const char* field : c.common)
            EXPECT_TRUE(effect->IsSnapshotCommonField(field)) << field;
        for (const char* field : c.notCommon)
            EXPECT_FALSE(effect->IsSnapshotCommonField(field)) << field;
    }
}

TEST(KfOoDspFxBuiltinTest, BandpassFrequenciesFollowTheirPositions)
{
    KfOoDspFxBandpass bandpass;
    EXPECT_FLOAT_EQ(bandpass.GetBandPassHiFreq(), 24000.0f);
    EXPECT_FLOAT_EQ(bandpass.GetBandPassLowFreq(), 24.0f);

    bandpass.SetBandPassHiFreq(10.0f);
    EXPECT_FLOAT_EQ(bandpass.GetBandPassHi(), 0.0f);
    EXPECT_FLOAT_EQ(bandpass.GetBandPassHiFreq(), 24.0f);
    bandpass.SetBandPassHiFreq(1000.0f);
    EXPECT_FLOAT_EQ(bandpass.GetBandPassHiFreq(), 1000.0f);
    bandpass.SetBandPassHiFreq(23999.0f);
    EXPECT_FLOAT_EQ(bandpass.GetBandPassHi(), 1.0f);
    EXPECT_FLOAT_EQ(bandpass.GetBandPassHiFreq(), 24000.0f);

    KfOoDspFxBiquad biquad;
    EXPECT_FLOAT_EQ(biquad.GetBiquadFreq(), 24000.0f);
    biquad.SetBiquadFreq(440.0f);
    EXPECT_FLOAT_EQ(biquad.GetBiquadFreq(), 440.0f);
    biquad.SetBiquadCof(0.5f);
    EXPECT_FLOAT_EQ(biquad.GetBiquadFreq(), 759.0f);
}

TEST(KfOoDspFxBuiltinTest, TapElevationAppliesFromModuleVersionTwo)
{
    KfOoDspFxMultiTapDelay delay;
    const char* fields[] = {"Tap1PanElevationAngle", "Tap2PanElevationAngle", "Tap3PanElevationAngle",
                            "Tap4PanElevationAngle"};
    for (const char* field : fields) {
        EXPECT_FALSE(delay.IsEditable(field)) << field;
        EXPECT_FALSE(delay.IsFieldVisible(field)) << field;
    }
    EXPECT_TRUE(delay.IsEditable("Tap1PanAngle"));
    delay.SetModuleVersion(KfOoDspFxMultiTapDelay::MODULE_VERSION::Version2);
    for (const char* field : fields) {
        EXPECT_TRUE(delay.IsEditable(field)) << field;
        EXPECT_TRUE(delay.IsFieldVisible(field)) << field;
    }
}

TEST(KfOoDspFxSurrounderTest, DefaultBuildsThirtySixEntries)
{
    KfOoDspFxSurrounder surrounder;
    EXPECT_EQ(surrounder.GetMode(), KfOoDspFxSurrounder::Mode::EnumMode_Cross);
    EXPECT_NEAR(surrounder.GetFrontBand2()[2].value, 758.95f, 1e-3);
    EXPECT_NEAR(surrounder.GetSurroundBand3()[2].value, 6572.21f, 1e-2);
    EXPECT_EQ(surrounder.GetFrontBand1()[0].key, "Enable");

    ASSERT_TRUE(surrounder.BuildParameters());
    const FloatFieldValues& list = surrounder.GetParameters();
    ASSERT_EQ(list.size(), 36u);
    EXPECT_EQ(list[0].key, "Mode");
    EXPECT_EQ(list[5].key, "Front Band1: Enabled");
    EXPECT_EQ(list[28].key, "Surround Band2: Quality");
    EXPECT_EQ(list[35].key, "Bypass");
    EXPECT_FLOAT_EQ(ValueOf(list, "Mode"), 0.5f);
    EXPECT_FLOAT_EQ(ValueOf(list, "Max Delay Time"), 0.2f);
    EXPECT_FLOAT_EQ(ValueOf(list, "Delay Time"), 0.1f);
    EXPECT_FLOAT_EQ(ValueOf(list, "Mute Front"), 0.0f);
    EXPECT_FLOAT_EQ(ValueOf(list, "Surround Gain"), 0.625f);
    EXPECT_FLOAT_EQ(ValueOf(list, "Bypass"), 0.0f);
    const char* prefixes[] = {"Front Band", "Surround Band"};
    const float frequencies[2][3] = {{0.25f, 0.5f, 0.75f}, {0.3125f, 0.5625f, 0.8125f}};
    for (int side = 0; side < 2; ++side) {
        for (int band = 1; band <= 3; ++band) {
            const std::string prefix = prefixes[side] + std::to_string(band) + ": ";
            EXPECT_FLOAT_EQ(ValueOf(list, prefix + "Enabled"), 1.0f) << prefix;
            EXPECT_FLOAT_EQ(ValueOf(list, prefix + "Type"), 1.0f) << prefix;
            EXPECT_NEAR(ValueOf(list, prefix + "Quality"), 0.5f, 1e-6) << prefix;
            EXPECT_FLOAT_EQ(ValueOf(list, prefix + "Gain"), 0.5f) << prefix;
            EXPECT_NEAR(ValueOf(list, prefix + "Frequency"), frequencies[side][band - 1], 1e-4) << prefix;
        }
    }

    KfOoDspFxSurrounder fresh;
    EXPECT_FLOAT_EQ(surrounder.GetDelayTime(), 50.0f);
    EXPECT_FLOAT_EQ(surrounder.GetConfigMaxDelayTime(), 100.0f);
    EXPECT_FLOAT_EQ(surrounder.GetSurroundGain(), -6.0f);
    EXPECT_FLOAT_EQ(surrounder.GetFrontGain(), 0.0f);
    EXPECT_EQ(surrounder.GetMode(), KfOoDspFxSurrounder::Mode::EnumMode_Cross);
    EXPECT_EQ(surrounder.GetFrontBand2(), fresh.GetFrontBand2());
    EXPECT_EQ(surrounder.GetSurroundBand3(), fresh.GetSurroundBand3());
}

TEST(KfOoDspFxSurrounderTest, FrontGainTravelsAsMuteFlag)
{
    KfOoDspFxSurrounder surrounder;
    surrounder.SetFrontGain(-96.0f);
    surrounder.BuildParameters();
    EXPECT_FLOAT_EQ(ValueOf(surrounder.GetParameters(), "Mute Front"), 1.0f);
    EXPECT_FLOAT_EQ(surrounder.GetFrontGain(), -96.0f);

    surrounder.SetFrontGain(0.0000001f);
    surrounder.BuildParameters();
    EXPECT_FLOAT_EQ(ValueOf(surrounder.GetParameters(), "Mute Front"), 0.0f);
    EXPECT_FLOAT_EQ(surrounder.GetFrontGain(), 0.0f);

    surrounder.SetParameters({{"Mute Front", 0.3f}});
    EXPECT_FLOAT_EQ(surrounder.GetFrontGain(), -96.0f);
    surrounder.SetParameters({{"Mute Front", 0.0f}});
    EXPECT_FLOAT_EQ(surrounder.GetFrontGain(), 0.0f);
}

TEST(KfOoDspFxSurrounderTest, ApplyTranslatesNamesAndBands)
{
    KfOoDspFxSurrounder surrounder;
    surrounder.SetParameters({
        {"Front Band2: Frequency", 0.5f},
        {"SurroundBand3:Gain", 1.0f},
        {"Max Delay Time", 0.5f},
        {"Delay Time", 0.3f},
        {"Mode", 0.0f},
        {"Surround Gain", 1.0f},
    });
    EXPECT_FLOAT_EQ(surrounder.GetFrontBand2()[2].value, 758.95f);
    EXPECT_EQ(surrounder.GetFrontBand2()[2].key, "Frequency");
    EXPECT_FLOAT_EQ(surrounder.GetSurroundBand3()[4].value, 24.0f);
    EXPECT_FLOAT_EQ(surrounder.GetConfigMaxDelayTime(), 250.0f);
    // The bound is not enforced when a list is read.
    EXPECT_FLOAT_EQ(surrounder.GetDelayTime(), 150.0f);
    EXPECT_EQ(surrounder.GetMode(), KfOoDspFxSurrounder::Mode::EnumMode_Straight);
    EXPECT_FLOAT_EQ(surrounder.GetSurroundGain(), 48.0f);

    KfOoDspFxSurrounder untouched;
    surrounder = untouched;
    surrounder.SetParameters({{"Front Band1: Width", 1.0f}, {"Gain", 1.0f}, {"Bypass", 1.0f}});
    EXPECT_EQ(surrounder.GetFrontBand1(), untouched.GetFrontBand1());
    EXPECT_FLOAT_EQ(surrounder.GetGain(), -6.0f);
    EXPECT_EQ(surrounder.GetBypass(), DspFxBypassType::Off);
}

TEST(KfOoDspFxSurrounderTest, ConfigurationBoundsDelayTime)
{
    EXPECT_EQ(KfOoDspFxSurrounder().GetConfigParameterList(), std::vector<std::string>{"ConfigMaxDelayTime"});
    KfOoDspFxSurrounder surrounder;
    EXPECT_EQ(surrounder.GetConfigParameterList(), std::vector<std::string>{"ConfigMaxDelayTime"});
    EXPECT_EQ(surrounder.GetParameterBoundByConfig("ConfigMaxDelayTime"), "DelayTime");
    EXPECT_EQ(surrounder.GetParameterBoundByConfig("DelayTime"), "");
}

TEST(KfOoDspFxSurrounderTest, DamagedShortBandListIsNeitherReadNorWrittenPastItsEnd)
{
    KfOoDspFxSurrounder surrounder;
    surrounder.BuildParameters();
    const FloatFieldValues built = surrounder.GetParameters();

    surrounder.SetFrontBand2({{"Enable", 1.0f}, {"Type", 0.0f}});
    surrounder.SetSurroundBand1({});
    EXPECT_FALSE(surrounder.BuildParameters());
    EXPECT_EQ(surrounder.GetParameters(), built);

    surrounder.SetParameters({{"Front Band2: Type", 1.0f}, {"Front Band2: Gain", 1.0f},
                              {"Surround Band1: Quality", 1.0f}});
    ASSERT_EQ(surrounder.GetFrontBand2().size(), 2u);
    EXPECT_FLOAT_EQ(surrounder.GetFrontBand2()[1].value, 2.0f);
    EXPECT_TRUE(surrounder.GetSurroundBand1().empty());
}

namespace {

// An equalizer under a free root with bands of the given numbers.
template <class Equalizer, class Band>
struct EqualizerTree {
    explicit EqualizerTree(std::initializer_list<int> numbers) : root(AddNode<Equalizer>(nullptr, "EQ"))
    {
        for (int number : numbers) {
            Band* band = AddNode<Band>(root.get(), "Band" + std::to_string(number));
            band->SetFilterNumber(number);
            bands.push_back(band);
        }
    }
    Equalizer* eq() { return static_cast<Equalizer*>(root.get()); }

    OwnedTree root;
    std::vector<Band*> bands;
};

using ThirtyTwoBand = EqualizerTree<KfOoDspFx32BandEQ, KfOoDspFx32BandEQFilter>;
using ChannelSplit = EqualizerTree<KfOoDspFxChannelSplitEQ, KfOoDspFxChannelSplitEQFilter>;

} // namespace

TEST(KfOoDspFxBandEqTest, ThirtyTwoBandBuildsSixEntriesPerBand)
{
    ThirtyTwoBand tree({1});
    ASSERT_TRUE(tree.eq()->BuildParameters());
    const FloatFieldValues expected = {{"Band1: Used", 0.0f},      {"Band1: Enabled", 0.0f}, {"Band1: Type", 1.0f},
                                       {"Band1: Frequency", 1.0f}, {"Band1: Q", 0.5f},       {"Band1: Gain", 0.5f},
                                       {"Bypass", 0.0f}};
    EXPECT_EQ(tree.eq()->GetParameters(), expected);
    KfOoDspFx32BandEQFilter fresh;
    EXPECT_EQ(tree.bands[0]->GetFrequency(), 24000);
    EXPECT_FLOAT_EQ(tree.bands[0]->GetQ(), 1.0f);
    EXPECT_EQ(tree.bands[0]->GetFilterType(), fresh.GetFilterType());
    EXPECT_FALSE(tree.bands[0]->GetUseFilter());

    tree.bands[0]->SetUseFilter(true);
    tree.eq()->BuildParameters();
    EXPECT_FLOAT_EQ(ValueOf(tree.eq()->GetParameters(), "Band1: Used"), 1.0f);
    EXPECT_FLOAT_EQ(ValueOf(tree.eq()->GetParameters(), "Band1: Enabled"), 1.0f);

    ThirtyTwoBand empty({});
    empty.eq()->BuildParameters();
    EXPECT_EQ(empty.eq()->GetParameters(), (FloatFieldValues{{"Bypass", 0.0f}}));
}

TEST(KfOoDspFxBandEqTest, ChannelSplitKeepsEnabledApartAndAddsChannels)
{
    ChannelSplit tree({1});
    tree.bands[0]->SetUseFilter(true);
    tree.eq()->BuildParameters();
    const FloatFieldValues& list = tree.eq()->GetParameters();
    ASSERT_EQ(list.size(), 23u);
    EXPECT_FLOAT_EQ(ValueOf(list, "Band1: Used"), 1.0f);
    EXPECT_FLOAT_EQ(ValueOf(list, "Band1: Enabled"), 0.0f);
    const char* channels[] = {"L", "R", "C", "LFE", "Ls", "Rs", "Lb", "Rb",
                              "Ltf", "Rtf", "Ltb", "Rtb", "Ex1", "Ex2", "Ex3", "Ex4"};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(list[6 + i].key, std::string("Band1: ") + channels[i]);
        EXPECT_FLOAT_EQ(list[6 + i].value, 1.0f);
    }

    tree.eq()->SetParameters({{"Band1: Enabled", 0.51f}, {"Band1: Ls", 0.0f}, {"Band1: Ex4", 0.5f}});
    EXPECT_TRUE(tree.bands[0]->GetPluginEnabled());
    EXPECT_FALSE(tree.bands[0]->GetApplyLs());
    EXPECT_FALSE(tree.bands[0]->GetApplyEx4());
    EXPECT_TRUE(tree.bands[0]->GetApplyRs());
    tree.eq()->BuildParameters();
    EXPECT_FLOAT_EQ(ValueOf(tree.eq()->GetParameters(), "Band1: Enabled"), 1.0f);
    EXPECT_FLOAT_EQ(ValueOf(tree.eq()->GetParameters(), "Band1: Ls"), 0.0f);

    // The 32-band equalizer has no "Enabled" of its own nor channel flags.
    ThirtyTwoBand other({1});
    other.eq()->SetParameters({{"Band1: Enabled", 1.0f}, {"Band1: L", 0.0f}});
    EXPECT_FALSE(other.bands[0]->GetPluginEnabled());
}

TEST(KfOoDspFxBandEqTest, ApplyFindsBandsByNumber)
{
    ThirtyTwoBand tree({1, 2});
    struct Case {
        const char* name;
        float value;
        std::function<void(const KfOoDspFx32BandEQFilter&)> check;
    };
    const Case cases[] = {
        {"Band2: Frequency", 0.5f, [](const auto& b) { EXPECT_EQ(b.GetFrequency(), 759); }},
        {"Band2: Q", 0.25f, [](const auto& b) { EXPECT_FLOAT_EQ(b.GetQ(), 0.32f); }},
        {"Band2: Gain", 0.25f, [](const auto& b) { EXPECT_FLOAT_EQ(b.GetGain(), -12.0f); }},
        {"Band2: Type", 0.2f, [](const auto& b) { EXPECT_EQ(static_cast<int>(b.GetFilterType()), 0); }},
        {"Band2: Used", 0.51f, [](const auto& b) { EXPECT_TRUE(b.GetUseFilter()); }},
        {"Band2: Used", 0.5f, [](const auto& b) { EXPECT_FALSE(b.GetUseFilter()); }},
        {"Band2: Gain extra words", 1.0f, [](const auto& b) { EXPECT_FLOAT_EQ(b.GetGain(), 24.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.bands[1]->SetUseFilter(!(c.value > 0.5f));
        tree.eq()->SetParameters({{c.name, c.value}});
        c.check(*tree.bands[1]);
    }

    KfOoDspFx32BandEQFilter before = *tree.bands[1];
    tree.eq()->SetParameters({{"Band7: Gain", 0.0f}, {"Band2:Gain", 0.0f}, {"Band2:", 0.0f}, {"Bypass", 1.0f}});
    EXPECT_FLOAT_EQ(tree.bands[1]->GetGain(), before.GetGain());
    EXPECT_FLOAT_EQ(tree.bands[0]->GetGain(), 0.0f);
}

TEST(KfOoDspFxBandEqTest, SameNumberAppliesToTheLastBandAndCountsOnlyBands)
{
    ThirtyTwoBand tree({3, 3, 4});
    AddNode<KfOoDspFxChannelSplitEQFilter>(tree.root.get(), "Foreign")->SetUseFilter(true);
    tree.eq()->BuildParameters();
    EXPECT_EQ(tree.eq()->GetParameters().size(), 3u * 6u + 1u);

    tree.eq()->SetParameters({{"Band3: Gain", 1.0f}});
    EXPECT_FLOAT_EQ(tree.bands[0]->GetGain(), 0.0f);
    EXPECT_FLOAT_EQ(tree.bands[1]->GetGain(), 24.0f);

    tree.bands[0]->SetUseFilter(true);
    tree.bands[2]->SetUseFilter(true);
    EXPECT_EQ(tree.eq()->GetActiveFilterCount(), 2);
    tree.bands[2]->SetUseFilter(false);
    EXPECT_EQ(tree.eq()->GetActiveFilterCount(), 1);
}

TEST(KfOoDspFxBandEqTest, BandsOwnTheirDisplayNameAndCopyEveryValue)
{
    KfOoDspFxChannelSplitEQFilter band;
    band.SetName("node");
    band.SetDisplayName("Low cut");
    band.SetPluginEnabled(true);
    band.SetApplyC(false);
    EXPECT_EQ(band.GetName(), "node");
    EXPECT_TRUE(band.IsSnapshotCommonField("UseFilter"));
    EXPECT_FALSE(band.IsSnapshotCommonField("Gain"));
    std::unique_ptr<Selka2Object> clone(band.Clone());
    const auto& copy = static_cast<const KfOoDspFxChannelSplitEQFilter&>(*clone);
    EXPECT_EQ(copy.GetDisplayName(), "Low cut");
    EXPECT_TRUE(copy.GetPluginEnabled());
    EXPECT_FALSE(copy.GetApplyC());
    KfOoDspFx32BandEQFilter other;
    EXPECT_FALSE(other.CopyValues(&band));
}

TEST(KfOoDspFxMatrixTest, EightByEightBuildsAndApplies)
{
    KfOoDspFxMatrix matrix;
    ASSERT_TRUE(matrix.BuildParameters());
    const FloatFieldValues& list = matrix.GetParameters();
    ASSERT_EQ(list.size(), 65u);
    EXPECT_EQ(list[0].key, "IO00");
    EXPECT_FLOAT_EQ(list[0].value, 1.0f);
    EXPECT_EQ(list[1].key, "IO01");
    EXPECT_FLOAT_EQ(list[1].value, 0.0f);
    EXPECT_EQ(list[63].key, "IO77");
    EXPECT_FLOAT_EQ(list[63].value, 1.0f);
    EXPECT_EQ(list[64].key, "Bypass");

    matrix.SetParameters({{"IO12", 0.25f}, {"IO18", 0.5f}, {"io13", 0.5f}, {"IO123", 0.5f}});
    EXPECT_FLOAT_EQ(matrix.GetIo12(), 0.25f);
    EXPECT_FLOAT_EQ(matrix.GetIo13(), 0.0f);
    EXPECT_FLOAT_EQ(matrix.GetIo11(), 1.0f);
}

TEST(KfOoDspFxMatrixTest, RoutingNames)
{
    EXPECT_EQ(MakeRoutingParameterName(3, 12), "IO0312");
    EXPECT_EQ(MakeRoutingParameterName(15, 0), "IO1500");
    struct Case {
        const char* name;
        bool ok;
        int row;
        int column;
    };
    const Case cases[] = {
        {"IO0312", true, 3, 12}, {"IO31", true, 3, 1},   {"IO1600", true, 16, 0}, {"IO312", false, 0, 0},
        {"xIO0312", false, 0, 0}, {"IO", false, 0, 0},    {"IOab", false, 0, 0},   {"IO0x12", false, 0, 0},
        {"io0312", false, 0, 0},  {"Bypass", false, 0, 0},
    };
    for (const Case& c : cases) {
        int row = -1;
        int column = -1;
        EXPECT_EQ(ParseRoutingParameterName(c.name, row, column), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(row, c.row) << c.name;
            EXPECT_EQ(column, c.column) << c.name;
        }
    }
}

TEST(KfOoDspFxMatrixTest, SixteenBySixteenBuildsAndApplies)
{
    KfOoDspFxMatrix16 matrix;
    EXPECT_FLOAT_EQ(matrix.GetChannelCount(), 16.0f);
    ASSERT_TRUE(matrix.BuildParameters());
    const FloatFieldValues& list = matrix.GetParameters();
    ASSERT_EQ(list.size(), 257u);
    EXPECT_EQ(list[0].key, "IO0000");
    EXPECT_EQ(list[255].key, "IO1515");
    EXPECT_FLOAT_EQ(ValueOf(list, "IO0505"), 1.0f);
    EXPECT_FLOAT_EQ(ValueOf(list, "IO0506"), 0.0f);

    matrix.SetParameters({{"IO0312", 0.5f}, {"IO31", 0.25f}, {"IO312", 0.75f}, {"xIO0312", 0.75f}, {"IO1600", 1.0f}});
    EXPECT_FLOAT_EQ(matrix.GetRouting3()[12].value, 0.5f);
    EXPECT_EQ(matrix.GetRouting3()[12].key, "IO0312");
    EXPECT_FLOAT_EQ(matrix.GetRouting3()[1].value, 0.25f);

    // A level outside the matrix ends its own row only.
    FloatFieldValues row = matrix.GetRouting4();
    row[2].key = "IO1600";
    matrix.SetRouting4(row);
    matrix.BuildParameters();
    EXPECT_EQ(matrix.GetParameters().size(), 257u - 14u);
    EXPECT_TRUE(std::isnan(ValueOf(matrix.GetParameters(), "IO0403")));
    EXPECT_FLOAT_EQ(ValueOf(matrix.GetParameters(), "IO0401"), 0.0f);
    EXPECT_FLOAT_EQ(ValueOf(matrix.GetParameters(), "IO0505"), 1.0f);
}

TEST(KfOoDspFxMatrixTest, SixteenChannelsTakeOverEightByEightLevels)
{
    KfOoDspFxMatrix16 target;
    FloatFieldValues row9 = target.GetRouting9();
    row9[9].value = 0.3f;
    target.SetRouting9(row9);
    FloatFieldValues row2 = target.GetRouting2();
    row2[12].value = 0.4f;
    target.SetRouting2(row2);
    target.SetEffectName("Renamed");

    KfOoDspFxMatrix source;
    source.SetIo21(0.7f);
    source.SetBypass(DspFxBypassType::On);
    EXPECT_TRUE(target.CopyValues(&source));
    EXPECT_FLOAT_EQ(target.GetRouting2()[1].value, 0.7f);
    EXPECT_FLOAT_EQ(target.GetRouting2()[2].value, 1.0f);
    EXPECT_FLOAT_EQ(target.GetRouting2()[12].value, 0.4f);
    EXPECT_FLOAT_EQ(target.GetRouting9()[9].value, 0.3f);
    EXPECT_EQ(target.GetBypass(), DspFxBypassType::On);
    EXPECT_EQ(target.GetEffectName(), "Renamed");

    KfOoDspFxLimiter limiter;
    EXPECT_FALSE(target.CopyValues(&limiter));
    EXPECT_FALSE(target.CopyValues(nullptr));

    std::unique_ptr<Selka2Object> clone(target.Clone());
    auto& copy = static_cast<KfOoDspFxMatrix16&>(*clone);
    EXPECT_FLOAT_EQ(copy.GetRouting2()[1].value, 0.7f);
    for (int i = 0; i < KfOoDspFxMatrix16::kChannels; ++i)
        EXPECT_NE(copy.GetRoutingRows()[i], target.GetRoutingRows()[i]);
    EXPECT_EQ(copy.GetRoutingRows()[2], &copy.GetRouting2());

    KfOoDspFxMatrix16 other;
    EXPECT_TRUE(other.CopyValues(&target));
    EXPECT_FLOAT_EQ(other.GetRouting9()[9].value, 0.3f);
    EXPECT_EQ(other.GetRoutingRows()[9], &other.GetRouting9());
}

TEST(KfOoDspFxBuiltinTest, PhaserRaisesFewerThanFourStagesToFour)
{
    using Stages = KfOoDspFxPhaser::Stages;
    const std::pair<int, int> cases[] = {{2, 4}, {3, 4}, {-1, 4}, {4, 4}, {6, 6}, {14, 14}};
    for (const auto& [given, stored] : cases) {
        KfOoDspFxPhaser phaser;
        phaser.SetStages(static_cast<Stages>(given));
        EXPECT_EQ(static_cast<int>(phaser.GetStages()), stored) << given;
    }
}
