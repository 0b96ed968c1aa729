#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "model/KfOoBusMap.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoTaven.h"
#include "model/KfOoDspFxBuiltin.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::AddNode;
using QivTest::OwnedTree;

namespace {

std::vector<std::string> NamesOf(const FloatFieldValues& list)
{
    std::vector<std::string> names;
    for (const auto& entry : list)
        names.push_back(entry.key);
    return names;
}

// The value of the first entry of that name; NaN when there is none.
float FirstValueNamed(const FloatFieldValues& list, const std::string& name)
{
    for (const auto& entry : list) {
        if (entry.key == name)
            return entry.value;
    }
    return std::numeric_limits<float>::quiet_NaN();
}

} // namespace

TEST(KfOoDspFxBaseTest, NewEffectDefaults)
{
    KfOoDspFxBase effect;
    effect.SetName("node name");
    EXPECT_EQ(effect.GetDisplayIndex(), -1);
    EXPECT_EQ(static_cast<int>(effect.GetTargetType()), 505);
    EXPECT_EQ(effect.GetBypass(), DspFxBypassType::Off);
    EXPECT_TRUE(effect.GetPin());
    EXPECT_FALSE(effect.GetDisplay());
    EXPECT_EQ(effect.GetEffectName(), "");
    EXPECT_EQ(effect.GetVendorName(), "");
    EXPECT_EQ(effect.GetSelkaName(), "");
    EXPECT_EQ(effect.GetDisplayName(), "");
    effect.SetDisplayName("Shown");
    EXPECT_EQ(effect.GetDisplayName(), "Shown");
    EXPECT_EQ(effect.GetName(), "node name");

    KfOoDspFxCustomPlugin plugin;
    EXPECT_TRUE(plugin.GetParameters().empty());
    EXPECT_TRUE(plugin.GetConfigParameters().empty());
    EXPECT_EQ(plugin.GetProgramIndex(), -1);
    EXPECT_EQ(plugin.GetDspFxPluginType(), DspFxPluginType::UDSP);
    EXPECT_EQ(plugin.GetFxInstanceID(), 0);
    EXPECT_EQ(plugin.GetSideChainInputBus(), nullptr);

    KfOoDspFxCustomPluginKsr ksr;
    EXPECT_EQ(ksr.GetDspFxPluginType(), DspFxPluginType::VST3);
    EXPECT_EQ(ksr.GetVendorName(), "QIVTONE");
    EXPECT_TRUE(ksr.GetConfigParameterList().empty());
    EXPECT_EQ(ksr.GetParameterBoundByConfig("ConfigMaxDelayTime"), "");
}

TEST(KfOoDspFxBaseTest, PlainSoundRendererBaseBuildsNothing)
{
    KfOoDspFxCustomPluginKsr ksr;
    ksr.SetParameters({{"Any", 0.25f}});
    EXPECT_FALSE(ksr.BuildParameters());
    ASSERT_EQ(ksr.GetParameters().size(), 1u);
    EXPECT_EQ(ksr.GetParameters()[0].key, "Any");
}

TEST(KfOoDspFxBaseTest, IndexAmongSiblingsCountsEffectsOnly)
{
    OwnedTree bus(AddNode<KfOoDspBus>(nullptr, "Bus"));
    auto* first = AddNode<KfOoDspFxEcho>(bus.get(), "Echo");
    AddNode<KfOoDspBusLink>(bus.get(), "Link");
    auto* second = AddNode<KfOoDspFxLimiter>(bus.get(), "Limiter");
    auto* third = AddNode<KfOoDspFxReverb>(bus.get(), "Reverb");
    EXPECT_EQ(first->GetIndexAmongSiblings(), 0);
    EXPECT_EQ(second->GetIndexAmongSiblings(), 1);
    EXPECT_EQ(third->GetIndexAmongSiblings(), 2);

    KfOoDspFxDelay loose;
    EXPECT_EQ(loose.GetIndexAmongSiblings(), -1);
}

