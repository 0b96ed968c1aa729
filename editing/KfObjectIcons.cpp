#include "editing/KfObjectIcons.h"

#include <iterator>
#include <unordered_map>
#include <utility>

#include "editing/KfEditingUtility.h"
#include "model/KfOoEncodeJob.h"
#include "project/KfModelIncludes.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

namespace {

constexpr const char* kImageFolder = "kestoobjects/images/";
constexpr const char* kCueImage = "icon_cuesynthcue.png";

struct IconRow {
    const char* file;
    std::vector<TypeInfo> classes;
};

template <class... T>
std::vector<TypeInfo> Classes()
{
    return {TypeInfoOf<T>()...};
}

// One row per image, with every class that shows it. KfOoCueSynthCue has no
// row: its image follows its kind.
const std::vector<IconRow>& IconRows()
{
    static const std::vector<IconRow> rows = {
        {"icon_actionautomationstart.png", Classes<KfOoActionAutomationStart>()},
        {"icon_dspsettingsnapshot.png", Classes<KfOoActionApplyDspBusSnapshot, KfOoDspSettingSnapshot>()},
        {"icon_blockAction.png", Classes<KfOoActionNextDestinationBlock>()},
        {"icon_actionvibreleffect.png", Classes<KfOoActionHapticTsEffect, KfOoActionVibrelEffect>()},
        {"icon_actionvibrelstop.png", Classes<KfOoActionVibrelStop>()},
        {"icon_actionmute.png", Classes<KfOoActionMute>()},
        {"icon_actionpause.png", Classes<KfOoActionPause>()},
        {"icon_actionplaybackparam.png", Classes<KfOoActionPlaybackParam>()},
        {"icon_actionplayerfader.png", Classes<KfOoActionPlayerFader>()},
        {"icon_actionresume.png", Classes<KfOoActionResume>()},
        {"icon_actionsetglobalreferencelabel.png", Classes<KfOoActionSetGlobalReferenceLabel>()},
        {"icon_actionsetselectorlabel.png", Classes<KfOoActionSetSelectorLabel>()},
        {"icon_actionstart.png", Classes<KfOoActionStart>()},
        {"icon_actionstop.png", Classes<KfOoActionStop>()},
        {"icon_midiccaction.png", Classes<KfOoActionMIDICC>()},
        {"icon_midipcaction.png", Classes<KfOoActionMIDIProgramChange>()},
        {"icon_stopaction.png", Classes<KfOoStopAction>()},
        {"icon_parammonitoringaction.png", Classes<KfOoParameterAction>()},
        {"icon_playeractionbase.png", Classes<KfOoPlayerActionBase>()},
        {"icon_taven.png", Classes<KfOoTaven>()},
        {"icon_tavencontrol.png", Classes<KfOoTavenControl>()},
        {"icon_tavengraph.png", Classes<KfOoTavenGraph>()},
        {"icon_tavenlink.png", Classes<KfOoTavenLink>()},
        {"icon_mixer_taven.png", Classes<KfOoMixerTaven>()},
        {"icon_kestoforgev2root.png", Classes<KfOoKestoForgeV2Root>()},
        {"icon_projectv2.png", Classes<KfOoProjectV2>()},
        {"icon_beatsynctrack.png", Classes<KfOoBeatSync>()},
        {"icon_beatsyncparam.png", Classes<KfOoBeatSyncParam>()},
        {"icon_beatsynclabel.png", Classes<KfOoBeatSyncLabel>()},
        {"icon_block.png", Classes<KfOoBlock>()},
        {"icon_blockdest.png", Classes<KfOoBlockDest>()},
        {"icon_blockdestfolder.png", Classes<KfOoBlockDestFolder>()},
        {"icon_bookmark.png", Classes<KfOoBookMark>()},
        {"icon_bookmarkfolder.png", Classes<KfOoBookMarkFolder>()},
        {"icon_category.png", Classes<KfOoCategory>()},
        {"icon_categorygroup.png", Classes<KfOoCategoryGroup>()},
        {"icon_subfolder.png", Classes<KfOoCueFolder, KfOoWaveformSubFolder>()},
        {"icon_cuefolderprivate.png", Classes<KfOoCueFolderPrivate>()},
        {"icon_cuesheet.png", Classes<KfOoCueSheet>()},
        {"icon_cuesynthactiontrack.png", Classes<KfOoCueSynthActionTrack, KfOoCueSynthMixerActionTrack>()},
        {"icon_cuesynthvibrelactiontrack.png", Classes<KfOoCueSynthVibrelActionTrack>()},
        {"icon_cuesynthplayeractiontrack.png", Classes<KfOoCueSynthPlayerActionTrack>()},
        {"icon_cuesynthselectoractiontrack.png", Classes<KfOoCueSynthSelectorActionTrack>()},
        {"icon_cuesynthexternalsynthlink.png", Classes<KfOoCueSynthExternalSynthLink>()},
        {"icon_cuesynthlink.png", Classes<KfOoCueSynthLink>()},
        {"icon_cuesynthsoundgenerator.png", Classes<KfOoCueSynthSoundGenerator>()},
        {"icon_cuesynthsubsynth.png", Classes<KfOoCueSynthSubSynth>()},
        {"icon_cuesynthtrack.png", Classes<KfOoCueSynthTrack, KfOoCueSynthMIDITrack>()},
        {"icon_cuesynthwaveform.png", Classes<KfOoCueSynthWaveform>()},
        {"icon_cuesynthwaveformfade.png", Classes<KfOoCueSynthWaveformFade>()},
        {"icon_cuesynthwaveformtrimmer.png", Classes<KfOoCueSynthWaveformTrimmer>()},
        {"icon_dspbus.png", Classes<KfOoDspBus>()},
        {"icon_dspmasterbus.png", Classes<KfOoDspBusMaster>()},
        {"icon_dspbuslink.png", Classes<KfOoDspBusLink>()},
        {"icon_dspsetting.png", Classes<KfOoDspSetting>()},
        {"icon_encodejob.png", Classes<KfOoEncodeJob>()},
        {"icon_encodejobparam.png",
         Classes<KfOoEncodeJobParamInsertSilenceIntro, KfOoEncodeJobParamInsertSilenceOutro, KfOoEncodeJobParamTrim>()},
        {"icon_gamevariable.png", Classes<KfOoGameVariable>()},
        {"icon_languagesetting.png", Classes<KfOoLanguageSetting>()},
        {"icon_materialinfofile.png", Classes<KfOoMaterialInfoFile>()},
        {"icon_materialsoundgenerator.png", Classes<KfOoMaterialSoundGenerator>()},
        {"icon_outputport.png", Classes<KfOoOutputPort>()},
        {"icon_paramnativesoundrenderer.png", Classes<KfOoParamNativeSoundRenderer>()},
        {"icon_paramsoundrenderer.png", Classes<KfOoParamSoundRenderer>()},
        {"icon_parampallet.png", Classes<KfOoParamPallet, KfOoParam, KfOoParamOutputKsrRackNum, KfOoParamPlayerFader,
                                         KfOoParamSoundRendererBase>()},
        {"icon_kavun.png", Classes<KfOoKavun>()},
        {"icon_selector.png", Classes<KfOoSelector>()},
        {"icon_selectorlabel.png", Classes<KfOoSelectorLabel>()},
        {"icon_speakersetting.png", Classes<KfOoSpeakerSetting>()},
        {"icon_speakersettingfolder.png", Classes<KfOoSpeakerSettingFolder>()},
        {"icon_switchvariable.png", Classes<KfOoSwitchVariable>()},
        {"icon_syncparam.png", Classes<KfOoSyncParam>()},
        {"icon_tracktransitionpattern.png", Classes<KfOoTrackTransitionPattern>()},
        {"icon_usersettings.png", Classes<KfOoUserSettings>()},
        {"icon_voicelimitgroup.png", Classes<KfOoVoiceLimitGroup>()},
        {"icon_voicepool.png", Classes<KfOoVoicePool>()},
        {"icon_waveform.png", Classes<KfOoWaveform>()},
        {"icon_workunit.png", Classes<KfOoWorkUnit>()},
        {"icon_workunitfile.png", Classes<KfOoWorkUnitFile>()},
        {"icon_globalfolder.png",
         Classes<KfOoTavenControlFolder, KfOoBusMapFolder, KfOoBusMapRootFolder, KfOoBeatSyncLabelFolder,
                 KfOoCategoryFolder, KfOoDspSettingFolder, KfOoGameVariableFolder, KfOoGlobalTavenFolder,
                 KfOoGlobalFolder, KfOoLanguageSettingFolder, KfOoKavunFolder, KfOoOutputPortFolder,
                 KfOoSelectorFolder, KfOoTargetConfigFolder, KfOoVoiceLimitGroupFolder, KfOoVoicePoolFolder>()},
        {"icon_userfolder.png",
         Classes<KfOoCueSheetFolder, KfOoCueSheetSubFolder, KfOoMaterialInfoFolder, KfOoReferenceTavenFolder,
                 KfOoReferenceFolder, KfOoWaveformFolder, KfOoWorkUnitFolder, KfOoWorkUnitSubFolder>()},
        {"icon_targetconfig.png", Classes<KfOoTargetConfigXboxOne, KfOoTargetConfigPs4>()},
        {"icon_targetconfig_sp.png", Classes<KfOoTargetConfigAndroid, KfOoTargetConfigiPhone>()},
        {"icon_targetconfig_mb.png", Classes<KfOoTargetConfigSwitch>()},
        {"icon_targetconfig_pc.png", Classes<KfOoTargetConfigBase, KfOoTargetConfigMacOSX, KfOoTargetConfigPc,
                                             KfOoTargetConfigPublic, KfOoTargetConfigWebGl>()},
        {"icon_busmap.png", Classes<KfOoBusMap, KfOoBusMapTavenGraph, KfOoBusMapOld>()},
        {"icon_marker.png", Classes<KfOoEventBase, KfOoEventCallback, KfOoEventLoop, KfOoEventOff, KfOoEventOn,
                                    KfOoEventSequenceEndForKavun>()},
        {"icon_soundinstrumentsfolder.png",
         Classes<KfOoSoundInstrumentFolder, KfOoSoundProgramBankFolder, KfOoSoundProgramFolder>()},
        {"icon_spbank.png", Classes<KfOoSoundProgramBank>()},
        {"icon_soundprogram.png", Classes<KfOoSoundProgram>()},
        {"icon_soundprogramkeygroup.png", Classes<KfOoSoundProgramKeyGroup>()},
    };
    return rows;
}

// Cue kinds 1 to 7 have images of their own; every other kind the plain one.
constexpr const char* kCueKindImages[] = {
    "icon_cuesynthcue_sequential.png",      "icon_cuesynthcue_shuffle.png",
    "icon_cuesynthcue_random.png",          "icon_cuesynthcue_random_norepeat.png",
    "icon_cuesynthcue_switch.png",          "icon_cuesynthcue_combo_sequential.png",
    "icon_cuesynthcue_tracktransition.png",
};

using IconTable = std::unordered_map<TypeInfo, const char*, TypeInfoHash>;

// Filled on first use behind the static's one-time initialisation; read only
// afterwards.
const IconTable& ClassIcons()
{
    static const IconTable table = [] {
        IconTable built;
        for (const IconRow& row : IconRows())
            for (const TypeInfo& type : row.classes)
                built.emplace(type, row.file);
        return built;
    }();
    return table;
}

std::string ImagePath(const char* file)
{
    return std::string(kImageFolder) + file;
}

bool IsCurrentBusMap(const Selka2Object* busMap)
{
    const Selka2Object* root = busMap;
    while (root->GetParent())
        root = root->GetParent();
    const auto* settings = FindChildObject<KfOoUserSettings>(root, false, false);
    return settings && settings->GetCurrentBusMap() == busMap;
}

} // namespace

