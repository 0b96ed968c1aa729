#include <gtest/gtest.h>

#include "build/tom/KfTomObjects.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;

// Rows of (what, value read, value expected) per family, so that a wrong
// default names itself in the failure.
struct DefaultRow {
    const char* what;
    double actual;
    double expected;
};

void ExpectDefaults(std::initializer_list<DefaultRow> rows)
{
    for (const DefaultRow& row : rows) {
        EXPECT_DOUBLE_EQ(row.actual, row.expected) << row.what;
    }
}

TEST(KfTomDefaults, CueSheetRootAndItsObjects)
{
    const KfTomCueSheet sheet;
    const KfTomCue cue;
    const KfTomCueName cueName;
    const KfTomKcfReference reference;
    const KfTomCommand command;
    const KfTomObjectBase object;
    ExpectDefaults({
        {"sheet CuePriorityType", double(sheet.GetCuePriorityType()), 255},
        {"sheet KcbVolume", sheet.GetKcbVolume(), 1.0},
        {"sheet IncludesCueNames", double(sheet.GetIncludesCueNames()), 1},
        {"sheet UsesKcfData", double(sheet.GetUsesKcfData()), 0},
        {"sheet NumCueLimit", double(sheet.GetNumCueLimit()), 0},
        {"cue CueId", double(cue.GetCueId()), 0},
        {"cue HeaderVisibility", double(cue.GetHeaderVisibility()), 1},
        {"cue SequenceIndex", double(cue.GetSequenceIndex()), 65535},
        {"cue name Internal", double(cueName.GetInternal()), 0},
        {"reference Id", double(reference.GetId()), -1},
        {"reference Type", double(reference.GetType()), 0},
        {"command Time", double(command.GetTime()), -1},
        {"command Variant", double(command.GetVariant()), 1},
        {"command Skip", double(command.GetSkip()), 0},
        {"object Length", double(object.GetLength()), 0},
        {"object Weight", object.GetWeight(), 0},
    });
    EXPECT_TRUE(sheet.GetCues().empty() && sheet.GetWaveforms().empty() && sheet.GetKcfReferences().empty() &&
                sheet.GetStringValues().empty() && sheet.GetSynths().empty());
    EXPECT_EQ(sheet.GetSourceCueSheet(), nullptr);
    EXPECT_EQ(cue.GetTarget(), nullptr);
    EXPECT_EQ(cueName.GetCue(), nullptr);
    EXPECT_EQ(command.GetTarget(), nullptr);
    EXPECT_EQ(object.GetLabel(), nullptr);
}

TEST(KfTomDefaults, PlayableObjects)
{
    const KfTomWaveform waveform;
    const KfTomBlock block;
    const KfTomBlockSequence blockSequence;
    const KfTomSequence sequence;
    const KfTomParameterAction parameterAction;
    const KfTomStopAction stopAction;
    const KfTomActionTrack actionTrack;
    const KfTomBeatSyncInfo beatSync;
    const KfTomOutsideLink link;
    const KfTomMIDITrack midiTrack;
    ExpectDefaults({
        {"waveform NumChannels", double(waveform.GetNumChannels()), 1},
        {"waveform SamplingRate", double(waveform.GetSamplingRate()), 44100},
        {"waveform MemoryKwbId", double(waveform.GetMemoryKwbId()), -1},
        {"waveform StreamKwbId", double(waveform.GetStreamKwbId()), -1},
        {"waveform LoopFlag", double(waveform.GetLoopFlag()), 0},
        {"block NameIndex", double(block.GetNameIndex()), -1},
        {"block TransitionTimingValue", double(block.GetTransitionTimingValue()), -1},
        {"block sequence Length", double(blockSequence.GetLength()), -1},
        {"block sequence NumHistories", double(blockSequence.GetNumHistories()), 1},
        {"sequence NumHistories", double(sequence.GetNumHistories()), 1},
        {"sequence Length", double(sequence.GetLength()), 0},
        {"parameter action TargetTrackNo", double(parameterAction.GetTargetTrackNo()), -1},
        {"stop action TargetTrackNo", double(stopAction.GetTargetTrackNo()), -1},
        {"action track TargetId", double(actionTrack.GetTargetId()), -1},
        {"action track TargetTrackNo", double(actionTrack.GetTargetTrackNo()), 0},
        {"beat sync NumWaitStartAction", double(beatSync.GetNumWaitStartAction()), 1},
        {"beat sync EnableCallback", double(beatSync.GetEnableCallback()), 1},
        {"outside link Id", double(link.GetId()), -1},
        {"MIDI track TPQN", double(midiTrack.GetTPQN()), 0},
    });
    EXPECT_EQ(waveform.GetStreamKwb(), nullptr);
    EXPECT_EQ(waveform.GetExtensionData(), nullptr);
    EXPECT_TRUE(parameterAction.GetGuid().IsNil());
    EXPECT_TRUE(stopAction.GetGuid().IsNil());
    EXPECT_TRUE(parameterAction.GetTriggerConditions().empty());
}

