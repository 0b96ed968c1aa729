#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Variant;
using QivTest::AddNode;
using OutputPort = KfOoWaveformEncodeParamCommon::MaterialOutputPortType;
using DownMix = KfOoTargetConfigBase::DownMixMode;

namespace {

// The defaults in which the platforms differ from one another.
struct PlatformDefaults {
    const char* name;
    std::function<KfOoTargetConfigBase*()> create;
    const char* defaultName;
    StreamType stream;
    EncodeType memory;
    EncodeType streamed;
    EncodeType targetUnique;
    int xpamxRate;
    unsigned int forcedRate;
    bool forcedEnabled;
    DownMix downMix;
    bool speakerSetting;
};

template <class T>
std::function<KfOoTargetConfigBase*()> Maker()
{
    return [] { return new T(); };
}

const PlatformDefaults kPlatforms[] = {
    {"Base", Maker<KfOoTargetConfigBase>(), nullptr, StreamType::Memory, EncodeType::ZEL, EncodeType::ZEL,
     EncodeType::XPA, 48000, 22050, false, DownMix::None, false},
    {"Public", Maker<KfOoTargetConfigPublic>(), "Public", StreamType::Memory, EncodeType::ZEL, EncodeType::XPA,
     EncodeType::XPA, 32000, 32000, false, DownMix::StereoDownMix, true},
    {"Pc", Maker<KfOoTargetConfigPc>(), "PC", StreamType::Memory, EncodeType::XPA, EncodeType::XPA, EncodeType::XPA,
     48000, 48000, false, DownMix::None, true},
    {"Android", Maker<KfOoTargetConfigAndroid>(), "Android", StreamType::Memory, EncodeType::ZEL, EncodeType::ZEL,
     EncodeType::XPA, 44100, 44100, true, DownMix::StereoDownMix, false},
    {"iPhone", Maker<KfOoTargetConfigiPhone>(), "iPhone", StreamType::Memory, EncodeType::ZEL, EncodeType::ZEL,
     EncodeType::XPA, 44100, 22050, false, DownMix::StereoDownMix, false},
    {"XboxOne", Maker<KfOoTargetConfigXboxOne>(), "Xbox_One_Series", StreamType::Memory, EncodeType::XPA,
     EncodeType::XPA, EncodeType::XPA, 48000, 48000, false, DownMix::None, false},
    {"Ps4", Maker<KfOoTargetConfigPs4>(), "PS4_PS5", StreamType::Memory, EncodeType::XPA, EncodeType::XPA,
     EncodeType::XPA, 48000, 48000, false, DownMix::None, false},
    {"Switch", Maker<KfOoTargetConfigSwitch>(), "Switch", StreamType::Memory, EncodeType::XPA, EncodeType::XPA,
     EncodeType::XPA, 48000, 48000, false, DownMix::None, false},
    {"WebGl", Maker<KfOoTargetConfigWebGl>(), "WebGL", StreamType::Memory, EncodeType::AAC_M4A, EncodeType::AAC_M4A,
     EncodeType::AAC_M4A, 48000, 22050, false, DownMix::None, false},
    {"MacOSX", Maker<KfOoTargetConfigMacOSX>(), nullptr, StreamType::Memory, EncodeType::ZEL, EncodeType::ZEL,
     EncodeType::XPA, 48000, 22050, false, DownMix::None, false},
};

} // namespace

