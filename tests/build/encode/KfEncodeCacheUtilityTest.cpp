#include <gtest/gtest.h>

#include <memory>

#include "build/encode/KfEncodeCacheUtility.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
namespace Util = Qivx::Zel2::QivKestoForge::KfEncodeCacheUtility;
using QivTest::AddNode;

// A material root, a sub folder and a 3-second 44100 Hz mono waveform.
struct Materials {
    QivTest::OwnedTree tree{AddNode<KfOoKestoForgeV2Root>(nullptr, "Root")};
    KfOoProjectV2* project = AddNode<KfOoProjectV2>(tree.get(), "Project");
    KfOoWaveformFolder* folder = AddNode<KfOoWaveformFolder>(tree.get(), "Materials");
    KfOoWaveformSubFolder* sub = AddNode<KfOoWaveformSubFolder>(folder, "Sub");
    KfOoWaveform* wave = AddNode<KfOoWaveform>(sub, "a.wav");

    Materials()
    {
        for (KfOoWaveformEncodeParamCommon* node : {static_cast<KfOoWaveformEncodeParamCommon*>(folder),
                                                    static_cast<KfOoWaveformEncodeParamCommon*>(sub),
                                                    static_cast<KfOoWaveformEncodeParamCommon*>(wave)}) {
            node->SetEncodeType(EncodeType::Default);
            node->SetStreamType(StreamType::Default);
            node->SetXpaQuality(XpaQuality::Default);
            node->SetInputChannelType(InputChannelType::Default);
            node->SetLoopInterpretation(LoopInterpretation::Default);
        }
        wave->SetChannels(1);
        wave->SetSamplingRate(44100);
        wave->SetSampleFrames(3 * 44100);
    }
};

template <class Target>
std::unique_ptr<Target> MakeTarget(EncodeType memory = EncodeType::Default, EncodeType stream = EncodeType::Default)
{
    auto target = std::make_unique<Target>();
    target->SetEncodeType(memory);
    target->SetEncodeTypeStm(stream);
    target->SetStreamType(StreamType::Default);
    target->SetXpaQuality(XpaQuality::Default);
    target->SetForceResamplingRateEnableFlag(false);
    target->SetForeceResamplingRateTargetComfortableEnableFlag(false);
    target->SetDownMixMode(KfOoWaveformEncodeParamCommon::DownMixMode::None);
    target->SetPrefetchTime(1000);
    return target;
}

TEST(EffectiveEncodeSettings, EncodeTypeFollowsInheritanceAndPlatformRules)
{
    Materials m;
    m.wave->SetStreamType(StreamType::Memory);
    EXPECT_EQ(Util::GetEffectiveEncodeType(*m.wave, *MakeTarget<KfOoTargetConfigSwitch>()), EncodeType::SwitchOpus);
    EXPECT_EQ(Util::GetEffectiveEncodeType(*m.wave, *MakeTarget<KfOoTargetConfigPc>()), EncodeType::ZEL);
    EXPECT_EQ(Util::GetEffectiveEncodeType(*m.wave, *MakeTarget<KfOoTargetConfigMacOSX>()), EncodeType::Default);

    struct Case {
        EncodeType own;
        std::unique_ptr<KfOoTargetConfigBase> target;
        EncodeType expected;
    };
    Case cases[] = {
        {EncodeType::SwLPCM, MakeTarget<KfOoTargetConfigPs4>(), EncodeType::ZEL},
        {EncodeType::SwLPCM, MakeTarget<KfOoTargetConfigSwitch>(), EncodeType::SwitchOpus},
        {EncodeType::WAV24, MakeTarget<KfOoTargetConfigAndroid>(), EncodeType::WAV24},
        {EncodeType::Ps4Atrac9, MakeTarget<KfOoTargetConfigAndroid>(), EncodeType::ZEL},
        {EncodeType::XPA, MakeTarget<KfOoTargetConfigWebGl>(), EncodeType::AAC_M4A},
        {EncodeType::Ps4Atrac9, MakeTarget<KfOoTargetConfigPs4>(), EncodeType::Ps4Atrac9},
    };
    for (Case& c : cases) {
        m.sub->SetEncodeType(c.own);
        EXPECT_EQ(Util::GetEffectiveEncodeType(*m.wave, *c.target), c.expected) << int(c.own);
    }

    auto pc = MakeTarget<KfOoTargetConfigPc>();
    pc->SetTargetUniqueEncodeType3(EncodeType::XPA_MX);
    m.sub->SetEncodeType(EncodeType::Default);
    m.folder->SetEncodeType(EncodeType::TargetUniqueEncodeType3);
    EXPECT_EQ(Util::GetEffectiveEncodeType(*m.wave, *pc), EncodeType::XPA_MX);
    // A material in streaming takes the target's streaming codec.
    m.folder->SetEncodeType(EncodeType::Default);
    m.wave->SetStreamType(StreamType::Stream);
    auto streaming = MakeTarget<KfOoTargetConfigPc>(EncodeType::ZEL, EncodeType::XPA);
    EXPECT_EQ(Util::GetEffectiveEncodeType(*m.wave, *streaming), EncodeType::XPA);
}

