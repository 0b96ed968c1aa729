#include "registry/KfRegisterAllClasses.h"

#include "model/KfOoAction.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoBase.h"
#include "model/KfOoBeatSync.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoDspFxBuiltin.h"
#include "model/KfOoEncodeJob.h"
#include "model/KfOoEvent.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoParameterAction.h"
#include "model/KfOoPreset.h"
#include "model/KfOoProject.h"
#include "model/KfOoSoundProgram.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoTaven.h"
#include "model/KfOoToolConfig.h"
#include "model/KfOoTrack.h"
#include "model/KfOoUserSettings.h"
#include "model/KfOoVoiceParam.h"
#include "model/KfOoWaveformRegion.h"
#include "registry/metadata/MetaKfOoAction.h"
#include "registry/metadata/MetaKfOoActionControl.h"
#include "registry/metadata/MetaKfOoActionHaptic.h"
#include "registry/metadata/MetaKfOoActionPlayback.h"
#include "registry/metadata/MetaKfOoActionTrack.h"
#include "registry/metadata/MetaKfOoBase.h"
#include "registry/metadata/MetaKfOoBeatSync.h"
#include "registry/metadata/MetaKfOoBeatSyncLabel.h"
#include "registry/metadata/MetaKfOoBlock.h"
#include "registry/metadata/MetaKfOoBusMap.h"
#include "registry/metadata/MetaKfOoCategory.h"
#include "registry/metadata/MetaKfOoCue.h"
#include "registry/metadata/MetaKfOoCueLink.h"
#include "registry/metadata/MetaKfOoCueSheet.h"
#include "registry/metadata/MetaKfOoCueSynth.h"
#include "registry/metadata/MetaKfOoDspBus.h"
#include "registry/metadata/MetaKfOoDspFxBandEQ.h"
#include "registry/metadata/MetaKfOoDspFxBase.h"
#include "registry/metadata/MetaKfOoDspFxBuiltinDelays.h"
#include "registry/metadata/MetaKfOoDspFxBuiltinFilters.h"
#include "registry/metadata/MetaKfOoDspFxBuiltinMisc.h"
#include "registry/metadata/MetaKfOoDspFxBuiltinRenderer.h"
#include "registry/metadata/MetaKfOoDspSetting.h"
#include "registry/metadata/MetaKfOoEncodeJob.h"
#include "registry/metadata/MetaKfOoEncodeSetting.h"
#include "registry/metadata/MetaKfOoEvent.h"
#include "registry/metadata/MetaKfOoInterfaces.h"
#include "registry/metadata/MetaKfOoIrReverb.h"
#include "registry/metadata/MetaKfOoKavun.h"
#include "registry/metadata/MetaKfOoLanguageSetting.h"
#include "registry/metadata/MetaKfOoListPane.h"
#include "registry/metadata/MetaKfOoMaterial.h"
#include "registry/metadata/MetaKfOoMidi.h"
#include "registry/metadata/MetaKfOoMidiCue.h"
#include "registry/metadata/MetaKfOoMixerTaven.h"
#include "registry/metadata/MetaKfOoOutputPort.h"
#include "registry/metadata/MetaKfOoPalette.h"
#include "registry/metadata/MetaKfOoParameterAction.h"
#include "registry/metadata/MetaKfOoPreset.h"
#include "registry/metadata/MetaKfOoPreviewConfig.h"
#include "registry/metadata/MetaKfOoProject.h"
#include "registry/metadata/MetaKfOoRoot.h"
#include "registry/metadata/MetaKfOoSelector.h"
#include "registry/metadata/MetaKfOoSoundProgram.h"
#include "registry/metadata/MetaKfOoSpeaker.h"
#include "registry/metadata/MetaKfOoTargetConfig.h"
#include "registry/metadata/MetaKfOoTargetPreview.h"
#include "registry/metadata/MetaKfOoTaven.h"
#include "registry/metadata/MetaKfOoToolConfig.h"
#include "registry/metadata/MetaKfOoTrack.h"
#include "registry/metadata/MetaKfOoTrackTransitionPattern.h"
#include "registry/metadata/MetaKfOoUserSettings.h"
#include "registry/metadata/MetaKfOoVoiceParam.h"
#include "registry/metadata/MetaKfOoVoicePool.h"
#include "registry/metadata/MetaKfOoWaveMarkerTagSetting.h"
#include "registry/metadata/MetaKfOoWaveform.h"
#include "registry/metadata/MetaKfOoWaveformRegion.h"
#include "registry/metadata/MetaKfOoWorkUnit.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