TEST(KfOoTargetConfigTest, PlatformDefaults)
{
    for (const PlatformDefaults& platform : kPlatforms) {
        SCOPED_TRACE(platform.name);
        std::unique_ptr<KfOoTargetConfigBase> config(platform.create());
        EXPECT_EQ(config->GetStreamType(), platform.stream);
        EXPECT_EQ(config->GetEncodeType(), platform.memory);
        EXPECT_EQ(config->GetEncodeTypeStm(), platform.streamed);
        EXPECT_EQ(config->GetTargetUniqueEncodeType1(), platform.targetUnique);
        EXPECT_EQ(config->GetTargetUniqueEncodeType8(), platform.targetUnique);
        EXPECT_EQ(config->GetXpamxPlaybackRate(), platform.xpamxRate);
        EXPECT_EQ(config->GetForceResamplingRate(), platform.forcedRate);
        EXPECT_EQ(config->GetForceResamplingRateEnableFlag(), platform.forcedEnabled);
        EXPECT_EQ(config->GetDownMixMode(), platform.downMix);
        EXPECT_EQ(config->HasSpeakerSetting(), platform.speakerSetting);

        // What every platform shares.
        EXPECT_EQ(config->GetXpaQuality(), XpaQuality::MidiumHiQuality);
        EXPECT_EQ(config->GetTargetUniqueEncodeQuality4(), XpaQuality::MidiumHiQuality);
        EXPECT_EQ(config->GetLoopInterpretation(), LoopInterpretation::UseAllMarkers);
        EXPECT_EQ(config->GetInputChannelType(), InputChannelType::AllChannels);
        EXPECT_TRUE(config->GetPrefetchTimeEnableFlag());
        EXPECT_EQ(config->GetPrefetchTime(), 100u);
        EXPECT_EQ(config->GetOutputPort(), OutputPort::Unset);
        EXPECT_EQ(config->GetHrtfType(), HrtfType::Default);
        EXPECT_EQ(config->GetEncryptionKeyType(), EncryptionKeyType::Default);
        EXPECT_EQ(config->GetKeyCode(), 0u);
        EXPECT_EQ(config->GetMaximumCpuUsageTarget(), 100u);
        EXPECT_EQ(config->GetXpaQualityLimit(), KfOoTargetConfigBase::XpaQualityLimitType::On);
        EXPECT_TRUE(config->GetForeceResamplingRateTargetComfortableEnableFlag());
        EXPECT_TRUE(config->GetEnableVibrel());
        EXPECT_TRUE(config->GetLastBuildTime().IsEmpty());
        EXPECT_EQ(config->GetDefaultMixer(), nullptr);
        EXPECT_EQ(config->GetSpeakerSetting(), nullptr);
        EXPECT_TRUE(config->CanDelete() && config->CanDuplicate() && config->CanCopy() && config->CanRename());
        EXPECT_TRUE(config->GetCanDisplay());
    }
    KfOoTargetConfigXboxOne xbox;
    EXPECT_FALSE(xbox.GetCanDisplay());
    EXPECT_EQ(std::string(KfOoTargetConfigPs4::GetDefaultName()), "PS4_PS5");
    EXPECT_EQ(std::string(KfOoTargetConfigFolder::GetDefaultName()), "TargetConfigs");
}

TEST(KfOoTargetConfigTest, EncodeParameterDefaults)
{
    KfOoWaveformEncodeParamCommon common;
    EXPECT_EQ(common.GetStreamType(), StreamType::Default);
    EXPECT_EQ(common.GetEncodeType(), EncodeType::Default);
    EXPECT_EQ(common.GetInputChannelType(), InputChannelType::AllChannels);
    EXPECT_TRUE(common.GetBatchConvertEnableFlag());
    EXPECT_FALSE(common.GetPrefetchTimeEnableFlag());
    EXPECT_EQ(common.GetLoopInterpretation(), LoopInterpretation::Default);
    EXPECT_EQ(common.GetOutputPort(), OutputPort::Unset);
    EXPECT_FALSE(common.CanDelete() || common.CanDuplicate() || common.CanCopy() || common.CanRename());
}

