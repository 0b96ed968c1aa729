#include "project/operations/KfObjectBaseNames.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QString>

#include "model/KfObjectTreeSearch.h"
#include "model/KfOoEncodeJob.h"
#include "model/KfOoToolConfig.h"
#include "project/KfModelIncludes.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfo;
using QivTest::AddNode;
using QivTest::OwnedTree;

struct BaseNameRow {
    const TypeInfo* type;
    const char* className;
    std::string name;
};

template <class T>
BaseNameRow Row(const char* name)
{
    return {&StaticTypeInfoOf<T>(), typeid(T).name(), name};
}

TEST(KfObjectBaseNames, EveryTableEntryIgnoresReferenceAndKind)
{
    OwnedTree waveform{AddNode<KfOoWaveform>(nullptr, "se_001.wav")};
    const std::vector<BaseNameRow> rows{
        Row<KfOoActionHapticTsEffect>("TouchSenseEffect"),
        Row<KfOoActionVibrelEffect>("VibrelEffect"),
        Row<KfOoActionVibrelStop>("VibrelStop"),
        Row<KfOoActionMute>("Mute"),
        Row<KfOoActionPlaybackParam>("PlaybackParam"),
        Row<KfOoActionSetSelectorLabel>("Set_SelectorLabel"),
        Row<KfOoTavenControl>("TavenControl"),
        Row<KfOoKsfgUserFile>("ksfgUserFile"),
        Row<KfOoKsfgUserSelka>(""),
        Row<KfOoBasePreset>(""),
        Row<KfOoBasePresetFolder>(""),
        Row<KfOoBookMark>(""),
        Row<KfOoBusMap>("BusMap_0"),
        Row<KfOoBusMapCustom>("CustomBusmap"),
        Row<KfOoCategory>("Category_0"),
        Row<KfOoCategoryGroup>("CategoryGroup_0"),
        Row<KfOoCueFolder>("CueFolder_0"),
        Row<KfOoCueFolderPrivate>("PrivateCueFolder_0"),
        Row<KfOoCueSynthVibrelActionTrack>("VibrelActionTrack"),
        Row<KfOoDefaultValuePreset>(""),
        Row<KfOoDspBus>("BUS1"),
        Row<KfOoDspBusLink>("Send0"),
        Row<KfOoDspBusMaster>("MasterOut"),
        Row<KfOoDspSettingSnapshot>("Snapshot"),
        Row<KfOoEncodeJob>("EncodeJob_0"),
        Row<KfOoEncodeJobParamInsertSilenceIntro>("InsertSilence_Intro"),
        Row<KfOoEncodeJobParamInsertSilenceOutro>("InsertSilence_Outro"),
        Row<KfOoEventBase>("Marker"),
        Row<KfOoEventCallback>("Callback"),
        Row<KfOoEventLoop>("Loop"),
        Row<KfOoEventOff>("SeqEnd"),
        Row<KfOoEventOn>("SeqStart"),
        Row<KfOoEventSequenceEndForKavun>("SeqEndForKAVUN"),
        Row<KfOoLanguageSetting>("Language_0"),
        Row<KfOoMaterialSoundGenerator>("SoundGenerator"),
        Row<KfOoParamNativeSoundRenderer>("Native_SoundRendererType"),
        Row<KfOoParamOutputKsrRackNum>("ParamOutputKsrRackId"),
        Row<KfOoParamPlayerFader>("ParamPlayerFader"),
        Row<KfOoParamSoundRenderer>("ObjectBasedAudio_SoundRendererType"),
        Row<KfOoProjectV2>("NewProject"),
        Row<KfOoKavun>("Kavun_0"),
        Row<KfOoSelector>("Selector_0"),
        Row<KfOoSelectorLabel>("SelectorLabel_0"),
        Row<KfOoSpeakerSetting>(""),
        Row<KfOoTargetPreviewSettingMapFolder>("PreviewSettingsMap"),
        Row<KfOoToolConfig>("QivKestoForge"),
        Row<KfOoVoiceLimitGroup>("VoiceLimitGroup_0"),
        Row<KfOoWorkUnit>("WorkUnit_0"),
        Row<KfOoActionPause>("Pause"),
        Row<KfOoActionPlayerFader>("PlayerFader"),
        Row<KfOoActionResume>("Resume"),
        Row<KfOoActionStart>("Start"),
        Row<KfOoActionStop>("Stop"),
        Row<KfOoActionSetGlobalReferenceLabel>("SetGlobalLabel"),
        Row<KfOoActionApplyDspBusSnapshot>("ApplySnapshot"),
        Row<KfOoTavenControlFolder>("TAVEN-Controls"),
        Row<KfOoTavenPoint>("Point"),
        Row<KfOoKestoForgeV2Root>("QivKestoForgeV2Root"),
        Row<KfOoBeatSyncParam>("BeatSyncParam"),
        Row<KfOoBlock>("Block"),
        Row<KfOoBlockDest>("BlockDest"),
        Row<KfOoBlockDestFolder>("BlockDestFolder"),
        Row<KfOoBookMarkFolder>("Bookmarks"),
        Row<KfOoBusMapTavenGraph>("BusMapForTavenAndAutomation"),
        Row<KfOoBusMapFolder>("BusMapforCue"),
        Row<KfOoBusMapRootFolder>("BusMap"),
        Row<KfOoCategoryFolder>("Categories"),
        Row<KfOoCueSheetFolder>("CueSheetFolder"),
        Row<KfOoCueSheetSubFolder>("CueSheetSubFolder"),
        Row<KfOoCueSynthActionTrack>("ActionTrack"),
        Row<KfOoCueSynthPlayerActionTrack>("PlayerActionTrack"),
        Row<KfOoCueSynthSelectorActionTrack>("SelectorActionTrack"),
        Row<KfOoCueSynthMixerActionTrack>("MixerActionTrack"),
        Row<KfOoCueSynthSubSynth>("SubSequence"),
        Row<KfOoDspSetting>("Mixer_0"),
        Row<KfOoDspSettingFolder>("MixerFolder"),
        Row<KfOoGameVariable>("GameVariable"),
        Row<KfOoGameVariableFolder>("GameVariables"),
        Row<KfOoGlobalTavenFolder>("GlobalTAVENs"),
        Row<KfOoGlobalFolder>("GlobalSettings"),
        Row<KfOoLanguageSettingFolder>("LanguageSettings"),
        Row<KfOoMaterialInfoFolder>("MaterialInfoFolder"),
        Row<KfOoParameterAction>("ParameterTriggeredAction"),
        Row<KfOoParameterActionCondition>("ParameterTriggeredActionCondition"),
        Row<KfOoParamPallet>("ParamPallet"),
        Row<KfOoKavunFolder>("KAVUN"),
        Row<KfOoReferenceTavenFolder>("TAVEN"),
        Row<KfOoReferenceFolder>("References"),
        Row<KfOoSelectorFolder>("SelectorFolder"),
        Row<KfOoSpeakerSettingFolder>("SpeakerSettings"),
        Row<KfOoTargetConfigAndroid>("Android"),
        Row<KfOoTargetConfigFolder>("TargetConfigs"),
        Row<KfOoTargetConfigiPhone>("iPhone"),
        Row<KfOoTargetConfigPc>("PC"),
        Row<KfOoTargetConfigPs4>("PS4_PS5"),
        Row<KfOoTargetConfigPublic>("Public"),
        Row<KfOoTargetConfigSwitch>("Switch"),
        Row<KfOoTargetConfigWebGl>("WebGL"),
        Row<KfOoTargetConfigXboxOne>("Xbox_One_Series"),
        Row<KfOoUserSettings>("UserSettings"),
        Row<KfOoVoiceLimitGroupFolder>("VoiceLimitGroups"),
        Row<KfOoVoicePool>("VoicePool"),
        Row<KfOoVoicePoolFolder>("VoicePoolFolder"),
        Row<KfOoWaveformFolder>("MaterialRootFolder"),
        Row<KfOoWaveformSubFolder>("MaterialFolder"),
        Row<KfOoWaveMarkerTagSetting>("WaveMarkerTagSetting"),
        Row<KfOoWorkUnitFolder>("WorkUnits"),
        Row<KfOoWorkUnitSubFolder>("WorkUnitFolder"),
        Row<KfOoBeatSyncLabelFolder>("BeatSyncLabelFolder"),
        Row<KfOoBeatSyncLabel>("BeatSyncLabel_0"),
        Row<KfOoStopAction>("OnStopAction"),
    };
    ASSERT_EQ(rows.size(), 111u);
    for (const BaseNameRow& row : rows) {
        EXPECT_EQ(KfObjectBaseNames::GetBaseName(*row.type), row.name) << row.className;
        EXPECT_EQ(KfObjectBaseNames::GetBaseName(*row.type, waveform.get(), 1), row.name) << row.className;
    }
}

