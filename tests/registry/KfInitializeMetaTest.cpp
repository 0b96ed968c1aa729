#include "registry/KfInitializeMeta.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FrameworkError.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/xml/Selka2XmlDeSerializer.h"
#include "model/KfModelClasses.h"
#include "model/KfOoAction.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoBase.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoProject.h"
#include "model/KfOoTrack.h"
#include "model/KfOoVoiceParam.h"
#include "registry/KfPropertyCategories.h"
#include "registry/KfRegisterAllClasses.h"
#include "registry/metadata/MetaKfOoBase.h"
#include "tests/registry/KfMetaTestEnvironment.h"
#include "tests/support/FixturePath.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas;
using Qivx::TypeInfo;
using Qivx::TypeInfoOf;
using Qivx::Selka::Selka2Object;
using QivTest::OwnedTree;

namespace {

class InitializeMetaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QivTest::InitializeMetaOnce(); }
};

// The classes' registrations in the order in which start-up calls them.
const char* const kRegistrationOrder[] = {
        "MetaKfOoActionApplyDspBusSnapshot_Register", "MetaKfOoActionAutomationStart_Register",
        "MetaKfOoActionBase_Register", "MetaKfOoActionNextDestinationBlock_Register",
        "MetaKfOoActionHapticTsEffect_Register", "MetaKfOoActionVibrelBase_Register",
        "MetaKfOoActionVibrelEffect_Register", "MetaKfOoActionVibrelEffectBase_Register",
        "MetaKfOoActionVibrelStop_Register", "MetaKfOoActionMute_Register", "MetaKfOoActionPause_Register",
        "MetaKfOoActionPlaybackParam_Register", "MetaKfOoActionPlayerFader_Register",
        "MetaKfOoActionResume_Register", "MetaKfOoActionSetGlobalReferenceLabel_Register",
        "MetaKfOoActionApplyDspBusSnapshot_Register", "MetaKfOoActionSetSelectorLabel_Register",
        "MetaKfOoActionStart_Register", "MetaKfOoActionStop_Register", "MetaKfOoTaven_Register",
        "MetaKfOoTavenControl_Register", "MetaKfOoTavenControlFolder_Register", "MetaKfOoTavenGraph_Register",
        "MetaKfOoTavenLink_Register", "MetaKfOoTavenPoint_Register", "MetaKfOoKsfgUserFile_Register",
        "MetaKfOoKsfgUserSelka_Register", "MetaKfOoKsfgUserSelkaGroup_Register",
        "MetaKfOoKestoForgeV2Root_Register", "MetaKfOoBase_Register", "MetaKfOoBaseFolder_Register",
        "MetaKfOoBasePreset_Register", "MetaKfOoBasePresetFolder_Register", "MetaKfOoBeatSync_Register",
        "MetaKfOoBeatSyncParam_Register", "MetaKfOoBlock_Register", "MetaKfOoBlockDest_Register",
        "MetaKfOoBlockDestFolder_Register", "MetaKfOoBookMark_Register", "MetaKfOoBookMarkFolder_Register",
        "MetaKfOoBuildCueInfo_Register", "MetaKfOoBusMap_Register", "MetaKfOoBusMapTavenGraph_Register",
        "MetaKfOoBusMapCustom_Register", "MetaKfOoBusMapFolder_Register", "MetaKfOoBusMapOld_Register",
        "MetaKfOoBusMapRootFolder_Register", "MetaKfOoCategory_Register", "MetaKfOoCategoryFolder_Register",
        "MetaKfOoCategoryGroup_Register", "MetaKfOoCueFolder_Register", "MetaKfOoCueFolderPrivate_Register",
        "MetaKfOoCueSheet_Register", "MetaKfOoCueSheetFolder_Register", "MetaKfOoCueSheetSubFolder_Register",
        "MetaKfOoCueSynth_Register", "MetaKfOoCueSynthActionTrack_Register",
        "MetaKfOoCueSynthActionTrackBase_Register", "MetaKfOoCueSynthCue_Register",
        "MetaKfOoCueSynthExternalSynthLink_Register", "MetaKfOoCueSynthVibrelActionTrack_Register",
        "MetaKfOoCueSynthInstrumentPluginTrack_Register", "MetaKfOoCueSynthLink_Register",
        "MetaKfOoCueSynthLinkBase_Register", "MetaKfOoCueSynthPlayerActionTrack_Register",
        "MetaKfOoCueSynthSelectorActionTrack_Register", "MetaKfOoCueSynthMixerActionTrack_Register",
        "MetaKfOoCueSynthSoundGenerator_Register", "MetaKfOoCueSynthSubSynth_Register",
        "MetaKfOoCueSynthTrack_Register", "MetaKfOoCueSynthWaveform_Register",
        "MetaKfOoCueSynthWaveformFade_Register", "MetaKfOoCueSynthWaveformParameterBase_Register",
        "MetaKfOoCueSynthWaveformTrimmer_Register", "MetaKfOoDefaultValuePreset_Register",
        "MetaKfOoDspBus_Register", "MetaKfOoDspBusLink_Register", "MetaKfOoDspBusMaster_Register",
        "MetaKfOoDspFx32BandEQ_Register", "MetaKfOoDspFx32BandEQFilter_Register",
        "MetaKfOoDspFxAmplitudeAnalyzer_Register", "MetaKfOoDspFxBandpass_Register", "MetaKfOoDspFxBase_Register",
        "MetaKfOoDspFxBiquad_Register", "MetaKfOoDspFxBitCrusher_Register", "MetaKfOoDspFxChorus_Register",
        "MetaKfOoDspFxComp_Register", "MetaKfOoDspFxCustomPlugin_Register", "MetaKfOoDspFxCustomPluginKsr_Register",
        "MetaKfOoDspFxDelay_Register", "MetaKfOoDspFxDistortion_Register", "MetaKfOoDspFxEcho_Register",
        "MetaKfOoDspFxEQ_Register", "MetaKfOoDspFxFlanger_Register",
        "MetaKfOoDspFxHeadphoneVirtualSurround_Register", "MetaKfOoDspFxI3DL2Reverb_Register",
        "MetaKfOoDspFxLimiter_Register", "MetaKfOoDspFxMatrix_Register", "MetaKfOoDspFxMatrix16_Register",
        "MetaKfOoDspFxMultiTapDelay_Register", "MetaKfOoDspFxParamBase_Register", "MetaKfOoDspFxPhaser_Register",
        "MetaKfOoDspFxPitchShifter_Register", "MetaKfOoDspFxReverb_Register",
        "MetaKfOoDspFxSideChainInput_Register", "MetaKfOoDspFxSurrounder_Register", "MetaKfOoDspFxMidSide_Register",
        "MetaKfOoDspFxBusBufferPool_Register", "MetaKfOoDspFxChannelSplitEQ_Register",
        "MetaKfOoDspFxChannelSplitEQFilter_Register", "MetaKfOoDspFxTgtBase_Register",
        "MetaKfOoDspSetting_Register", "MetaKfOoDspSettingFolder_Register", "MetaKfOoDspSettingSnapshot_Register",
        "MetaKfOoEncodeJob_Register", "MetaKfOoEncodeJobParamBase_Register",
        "MetaKfOoEncodeJobParamInsertSilenceIntro_Register", "MetaKfOoEncodeJobParamInsertSilenceOutro_Register",
        "MetaKfOoEncodeJobParamTrim_Register", "MetaKfOoEventBase_Register", "MetaKfOoEventCallback_Register",
        "MetaKfOoEventLoop_Register", "MetaKfOoEventOff_Register", "MetaKfOoEventOn_Register",
        "MetaKfOoEventSequenceEndForKavun_Register", "MetaKfOoGameVariable_Register",
        "MetaKfOoGameVariableFolder_Register", "MetaKfOoGlobalTavenFolder_Register",
        "MetaKfOoGlobalFolder_Register", "MetaKfOoInstrumentNoteEvent_Register", "MetaKfOoLanguageSetting_Register",
        "MetaKfOoLanguageSettingFolder_Register", "MetaKfOoListPaneDisplayItemSettings_Register",
        "MetaKfOoListPaneDisplayItemSettingsFolder_Register", "MetaKfOoListPaneSettings_Register",
        "MetaKfOoMaterial_Register", "MetaKfOoMaterialInfoFile_Register", "MetaKfOoMaterialInfoFolder_Register",
        "MetaKfOoMaterialSoundGenerator_Register", "MetaKfOoMidiAssignSettings_Register",
        "MetaKfOoMidiObject_Register", "MetaKfOoMidiSettings_Register", "MetaKfOoMixerTaven_Register",
        "MetaKfOoMixerTavenGraph_Register", "MetaKfOoOscillator_Register", "MetaKfOoOutputPort_Register",
        "MetaKfOoOutputPortFolder_Register", "MetaKfOoParam_Register", "MetaKfOoParamBase_Register",
        "MetaKfOoParamNativeSoundRenderer_Register", "MetaKfOoParamOutputKsrRackNum_Register",
        "MetaKfOoParamPallet_Register", "MetaKfOoParamPlayerFader_Register", "MetaKfOoParamSoundRenderer_Register",
        "MetaKfOoParamSoundRendererBase_Register", "MetaKfOoPlayerActionBase_Register",
        "MetaKfOoPluginAutomationGraph_Register", "MetaKfOoProjectV2_Register", "MetaKfOoPreviewConfig_Register",
        "MetaKfOoKavun_Register", "MetaKfOoKavunFolder_Register", "MetaKfOoReferenceTavenFolder_Register",
        "MetaKfOoReferenceFolder_Register", "MetaKfOoSelector_Register", "MetaKfOoActionSelectorBase_Register",
        "MetaKfOoActionMixerBase_Register", "MetaKfOoSelectorFolder_Register", "MetaKfOoSelectorLabel_Register",
        "MetaKfOoSpeakerSetting_Register", "MetaKfOoSpeakerSettingFolder_Register",
        "MetaKfOoSwitchVariable_Register", "MetaKfOoSyncParam_Register", "MetaKfOoTargetConfigAndroid_Register",
        "MetaKfOoTargetConfigBase_Register", "MetaKfOoTargetConfigFolder_Register",
        "MetaKfOoTargetConfigiPhone_Register", "MetaKfOoTargetConfigMacOSX_Register",
        "MetaKfOoTargetConfigPc_Register", "MetaKfOoTargetConfigPs4_Register",
        "MetaKfOoTargetConfigPublic_Register", "MetaKfOoTargetConfigSwitch_Register",
        "MetaKfOoTargetConfigWebGl_Register", "MetaKfOoTargetConfigXboxOne_Register",
        "MetaKfOoTargetPreviewSettingAndroid_Register", "MetaKfOoTargetPreviewSettingBase_Register",
        "MetaKfOoTargetPreviewSettingDefault_Register", "MetaKfOoTargetPreviewSettingFolder_Register",
        "MetaKfOoTargetPreviewSettingiPhone_Register", "MetaKfOoTargetPreviewSettingMap_Register",
        "MetaKfOoTargetPreviewSettingMapFolder_Register", "MetaKfOoTargetPreviewSettingPc_Register",
        "MetaKfOoTargetPreviewSettingPs4_Register", "MetaKfOoTargetPreviewSettingPublic_Register",
        "MetaKfOoTargetPreviewSettingSwitch_Register", "MetaKfOoTargetPreviewSettingWebGl_Register",
        "MetaKfOoTargetPreviewSettingXboxOne_Register", "MetaKfOoToolConfig_Register",
        "MetaKfOoTrackTransitionPattern_Register", "MetaKfOoUserSettings_Register",
        "MetaKfOoVoiceLimitGroup_Register", "MetaKfOoVoiceLimitGroupFolder_Register", "MetaKfOoVoiceParam_Register",
        "MetaKfOoVoicePool_Register", "MetaKfOoVoicePoolFolder_Register", "MetaKfOoWaveform_Register",
        "MetaKfOoWaveformEncodeParam_Register", "MetaKfOoWaveformEncodeParamCommon_Register",
        "MetaKfOoWaveformFolder_Register", "MetaKfOoWaveformSubFolder_Register",
        "MetaKfOoWaveMarkerTagSetting_Register", "MetaKfOoWorkUnit_Register", "MetaKfOoWorkUnitFile_Register",
        "MetaKfOoWorkUnitFolder_Register", "MetaKfOoWorkUnitSubFolder_Register",
        "MetaIKfOoBusMapReferenceObject_Register", "MetaIKfOoColor_Register", "MetaIKfOoDefaultDspSetting_Register",
        "MetaIKfOoFileInfo_Register", "MetaIKfOoFolder_Register", "MetaIKfOoLinkObjectState_Register",
        "MetaIKfOoOmitable_Register", "MetaIKfOoOwnerBlock_Register", "MetaIKfOoTimebaseParam_Register",
        "MetaIKfOoTom_Register", "MetaIKfOoVersionControl_Register", "MetaIKfOoTimelineParam_Register",
        "MetaKfOoCategoryHolder_Register", "MetaKfOoSoundProgram_Register", "MetaKfOoSoundProgramFolder_Register",
        "MetaKfOoSoundProgramBank_Register", "MetaKfOoSoundProgramKeyGroup_Register",
        "MetaKfOoSoundProgramBankFolder_Register", "MetaKfOoSoundInstrumentFolder_Register",
        "MetaKfOoCueSynthCue_RegisterMidiCue", "MetaKfOoCueSynthMIDITrack_Register",
        "MetaKfOoCueSynthMIDITrackEvent_Register", "MetaKfOoMIDI_Register", "MetaKfOoActionMIDICC_Register",
        "MetaKfOoActionMIDIProgramChange_Register", "MetaKfOoDspFxIRReverb_Register",
        "MetaKfOoIRReverbItem_Register", "MetaKfOoIRReverbItemFolder_Register", "MetaKfOoParameterAction_Register",
        "MetaKfOoParameterActionCondition_Register", "MetaKfOoStopAction_Register",
        "MetaKfOoBeatSyncLabel_Register", "MetaKfOoBeatSyncLabelFolder_Register",
};