TEST(KfOoTargetConfigTest, ActualOutputPortFollowsTheEncodeSettingsUpwards)
{
    QivTest::ManagedTree tree;
    auto* folder = AddNode<KfOoWaveformEncodeParamCommon>(tree.root, "Folder");
    auto* sub = AddNode<KfOoWaveformEncodeParamCommon>(folder, "Sub");
    auto* material = AddNode<KfOoWaveformEncodeParamCommon>(sub, "Material");
    folder->SetOutputPort(OutputPort::Default);
    sub->SetOutputPort(OutputPort::Default);
    material->SetOutputPort(OutputPort::Default);
    // Every port "Default" up to a parent without encode settings.
    EXPECT_EQ(material->GetOutputPortTypeActual(), OutputPort::Unset);

    folder->SetOutputPort(OutputPort::OBA);
    EXPECT_EQ(material->GetOutputPortTypeActual(), OutputPort::OBA);
    sub->SetOutputPort(OutputPort::PassThrough);
    EXPECT_EQ(material->GetOutputPortTypeActual(), OutputPort::PassThrough);
    material->SetOutputPort(OutputPort::Quellor);
    EXPECT_EQ(material->GetOutputPortTypeActual(), OutputPort::Quellor);
}

TEST(KfOoTargetConfigTest, WaveformLayoutFixesTheOutputPortAndKeepsTheProjectsHrtf)
{
    QivTest::ManagedTree tree;
    auto* project = AddNode<KfOoProjectV2>(tree.root, "Project");
    project->SetChannelConfiguration12(ChannelConfiguration::Ch7_1_4);
    project->SetSoftwareBinauralizerType(SpatializerType::Sound_xR);
    project->SetHrtfType(HrtfType::TC4);
    auto* folder = AddNode<KfOoWaveformFolder>(tree.root, "Materials");
    folder->SetOutputPort(OutputPort::OBA);
    folder->SetHrtfType(HrtfType::TC4A);
    auto* waveform = AddNode<KfOoWaveform>(folder, "Twelve.wav");
    waveform->SetChannels(12);
    waveform->SetOutputPort(OutputPort::PassThrough);
    waveform->SetHrtfType(HrtfType::PCN);

    EXPECT_EQ(waveform->GetOutputPortTypeActual(), OutputPort::_7_1_4);
    EXPECT_EQ(waveform->GetHrtfTypeActual(), HrtfType::TC4);

    waveform->SetChannels(4);
    waveform->SetChannelConfiguration(ChannelConfiguration::Ambisonics1P);
    EXPECT_EQ(waveform->GetOutputPortTypeActual(), OutputPort::Ambisonics);
    EXPECT_EQ(waveform->GetHrtfTypeActual(), HrtfType::TC4);

    // A waveform of an ordinary layout takes its port from the chain, and the
    // port can force the HRTF.
    waveform->SetChannelConfiguration(ChannelConfiguration::Stereo);
    EXPECT_EQ(waveform->GetOutputPortTypeActual(), OutputPort::PassThrough);
    EXPECT_EQ(waveform->GetHrtfTypeActual(), HrtfType::None);

    project->SetSoftwareBinauralizerType(SpatializerType::QivBinauralizer);
    EXPECT_EQ(waveform->GetHrtfTypeActual(), HrtfType::None);
    EXPECT_FALSE(folder->IsEditable("HrtfType"));
}

TEST(KfOoTargetConfigTest, ObjectBasedAudioTakesTheNearestOwnHrtf)
{
    QivTest::ManagedTree tree;
    auto* project = AddNode<KfOoProjectV2>(tree.root, "Project");
    project->SetSoftwareBinauralizerType(SpatializerType::Sound_xR);
    auto* folder = AddNode<KfOoWaveformEncodeParamCommon>(tree.root, "Folder");
    folder->SetOutputPort(OutputPort::OBA);
    auto* sub = AddNode<KfOoWaveformEncodeParamCommon>(folder, "Sub");
    sub->SetOutputPort(OutputPort::Default);
    auto* material = AddNode<KfOoWaveformEncodeParamCommon>(sub, "Material");
    material->SetOutputPort(OutputPort::Default);

    EXPECT_EQ(material->GetOutputPortBoundValueActual(), HrtfType::Default);
    EXPECT_EQ(material->GetHrtfTypeActual(), HrtfType::PCN);
    folder->SetHrtfType(HrtfType::TC4A);
    EXPECT_EQ(material->GetHrtfTypeActual(), HrtfType::TC4A);
    sub->SetHrtfType(HrtfType::TC4);
    EXPECT_EQ(material->GetHrtfTypeActual(), HrtfType::TC4);
    material->SetHrtfType(HrtfType::PCN);
    EXPECT_EQ(material->GetOutputPortBoundValueActual(), HrtfType::PCN);

    EXPECT_TRUE(material->IsEditable("HrtfType"));
    folder->SetOutputPort(OutputPort::Unset);
    EXPECT_FALSE(material->IsEditable("HrtfType"));
    EXPECT_EQ(material->GetHrtfTypeActual(), HrtfType::PCN);
    EXPECT_TRUE(material->IsEditable("OutputPort"));
}