namespace {

#define QIV_REGISTERED(Class) {"Meta" #Class "_Register", &Meta##Class##_Register, &TypeInfoOf<KfCore::Class>}
// A registration whose name does not follow the class's.
#define QIV_CALL(Class, Function) {#Function, &Function, &TypeInfoOf<KfCore::Class>}

// Position 16 repeats position 1, which leaves the first registration in
// force; the MIDI cue registration adds one field to the cue's record.
const KfRegistrationCall kRegistrationCalls[] = {
    QIV_REGISTERED(KfOoActionApplyDspBusSnapshot),
    QIV_REGISTERED(KfOoActionAutomationStart),
    QIV_REGISTERED(KfOoActionBase),
    QIV_REGISTERED(KfOoActionNextDestinationBlock),
    QIV_REGISTERED(KfOoActionHapticTsEffect),
    QIV_REGISTERED(KfOoActionVibrelBase),
    QIV_REGISTERED(KfOoActionVibrelEffect),
    QIV_REGISTERED(KfOoActionVibrelEffectBase),
    QIV_REGISTERED(KfOoActionVibrelStop),
    QIV_REGISTERED(KfOoActionMute),
    QIV_REGISTERED(KfOoActionPause),
    QIV_REGISTERED(KfOoActionPlaybackParam),
    QIV_REGISTERED(KfOoActionPlayerFader),
    QIV_REGISTERED(KfOoActionResume),
    QIV_REGISTERED(KfOoActionSetGlobalReferenceLabel),
    QIV_REGISTERED(KfOoActionApplyDspBusSnapshot),
    QIV_REGISTERED(KfOoActionSetSelectorLabel),
    QIV_REGISTERED(KfOoActionStart),
    QIV_REGISTERED(KfOoActionStop),
    QIV_REGISTERED(KfOoTaven),
    QIV_REGISTERED(KfOoTavenControl),
    QIV_REGISTERED(KfOoTavenControlFolder),
    QIV_REGISTERED(KfOoTavenGraph),
    QIV_REGISTERED(KfOoTavenLink),
    QIV_REGISTERED(KfOoTavenPoint),
    QIV_REGISTERED(KfOoKsfgUserFile),
    QIV_REGISTERED(KfOoKsfgUserSelka),
    QIV_REGISTERED(KfOoKsfgUserSelkaGroup),
    QIV_REGISTERED(KfOoKestoForgeV2Root),
    QIV_REGISTERED(KfOoBase),
    QIV_REGISTERED(KfOoBaseFolder),
    QIV_REGISTERED(KfOoBasePreset),
    QIV_REGISTERED(KfOoBasePresetFolder),
    QIV_REGISTERED(KfOoBeatSync),
    QIV_REGISTERED(KfOoBeatSyncParam),
    QIV_REGISTERED(KfOoBlock),
    QIV_REGISTERED(KfOoBlockDest),
    QIV_REGISTERED(KfOoBlockDestFolder),
    QIV_REGISTERED(KfOoBookMark),
    QIV_REGISTERED(KfOoBookMarkFolder),
    QIV_REGISTERED(KfOoBuildCueInfo),
    QIV_REGISTERED(KfOoBusMap),
    QIV_REGISTERED(KfOoBusMapTavenGraph),
    QIV_REGISTERED(KfOoBusMapCustom),
    QIV_REGISTERED(KfOoBusMapFolder),
    QIV_REGISTERED(KfOoBusMapOld),
    QIV_REGISTERED(KfOoBusMapRootFolder),
    QIV_REGISTERED(KfOoCategory),
    QIV_REGISTERED(KfOoCategoryFolder),
    QIV_REGISTERED(KfOoCategoryGroup),
    QIV_REGISTERED(KfOoCueFolder),
    QIV_REGISTERED(KfOoCueFolderPrivate),
    QIV_REGISTERED(KfOoCueSheet),
    QIV_REGISTERED(KfOoCueSheetFolder),
    QIV_REGISTERED(KfOoCueSheetSubFolder),
    QIV_REGISTERED(KfOoCueSynth),
    QIV_REGISTERED(KfOoCueSynthActionTrack),
    QIV_REGISTERED(KfOoCueSynthActionTrackBase),
    QIV_REGISTERED(KfOoCueSynthCue),
    QIV_REGISTERED(KfOoCueSynthExternalSynthLink),
    QIV_REGISTERED(KfOoCueSynthVibrelActionTrack),
    QIV_REGISTERED(KfOoCueSynthInstrumentPluginTrack),
    QIV_REGISTERED(KfOoCueSynthLink),
    QIV_REGISTERED(KfOoCueSynthLinkBase),
    QIV_REGISTERED(KfOoCueSynthPlayerActionTrack),
    QIV_REGISTERED(KfOoCueSynthSelectorActionTrack),
    QIV_REGISTERED(KfOoCueSynthMixerActionTrack),
    QIV_REGISTERED(KfOoCueSynthSoundGenerator),
    QIV_REGISTERED(KfOoCueSynthSubSynth),
    QIV_REGISTERED(KfOoCueSynthTrack),
    QIV_REGISTERED(KfOoCueSynthWaveform),
    QIV_REGISTERED(KfOoCueSynthWaveformFade),
    QIV_REGISTERED(KfOoCueSynthWaveformParameterBase),
    QIV_REGISTERED(KfOoCueSynthWaveformTrimmer),
    QIV_REGISTERED(KfOoDefaultValuePreset),
    QIV_REGISTERED(KfOoDspBus),
    QIV_REGISTERED(KfOoDspBusLink),
    QIV_REGISTERED(KfOoDspBusMaster),
    QIV_REGISTERED(KfOoDspFx32BandEQ),
    QIV_REGISTERED(KfOoDspFx32BandEQFilter),
    QIV_REGISTERED(KfOoDspFxAmplitudeAnalyzer),
    QIV_REGISTERED(KfOoDspFxBandpass),
    QIV_REGISTERED(KfOoDspFxBase),
    QIV_REGISTERED(KfOoDspFxBiquad),
    QIV_REGISTERED(KfOoDspFxBitCrusher),
    QIV_REGISTERED(KfOoDspFxChorus),
    QIV_REGISTERED(KfOoDspFxComp),
    QIV_REGISTERED(KfOoDspFxCustomPlugin),
    QIV_REGISTERED(KfOoDspFxCustomPluginKsr),
    QIV_REGISTERED(KfOoDspFxDelay),
    QIV_REGISTERED(KfOoDspFxDistortion),
    QIV_REGISTERED(KfOoDspFxEcho),
    QIV_REGISTERED(KfOoDspFxEQ),
    QIV_REGISTERED(KfOoDspFxFlanger),
    QIV_REGISTERED(KfOoDspFxHeadphoneVirtualSurround),
    QIV_REGISTERED(KfOoDspFxI3DL2Reverb),
    QIV_REGISTERED(KfOoDspFxLimiter),
    QIV_REGISTERED(KfOoDspFxMatrix),
    QIV_REGISTERED(KfOoDspFxMatrix16),
    QIV_REGISTERED(KfOoDspFxMultiTapDelay),
    QIV_REGISTERED(KfOoDspFxParamBase),
    QIV_REGISTERED(KfOoDspFxPhaser),
    QIV_REGISTERED(KfOoDspFxPitchShifter),
    QIV_REGISTERED(KfOoDspFxReverb),
    QIV_REGISTERED(KfOoDspFxSideChainInput),
    QIV_REGISTERED(KfOoDspFxSurrounder),
    QIV_REGISTERED(KfOoDspFxMidSide),
    QIV_REGISTERED(KfOoDspFxBusBufferPool),
    QIV_REGISTERED(KfOoDspFxChannelSplitEQ),
    QIV_REGISTERED(KfOoDspFxChannelSplitEQFilter),
    QIV_REGISTERED(KfOoDspFxTgtBase),
    QIV_REGISTERED(KfOoDspSetting),
    QIV_REGISTERED(KfOoDspSettingFolder),
    QIV_REGISTERED(KfOoDspSettingSnapshot),
    QIV_REGISTERED(KfOoEncodeJob),
    QIV_REGISTERED(KfOoEncodeJobParamBase),
    QIV_REGISTERED(KfOoEncodeJobParamInsertSilenceIntro),
    QIV_REGISTERED(KfOoEncodeJobParamInsertSilenceOutro),
    QIV_REGISTERED(KfOoEncodeJobParamTrim),
    QIV_REGISTERED(KfOoEventBase),
    QIV_REGISTERED(KfOoEventCallback),
    QIV_REGISTERED(KfOoEventLoop),
    QIV_REGISTERED(KfOoEventOff),
    QIV_REGISTERED(KfOoEventOn),
    QIV_REGISTERED(KfOoEventSequenceEndForKavun),
    QIV_REGISTERED(KfOoGameVariable),
    QIV_REGISTERED(KfOoGameVariableFolder),
    QIV_REGISTERED(KfOoGlobalTavenFolder),
    QIV_REGISTERED(KfOoGlobalFolder),
    QIV_REGISTERED(KfOoInstrumentNoteEvent),
    QIV_REGISTERED(KfOoLanguageSetting),
    QIV_REGISTERED(KfOoLanguageSettingFolder),
    QIV_REGISTERED(KfOoListPaneDisplayItemSettings),
    QIV_REGISTERED(KfOoListPaneDisplayItemSettingsFolder),
    QIV_REGISTERED(KfOoListPaneSettings),
    QIV_REGISTERED(KfOoMaterial),
    QIV_REGISTERED(KfOoMaterialInfoFile),
    QIV_REGISTERED(KfOoMaterialInfoFolder),
    QIV_REGISTERED(KfOoMaterialSoundGenerator),
    QIV_REGISTERED(KfOoMidiAssignSettings),
    QIV_REGISTERED(KfOoMidiObject),
    QIV_REGISTERED(KfOoMidiSettings),
    QIV_REGISTERED(KfOoMixerTaven),
    QIV_REGISTERED(KfOoMixerTavenGraph),
    QIV_REGISTERED(KfOoOscillator),
    QIV_REGISTERED(KfOoOutputPort),
    QIV_REGISTERED(KfOoOutputPortFolder),
    QIV_REGISTERED(KfOoParam),
    QIV_REGISTERED(KfOoParamBase),
    QIV_REGISTERED(KfOoParamNativeSoundRenderer),
    QIV_REGISTERED(KfOoParamOutputKsrRackNum),
    QIV_REGISTERED(KfOoParamPallet),
    QIV_REGISTERED(KfOoParamPlayerFader),
    QIV_REGISTERED(KfOoParamSoundRenderer),
    QIV_REGISTERED(KfOoParamSoundRendererBase),
    QIV_REGISTERED(KfOoPlayerActionBase),
    QIV_REGISTERED(KfOoPluginAutomationGraph),
    QIV_REGISTERED(KfOoProjectV2),
    QIV_REGISTERED(KfOoPreviewConfig),
    QIV_REGISTERED(KfOoKavun),
    QIV_REGISTERED(KfOoKavunFolder),
    QIV_REGISTERED(KfOoReferenceTavenFolder),
    QIV_REGISTERED(KfOoReferenceFolder),
    QIV_REGISTERED(KfOoSelector),
    QIV_REGISTERED(KfOoActionSelectorBase),
    QIV_REGISTERED(KfOoActionMixerBase),
    QIV_REGISTERED(KfOoSelectorFolder),
    QIV_REGISTERED(KfOoSelectorLabel),
    QIV_REGISTERED(KfOoSpeakerSetting),
    QIV_REGISTERED(KfOoSpeakerSettingFolder),
    QIV_REGISTERED(KfOoSwitchVariable),
    QIV_REGISTERED(KfOoSyncParam),
    QIV_REGISTERED(KfOoTargetConfigAndroid),
    QIV_REGISTERED(KfOoTargetConfigBase),
    QIV_REGISTERED(KfOoTargetConfigFolder),
    QIV_REGISTERED(KfOoTargetConfigiPhone),
    QIV_REGISTERED(KfOoTargetConfigMacOSX),
    QIV_REGISTERED(KfOoTargetConfigPc),
    QIV_REGISTERED(KfOoTargetConfigPs4),
    QIV_REGISTERED(KfOoTargetConfigPublic),
    QIV_REGISTERED(KfOoTargetConfigSwitch),
    QIV_REGISTERED(KfOoTargetConfigWebGl),
    QIV_REGISTERED(KfOoTargetConfigXboxOne),
    QIV_REGISTERED(KfOoTargetPreviewSettingAndroid),
    QIV_REGISTERED(KfOoTargetPreviewSettingBase),
    QIV_REGISTERED(KfOoTargetPreviewSettingDefault),
    QIV_REGISTERED(KfOoTargetPreviewSettingFolder),
    QIV_REGISTERED(KfOoTargetPreviewSettingiPhone),
    QIV_REGISTERED(KfOoTargetPreviewSettingMap),
    QIV_REGISTERED(KfOoTargetPreviewSettingMapFolder),
    QIV_REGISTERED(KfOoTargetPreviewSettingPc),
    QIV_REGISTERED(KfOoTargetPreviewSettingPs4),
    QIV_REGISTERED(KfOoTargetPreviewSettingPublic),
    QIV_REGISTERED(KfOoTargetPreviewSettingSwitch),
    QIV_REGISTERED(KfOoTargetPreviewSettingWebGl),
    QIV_REGISTERED(KfOoTargetPreviewSettingXboxOne),
    QIV_REGISTERED(KfOoToolConfig),
    QIV_REGISTERED(KfOoTrackTransitionPattern),
    QIV_REGISTERED(KfOoUserSettings),
    QIV_REGISTERED(KfOoVoiceLimitGroup),
    QIV_REGISTERED(KfOoVoiceLimitGroupFolder),
    QIV_REGISTERED(KfOoVoiceParam),
    QIV_REGISTERED(KfOoVoicePool),
    QIV_REGISTERED(KfOoVoicePoolFolder),
    QIV_REGISTERED(KfOoWaveform),
    QIV_REGISTERED(KfOoWaveformEncodeParam),
    QIV_REGISTERED(KfOoWaveformEncodeParamCommon),
    QIV_REGISTERED(KfOoWaveformFolder),
    QIV_REGISTERED(KfOoWaveformSubFolder),
    QIV_REGISTERED(KfOoWaveMarkerTagSetting),
    QIV_REGISTERED(KfOoWorkUnit),
    QIV_REGISTERED(KfOoWorkUnitFile),
    QIV_REGISTERED(KfOoWorkUnitFolder),
    QIV_REGISTERED(KfOoWorkUnitSubFolder),
    QIV_REGISTERED(IKfOoBusMapReferenceObject),
    QIV_REGISTERED(IKfOoColor),
    QIV_REGISTERED(IKfOoDefaultDspSetting),
    QIV_REGISTERED(IKfOoFileInfo),
    QIV_REGISTERED(IKfOoFolder),
    QIV_REGISTERED(IKfOoLinkObjectState),
    QIV_REGISTERED(IKfOoOmitable),
    QIV_REGISTERED(IKfOoOwnerBlock),
    QIV_REGISTERED(IKfOoTimebaseParam),
    QIV_REGISTERED(IKfOoTom),
    QIV_REGISTERED(IKfOoVersionControl),
    QIV_REGISTERED(IKfOoTimelineParam),
    QIV_REGISTERED(KfOoCategoryHolder),
    QIV_REGISTERED(KfOoSoundProgram),
    QIV_REGISTERED(KfOoSoundProgramFolder),
    QIV_REGISTERED(KfOoSoundProgramBank),
    QIV_REGISTERED(KfOoSoundProgramKeyGroup),
    QIV_REGISTERED(KfOoSoundProgramBankFolder),
    QIV_REGISTERED(KfOoSoundInstrumentFolder),
    QIV_CALL(KfOoCueSynthCue, MetaKfOoCueSynthCue_RegisterMidiCue),
    QIV_REGISTERED(KfOoCueSynthMIDITrack),
    QIV_REGISTERED(KfOoCueSynthMIDITrackEvent),
    QIV_REGISTERED(KfOoMIDI),
    QIV_REGISTERED(KfOoActionMIDICC),
    QIV_REGISTERED(KfOoActionMIDIProgramChange),
    QIV_REGISTERED(KfOoDspFxIRReverb),
    QIV_REGISTERED(KfOoIRReverbItem),
    QIV_REGISTERED(KfOoIRReverbItemFolder),
    QIV_REGISTERED(KfOoParameterAction),
    QIV_REGISTERED(KfOoParameterActionCondition),
    QIV_REGISTERED(KfOoStopAction),
    QIV_REGISTERED(KfOoBeatSyncLabel),
    QIV_REGISTERED(KfOoBeatSyncLabelFolder),
};

#undef QIV_REGISTERED
#undef QIV_CALL

} // namespace

std::span<const KfRegistrationCall> GetRegistrationCalls()
{
    return kRegistrationCalls;
}

void RegisterAllClasses()
{
    for (const KfRegistrationCall& call : kRegistrationCalls)
        call.registration();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