TEST(KfObjectBaseNames, RulesForClassesWithoutEntry)
{
    OwnedTree root{AddNode<KfOoBase>(nullptr, "Root")};
    auto* wave = AddNode<KfOoWaveform>(root.get(), "se_001.wav");
    auto* dotted = AddNode<KfOoWaveform>(root.get(), "a.b.wav");
    auto* plain = AddNode<KfOoWaveform>(root.get(), "noise");
    auto* subFolder = AddNode<KfOoWaveformSubFolder>(root.get(), "Voices");
    auto* cue = AddNode<KfOoCueSynthCue>(root.get(), "Hit");
    auto* taven = AddNode<KfOoTaven>(root.get(), "Volume1");

    const struct {
        const char* what;
        const TypeInfo& type;
        const Qivx::Selka::Selka2Object* reference;
        int kind;
        std::string expected;
    } cases[] = {
        {"cue sheet", StaticTypeInfoOf<KfOoCueSheet>(), nullptr, -1, "CueSheet_0"},
        {"cue sheet from folder", StaticTypeInfoOf<KfOoCueSheet>(), subFolder, -1, "Voices"},
        {"cue sheet from a cue", StaticTypeInfoOf<KfOoCueSheet>(), cue, -1, "CueSheet_0"},
        {"cue", StaticTypeInfoOf<KfOoCueSynthCue>(), nullptr, -1, "Cue_0"},
        {"cue from waveform", StaticTypeInfoOf<KfOoCueSynthCue>(), wave, -1, "se_001"},
        {"cue from dotted waveform", StaticTypeInfoOf<KfOoCueSynthCue>(), dotted, -1, "a.b"},
        {"cue from waveform without suffix", StaticTypeInfoOf<KfOoCueSynthCue>(), plain, -1, "noise"},
        {"track", StaticTypeInfoOf<KfOoCueSynthTrack>(), nullptr, -1, "Track"},
        {"track from waveform", StaticTypeInfoOf<KfOoCueSynthTrack>(), wave, -1, "Track_se_001"},
        {"region from waveform", StaticTypeInfoOf<KfOoCueSynthWaveform>(), wave, -1, "se_001.wav"},
        {"link", StaticTypeInfoOf<KfOoCueSynthLink>(), nullptr, -1, "CueLink"},
        {"link to cue", StaticTypeInfoOf<KfOoCueSynthLink>(), cue, -1, "Hit"},
        {"outside link", StaticTypeInfoOf<KfOoCueSynthExternalSynthLink>(), nullptr, -1, "LinkCue"},
        {"outside link to cue", StaticTypeInfoOf<KfOoCueSynthExternalSynthLink>(), cue, -1, "Hit"},
        {"TAVEN link", StaticTypeInfoOf<KfOoTavenLink>(), taven, -1, "Volume1"},
        {"plug-in track", StaticTypeInfoOf<KfOoCueSynthInstrumentPluginTrack>(), nullptr, -1,
         "InstrumentPluginTrack"},
        {"TAVEN 1", StaticTypeInfoOf<KfOoTaven>(), nullptr, 1, "Taven_0"},
        {"TAVEN 2", StaticTypeInfoOf<KfOoTaven>(), nullptr, 2, "Automation"},
        {"TAVEN 3", StaticTypeInfoOf<KfOoTaven>(), nullptr, 3, ""},
        {"TAVEN 4", StaticTypeInfoOf<KfOoTaven>(), nullptr, 4, "Plugin_Automation"},
        {"send 1", StaticTypeInfoOf<KfOoParam>(), nullptr, 1, "DeviceSend0"},
        {"send 3", StaticTypeInfoOf<KfOoParam>(), nullptr, 3, "DeviceSend2"},
        {"send 4", StaticTypeInfoOf<KfOoParam>(), nullptr, 4, ""},
        {"graph Pan3DAngle", StaticTypeInfoOf<KfOoTavenGraph>(), nullptr, 11, "PanAngle"},
        {"graph of no type", StaticTypeInfoOf<KfOoTavenGraph>(), nullptr, 100000, ""},
        {"mixer graph", StaticTypeInfoOf<KfOoMixerTavenGraph>(), nullptr, 2, "PanAngle"},
        {"mixer graph without graph mark", StaticTypeInfoOf<KfOoMixerTavenGraph>(), nullptr, 6, ""},
        {"class name", StaticTypeInfoOf<KfOoSoundProgramBank>(), nullptr, -1, "SoundProgramBank"},
        {"type name", StaticTypeInfoOf<KfOoBeatSync>(), nullptr, -1, "BeatSyncTrack"},
        {"effect", StaticTypeInfoOf<KfOoDspFxReverb>(), nullptr, -1, "Reverb"},
        {"effect base", StaticTypeInfoOf<KfOoDspFxTgtBase>(), nullptr, -1, "TgtBase"},
    };
    for (const auto& row : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(KfObjectBaseNames::GetBaseName(row.type, row.reference, row.kind), row.expected) << row.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << row.what;
    }
    EXPECT_EQ(KfObjectBaseNames::GetBaseNameAsQString(StaticTypeInfoOf<KfOoCueSynthTrack>(), wave),
              QString("Track_se_001"));
    EXPECT_EQ(KfObjectBaseNames::GetBaseName(StaticTypeInfoOf<KfOoTaven>(), 2), "Automation");
}

TEST(KfObjectBaseNames, DiagnosticsGoToStandardErrorWithoutLineEnd)
{
    const struct {
        const TypeInfo& type;
        int kind;
        std::string diagnostic;
    } cases[] = {
        {StaticTypeInfoOf<KfOoTavenGraph>(), -1,
         "[KfObjectBaseNames::GetBaseName] The ID of the undefined TavenControlGraphType.type=-1"},
        {StaticTypeInfoOf<KfOoTavenLink>(), -1,
         "[KfObjectBaseNames::GetBaseName] Failed to create the base name of KfOoTavenLink. refObject is null."},
        {StaticTypeInfoOf<KfOoCueSynthWaveform>(), -1,
         "[KfObjectBaseNames::GetBaseName] Failed to create the base name of KfOoCueSynthWaveform. refObject is "
         "null."},
    };
    for (const auto& row : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(KfObjectBaseNames::GetBaseName(row.type, nullptr, row.kind), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.diagnostic);
    }
}

} // namespace