TEST_F(InitializeMetaTest, RegistrationCallsFollowTheFixedOrder)
{
    const auto calls = GetRegistrationCalls();
    ASSERT_EQ(calls.size(), std::size(kRegistrationOrder));
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_STREQ(calls[i].name, kRegistrationOrder[i]) << "position " << i + 1;

    // Each class once, but for the two repeated registrations.
    std::unordered_map<TypeInfo, int> registrations;
    for (const KfRegistrationCall& call : calls)
        ++registrations[call.type()];
    EXPECT_EQ(registrations.size(), GetModelClasses().size());
    for (const KfModelClass& row : GetModelClasses()) {
        const bool repeated =
            row.type == TypeInfoOf<KfOoActionApplyDspBusSnapshot>() || row.type == TypeInfoOf<KfOoCueSynthCue>();
        EXPECT_EQ(registrations[row.type], repeated ? 2 : 1) << row.typeName;
    }
    EXPECT_EQ(calls[15].registration, calls[0].registration);
    EXPECT_EQ(calls[233].type(), TypeInfoOf<KfOoCueSynthCue>());

    // Own registrations stand in the table in place of their stand-ins.
    EXPECT_EQ(calls[29].registration, &MetaKfOoBase_Register);
    EXPECT_EQ(calls[30].registration, &MetaKfOoBaseFolder_Register);
}

