#include "editing/KfObjectIcons.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "model/KfOoEncodeJob.h"
#include "project/KfModelIncludes.h"
#include "tests/editing/EditingTestTree.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfo;
using Qivx::TypeInfoOf;

struct IconCase {
    TypeInfo type;
    int cueKind;
    const char* file;  // empty for no icon
};

template <class T>
IconCase Case(const char* file, int cueKind = -1)
{
    return {TypeInfoOf<T>(), cueKind, file};
}

TEST(KfObjectIconsTest, ClassAndCueKindGiveTheImageOfTheirRow)
{
    const IconCase cases[] = {
        Case<KfOoActionAutomationStart>("icon_actionautomationstart.png"),
        Case<KfOoActionApplyDspBusSnapshot>("icon_dspsettingsnapshot.png"),
        Case<KfOoDspSettingSnapshot>("icon_dspsettingsnapshot.png"),
        Case<KfOoActionNextDestinationBlock>("icon_blockAction.png"),
        Case<KfOoActionHapticTsEffect>("icon_actionvibreleffect.png"),
        Case<KfOoActionVibrelEffect>("icon_actionvibreleffect.png"),
        Case<KfOoActionVibrelStop>("icon_actionvibrelstop.png"),
        Case<KfOoActionMute>("icon_actionmute.png"),
        Case<KfOoActionPause>("icon_actionpause.png"),
        Case<KfOoActionPlaybackParam>("icon_actionplaybackparam.png"),
        Case<KfOoActionPlayerFader>("icon_actionplayerfader.png"),
        Case<KfOoActionResume>("icon_actionresume.png"),
        Case<KfOoActionSetGlobalReferenceLabel>("icon_actionsetglobalreferencelabel.png"),
        Case<KfOoActionSetSelectorLabel>("icon_actionsetselectorlabel.png"),
        Case<KfOoActionStart>("icon_actionstart.png"),
        Case<KfOoActionStop>("icon_actionstop.png"),
        Case<KfOoActionMIDICC>("icon_midiccaction.png"),
        Case<KfOoActionMIDIProgramChange>("icon_midipcaction.png"),
        Case<KfOoStopAction>("icon_stopaction.png"),
        Case<KfOoParameterAction>("icon_parammonitoringaction.png"),
        Case<KfOoPlayerActionBase>("icon_playeractionbase.png"),
        Case<KfOoTaven>("icon_taven.png"),
        Case<KfOoTavenControl>("icon_tavencontrol.png"),
        Case<KfOoTavenGraph>("icon_tavengraph.png"),
        Case<KfOoTavenLink>("icon_tavenlink.png"),
        Case<KfOoMixerTaven>("icon_mixer_taven.png"),
        Case<KfOoKestoForgeV2Root>("icon_kestoforgev2root.png"),
        Case<KfOoProjectV2>("icon_projectv2.png"),
        Case<KfOoBeatSync>("icon_beatsynctrack.png"),
        Case<KfOoBeatSyncParam>("icon_beatsyncparam.png"),
        Case<KfOoBeatSyncLabel>("icon_beatsynclabel.png"),
        Case<KfOoBlock>("icon_block.png"),
        Case<KfOoBlockDest>("icon_blockdest.png"),
        Case<KfOoBlockDestFolder>("icon_blockdestfolder.png"),
        Case<KfOoBookMark>("icon_bookmark.png"),
        Case<KfOoBookMarkFolder>("icon_bookmarkfolder.png"),
        Case<KfOoCategory>("icon_category.png"),
        Case<KfOoCategoryGroup>("icon_categorygroup.png"),
        Case<KfOoCueFolder>("icon_subfolder.png"),
        Case<KfOoWaveformSubFolder>("icon_subfolder.png"),
        Case<KfOoCueFolderPrivate>("icon_cuefolderprivate.png"),
        Case<KfOoCueSheet>("icon_cuesheet.png"),
        Case<KfOoCueSynthCue>("icon_cuesynthcue.png", -1),
        Case<KfOoCueSynthCue>("icon_cuesynthcue.png", 0),
        Case<KfOoCueSynthCue>("icon_cuesynthcue_sequential.png", 1),
        Case<KfOoCueSynthCue>("icon_cuesynthcue_shuffle.png", 2),
        Case<KfOoCueSynthCue>("icon_cuesynthcue_random.png", 3),
        Case<KfOoCueSynthCue>("icon_cuesynthcue_random_norepeat.png", 4),
        Case<KfOoCueSynthCue>("icon_cuesynthcue_switch.png", 5),
        Case<KfOoCueSynthCue>("icon_cuesynthcue_combo_sequential.png", 6),
        Case<KfOoCueSynthCue>("icon_cuesynthcue_tracktransition.png", 7),
        Case<KfOoCueSynthCue>("icon_cuesynthcue.png", 8),
        Case<KfOoCueSynthActionTrack>("icon_cuesynthactiontrack.png"),
        Case<KfOoCueSynthMixerActionTrack>("icon_cuesynthactiontrack.png"),
        Case<KfOoCueSynthVibrelActionTrack>("icon_cuesynthvibrelactiontrack.png"),
        Case<KfOoCueSynthPlayerActionTrack>("icon_cuesynthplayeractiontrack.png"),
        Case<KfOoCueSynthSelectorActionTrack>("icon_cuesynthselectoractiontrack.png"),
        Case<KfOoCueSynthExternalSynthLink>("icon_cuesynthexternalsynthlink.png"),
        Case<KfOoCueSynthLink>("icon_cuesynthlink.png"),
        Case<KfOoCueSynthSoundGenerator>("icon_cuesynthsoundgenerator.png"),
        Case<KfOoCueSynthSubSynth>("icon_cuesynthsubsynth.png"),
        Case<KfOoCueSynthTrack>("icon_cuesynthtrack.png"),
        Case<KfOoCueSynthMIDITrack>("icon_cuesynthtrack.png"),
        Case<KfOoCueSynthWaveform>("icon_cuesynthwaveform.png"),
        Case<KfOoCueSynthWaveformFade>("icon_cuesynthwaveformfade.png"),
        Case<KfOoCueSynthWaveformTrimmer>("icon_cuesynthwaveformtrimmer.png"),
        Case<KfOoDspBus>("icon_dspbus.png"),
        Case<KfOoDspBusMaster>("icon_dspmasterbus.png"),
        Case<KfOoDspBusLink>("icon_dspbuslink.png"),
        Case<KfOoDspSetting>("icon_dspsetting.png"),
        Case<KfOoEncodeJob>("icon_encodejob.png"),
        Case<KfOoEncodeJobParamInsertSilenceIntro>("icon_encodejobparam.png"),
        Case<KfOoEncodeJobParamTrim>("icon_encodejobparam.png"),
        Case<KfOoGameVariable>("icon_gamevariable.png"),
        Case<KfOoLanguageSetting>("icon_languagesetting.png"),
        Case<KfOoMaterialInfoFile>("icon_materialinfofile.png"),
        Case<KfOoMaterialSoundGenerator>("icon_materialsoundgenerator.png"),
        Case<KfOoOutputPort>("icon_outputport.png"),
        Case<KfOoParamNativeSoundRenderer>("icon_paramnativesoundrenderer.png"),
        Case<KfOoParamSoundRenderer>("icon_paramsoundrenderer.png"),
        Case<KfOoParamPallet>("icon_parampallet.png"),
        Case<KfOoParamPlayerFader>("icon_parampallet.png"),
        Case<KfOoKavun>("icon_kavun.png"),
        Case<KfOoSelector>("icon_selector.png"),
        Case<KfOoSelectorLabel>("icon_selectorlabel.png"),
        Case<KfOoSpeakerSetting>("icon_speakersetting.png"),
        Case<KfOoSpeakerSettingFolder>("icon_speakersettingfolder.png"),
        Case<KfOoSwitchVariable>("icon_switchvariable.png"),
        Case<KfOoSyncParam>("icon_syncparam.png"),
        Case<KfOoTrackTransitionPattern>("icon_tracktransitionpattern.png"),
        Case<KfOoUserSettings>("icon_usersettings.png"),
        Case<KfOoVoiceLimitGroup>("icon_voicelimitgroup.png"),
        Case<KfOoVoicePool>("icon_voicepool.png"),
        Case<KfOoWaveform>("icon_waveform.png"),
        Case<KfOoWorkUnit>("icon_workunit.png"),
        Case<KfOoWorkUnitFile>("icon_workunitfile.png"),
        Case<KfOoTavenControlFolder>("icon_globalfolder.png"),
        Case<KfOoVoicePoolFolder>("icon_globalfolder.png"),
        Case<KfOoCueSheetFolder>("icon_userfolder.png"),
        Case<KfOoWorkUnitSubFolder>("icon_userfolder.png"),
        Case<KfOoTargetConfigPs4>("icon_targetconfig.png"),
        Case<KfOoTargetConfigiPhone>("icon_targetconfig_sp.png"),
        Case<KfOoTargetConfigSwitch>("icon_targetconfig_mb.png"),
        Case<KfOoTargetConfigBase>("icon_targetconfig_pc.png"),
        Case<KfOoTargetConfigWebGl>("icon_targetconfig_pc.png"),
        Case<KfOoBusMap>("icon_busmap.png"),
        Case<KfOoBusMapOld>("icon_busmap.png"),
        Case<KfOoEventBase>("icon_marker.png"),
        Case<KfOoEventSequenceEndForKavun>("icon_marker.png"),
        Case<KfOoSoundProgramFolder>("icon_soundinstrumentsfolder.png"),
        Case<KfOoSoundProgramBank>("icon_spbank.png"),
        Case<KfOoSoundProgram>("icon_soundprogram.png"),
        Case<KfOoSoundProgramKeyGroup>("icon_soundprogramkeygroup.png"),
        // Matched exactly: a derived class without a row has no icon.
        Case<KfOoCueSynthInstrumentPluginTrack>(""),
        Case<KfOoDspFxReverb>(""),
    };
    for (const IconCase& c : cases) {
        const std::string expected = *c.file ? std::string("kestoobjects/images/") + c.file : std::string();
        EXPECT_EQ(GetObjectTypeIconPath(c.type, c.cueKind), expected) << c.file << " kind " << c.cueKind;
    }
}