TEST(EffectiveEncodeSettings, ShortZeroLatencyStreamsPlayFromMemoryOnlyForFastCodecs)
{
    Materials m;
    m.wave->SetSampleFrames(44100 * 4 / 10); // 400 ms
    m.wave->SetStreamType(StreamType::ZeroLatencyStream);
    for (EncodeType codec : {EncodeType::ZEL, EncodeType::XPA, EncodeType::XPA_MX, EncodeType::WAV16,
                             EncodeType::RAW32_LITTLE}) {
        m.wave->SetEncodeType(codec);
        EXPECT_EQ(Util::GetEffectiveStreamType(*m.wave, *MakeTarget<KfOoTargetConfigPc>()), StreamType::Memory);
    }
    m.wave->SetEncodeType(EncodeType::SwitchOpus);
    EXPECT_EQ(Util::GetEffectiveStreamType(*m.wave, *MakeTarget<KfOoTargetConfigSwitch>()), StreamType::Stream);

    m.wave->SetSampleFrames(44100 * 3);
    m.wave->SetEncodeType(EncodeType::ZEL);
    EXPECT_EQ(Util::GetEffectiveStreamType(*m.wave, *MakeTarget<KfOoTargetConfigPc>()), StreamType::ZeroLatencyStream);
    EXPECT_EQ(Util::GetEffectiveStreamType(*m.wave, *MakeTarget<KfOoTargetConfigWebGl>()), StreamType::Stream);
    EXPECT_EQ(Util::GetEffectiveStreamTypeForRegion(*m.wave, 800.0, *MakeTarget<KfOoTargetConfigPc>()),
              StreamType::Memory);
    m.wave->SetStreamType(StreamType::Default);
    EXPECT_EQ(Util::GetEffectiveStreamType(*m.wave, *MakeTarget<KfOoTargetConfigPc>()), StreamType::Memory);
}

TEST(EffectiveEncodeSettings, QualityPrefetchAndLoopInterpretationInherit)
{
    Materials m;
    auto target = MakeTarget<KfOoTargetConfigPc>();
    EXPECT_EQ(Util::GetEffectiveXpaQuality(*m.wave, *target), XpaQuality::HiQuality);
    target->SetTargetUniqueEncodeQuality2(XpaQuality::LowQuality);
    m.folder->SetXpaQuality(XpaQuality::TargetUniqueEncodeQuality2);
    EXPECT_EQ(Util::GetEffectiveXpaQuality(*m.wave, *target), XpaQuality::LowQuality);

    EXPECT_EQ(Util::GetEffectivePrefetchTime(*m.wave, *target), 1000);
    m.folder->SetPrefetchTimeEnableFlag(true);
    m.folder->SetPrefetchTime(700);
    EXPECT_EQ(Util::GetEffectivePrefetchTime(*m.wave, *target), 700);

    m.project->SetLoopInterpretation(LoopInterpretation::Default);
    EXPECT_EQ(Util::GetEffectiveLoopInterpretation(*m.wave), LoopInterpretation::UseLoopMarkers);
    m.project->SetLoopInterpretation(LoopInterpretation::IgnoreAllMarkers);
    EXPECT_EQ(Util::GetEffectiveLoopInterpretation(*m.wave), LoopInterpretation::IgnoreAllMarkers);
    m.sub->SetLoopInterpretation(LoopInterpretation::UseAllMarkers);
    EXPECT_EQ(Util::GetEffectiveLoopInterpretation(*m.wave), LoopInterpretation::UseAllMarkers);
    EXPECT_EQ(Util::GetEffectiveInputChannelType(*m.wave), InputChannelType::AllChannels);
}