std::string GetObjectTypeIconPath(const TypeInfo& type, int cueKind)
{
    if (type == TypeInfoOf<KfOoCueSynthCue>()) {
        constexpr int kinds = static_cast<int>(std::size(kCueKindImages));
        return ImagePath(cueKind >= 1 && cueKind <= kinds ? kCueKindImages[cueKind - 1] : kCueImage);
    }
    const IconTable& table = ClassIcons();
    const auto found = table.find(type);
    return found == table.end() ? std::string() : ImagePath(found->second);
}

std::string GetObjectIconPath(const Selka2Object* object)
{
    if (!object)
        return std::string();
    const TypeInfo& type = object->GetTypeInfo();
    const int cueKind = type == TypeInfoOf<KfOoCueSynthCue>()
                            ? static_cast<int>(static_cast<const KfOoCueSynthCue*>(object)->GetSynthType())
                            : -1;
    std::string path = GetObjectTypeIconPath(type, cueKind);
    if (type == TypeInfoOf<KfOoBusMap>() && IsCurrentBusMap(object)) {
        const std::size_t png = path.find(".png");
        if (png != std::string::npos)
            path.replace(png, 4, "_current.png");
    }
    return path;
}

const std::vector<std::string>& GetAllObjectIconPaths()
{
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> all;
        for (const IconRow& row : IconRows())
            all.push_back(ImagePath(row.file));
        all.push_back(ImagePath(kCueImage));
        for (const char* file : kCueKindImages)
            all.push_back(ImagePath(file));
        all.push_back(ImagePath("icon_busmap_current.png"));
        return all;
    }();
    return paths;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