TEST(KfObjectIconsTest, EveryPathIsListedOnceForTheResources)
{
    const auto& paths = GetAllObjectIconPaths();
    const std::set<std::string> distinct(paths.begin(), paths.end());
    EXPECT_EQ(distinct.size(), paths.size());
    EXPECT_TRUE(distinct.count("kestoobjects/images/icon_busmap_current.png"));
    EXPECT_TRUE(distinct.count("kestoobjects/images/icon_cuesynthcue_random_norepeat.png"));
}

TEST(KfObjectIconsTest, ObjectsFollowTheirCueKindAndTheCurrentBusMap)
{
    QivTest::CueSheetTree tree;
    tree.cue->SetSynthType(KfOoCueSynth::SynthType::SynthRandomNoRepeat);
    EXPECT_EQ(GetObjectIconPath(tree.cue), "kestoobjects/images/icon_cuesynthcue_random_norepeat.png");
    tree.cue->SetSynthType(KfOoCueSynth::SynthType::SynthPolyphonic);
    EXPECT_EQ(GetObjectIconPath(tree.cue), "kestoobjects/images/icon_cuesynthcue.png");

    auto* root = tree.tree.Root();
    auto* settings = tree.tree.Add<KfOoUserSettings>(root, "UserSettings");
    auto* folder = tree.tree.GlobalFolder<KfOoBusMapFolder>();
    auto* current = tree.tree.Add<KfOoBusMap>(folder, "Current");
    auto* other = tree.tree.Add<KfOoBusMap>(folder, "Other");
    settings->SetCurrentBusMap(current);
    EXPECT_EQ(GetObjectIconPath(current), "kestoobjects/images/icon_busmap_current.png");
    EXPECT_EQ(GetObjectIconPath(other), "kestoobjects/images/icon_busmap.png");
    settings->SetCurrentBusMap(nullptr);
    EXPECT_EQ(GetObjectIconPath(nullptr), "");
}

} // namespace