TEST(EffectiveEncodeSettings, SamplingRateLadders)
{
    Materials m;
    struct Case {
        unsigned rate;
        EncodeType codec;
        int expected;
    };
    for (Case c : {Case{44100, EncodeType::SwitchOpus, 48000}, Case{32000, EncodeType::SwitchOpus, 24000},
                   Case{16000, EncodeType::SwitchOpus, 16000}, Case{11025, EncodeType::SwitchOpus, 12000},
                   Case{10000, EncodeType::SwitchOpus, 8000}, Case{22050, EncodeType::Ps4Atrac9, 24000},
                   Case{18000, EncodeType::Ps4Atrac9, 12000}, Case{44100, EncodeType::XPA_MX, 32000}}) {
        m.wave->SetSamplingRate(c.rate);
        m.wave->SetEncodeType(c.codec);
        auto target = MakeTarget<KfOoTargetConfigSwitch>();
        target->SetXpamxPlaybackRate(32000);
        EXPECT_EQ(Util::GetEffectiveSamplingRate(*m.wave, *target), c.expected) << c.rate;
    }

    m.wave->SetEncodeType(EncodeType::ZEL);
    m.wave->SetSamplingRate(22050);
    auto forced = MakeTarget<KfOoTargetConfigPc>();
    forced->SetForceResamplingRateEnableFlag(true);
    forced->SetForceResamplingRate(32000);
    forced->SetForceResamplingRateApplicableConditions(
        KfOoTargetConfigBase::ForceResamplingRateApplicableConditionsType::HigherThanForceResamplingRate);
    EXPECT_EQ(Util::GetEffectiveSamplingRate(*m.wave, *forced), 22050);
    forced->SetForceResamplingRateApplicableConditions(KfOoTargetConfigBase::ForceResamplingRateApplicableConditionsType::All);
    EXPECT_EQ(Util::GetEffectiveSamplingRate(*m.wave, *forced), 32000);

    auto web = MakeTarget<KfOoTargetConfigWebGl>();
    web->SetForeceResamplingRateTargetComfortableEnableFlag(true);
    for (auto [rate, expected] : {std::pair{46000u, 44100}, std::pair{46100u, 48000}, std::pair{90000u, 48000},
                                  std::pair{7000u, 7350}}) {
        m.wave->SetSamplingRate(rate);
        EXPECT_EQ(Util::GetEffectiveSamplingRate(*m.wave, *web), expected) << rate;
    }
    m.wave->SetSamplingRate(96000);
    m.wave->SetResamplingRate(22050);
    EXPECT_EQ(Util::GetEffectiveSamplingRate(*m.wave, *MakeTarget<KfOoTargetConfigPc>()), 22050);
}

TEST(EffectiveEncodeSettings, ChannelCountsFollowTheDownMixAndPlatformLimits)
{
    Materials m;
    m.wave->SetChannels(8);
    auto pc = MakeTarget<KfOoTargetConfigPc>();
    EXPECT_EQ(Util::GetEffectiveChannelCount(*m.wave, *pc), 8);
    pc->SetDownMixMode(KfOoWaveformEncodeParamCommon::DownMixMode::StereoDownMix);
    EXPECT_EQ(Util::GetEffectiveChannelCount(*m.wave, *pc), 2);
    pc->SetDownMixMode(KfOoWaveformEncodeParamCommon::DownMixMode::MonauralDownMix);
    EXPECT_EQ(Util::GetEffectiveChannelCount(*m.wave, *pc), 1);
    pc->SetDownMixMode(KfOoWaveformEncodeParamCommon::DownMixMode::None);
    m.folder->SetInputChannelType(InputChannelType::Channel0);
    EXPECT_EQ(Util::GetEffectiveChannelCount(*m.wave, *pc), 1);

    // Ambisonics keep every channel in XPA.
    m.wave->SetChannels(4);
    m.wave->SetEncodeType(EncodeType::XPA);
    m.wave->SetChannelConfiguration(ChannelConfiguration::Ambisonics1P);
    EXPECT_EQ(Util::GetEffectiveChannelCount(*m.wave, *pc), 4);

    m.folder->SetInputChannelType(InputChannelType::Default);
    m.wave->SetChannels(8);
    m.wave->SetChannelConfiguration(ChannelConfiguration::Ch7_1);
    EXPECT_EQ(Util::GetEffectiveChannelCount(*m.wave, *MakeTarget<KfOoTargetConfigWebGl>()), 2);
    m.wave->SetEncodeType(EncodeType::SwitchOpus);
    EXPECT_EQ(Util::GetEffectiveChannelCount(*m.wave, *MakeTarget<KfOoTargetConfigiPhone>()), 6);
    EXPECT_EQ(Util::GetEffectiveChannelCount(*m.wave, *MakeTarget<KfOoTargetConfigMacOSX>()), 8);
}