TEST_F(InitializeMetaTest, EveryClassIsCreatableByItsTypeNameWithAPrototypeOfItsOwn)
{
    for (const KfModelClass& row : GetModelClasses()) {
        SCOPED_TRACE(row.typeName);
        const Qivx::ClassTypeInfo& view = Qivx::GetClassTypeInfo(row.type);
        EXPECT_EQ(view.GetName(), row.typeName);
        EXPECT_EQ(view.GetRecord().baseTypes, row.baseTypes);
        EXPECT_EQ(view.IsInterface(), row.isInterface);
        if (row.isInterface) {
            EXPECT_FALSE(Qivx::Selka::IsObjectCreatable(row.typeName));
            EXPECT_THROW(Qivx::GetPrototype(row.type), Qivx::FrameworkError);
            continue;
        }
        OwnedTree object(Qivx::Selka::CreateObjectByTypeName(row.typeName));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetTypeInfo(), row.type);
        const Selka2Object* prototype = Qivx::GetPrototype(row.type);
        ASSERT_NE(prototype, nullptr);
        EXPECT_EQ(prototype->GetTypeInfo(), row.type);
        EXPECT_EQ(prototype->GetParent(), nullptr);
        EXPECT_EQ(Qivx::GetTypeInfoByName(row.typeName), row.type);
        // The base object's keys resolve on every class that lists it.
        const bool listsBase = std::find(row.baseTypes.begin(), row.baseTypes.end(), TypeInfoOf<KfOoBase>()) !=
                               row.baseTypes.end();
        if (listsBase) {
            EXPECT_TRUE(view.HasField("Comment"));
            EXPECT_TRUE(view.HasField("DisplayToolObjectPath"));
        }
    }
}

