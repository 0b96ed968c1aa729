#include "plugins/vst3/VST3Plugin.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "runtime/plugin/Vst3ProcessLists.h"
#include "tests/plugins/FakeVst3Support.h"

namespace {

using namespace Qivx::SprockQt;
using namespace Qivx::Vst3;
using QivFakeVst3::EventsStartingWith;
using QivFakeVst3::GetConfig;
using QivTest::FakeVst3Test;
using QivTest::MakeFakeVst3Plugin;

using Events = std::vector<std::string>;

class VST3PluginLifecycleTest : public FakeVst3Test {};

TEST_F(VST3PluginLifecycleTest, ConstructionLoadsInitialisesAndActivatesInOrder)
{
    auto plugin = MakeFakeVst3Plugin();
    EXPECT_EQ(QivFakeVst3::Events(), (Events{
                                         "component.setIoMode 1",
                                         "component.initialize",
                                         "controller.initialize",
                                         "controller.setComponentHandler set",
                                         "component.connect other",
                                         "controller.connect other",
                                         "component.activateBus audio in 0 1",
                                         "component.activateBus audio out 0 1",
                                         "component.setBusArrangements in 0x3 out 0x3",
                                         "component.getState",
                                         "controller.setComponentState 1,2,3,",
                                     }));
    EXPECT_EQ((*plugin)->GetStatus(), PluginStatus::Initialized);
    EXPECT_EQ((*plugin)->GetEffectName(), "Fake Gain");
    EXPECT_EQ((*plugin)->GetNumBuses(kAudio, kInput), 1);
    EXPECT_EQ((*plugin)->GetNumBuses(kEvent, kInput), 0);
    EXPECT_EQ((*plugin)->GetMidiMapping(), nullptr);
}

TEST_F(VST3PluginLifecycleTest, ProcessingIsSetUpOnlyWhenRateOrBlockSizeChanged)
{
    auto untouched = MakeFakeVst3Plugin();
    (*untouched)->Resume();
    EXPECT_TRUE(EventsStartingWith("component.setupProcessing").empty());
    EXPECT_EQ((*untouched)->GetStatus(), PluginStatus::Processing);
    untouched.reset();

    QivFakeVst3::Events().clear();
    auto set = MakeFakeVst3Plugin();
    (*set)->SetSamplingRate(48000);
    (*set)->SetBlockSize(256);
    (*set)->Resume();
    EXPECT_EQ(EventsStartingWith("component.setupProcessing"), Events{"component.setupProcessing 0 0 256 48000"});
    // The same setup again is not sent twice.
    (*set)->Suspend();
    (*set)->Resume();
    EXPECT_EQ(EventsStartingWith("component.setupProcessing").size(), 1u);
}

TEST_F(VST3PluginLifecycleTest, NotImplementedCountsAsSuccessOnTheWayToProcessing)
{
    GetConfig().setIoMode = kNotImplemented;
    GetConfig().setupProcessing = kNotImplemented;
    GetConfig().setActive = kNotImplemented;
    GetConfig().setProcessing = kNotImplemented;
    auto plugin = MakeFakeVst3Plugin();
    (*plugin)->SetSamplingRate(48000);
    EXPECT_NO_THROW((*plugin)->Resume());
    EXPECT_EQ((*plugin)->GetStatus(), PluginStatus::Processing);
}

TEST_F(VST3PluginLifecycleTest, RefusedStepsThrowTheirCodeAndKeepTheStatusReached)
{
    struct Case {
        const char* what;
        tresult QivFakeVst3::Config::*result;
        const char* message;
        PluginStatus status;
    } cases[] = {
        {"setupProcessing", &QivFakeVst3::Config::setupProcessing, "Failed 1: setupProcessing failed",
         PluginStatus::Initialized},
        {"setActive", &QivFakeVst3::Config::setActive, "Failed 1: setActive failed", PluginStatus::ProcessingSetUp},
        {"setProcessing", &QivFakeVst3::Config::setProcessing, "Failed 1", PluginStatus::Active},
    };
    for (const Case& c : cases) {
        QivFakeVst3::Reset();
        GetConfig().*c.result = kResultFalse;
        auto plugin = MakeFakeVst3Plugin();
        (*plugin)->SetSamplingRate(96000);
        try {
            (*plugin)->Resume();
            ADD_FAILURE() << c.what << " did not throw";
        } catch (const VST3Plugin::Error& error) {
            EXPECT_STREQ(error.what(), c.message) << c.what;
            EXPECT_EQ(error.GetResult(), kResultFalse);
        }
        EXPECT_EQ((*plugin)->GetStatus(), c.status) << c.what;
    }
    // The code of kNotImplemented in a message reads signed.
    EXPECT_STREQ(VST3Plugin::Error(kNotImplemented, "").what(), "Failed -2147467263");
}

TEST_F(VST3PluginLifecycleTest, ARefusedIoModeLeavesNoInstanceAndNothingLoaded)
{
    GetConfig().setIoMode = kInvalidArgument;
    EXPECT_THROW(MakeFakeVst3Plugin(), VST3Plugin::Error);
    // The component was released without being terminated.
    EXPECT_TRUE(EventsStartingWith("component.terminate").empty());
}

TEST_F(VST3PluginLifecycleTest, ASingleComponentIsInitialisedAndTerminatedOnce)
{
    GetConfig().singleComponent = true;
    auto plugin = MakeFakeVst3Plugin();
    EXPECT_EQ(EventsStartingWith("plugin.initialize").size(), 1u);
    EXPECT_EQ(EventsStartingWith("plugin.connect"), (Events{"plugin.connect self", "plugin.connect self"}));
    EXPECT_TRUE(EventsStartingWith("controller.").empty());
    plugin.reset();
    EXPECT_EQ(EventsStartingWith("plugin.terminate").size(), 1u);
}

TEST_F(VST3PluginLifecycleTest, DestroyingWhileProcessingStopsDeactivatesThenTerminates)
{
    GetConfig().view = QivFakeVst3::ViewKind::Created;
    auto plugin = MakeFakeVst3Plugin();
    (*plugin)->Resume();
    ASSERT_TRUE((*plugin)->OpenEditor(1, nullptr));
    QivFakeVst3::Events().clear();
    plugin.reset();
    EXPECT_EQ(QivFakeVst3::Events(), (Events{
                                         "component.setProcessing 0",
                                         "component.setActive 0",
                                         "view.removed",
                                         "view.destroyed",
                                         "component.disconnect other",
                                         "controller.disconnect other",
                                         "controller.setComponentHandler null",
                                         "controller.terminate",
                                         "component.terminate",
                                         "controller.destroyed",
                                         "component.destroyed",
                                     }));
}

TEST_F(VST3PluginLifecycleTest, StateTravelsBothWaysAndARefusedComponentStateStopsThere)
{
    auto plugin = MakeFakeVst3Plugin();
    const VST3PluginState state = (*plugin)->GetState();
    EXPECT_EQ(state.componentState, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(state.controllerState, (std::vector<std::uint8_t>{4, 5}));

    QivFakeVst3::Events().clear();
    (*plugin)->SetState({{9, 8}, {7}});
    EXPECT_EQ(QivFakeVst3::Events(), (Events{"component.setState 9,8,", "controller.setComponentState 9,8,",
                                             "controller.setState 7,"}));
    plugin.reset();

    GetConfig().componentSetState = kResultFalse;
    auto refusing = MakeFakeVst3Plugin();
    QivFakeVst3::Events().clear();
    QivTest::Vst3TraceCapture trace;
    (*refusing)->SetState({{9, 8}, {7}});
    EXPECT_EQ(QivFakeVst3::Events(), Events{"component.setState 9,8,"});
    EXPECT_TRUE(trace.Has("Failed: result false - setState\n"));
}

TEST_F(VST3PluginLifecycleTest, BuffersPointIntoOneStoragePerDirection)
{
    GetConfig().audioInputs = {{2, kMain, true}, {1, kAux, false}};
    GetConfig().eventInputs = 1;
    auto plugin = MakeFakeVst3Plugin();
    auto [inputs, outputs] = (*plugin)->GetAudioBusInfos();
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[1].busType, kAux);
    EXPECT_EQ(inputs[1].name, "Side Chain");
    EXPECT_FALSE(inputs[1].defaultActive);
    EXPECT_EQ(inputs[1].speakerArrangement, SpeakerArr::kMono);
    EXPECT_EQ((*plugin)->GetNumBuses(kEvent, kInput), 1);

    // The side chain off: its buffers are marked silent.
    inputs[1].active = false;
    ASSERT_TRUE((*plugin)->SetAudioBusesActive(inputs, outputs));
    (*plugin)->SetBlockSize(64);
    (*plugin)->Resume();
    AudioBusBuffers* in = (*plugin)->GetAudioInputBusBuffers();
    EXPECT_EQ(in[0].numChannels, 2);
    EXPECT_EQ(in[0].silenceFlags, 0u);
    EXPECT_EQ(in[1].silenceFlags, ~std::uint64_t{0});
    EXPECT_EQ(in[0].channelBuffers32[1], in[0].channelBuffers32[0] + 64);
    EXPECT_EQ(in[1].channelBuffers32[0], in[0].channelBuffers32[0] + 128);
    EXPECT_EQ(in[1].channelBuffers32[0][63], 0.0f);

    // Too few records for the plug-in's buses.
    EXPECT_THROW((*plugin)->SetAudioBusesActive({inputs[0]}, outputs), std::out_of_range);
}

TEST_F(VST3PluginLifecycleTest, AGainOfAHalfLowersASineBySixDecibels)
{
    constexpr int kFrames = 480;
    auto plugin = MakeFakeVst3Plugin();
    (*plugin)->SetSamplingRate(48000);
    (*plugin)->SetBlockSize(kFrames);
    (*plugin)->Resume();
    AudioBusBuffers* in = (*plugin)->GetAudioInputBusBuffers();
    AudioBusBuffers* out = (*plugin)->GetAudioOutputBusBuffers();
    for (int channel = 0; channel < 2; ++channel) {
        for (int i = 0; i < kFrames; ++i)
            in[0].channelBuffers32[channel][i] = static_cast<float>(0.8 * std::sin(2 * std::numbers::pi * 1000.0 * i / 48000.0));
    }
    ProcessContext context{ProcessContext::kPlaying};
    ProcessData data{kRealtime, kSample32, kFrames, 1, 1, in, out, (*plugin)->GetInputParameterChanges(), nullptr,
                     (*plugin)->GetInputEvents(), nullptr, &context};
    ASSERT_EQ((*plugin)->GetAudioProcessor()->process(data), kResultOk);
    for (int channel = 0; channel < 2; ++channel) {
        double inPower = 0;
        double outPower = 0;
        for (int i = 0; i < kFrames; ++i) {
            inPower += std::pow(in[0].channelBuffers32[channel][i], 2);
            outPower += std::pow(out[0].channelBuffers32[channel][i], 2);
        }
        EXPECT_NEAR(10 * std::log10(outPower / inPower), -6.02, 0.01) << channel;
    }
}

TEST_F(VST3PluginLifecycleTest, RestartHandlesOneRequestAndReloadResumesWhatRan)
{
    GetConfig().parameters = {{1, "Gain", "", 0, ParameterInfo::kCanAutomate, 0.25},
                              {2, "Mix", "", 0, ParameterInfo::kCanAutomate, 0.75}};
    auto plugin = MakeFakeVst3Plugin();
    QivTest::Vst3TraceCapture trace;
    (*plugin)->RestartComponent(kParamValuesChanged | kReloadComponent);
    EXPECT_TRUE(trace.Has("Parameter values changed"));
    EXPECT_FALSE(trace.Has("Should reload component"));
    ParameterChanges* changes = (*plugin)->GetInputParameterChanges();
    ASSERT_EQ(changes->getParameterCount(), 2);
    std::int32_t offset = 0;
    double value = 0;
    changes->getParameterData(1)->getPoint(0, offset, value);
    EXPECT_EQ(value, 0.75);

    (*plugin)->Resume();
    QivFakeVst3::Events().clear();
    (*plugin)->RestartComponent(kReloadComponent);
    EXPECT_EQ(QivFakeVst3::Events(), (Events{"component.setProcessing 0", "component.setActive 0",
                                             "component.setActive 0", "component.setActive 1",
                                             "component.setActive 1", "component.setProcessing 1"}));
    EXPECT_EQ((*plugin)->GetStatus(), PluginStatus::Processing);
}

TEST_F(VST3PluginLifecycleTest, AFailedResumeOfAReloadIsAnsweredNotThrownBack)
{
    GetConfig().setupProcessing = kResultFalse;
    auto plugin = MakeFakeVst3Plugin();
    // The defaults send no setup, so this one runs.
    (*plugin)->Resume();
    (*plugin)->SetSamplingRate(96000);
    IPtr<IComponentHandler> handler = QueryInterface<IComponentHandler>(QivFakeVst3::LastContext());
    EXPECT_EQ(handler->restartComponent(kReloadComponent), kInternalError);
}

} // namespace
