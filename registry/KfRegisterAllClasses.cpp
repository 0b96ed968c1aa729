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
#include "registry/metadata/MetaKfOoBase.h"
#include "registry/metadata/MetaKfOoBeatSync.h"
#include "registry/metadata/MetaKfOoBlock.h"
#include "registry/metadata/MetaKfOoBusMap.h"
#include "registry/metadata/MetaKfOoCategory.h"
#include "registry/metadata/MetaKfOoDspBus.h"
#include "registry/metadata/MetaKfOoDspFxBandEQ.h"
#include "registry/metadata/MetaKfOoDspFxBase.h"
#include "registry/metadata/MetaKfOoDspFxBuiltinDelays.h"
#include "registry/metadata/MetaKfOoDspFxBuiltinFilters.h"
#include "registry/metadata/MetaKfOoDspFxBuiltinMisc.h"
#include "registry/metadata/MetaKfOoDspFxBuiltinRenderer.h"
#include "registry/metadata/MetaKfOoDspSetting.h"
#include "registry/metadata/MetaKfOoListPane.h"
#include "registry/metadata/MetaKfOoMidi.h"
#include "registry/metadata/MetaKfOoPreset.h"
#include "registry/metadata/MetaKfOoRoot.h"
#include "registry/metadata/MetaKfOoTargetPreview.h"
#include "registry/metadata/MetaKfOoTaven.h"
#include "registry/metadata/MetaKfOoToolConfig.h"
#include "registry/metadata/MetaKfOoUserSettings.h"
#include "registry/metadata/MetaKfOoVoicePool.h"
#include "registry/metadata/MetaKfOoWaveMarkerTagSetting.h"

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
    QIV_STAND_IN(KfOoCueFolder),
    QIV_STAND_IN(KfOoCueFolderPrivate),
    QIV_STAND_IN(KfOoCueSheet),
    QIV_STAND_IN(KfOoCueSheetFolder),
    QIV_STAND_IN(KfOoCueSheetSubFolder),
    QIV_STAND_IN(KfOoCueSynth),
    QIV_STAND_IN(KfOoCueSynthActionTrack),
    QIV_STAND_IN(KfOoCueSynthActionTrackBase),
    QIV_STAND_IN(KfOoCueSynthCue),
    QIV_STAND_IN(KfOoCueSynthExternalSynthLink),
    QIV_STAND_IN(KfOoCueSynthVibrelActionTrack),
    QIV_STAND_IN(KfOoCueSynthInstrumentPluginTrack),
    QIV_STAND_IN(KfOoCueSynthLink),
    QIV_STAND_IN(KfOoCueSynthLinkBase),
    QIV_STAND_IN(KfOoCueSynthPlayerActionTrack),
    QIV_STAND_IN(KfOoCueSynthSelectorActionTrack),
    QIV_STAND_IN(KfOoCueSynthMixerActionTrack),
    QIV_STAND_IN(KfOoCueSynthSoundGenerator),
    QIV_STAND_IN(KfOoCueSynthSubSynth),
    QIV_STAND_IN(KfOoCueSynthTrack),
    QIV_STAND_IN(KfOoCueSynthWaveform),
    QIV_STAND_IN(KfOoCueSynthWaveformFade),
    QIV_STAND_IN(KfOoCueSynthWaveformParameterBase),
    QIV_STAND_IN(KfOoCueSynthWaveformTrimmer),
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
    QIV_STAND_IN(KfOoEncodeJob),
    QIV_STAND_IN(KfOoEncodeJobParamBase),
    QIV_STAND_IN(KfOoEncodeJobParamInsertSilenceIntro),
    QIV_STAND_IN(KfOoEncodeJobParamInsertSilenceOutro),
    QIV_STAND_IN(KfOoEncodeJobParamTrim),
    QIV_STAND_IN(KfOoEventBase),
    QIV_STAND_IN(KfOoEventCallback),
    QIV_STAND_IN(KfOoEventLoop),
    QIV_STAND_IN(KfOoEventOff),
    QIV_STAND_IN(KfOoEventOn),
    QIV_STAND_IN(KfOoEventSequenceEndForKavun),
    QIV_STAND_IN(KfOoGameVariable),
    QIV_STAND_IN(KfOoGameVariableFolder),
    QIV_STAND_IN(KfOoGlobalTavenFolder),
    QIV_STAND_IN(KfOoGlobalFolder),
    QIV_STAND_IN(KfOoInstrumentNoteEvent),
    QIV_STAND_IN(KfOoLanguageSetting),
    QIV_STAND_IN(KfOoLanguageSettingFolder),
    QIV_REGISTERED(KfOoListPaneDisplayItemSettings),
    QIV_REGISTERED(KfOoListPaneDisplayItemSettingsFolder),
    QIV_REGISTERED(KfOoListPaneSettings),
    QIV_STAND_IN(KfOoMaterial),
    QIV_STAND_IN(KfOoMaterialInfoFile),
    QIV_STAND_IN(KfOoMaterialInfoFolder),
    QIV_STAND_IN(KfOoMaterialSoundGenerator),
    QIV_REGISTERED(KfOoMidiAssignSettings),
    QIV_REGISTERED(KfOoMidiObject),
    QIV_REGISTERED(KfOoMidiSettings),
    QIV_STAND_IN(KfOoMixerTaven),
    QIV_STAND_IN(KfOoMixerTavenGraph),
    QIV_STAND_IN(KfOoOscillator),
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
    QIV_STAND_IN(KfOoProjectV2),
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
    QIV_STAND_IN(KfOoTrackTransitionPattern),
    QIV_REGISTERED(KfOoUserSettings),
    QIV_STAND_IN(KfOoVoiceLimitGroup),
    QIV_STAND_IN(KfOoVoiceLimitGroupFolder),
    QIV_STAND_IN(KfOoVoiceParam),
    QIV_REGISTERED(KfOoVoicePool),
    QIV_REGISTERED(KfOoVoicePoolFolder),
    QIV_STAND_IN(KfOoWaveform),
    QIV_STAND_IN(KfOoWaveformEncodeParam),
    QIV_STAND_IN(KfOoWaveformEncodeParamCommon),
    QIV_STAND_IN(KfOoWaveformFolder),
    QIV_STAND_IN(KfOoWaveformSubFolder),
    QIV_REGISTERED(KfOoWaveMarkerTagSetting),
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