TEST(KfOoTargetConfigTest, WithoutAProjectTheActualValuesFallBack)
{
    KfOoWaveformEncodeParamCommon lone;
    lone.SetOutputPort(OutputPort::OBA);
    EXPECT_EQ(lone.GetHrtfTypeActual(), HrtfType::None);
    EXPECT_FALSE(lone.IsEditable("HrtfType"));
    EXPECT_EQ(lone.GetLoopInterpretationActual(), LoopInterpretation::UseAllMarkers);
    EXPECT_EQ(GetEffectiveChannelLayout(nullptr, nullptr), ChannelConfiguration::None);
    KfOoWaveform waveform;
    EXPECT_EQ(GetEffectiveChannelLayout(&waveform, nullptr), ChannelConfiguration::Default);
}

TEST(KfOoTargetConfigTest, LoopInterpretationResolvesThroughFoldersAndTheProject)
{
    QivTest::ManagedTree tree;
    auto* project = AddNode<KfOoProjectV2>(tree.root, "Project");
    auto* plain = AddNode<KfOoBase>(tree.root, "Plain");
    auto* folder = AddNode<KfOoWaveformEncodeParamCommon>(plain, "Folder");
    auto* material = AddNode<KfOoWaveformEncodeParamCommon>(folder, "Material");

    EXPECT_EQ(material->GetLoopInterpretationActual(), LoopInterpretation::UseAllMarkers);
    project->SetLoopInterpretation(LoopInterpretation::IgnoreAllMarkers);
    EXPECT_EQ(material->GetLoopInterpretationActual(), LoopInterpretation::IgnoreAllMarkers);
    folder->SetLoopInterpretation(LoopInterpretation::UseLoopMarkers);
    EXPECT_EQ(material->GetLoopInterpretationActual(), LoopInterpretation::UseLoopMarkers);
    material->SetLoopInterpretation(LoopInterpretation::IgnoreAllMarkers);
    EXPECT_EQ(material->GetLoopInterpretationActual(), LoopInterpretation::IgnoreAllMarkers);

    // The project is looked for under a root of the project-root class only.
    auto* otherRoot = AddNode<KfOoBase>(nullptr, "NotARoot");
    QivTest::OwnedTree owner(otherRoot);
    AddNode<KfOoProjectV2>(otherRoot, "Project")->SetLoopInterpretation(LoopInterpretation::IgnoreAllMarkers);
    auto* stray = AddNode<KfOoWaveformEncodeParamCommon>(otherRoot, "Stray");
    EXPECT_EQ(stray->GetLoopInterpretationActual(), LoopInterpretation::UseAllMarkers);
}