TEST(KfOoDspFxBaseTest, SnapshotCommonFieldsOfTheBaseClasses)
{
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> ask;
        bool bypass;
        bool sideChain;
        bool other;
    };
    KfOoDspFxBase base;
    KfOoDspFxBusBufferPool pool;
    KfOoDspFxSideChainInput sideChain;
    KfOoDspFxCustomPlugin plugin;
    KfOoDspFxCustomPluginKsr ksr;
    KfOoDspFxIRReverb irReverb;
    KfOoDspFxTgtBase target;
    KfOoDspFxParamBase param;
    auto of = [](const auto& object) {
        return [&object](const std::string& field) { return object.IsSnapshotCommonField(field); };
    };
    const Case cases[] = {
        {"Base", of(base), true, false, false},
        {"BusBufferPool", of(pool), true, false, false},
        {"SideChainInput", of(sideChain), true, true, false},
        {"CustomPlugin", of(plugin), true, true, false},
        {"CustomPluginKsr", of(ksr), true, true, false},
        {"IRReverb", of(irReverb), true, true, false},
        {"TgtBase", of(target), true, true, true},
        {"ParamBase", of(param), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.ask("Bypass"), c.bypass);
        EXPECT_EQ(c.ask("SideChainInputBus"), c.sideChain);
        EXPECT_EQ(c.ask("Wet"), c.other);
        // Names compare case-sensitively.
        EXPECT_EQ(c.ask("bypass"), c.other);
    }
}

TEST(KfOoDspFxBaseTest, PermissionChecks)
{
    struct Case {
        const char* name;
        std::unique_ptr<KfOoBase> object;
        bool canDelete;
        bool canDuplicate;
        bool canCopy;
        bool canRename;
    };
    Case cases[] = {
        {"DspFxBase", std::make_unique<KfOoDspFxBase>(), true, false, true, false},
        {"IRReverb", std::make_unique<KfOoDspFxIRReverb>(), true, false, true, false},
        {"Echo", std::make_unique<KfOoDspFxEcho>(), true, false, true, false},
        {"ParamBase", std::make_unique<KfOoDspFxParamBase>(), false, false, false, false},
        {"32BandEQFilter", std::make_unique<KfOoDspFx32BandEQFilter>(), false, false, false, false},
        {"IRReverbItemFolder", std::make_unique<KfOoIRReverbItemFolder>(), false, false, false, false},
        {"IRReverbItem", std::make_unique<KfOoIRReverbItem>(), true, false, true, false},
        {"PluginAutomationGraph", std::make_unique<KfOoPluginAutomationGraph>(), true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.object->CanDelete(), c.canDelete);
        EXPECT_EQ(c.object->CanDuplicate(), c.canDuplicate);
        EXPECT_EQ(c.object->CanCopy(), c.canCopy);
        EXPECT_EQ(c.object->CanRename(), c.canRename);
    }
}

TEST(KfOoDspFxBaseTest, ItemAndGraphDefaults)
{
    KfOoIRReverbItemFolder folder;
    EXPECT_EQ(folder.GetBlockSize(), 512);
    EXPECT_EQ(folder.GetIRFolderAbsolutePath(), "");
    KfOoPluginAutomationGraph graph;
    EXPECT_EQ(graph.GetPluginGraphType(), PluginGraphType::MIDICC);
    EXPECT_EQ(graph.GetParameterIndex(), 0u);
    EXPECT_EQ(graph.GetControlDestinationType(), TavenControlGraphType::InstrumentPluginParameter);
    KfOoDspFxBusBufferPool pool;
    EXPECT_EQ(pool.GetEffectName(), "BusBufferPool");
    EXPECT_EQ(pool.GetVendorName(), "QIVTONE");
}

TEST(KfOoDspFxIRReverbTest, BuildsFifteenEntriesAndReadsThemBack)
{
    KfOoDspFxIRReverb reverb;
    EXPECT_EQ(reverb.GetEffectName(), "IRReverb");
    ASSERT_TRUE(reverb.BuildParameters());
    const FloatFieldValues& list = reverb.GetParameters();
    const std::vector<std::string> names = {
        "Dry",           "Wet",          "ReverbGain",     "InputSeparationRatio", "FrontInput",
        "CenterInput",   "SurroundInput", "SurroundBackInput", "FrontOutput",      "CenterOutput",
        "SurroundOutput", "SurroundBackOutput", "IrIndex", "NotifyUpdateIRWaves", "Bypass"};
    EXPECT_EQ(NamesOf(list), names);
    EXPECT_NEAR(FirstValueNamed(list, "FrontInput"), 97.0f / 144.0f, 1e-6);
    EXPECT_NEAR(FirstValueNamed(list, "CenterInput"), 96.1f / 144.0f, 1e-6);
    EXPECT_FLOAT_EQ(FirstValueNamed(list, "Wet"), 0.1f);
    EXPECT_FLOAT_EQ(FirstValueNamed(list, "NotifyUpdateIRWaves"), 0.0f);
    EXPECT_FLOAT_EQ(FirstValueNamed(list, "Bypass"), 0.0f);

    KfOoDspFxIRReverb defaults;
    EXPECT_FLOAT_EQ(reverb.GetFrontInput(), defaults.GetFrontInput());
    EXPECT_FLOAT_EQ(reverb.GetCenterInput(), defaults.GetCenterInput());
    EXPECT_FLOAT_EQ(reverb.GetWet(), defaults.GetWet());
    EXPECT_EQ(reverb.GetBlockSize(), 512u);
}

