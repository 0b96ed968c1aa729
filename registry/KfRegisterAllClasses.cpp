#include "registry/KfRegisterAllClasses.h"

#include <stdexcept>

#include "model/KfModelClasses.h"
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
#include "registry/KfClassRegistration.h"
#include "registry/metadata/MetaKfOoAction.h"
#include "registry/metadata/MetaKfOoActionControl.h"
#include "registry/metadata/MetaKfOoActionHaptic.h"
#include "registry/metadata/MetaKfOoActionPlayback.h"
#include "registry/metadata/MetaKfOoActionTrack.h"
#include "registry/metadata/MetaKfOoBase.h"
#include "registry/metadata/MetaKfOoBeatSync.h"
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
#include "registry/metadata/MetaKfOoMaterial.h"
#include "registry/metadata/MetaKfOoPreset.h"
#include "registry/metadata/MetaKfOoProject.h"
#include "registry/metadata/MetaKfOoRoot.h"
#include "registry/metadata/MetaKfOoTaven.h"
#include "registry/metadata/MetaKfOoTrack.h"
#include "registry/metadata/MetaKfOoWaveformRegion.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

namespace {

const KfCore::KfModelClass& CatalogueRow(const TypeInfo& type)
{
    for (const KfCore::KfModelClass& row : KfCore::GetModelClasses()) {
        if (row.type == type)
            return row;
    }
    throw std::logic_error("a stand-in registration for a class outside the model catalogue");
}

// Until a class's own registration exists: creator, prototype and base types.
template <class C>
void RegisterStandIn()
{
    KfClassRegistration<C> meta("");
    meta.BaseTypes(CatalogueRow(TypeInfoOf<C>()).baseTypes);
    meta.Register();
}

// A class's own registration replaces its stand-in here, in place, so that
// the order stays and no class is registered by both.
#define QIV_REGISTERED(Class) {"Meta" #Class "_Register", &Meta##Class##_Register, &TypeInfoOf<KfCore::Class>, false}
#define QIV_STAND_IN(Class) \
    {"Meta" #Class "_Register", &RegisterStandIn<KfCore::Class>, &TypeInfoOf<KfCore::Class>, true}
// A registration whose name does not follow the class's.
#define QIV_CALL(Class, Function) {#Function, &Function, &TypeInfoOf<KfCore::Class>, false}
#define QIV_STAND_IN_CALL(Class, Function) {#Function, &RegisterStandIn<KfCore::Class>, &TypeInfoOf<KfCore::Class>, true}

// Position 16 repeats position 1, and the MIDI cue registration repeats the
// cue's: both leave the first registration in force.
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
    QIV_STAND_IN(KfOoEventBase),
    QIV_STAND_IN(KfOoEventCallback),
    QIV_STAND_IN(KfOoEventLoop),
    QIV_STAND_IN(KfOoEventOff),
    QIV_STAND_IN(KfOoEventOn),
    QIV_STAND_IN(KfOoEventSequenceEndForKavun),
    QIV_STAND_IN(KfOoGameVariable),
    QIV_STAND_IN(KfOoGameVariableFolder),
    QIV_REGISTERED(KfOoGlobalTavenFolder),
    QIV_REGISTERED(KfOoGlobalFolder),
    QIV_STAND_IN(KfOoInstrumentNoteEvent),
    QIV_STAND_IN(KfOoLanguageSetting),
    QIV_STAND_IN(KfOoLanguageSettingFolder),
    QIV_STAND_IN(KfOoListPaneDisplayItemSettings),
    QIV_STAND_IN(KfOoListPaneDisplayItemSettingsFolder),
    QIV_STAND_IN(KfOoListPaneSettings),
    QIV_REGISTERED(KfOoMaterial),
    QIV_REGISTERED(KfOoMaterialInfoFile),
    QIV_REGISTERED(KfOoMaterialInfoFolder),
    QIV_REGISTERED(KfOoMaterialSoundGenerator),
    QIV_STAND_IN(KfOoMidiAssignSettings),
    QIV_STAND_IN(KfOoMidiObject),
    QIV_STAND_IN(KfOoMidiSettings),
    QIV_STAND_IN(KfOoMixerTaven),
    QIV_STAND_IN(KfOoMixerTavenGraph),
    QIV_REGISTERED(KfOoOscillator),
    QIV_STAND_IN(KfOoOutputPort),
    QIV_STAND_IN(KfOoOutputPortFolder),
    QIV_STAND_IN(KfOoParam),
    QIV_STAND_IN(KfOoParamBase),
    QIV_STAND_IN(KfOoParamNativeSoundRenderer),
    QIV_STAND_IN(KfOoParamOutputKsrRackNum),
    QIV_STAND_IN(KfOoParamPallet),
    QIV_STAND_IN(KfOoParamPlayerFader),
    QIV_STAND_IN(KfOoParamSoundRenderer),
    QIV_STAND_IN(KfOoParamSoundRendererBase),
    QIV_STAND_IN(KfOoPlayerActionBase),
    QIV_STAND_IN(KfOoPluginAutomationGraph),
    QIV_REGISTERED(KfOoProjectV2),
    QIV_STAND_IN(KfOoPreviewConfig),
    QIV_STAND_IN(KfOoKavun),
    QIV_STAND_IN(KfOoKavunFolder),
    QIV_STAND_IN(KfOoReferenceTavenFolder),
    QIV_STAND_IN(KfOoReferenceFolder),
    QIV_STAND_IN(KfOoSelector),
    QIV_STAND_IN(KfOoActionSelectorBase),
    QIV_STAND_IN(KfOoActionMixerBase),
    QIV_STAND_IN(KfOoSelectorFolder),
    QIV_STAND_IN(KfOoSelectorLabel),
    QIV_STAND_IN(KfOoSpeakerSetting),
    QIV_STAND_IN(KfOoSpeakerSettingFolder),
    QIV_STAND_IN(KfOoSwitchVariable),
    QIV_STAND_IN(KfOoSyncParam),
    QIV_STAND_IN(KfOoTargetConfigAndroid),
    QIV_STAND_IN(KfOoTargetConfigBase),
    QIV_STAND_IN(KfOoTargetConfigFolder),
    QIV_STAND_IN(KfOoTargetConfigiPhone),
    QIV_STAND_IN(KfOoTargetConfigMacOSX),
    QIV_STAND_IN(KfOoTargetConfigPc),
    QIV_STAND_IN(KfOoTargetConfigPs4),
    QIV_STAND_IN(KfOoTargetConfigPublic),
    QIV_STAND_IN(KfOoTargetConfigSwitch),
    QIV_STAND_IN(KfOoTargetConfigWebGl),
    QIV_STAND_IN(KfOoTargetConfigXboxOne),
    QIV_STAND_IN(KfOoTargetPreviewSettingAndroid),
    QIV_STAND_IN(KfOoTargetPreviewSettingBase),
    QIV_STAND_IN(KfOoTargetPreviewSettingDefault),
    QIV_STAND_IN(KfOoTargetPreviewSettingFolder),
    QIV_STAND_IN(KfOoTargetPreviewSettingiPhone),
    QIV_STAND_IN(KfOoTargetPreviewSettingMap),
    QIV_STAND_IN(KfOoTargetPreviewSettingMapFolder),
    QIV_STAND_IN(KfOoTargetPreviewSettingPc),
    QIV_STAND_IN(KfOoTargetPreviewSettingPs4),
    QIV_STAND_IN(KfOoTargetPreviewSettingPublic),
    QIV_STAND_IN(KfOoTargetPreviewSettingSwitch),
    QIV_STAND_IN(KfOoTargetPreviewSettingWebGl),
    QIV_STAND_IN(KfOoTargetPreviewSettingXboxOne),
    QIV_STAND_IN(KfOoToolConfig),
    QIV_STAND_IN(KfOoTrackTransitionPattern),
    QIV_STAND_IN(KfOoUserSettings),
    QIV_STAND_IN(KfOoVoiceLimitGroup),
    QIV_STAND_IN(KfOoVoiceLimitGroupFolder),
    QIV_STAND_IN(KfOoVoiceParam),
    QIV_STAND_IN(KfOoVoicePool),
    QIV_STAND_IN(KfOoVoicePoolFolder),
    QIV_STAND_IN(KfOoWaveform),
    QIV_REGISTERED(KfOoWaveformEncodeParam),
    QIV_REGISTERED(KfOoWaveformEncodeParamCommon),
    QIV_STAND_IN(KfOoWaveformFolder),
    QIV_STAND_IN(KfOoWaveformSubFolder),
    QIV_STAND_IN(KfOoWaveMarkerTagSetting),
    QIV_STAND_IN(KfOoWorkUnit),
    QIV_STAND_IN(KfOoWorkUnitFile),
    QIV_STAND_IN(KfOoWorkUnitFolder),
    QIV_STAND_IN(KfOoWorkUnitSubFolder),
    QIV_STAND_IN(IKfOoBusMapReferenceObject),
    QIV_STAND_IN(IKfOoColor),
    QIV_STAND_IN(IKfOoDefaultDspSetting),
    QIV_STAND_IN(IKfOoFileInfo),
    QIV_STAND_IN(IKfOoFolder),
    QIV_STAND_IN(IKfOoLinkObjectState),
    QIV_STAND_IN(IKfOoOmitable),
    QIV_STAND_IN(IKfOoOwnerBlock),
    QIV_STAND_IN(IKfOoTimebaseParam),
    QIV_STAND_IN(IKfOoTom),
    QIV_STAND_IN(IKfOoVersionControl),
    QIV_STAND_IN(IKfOoTimelineParam),
    QIV_STAND_IN(KfOoCategoryHolder),
    QIV_STAND_IN(KfOoSoundProgram),
    QIV_STAND_IN(KfOoSoundProgramFolder),
    QIV_STAND_IN(KfOoSoundProgramBank),
    QIV_STAND_IN(KfOoSoundProgramKeyGroup),
    QIV_STAND_IN(KfOoSoundProgramBankFolder),
    QIV_STAND_IN(KfOoSoundInstrumentFolder),
    QIV_STAND_IN_CALL(KfOoCueSynthCue, MetaKfOoCueSynthCue_RegisterMidiCue),
    QIV_STAND_IN(KfOoCueSynthMIDITrack),
    QIV_STAND_IN(KfOoCueSynthMIDITrackEvent),
    QIV_STAND_IN(KfOoMIDI),
    QIV_STAND_IN(KfOoActionMIDICC),
    QIV_STAND_IN(KfOoActionMIDIProgramChange),
    QIV_STAND_IN(KfOoDspFxIRReverb),
    QIV_STAND_IN(KfOoIRReverbItem),
    QIV_STAND_IN(KfOoIRReverbItemFolder),
    QIV_STAND_IN(KfOoParameterAction),
    QIV_STAND_IN(KfOoParameterActionCondition),
    QIV_STAND_IN(KfOoStopAction),
    QIV_STAND_IN(KfOoBeatSyncLabel),
    QIV_STAND_IN(KfOoBeatSyncLabelFolder),
};

#undef QIV_REGISTERED
#undef QIV_STAND_IN
#undef QIV_CALL
#undef QIV_STAND_IN_CALL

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