TEST(EffectiveEncodeSettings, KeysComeFromTheCueSheetFolderTargetOrProject)
{
    QivTest::OwnedTree tree{AddNode<KfOoKestoForgeV2Root>(nullptr, "Root")};
    auto* project = AddNode<KfOoProjectV2>(tree.get(), "Project");
    auto* folder = AddNode<KfOoCueSheetFolder>(tree.get(), "Sheets");
    auto* sheet = AddNode<KfOoCueSheet>(folder, "Sheet");
    project->SetKeyCode(11);
    project->SetEncryptionKeyType(EncryptionKeyType::Default);
    sheet->SetEncryptionKeyType(EncryptionKeyType::Default);
    folder->SetEncryptionKeyType(EncryptionKeyType::Default);
    auto pc = MakeTarget<KfOoTargetConfigPc>();
    auto pub = MakeTarget<KfOoTargetConfigPublic>();
    pc->SetEncryptionKeyType(EncryptionKeyType::Default);

    EXPECT_EQ(Util::GetEffectiveEncryptionKeyType(project, sheet, pc.get()), 1);
    project->SetEncryptionKeyType(EncryptionKeyType::Project);
    EXPECT_EQ(Util::GetEffectiveEncryptionKeyType(project, sheet, pc.get()), 3);
    folder->SetEncryptionKeyType(EncryptionKeyType::CompositeKey);
    EXPECT_EQ(Util::GetEffectiveEncryptionKeyType(project, sheet, pc.get()), 2);
    EXPECT_EQ(Util::GetEffectiveEncryptionKeyType(project, sheet, pub.get()), 3) << "no cue-sheet key on Public";

    EXPECT_EQ(Util::GetEffectiveKeyCode(project, *pc, sheet), 11u);
    pc->SetKeyCode(22);
    EXPECT_EQ(Util::GetEffectiveKeyCode(project, *pc, sheet), 22u);
    folder->SetKeyCode(33);
    EXPECT_EQ(Util::GetEffectiveKeyCode(project, *pc, sheet), 33u);
    EXPECT_EQ(Util::GetCacheKeyCode(project, sheet, *pc), 0u);
    EXPECT_NE(Util::GetCacheKeyCode(project, sheet, *pub), 0u);
    EXPECT_EQ(Util::GetCacheKeyCode(project, sheet, *pub), Util::GetPublicKeyCode());
}

TEST(EffectiveEncodeSettings, SmallTables)
{
    EXPECT_EQ(Util::GetOpusBitrate(3, 6), 240000);
    EXPECT_EQ(Util::GetOpusBitrate(5, 2), 128000);
    EXPECT_EQ(Util::GetOpusBitrate(1, 1), 32000);
    EXPECT_EQ(Util::GetOpusBitrate(2, 0), 72000);
    EXPECT_EQ(Util::GetAtrac9Bitrate(4, 2), 168);
    EXPECT_EQ(Util::GetAtrac9Bitrate(1, 8), 336);
    EXPECT_EQ(Util::GetAtrac9Bitrate(3, 3), 0);
    EXPECT_EQ(Util::AdjustXpaCutOffFrequency(44100, 32000, 300), 400);
    EXPECT_EQ(Util::AdjustXpaCutOffFrequency(44100, 32000, 16000), 0);
    EXPECT_EQ(Util::AdjustXpaCutOffFrequency(44100, 32000, 15999), 15999);
    EXPECT_EQ(Util::AdjustXpaCutOffFrequency(44100, 32000, -5), 0);
    EXPECT_EQ(Util::GetEncoderQualityCode(9), 4);
    EXPECT_EQ(Util::GetCodecNumber(EncodeType::WAV24), 3);
    EXPECT_EQ(Util::GetCodecNumber(EncodeType::SwLPCM), 0);
    EXPECT_DOUBLE_EQ(Util::GetXpamxLoopAdjustRatio(0, 100, 128), 1.28);
    EXPECT_DOUBLE_EQ(Util::GetXpamxLoopAdjustRatio(0, 256, 128), 1.0);
    EXPECT_DOUBLE_EQ(Util::GetXpamxLoopAdjustRatio(-1, 100, 128), 1.0);
}

} // namespace