TEST(KfTomDefaults, ConfigurationRootAndGlobalObjects)
{
    const KfTomConfig config;
    const KfTomRegistrationOptions options;
    const KfTomChannelConfig channelConfig;
    const KfTomKavun kavun;
    const KfTomVoiceLimitGroup group;
    const KfTomCategory category;
    const KfTomIRReverbItem impulse;
    ExpectDefaults({
        {"config CategoriesPerPlayback", double(config.GetCategoriesPerPlayback()), 4},
        {"config PreReadTime", double(config.GetPreReadTime()), -1},
        {"config LipSyncFrameRate", double(config.GetLipSyncFrameRate()), 30},
        {"config CodeGenType", double(config.GetCodeGenType()), 0},
        {"options XpamxOmitFlag", double(options.GetXpamxOmitFlag()), 1},
        {"options XpamxNumMixers", double(options.GetXpamxNumMixers()), 1},
        {"options XpamxMaxVoices", double(options.GetXpamxMaxVoices()), 16},
        {"options XpamxMaxInputChannels", double(options.GetXpamxMaxInputChannels()), 2},
        {"options XpamxOutputChannels", double(options.GetXpamxOutputChannels()), 2},
        {"channel config NumChannels", double(channelConfig.GetNumChannels()), 1},
        {"channel config ChannelConfig", double(channelConfig.GetChannelConfig()), 4},
        {"kavun Level", kavun.GetLevel(), 1.0},
        {"kavun StartCurveStrength", kavun.GetStartCurveStrength(), 1.0},
        {"kavun EndCurveStrength", kavun.GetEndCurveStrength(), 1.0},
        {"voice limit group MaxNumbers", double(group.GetMaxNumbers()), 1},
        {"category GroupIndex", double(category.GetGroupIndex()), -1},
        {"impulse BlockSize", double(impulse.GetBlockSize()), 512},
        {"impulse TrimmingEndPosition", double(impulse.GetTrimmingEndPosition()), -1},
    });
    EXPECT_EQ(config.GetCharacterEncoding(), "utf-8");
    EXPECT_TRUE(config.GetCategories().empty() && config.GetBuses().empty() && config.GetEffects().empty() &&
                config.GetGlobalTavens().empty() && config.GetRegistrationOptions().empty());
    EXPECT_TRUE(kavun.GetName().empty());
    EXPECT_EQ(kavun.GetSource(), nullptr);
}

TEST(KfTomDefaults, ControlCurves)
{
    KfTomTaven taven;
    const KfTomTavenControl control;
    const KfTomAutoModulation modulation;
    KfTomMixerTaven mixerTaven;
    const KfTomMixerTavenGraph mixerGraph;
    const KfTomPoints point;
    const KfTomInstrumentPluginParameter pluginParameter;
    ExpectDefaults({
        {"taven default flag", double(taven.GetDefaultControlValueFlag()), 0},
        {"taven ControlId", double(taven.GetControlId()), -1},
        {"taven control kind", double((taven.GetControlType() >> 16) & 0xFF), 1},
        {"auto modulation Type", double(modulation.GetType()), 1},
        {"auto modulation TriggerType", double(modulation.GetTriggerType()), 0},
        {"auto modulation Time", double(modulation.GetTime()), 1000},
        {"auto modulation Key", double(modulation.GetKey()), -1},
        {"mixer taven ControlId", double(mixerTaven.GetControlId()), -1},
        {"mixer taven control kind", double((mixerTaven.GetControlType() >> 16) & 0xFF), 5},
        {"mixer graph BusNo", double(mixerGraph.GetBusNo()), 65535},
        {"mixer graph BusSendNo", double(mixerGraph.GetBusSendNo()), 65535},
        {"point CurveStrength", point.GetCurveStrength(), 1.0},
        {"plug-in parameter Kind", double(pluginParameter.GetKind()), 1},
    });
    EXPECT_EQ(taven.GetAutoModulation(), nullptr);
    EXPECT_EQ(control.GetName(), "-");

    // The writer reads the default through the virtual operations.
    KfTomTaven& asBase = taven;
    asBase.SetDefaultControlValueFlag(1);
    asBase.SetDefaultControlValue(0.25f);
    EXPECT_EQ(taven.GetDefaultControlValueFlag(), 1);
    EXPECT_FLOAT_EQ(taven.GetDefaultControlValue(), 0.25f);
    mixerTaven.SetDefaultControlValue(0.5f);
    EXPECT_FLOAT_EQ(mixerTaven.GetDefaultControlValue(), 0.5f);
}