TEST_F(InitializeMetaTest, NamesThatAreNoSerializedTypeNameCreateNothing)
{
    for (const char* name : {"Qivx.QivKestoForge.KfCore.KfOoNoSuchClass",
                             // Created by their serialized names only.
                             "Qivx.QivKestoForge.KfCore.KfOoActionApplyDspBusSnapshot",
                             "Qivx.QivKestoForge.KfCore.KfOoBeatSync",
                             // Interfaces are never objects.
                             "Qivx.QivKestoForge.KfCore.IKfOoColor", ""}) {
        EXPECT_EQ(Qivx::Selka::CreateObjectByTypeName(name), nullptr) << name;
        EXPECT_FALSE(Qivx::Selka::IsObjectCreatable(name)) << name;
    }
    OwnedTree snapshot(Qivx::Selka::CreateObjectByTypeName("Qivx.QivKestoForge.KfCore.KfOoActionApplyMixerSnapshot"));
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->GetTypeInfo(), TypeInfoOf<KfOoActionApplyDspBusSnapshot>());
    OwnedTree plain(Qivx::Selka::CreateObjectByTypeName(Selka2Object::kTypeName));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetTypeInfo(), TypeInfoOf<Selka2Object>());
}

TEST_F(InitializeMetaTest, RegisteringAllClassesAgainChangesNothing)
{
    std::vector<std::pair<const Qivx::ClassTypeRecord*, const Selka2Object*>> before;
    for (const KfModelClass& row : GetModelClasses()) {
        before.emplace_back(&Qivx::GetClassTypeInfo(row.type).GetRecord(),
                            row.isInterface ? nullptr : Qivx::GetPrototype(row.type));
    }
    RegisterAllClasses();
    InitializeMeta();
    std::size_t i = 0;
    for (const KfModelClass& row : GetModelClasses()) {
        SCOPED_TRACE(row.typeName);
        EXPECT_EQ(&Qivx::GetClassTypeInfo(row.type).GetRecord(), before[i].first);
        if (!row.isInterface) {
            EXPECT_EQ(Qivx::GetPrototype(row.type), before[i].second);
        }
        ++i;
    }
    EXPECT_EQ(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoBase>()).GetRecord().fields.size(), 8u);
}