TEST(KfOoTargetConfigTest, OutputPortRefusesTheLayoutBoundClasses)
{
    KfOoTargetConfigPc config;
    KfOoWaveformEncodeParamCommon folder;
    for (KfOoWaveformEncodeParamCommon* settings : {static_cast<KfOoWaveformEncodeParamCommon*>(&config), &folder}) {
        auto port = [](OutputPort value) { return Selka2Variant(static_cast<int>(value)); };
        EXPECT_EQ(settings->CheckFieldValue("OutputPort", port(OutputPort::Ambisonics)), FieldCheckInvalidValue);
        EXPECT_EQ(settings->CheckFieldValue("OutputPort", port(OutputPort::_7_1_4)), FieldCheckInvalidValue);
        EXPECT_EQ(settings->CheckFieldValue("OutputPort", port(OutputPort::OBA)), FieldCheckAccepted);
        EXPECT_EQ(settings->CheckFieldValue("HrtfType", port(OutputPort::Ambisonics)), FieldCheckAccepted);
    }
}

TEST(KfOoTargetConfigTest, ForcedResamplingAppliesByItsCondition)
{
    using Conditions = KfOoTargetConfigBase::ForceResamplingRateApplicableConditionsType;
    KfOoTargetConfigBase config;
    config.SetForceResamplingRate(32000);
    EXPECT_FALSE(config.IsForceResamplingApplicable(48000));
    config.SetForceResamplingRateEnableFlag(true);
    EXPECT_TRUE(config.IsForceResamplingApplicable(16000));
    config.SetForceResamplingRateApplicableConditions(Conditions::HigherThanForceResamplingRate);
    EXPECT_FALSE(config.IsForceResamplingApplicable(32000));
    EXPECT_TRUE(config.IsForceResamplingApplicable(32001));
    config.SetForceResamplingRateApplicableConditions(static_cast<Conditions>(7));
    EXPECT_FALSE(config.IsForceResamplingApplicable(48000));
}

TEST(KfOoTargetConfigTest, ChannelCountsOfTheLayouts)
{
    const std::pair<ChannelConfiguration, int> cases[] = {
        {ChannelConfiguration::Mono, 1},
        {ChannelConfiguration::Stereo, 2},
        {ChannelConfiguration::Ch3_LRS, 3},
        {ChannelConfiguration::Ambisonics1P_ACN_SN3D, 4},
        {ChannelConfiguration::Ch4_1, 5},
        {ChannelConfiguration::Ch5_1, 6},
        {ChannelConfiguration::Ch6_1, 7},
        {ChannelConfiguration::Ch7_1_LRCLfeLbRbLsRs, 8},
        {ChannelConfiguration::Ambisonics2P_ACN_SN3D, 9},
        {ChannelConfiguration::Ch7_1_2, 10},
        {ChannelConfiguration::Ch7_1_4_LRCLfeLbRbLsRsLtfRtfLtbRtb, 12},
        {ChannelConfiguration::Ambisonics3P, 16},
        {ChannelConfiguration::None, 0},
        {ChannelConfiguration::Default, 0},
        {static_cast<ChannelConfiguration>(0x3), 2},
        {static_cast<ChannelConfiguration>(0x5), 0},
    };
    for (const auto& [code, count] : cases)
        EXPECT_EQ(GetChannelLayoutChannelCount(code), count) << static_cast<int>(code);
    EXPECT_TRUE(IsAmbisonicsChannelLayout(ChannelConfiguration::Ambisonics3P_ACN_SN3D));
    EXPECT_FALSE(IsAmbisonicsChannelLayout(static_cast<ChannelConfiguration>(0x7F000004)));
    EXPECT_TRUE(IsTwelveChannelLayout(ChannelConfiguration::Ch7_1_4));
    EXPECT_FALSE(IsTwelveChannelLayout(ChannelConfiguration::Ch7_1_2));
}

TEST(KfOoTargetConfigTest, FolderHasADisplayNameOfItsOwn)
{
    KfOoTargetConfigFolder folder;
    folder.SetName("TargetConfigs");
    folder.SetDisplayName("Targets");
    KfOoTargetConfigFolder copy;
    ASSERT_TRUE(copy.CopyValues(&folder));
    EXPECT_EQ(copy.GetDisplayName(), "Targets");
    EXPECT_EQ(copy.GetName(), "TargetConfigs");
    EXPECT_FALSE(folder.CanDelete() || folder.CanRename());
}