TEST(KfOoDspFxIRReverbTest, LevelsClampAndWholeValuesTruncate)
{
    KfOoDspFxIRReverb reverb;
    reverb.SetFrontOutput(60.0f);
    reverb.SetSurroundInput(-120.0f);
    reverb.SetBypass(DspFxBypassType::On);
    reverb.BuildParameters();
    EXPECT_FLOAT_EQ(FirstValueNamed(reverb.GetParameters(), "FrontOutput"), 1.0f);
    EXPECT_FLOAT_EQ(FirstValueNamed(reverb.GetParameters(), "SurroundInput"), 0.0f);
    EXPECT_FLOAT_EQ(FirstValueNamed(reverb.GetParameters(), "Bypass"), 1.0f);
    EXPECT_FLOAT_EQ(reverb.GetFrontOutput(), 48.0f);
    EXPECT_FLOAT_EQ(reverb.GetSurroundInput(), -96.0f);

    reverb.SetParameters({{"BlockSize", 0.5f}, {"NumMaxIRBlocks", 3.9f}, {"Wet", 0.2f}, {"Wet", 0.4f}});
    EXPECT_EQ(reverb.GetBlockSize(), 768u);
    EXPECT_EQ(reverb.GetNumMaxIRBlocks(), 3u);
    EXPECT_FLOAT_EQ(reverb.GetWet(), 0.4f);

    // Values outside an unsigned field's range are held inside it.
    reverb.SetParameters({{"BlockSize", 3.0f}, {"NumMaxIRBlocks", -5.0f}});
    EXPECT_EQ(reverb.GetBlockSize(), 0u);
    EXPECT_EQ(reverb.GetNumMaxIRBlocks(), 0u);
    reverb.SetParameters({{"NumMaxIRBlocks", std::numeric_limits<float>::quiet_NaN()}, {"Unknown", 1.0f}});
    EXPECT_EQ(reverb.GetNumMaxIRBlocks(), 0u);
}

TEST(KfOoDspFxIRReverbTest, CopiesOnlyFromItsOwnClass)
{
    KfOoDspFxIRReverb source;
    source.SetWet(0.5f);
    source.BuildParameters();
    std::unique_ptr<Qivx::Selka::Selka2Object> clone(source.Clone());
    auto* copy = dynamic_cast<KfOoDspFxIRReverb*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->GetWet(), 0.5f);
    EXPECT_EQ(copy->GetParameters(), source.GetParameters());

    KfOoDspFxIRReverb target;
    KfOoDspFxLimiter limiter;
    EXPECT_FALSE(target.CopyValues(&limiter));
    EXPECT_FALSE(target.CopyValues(nullptr));
    EXPECT_FLOAT_EQ(target.GetWet(), 0.1f);
    EXPECT_TRUE(target.GetParameters().empty());
    EXPECT_TRUE(target.CopyValues(&source));
    EXPECT_FLOAT_EQ(target.GetWet(), 0.5f);
}

TEST(KfOoDspFxLimiterTest, DefaultListAndRoundTrip)
{
    KfOoDspFxLimiter limiter;
    EXPECT_EQ(limiter.GetEffectName(), "Limiter");
    ASSERT_TRUE(limiter.BuildParameters());
    const FloatFieldValues& list = limiter.GetParameters();
    const std::vector<std::string> names = {"LimiterType", "Threshold", "AttackTime", "ReleaseTime",
                                            "Gain",        "SurroundLink", "Bypass"};
    ASSERT_EQ(NamesOf(list), names);
    const float expected[] = {0.0f, 0.9375f, 0.0033333f, 0.00096f, 0.6666667f, 1.0f, 0.0f};
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_NEAR(list[i].value, expected[i], 1e-6) << names[i];
    EXPECT_EQ(limiter.GetLimiterType(), KfOoDspFxLimiter::LimiterType::Peak);
    EXPECT_FLOAT_EQ(limiter.GetThreshold(), -6.0f);
    EXPECT_FLOAT_EQ(limiter.GetAttackTime(), 10.0f);
    EXPECT_FLOAT_EQ(limiter.GetReleaseTime(), 48.0f);
    EXPECT_FLOAT_EQ(limiter.GetGain(), 0.0f);
    EXPECT_FLOAT_EQ(limiter.GetSurroundLink(), 1.0f);
}