TEST_F(InitializeMetaTest, ProjectWithFieldsNotYetRegisteredLoadsWithoutExceptions)
{
    Qivx::Selka::Selka2XmlDeSerializer reader(nullptr);
    testing::internal::CaptureStderr();
    OwnedTree root(reader.Deserialize(QivTest::FixturePath("registry/project_unregistered_fields.xml")));
    const std::string reports = testing::internal::GetCapturedStderr();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(reports, "");

    std::vector<std::pair<std::string, TypeInfo>> objects;
    Selka2Object* top = root->GetFirstChild() ? root->GetFirstChild()->GetFirstChild() : nullptr;
    ASSERT_NE(top, nullptr);
    auto collect = [&](auto& self, Selka2Object* object) -> void {
        objects.emplace_back(object->GetName(), object->GetTypeInfo());
        for (Selka2Object* child = object->GetFirstChild(); child; child = child->GetNextSibling())
            self(self, child);
    };
    collect(collect, top);
    const std::vector<std::pair<std::string, TypeInfo>> expected = {
        {"KestoForge", TypeInfoOf<KfOoKestoForgeV2Root>()},
        {"Sample", TypeInfoOf<KfOoProjectV2>()},
        {"WorkUnits", TypeInfoOf<KfOoWorkUnitFolder>()},
        {"WorkUnit_0", TypeInfoOf<KfOoWorkUnit>()},
        {"CueSheetFolder", TypeInfoOf<KfOoCueSheetFolder>()},
        {"CueSheet_0", TypeInfoOf<KfOoCueSheet>()},
        {"Cue_0", TypeInfoOf<KfOoCueSynthCue>()},
        {"Track_0", TypeInfoOf<KfOoCueSynthTrack>()},
        {"ActionTrack_0", TypeInfoOf<KfOoCueSynthActionTrack>()},
        {"Snapshot", TypeInfoOf<KfOoActionApplyDspBusSnapshot>()},
        {"Global", TypeInfoOf<KfOoGlobalFolder>()},
        {"Folder", TypeInfoOf<KfOoBaseFolder>()},
    };
    EXPECT_EQ(objects, expected);

    // The base object's keys are read into their fields, the others are kept
    // for the next save.
    auto* project = static_cast<KfOoBase*>(top->GetFirstChild());
    EXPECT_EQ(project->GetComment(), "A small project");
    EXPECT_TRUE(static_cast<KfOoBase*>(project->GetFirstChild())->GetExpand());
    auto* sheet = static_cast<KfOoBase*>(Qivx::Selka::FindObjectByPath(
        top, "/KestoForge/Sample/WorkUnits/WorkUnit_0/CueSheetFolder/CueSheet_0"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetComment(), "Voices & effects");
    EXPECT_EQ(sheet->GetExtraAttributes(), (Selka2Object::ExtraAttributes{{"OutputPath", "out/CueSheet_0"}}));
    EXPECT_TRUE(QivTest::XmlRoundTrip(top));
}

// Run in a process of its own, which the leak check ends with a failure when
// anything start-up made outlives the teardown.
TEST(InitializeMetaDeathTest, StartUpAfterTeardownFillsTheRegistriesAgain)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InitializeMeta();
            ShutdownMeta();
            if (Qivx::Selka::IsObjectCreatable(KfOoBase::kTypeName) || TypeInfoOf<KfOoBase>().IsClassRegistered() ||
                !Qivx::Zel2::QivKestoForge::KfAttributes::GetCategoryDisplayInfo(1).empty())
                std::exit(1);
            InitializeMeta();
            if (!Qivx::GetClassTypeInfo(TypeInfoOf<KfOoBaseFolder>()).HasField("Comment") ||
                Qivx::Zel2::QivKestoForge::KfAttributes::GetCategoryDisplayInfo(1) != "Comments")
                std::exit(2);
            ShutdownMeta();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