TEST(KfTomDefaults, DspSettingsBusesAndSends)
{
    const KfTomBus bus;
    const KfTomBusLink send;
    const KfTomDspSetting setting;
    ExpectDefaults({
        {"bus Volume", bus.GetVolume(), 1.0},
        {"bus Pan3dVolume", bus.GetPan3dVolume(), 1.0},
        {"bus Pan3dAngle", bus.GetPan3dAngle(), 1.0},
        {"bus Pan3dDistance", bus.GetPan3dDistance(), 1.0},
        {"bus BusNo", double(bus.GetBusNo()), -1},
        {"bus BackupWorkOffset", double(bus.GetBackupWorkOffset()), 0},
        {"send SendLevel", send.GetSendLevel(), 1.0},
        {"send SendBusNo", double(send.GetSendBusNo()), -1},
        {"send BackupWorkOffset", double(send.GetBackupWorkOffset()), -1},
        {"setting SnapshotWorkSize", double(setting.GetSnapshotWorkSize()), 0},
    });
    EXPECT_TRUE(bus.GetEffects().empty() && bus.GetBusLinks().empty());
    EXPECT_EQ(bus.GetBusName(), nullptr);
}

TEST(KfTomDefaults, EffectBaseAndBands)
{
    const KfTomFx plain;
    const KfTomBitCrusher named;
    const KfTomDelay delay;
    const KfTomDspFxCustomPlugin plugin;
    const KfTomEqBand eqBand;
    const KfTomChannelSplitEqBand splitBand;
    ExpectDefaults({
        {"plain EffectType", double(plain.GetEffectType()), 0},
        {"plain PluginType", double(plain.GetPluginType()), 1},
        {"plain BackupWorkOffset", double(plain.GetBackupWorkOffset()), -1},
        {"plain Bypass", double(plain.GetBypass()), 0},
        {"named EffectType", double(named.GetEffectType()), 255},
        {"delay EffectType", double(delay.GetEffectType()), 6},
        {"custom plug-in EffectType", double(plugin.GetEffectType()), 0},
        {"eq band Q", eqBand.GetQ(), 0.7f},
        {"split band Q", splitBand.GetQ(), 0.7f},
        {"split band ApplyEx2", double(splitBand.GetApplyEx2()), 1},
        {"split band UseFilter", double(splitBand.GetUseFilter()), 0},
    });
    EXPECT_TRUE(plain.GetDspName().empty());
    EXPECT_EQ(named.GetDspName(), "QIVTONE/BitCrusher");
    EXPECT_EQ(delay.GetDspName(), "QIVTONE/Delay");
    EXPECT_TRUE(plugin.GetDspName().empty());
}

TEST(KfTomObjects, SoundProgramRecordsCopyDeepAndReplaceWhole)
{
    KfTomSoundProgramBank bank;
    KfTomCommand gain;
    KfTomSoundProgramBank::Program program;
    program.ProgramIndex = 3;
    program.KeyGroups.push_back({1, 36, 48, 40, nullptr, {&gain}});
    bank.ReplacePrograms({program});

    KfTomSoundProgramBank::Programs copy = bank.CopyPrograms();
    copy[0].KeyGroups[0].MaxNoteNumber = 60;
    EXPECT_EQ(bank.GetPrograms()[0].KeyGroups[0].MaxNoteNumber, 48);
    EXPECT_EQ(copy[0].KeyGroups[0].Commands[0], &gain) << "commands are shared, not copied";

    bank.ReplacePrograms({});
    EXPECT_TRUE(bank.GetPrograms().empty());
}

TEST(KfTomObjects, ImpulseBlocksRoundUp)
{
    EXPECT_EQ(KfTomIRReverbItem::CountBlocks(1000, 512), 2);
    EXPECT_EQ(KfTomIRReverbItem::CountBlocks(1024, 512), 2);
    EXPECT_EQ(KfTomIRReverbItem::CountBlocks(0, 512), 0);
    EXPECT_EQ(KfTomIRReverbItem::CountBlocks(1000, 0), 0);
}

} // namespace