TEST(KfOoDspFxLimiterTest, BuildRoundsAndClamps)
{
    KfOoDspFxLimiter limiter;
    limiter.SetAttackTime(10.123f);
    limiter.SetThreshold(5.0f);
    limiter.SetGain(-120.0f);
    limiter.SetSurroundLink(0.337f);
    limiter.BuildParameters();
    EXPECT_FLOAT_EQ(limiter.GetAttackTime(), 10.12f);
    EXPECT_FLOAT_EQ(limiter.GetThreshold(), 0.0f);
    EXPECT_FLOAT_EQ(limiter.GetGain(), -96.0f);
    EXPECT_FLOAT_EQ(limiter.GetSurroundLink(), 0.337f);
    limiter.SetThreshold(-120.0f);
    limiter.BuildParameters();
    EXPECT_FLOAT_EQ(limiter.GetThreshold(), -96.0f);
}

TEST(KfOoDspFxLimiterTest, ApplyReadsByNameAndLaterEntriesWin)
{
    using Type = KfOoDspFxLimiter::LimiterType;
    struct Case {
        float value;
        Type expected;
    };
    const Case types[] = {{0.7f, Type::Peak}, {1.0f, Type::RMS}, {0.0f, Type::Peak},
                          {std::numeric_limits<float>::quiet_NaN(), Type::RMS}};
    for (const Case& c : types) {
        KfOoDspFxLimiter limiter;
        limiter.SetLimiterType(c.expected == Type::Peak ? Type::RMS : Type::Peak);
        limiter.SetParameters({{"LimiterType", c.value}});
        EXPECT_EQ(limiter.GetLimiterType(), c.expected) << c.value;
    }

    KfOoDspFxLimiter limiter;
    limiter.SetParameters({{"Gain", 0.0f}, {"gain", 1.0f}, {"Gain", 1.0f}, {"Unknown", 0.5f}, {"Bypass", 1.0f}});
    EXPECT_FLOAT_EQ(limiter.GetGain(), 48.0f);
    EXPECT_EQ(limiter.GetBypass(), DspFxBypassType::Off);

    limiter.SetParameters({});
    EXPECT_TRUE(limiter.ApplyParameters());
    EXPECT_FLOAT_EQ(limiter.GetGain(), 48.0f);
    EXPECT_FLOAT_EQ(limiter.GetThreshold(), -6.0f);
}

TEST(KfOoDspFxCompTest, DefaultListMapsBack)
{
    KfOoDspFxComp comp;
    EXPECT_EQ(comp.GetEffectName(), "Compressor");
    ASSERT_TRUE(comp.BuildParameters());
    const FloatFieldValues& list = comp.GetParameters();
    const std::vector<std::string> names = {"Threshold",    "Ratio",  "AttackTime", "ReleaseTime", "Gain",
                                            "SurroundLink", "EqType", "Frequency",  "Q",           "Bypass"};
    ASSERT_EQ(NamesOf(list), names);
    EXPECT_FLOAT_EQ(FirstValueNamed(list, "EqType"), 0.0f);
    EXPECT_NEAR(FirstValueNamed(list, "Frequency"), std::log(8000.0 / 24.0) / std::log(1000.0), 1e-5);
    EXPECT_NEAR(FirstValueNamed(list, "Ratio"), 0.04402f, 1e-5);
    EXPECT_NEAR(FirstValueNamed(list, "Q"), 0.59272f, 1e-5);
    EXPECT_FLOAT_EQ(comp.GetFrequency(), 8000.0f);
    EXPECT_FLOAT_EQ(comp.GetRatio(), 1.5f);
    EXPECT_FLOAT_EQ(comp.GetQ(), 0.6f);
    EXPECT_FLOAT_EQ(comp.GetThreshold(), -12.5f);
    EXPECT_FLOAT_EQ(comp.GetGain(), 4.0f);

    comp.SetParameters({{"EqType", 0.6f}});
    EXPECT_EQ(comp.GetEqType(), KfOoDspFxComp::EqType::HiPass);
    comp.SetEqType(KfOoDspFxComp::EqType::Notch);
    comp.BuildParameters();
    EXPECT_FLOAT_EQ(FirstValueNamed(comp.GetParameters(), "EqType"), 1.0f);
    EXPECT_EQ(comp.GetEqType(), KfOoDspFxComp::EqType::Notch);
}
