#include "registry/metadata/MetaKfOoActionTrack.h"

#include "model/KfOoAction.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoBeatSync.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoTaven.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/metadata/MetaKfOoCueSynthRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;
using namespace SynthKeys;

namespace {

constexpr int kActionCategory = 24;

#define QIV_KF_BUS_SEND_KEYS(N)                                                                              \
    constexpr auto kBusSendExName##N = GetterKey("BusSendExName" #N, &KfOoVoiceParam::GetBusSendExName##N); \
    constexpr auto kBusSendEx##N = AccessorKey("BusSendEx" #N, &KfOoVoiceParam::GetBusSendEx##N,            \
                                               &KfOoVoiceParam::SetBusSendEx##N);
QIV_KF_BUS_SEND_KEYS(0)
QIV_KF_BUS_SEND_KEYS(1)
QIV_KF_BUS_SEND_KEYS(2)
QIV_KF_BUS_SEND_KEYS(3)
QIV_KF_BUS_SEND_KEYS(4)
QIV_KF_BUS_SEND_KEYS(5)
QIV_KF_BUS_SEND_KEYS(6)
QIV_KF_BUS_SEND_KEYS(7)
#undef QIV_KF_BUS_SEND_KEYS

// What every action track lists: the actions on its timeline.
KfListDisplayAttribute* ListsActions()
{
    return new KfListDisplayAttribute({TypeInfoOf<KfOoActionBase>()});
}

// A target of one class, saved as its path and chosen from the objects of
// the value type's editor.
template <class C, class T>
void AddTargetObject(KfClassRegistration<C>& meta, T* const& (C::*getter)() const, void (C::*setter)(T*),
                     FieldType valueType, KfText description)
{
    meta.Field("TargetObject", getter, setter, Saved, Category(kActionCategory),
               Display(805, 60, valueType, "Target Object", description));
}

} // namespace

void MetaKfOoCueSynthActionTrackBase_Register()
{
    KfClassRegistration<KfOoCueSynthActionTrackBase> meta(MetaKfOoCueSynthActionTrackBase::kTranslationContext);
    AddInheritedEnumNames(meta);
    AddBusMap(meta, NotSaved, 0, "");
    AddKey(meta, kObjectColor, Saved);
    AddKey(meta, kCanEditColor);
    AddKey(meta, kCueID, NotSaved, Category(7), Display(101, 120, 0, "Cue ID", ""));
    AddUnnamed(meta, kVolume, 1001, 64);
    AddUnnamed(meta, kVolumeRnd, 1002, 120);
    AddUnnamed(meta, kPitch, 1301, 80);
    AddUnnamed(meta, kPitchRnd, 1302, 120);
    AddUnnamed(meta, kDelayTimeMS, 101, 120);
    AddUnnamed(meta, kPlaybackProbability, 1130, 100);
    AddUnnamed(meta, kAutoRepeatInterval, 1132, 110);
    AddUnnamed(meta, kAutoRepeatNum, 1133, 110);
    AddUnnamed(meta, kPlaybackTimingRnd, 1131, 120);
    AddUnnamed(meta, kUserData, 111, 121);
    AddKey(meta, kRegisterdEncodedFileSize, EmptyDisplay(103, 124));
    AddUnnamed(meta, kPlaybackRatio, 127, 72);
    AddUnnamed(meta, kMuteFlag, 1000, 40);
    AddUnnamed(meta, kCategoryObjects, 102, 120);
    AddUnnamed(meta, kTrackType, 1120, 120);
    AddUnnamed(meta, kLanguageName, 104, 120);
    AddUnnamedVoiceLimitRows(meta);
    AddUnnamed(meta, kPreDelayTime, 1201, 100);
    AddUnnamed(meta, kPreDelayTimeRnd, 1202, 150);
    AddUnlistedFilterRows(meta);
    AddUnnamed(meta, kPanAngle, 1211, 100);
    AddUnnamed(meta, kPanAngleRnd, 1212, 140);
    // Plain accessors of the voice parameters; unlike their neighbours, no omit flag.
    AddKey(meta, kPanElevationAngle, NotSaved, EmptyDisplay(1213, 140));
    AddKey(meta, kPanElevationAngleRnd, NotSaved, EmptyDisplay(1213, 140));
    AddUnnamed(meta, kPanDistance, 1214, 120);
    AddUnnamed(meta, kPanDistanceRnd, 1215, 160);
    AddUnnamed(meta, kPanVolume, 1216, 100);
    AddUnnamed(meta, kCenterVolume, 1212, 140);
    AddUnnamed(meta, kLFEVolume, 1212, 140);
    AddUnnamed(meta, kPos3dVolume, 1221, 140);
    AddUnnamed(meta, kFixedAngleZeroWithinMinDistance, 1230, 150);
    AddUnnamedVoiceRows(meta);
    AddUnnamed(meta, kSelectorLabel, 1105, 70);
    AddKey(meta, kComboInterval, OmitDefault);
    AddKey(meta, kComboLoopBack, OmitDefault);
    AddUnnamed(meta, kPlaybackMode, 109, 121);
    AddUnnamed(meta, kIgnoreKestoExPlayer, 110, 121);
    AddUnnamed(meta, kMultiplePlaybackProhibitionTime, 1051, 100);
    // Each send's name shares its column order with the level of the send before.
    AddKey(meta, kBusSendExName0, EmptyDisplay(39, 92));
    AddKey(meta, kBusSendExName1, EmptyDisplay(40, 92));
    AddKey(meta, kBusSendExName2, EmptyDisplay(42, 92));
    AddKey(meta, kBusSendExName3, EmptyDisplay(44, 92));
    AddKey(meta, kBusSendExName4, EmptyDisplay(46, 92));
    AddKey(meta, kBusSendExName5, EmptyDisplay(48, 92));
    AddKey(meta, kBusSendExName6, EmptyDisplay(50, 92));
    AddKey(meta, kBusSendExName7, EmptyDisplay(52, 92));
    AddUnnamed(meta, kBusSendEx0, 40, 74);
    AddUnnamed(meta, kBusSendEx1, 42, 74);
    AddUnnamed(meta, kBusSendEx2, 44, 74);
    AddUnnamed(meta, kBusSendEx3, 46, 74);
    AddUnnamed(meta, kBusSendEx4, 48, 74);
    AddUnnamed(meta, kBusSendEx5, 50, 74);
    AddUnnamed(meta, kBusSendEx6, 52, 74);
    AddUnnamed(meta, kBusSendEx7, 54, 74);
    AddKey(meta, kScopeType, NotSaved);

    AddSynthBases(meta);
    meta.ClassAttributes(new KfCategoryDisplayAttribute(kActionCategory));
    meta.Register();
}

void MetaKfOoCueSynthActionTrack_Register()
{
    using C = KfOoCueSynthActionTrack;
    KfClassRegistration<C> meta(MetaKfOoCueSynthActionTrack::kTranslationContext);
    meta.Enum<TargetObjectType>({{0, "None"}, {1, "Cue", "Cue"}, {2, "Track", "Track"}, {3, "Category", "Category"}});

    AddSequenceType(meta, Category(kActionCategory));
    meta.Field("TargetObject", &C::GetTargetObject, &C::SetTargetObject, Saved, Editor(8, "", true, false));
    AddKey(meta, kScopeType, SavedOmitDefault, Category(kActionCategory),
           Display(803, 80, FieldType::Enum, "Scope Type",
                   "Scope of the ActionTrack function.\n"
                   "If set to [All] the ActionTrack function will affect the whole sound system. \n"
                   "If set to [SoundObject] the ActionTrack function will only affect the current sound object."));
    meta.Field("TargetObjectType", &C::GetTargetObjectType, &C::SetTargetObjectType, SavedOmitDefault,
               Category(kActionCategory), Display(805, 60, FieldType::PopOnly, "Target Object Type",
                                                  "The object type which affects it with a Action Track."));
    meta.Field("TargetIdentificationCondition", &C::GetTargetIdentificationCondition,
               &C::SetTargetIdentificationCondition, SavedOmitDefault, Category(kActionCategory),
               Display(806, 60, FieldType::Enum, "Target Identification Condition",
                       "Match condition to find the name of the Cue to execute the action from the target name."));
    meta.Field("TargetIdentificationText", &C::GetTargetIdentificationText, &C::SetTargetIdentificationText,
               SavedOmitDefault);
    meta.Field("TargetName", &C::GetTargetName, &C::SetTargetName, NotSaved, Category(kActionCategory),
               Display(810, 60, FieldType::String_C, "Target Object Name",
                       "The object which affects it with a Action Track."));
    meta.Field("TargetId", &C::GetTargetId, &C::SetTargetId, SavedOmitDefault);
    meta.Field("IncludingCueSheetName", &C::GetIncludingCueSheetName, &C::SetIncludingCueSheetName, SavedOmitDefault,
               Category(kActionCategory),
               Display(819, 60, FieldType::OnOff, "Including CueSheet Name",
                       "Whether to include the name of the Cue Sheet when the target of the action is a Cue."));
    meta.Getter("CueSheetName", &C::GetCueSheetName, Category(kActionCategory),
                Display(820, 60, FieldType::PopOnly, "CueSheet Name",
                        "Name of the CueSheet the target object belongs to"));
    meta.Field("CueSeetNameOfTargetObject", &C::GetCueSeetNameOfTargetObject, &C::SetCueSeetNameOfTargetObject,
               SavedOmitDefault);
    meta.Getter("CueIdOfTargetObject", &C::GetCueIdOfTargetObject, Category(kActionCategory),
                Display(821, 60, FieldType::PopOnly, "Cue ID", "Target Cue ID"));
    meta.Field("TargetTrackIndex", &C::GetTargetTrackIndex, &C::SetTargetTrackIndex, SavedOmitDefault);
    meta.Field("TargetBeatSyncLabel", &C::GetTargetBeatSyncLabel, &C::SetTargetBeatSyncLabel, SavedOmitDefault,
               Category(kActionCategory),
               Display(822, 60, FieldType::KfOoBeatSyncLabel, "Target BeatSyncLabel",
                       "The action is performed based on the beatsync with matching labels. If you cannot find the "
                       "label you want to set, check if the corresponding label is set in the beatsync track."));

    AddSynthBases<KfOoCueSynthActionTrackBase>(meta);
    auto create = [&meta](const TypeInfo& type, const char* menuText) {
        return KfCreateAttribute::New(type, meta.Tr(menuText), 1, true, true);
    };
    meta.ClassAttributes(
        LocalizeText("Action Track"),
        ObjectDisplay(116, 100, "Action Track", ""),
        new KfDragDropAttribute(16),
        ListsActions(),
        create(TypeInfoOf<KfOoActionStart>(), "Create Start Action"),
        create(TypeInfoOf<KfOoActionStop>(), "Create Stop Action"),
        create(TypeInfoOf<KfOoActionPause>(), "Create Pause Action"),
        create(TypeInfoOf<KfOoActionResume>(), "Create Resume Action"),
        create(TypeInfoOf<KfOoActionMute>(), "Create Mute Action"),
        create(TypeInfoOf<KfOoActionPlaybackParam>(), "Create Playback Parameter Action"),
        create(TypeInfoOf<KfOoActionSetSelectorLabel>(), "Create Set SelectorLabel Action"),
        create(TypeInfoOf<KfOoActionNextDestinationBlock>(), "Create Set Destination Block Action"),
        new KfLinkedFieldAttribute(32, TypeInfoOf<KfOoTrackTransitionPattern>(), false,
                                   {"SourceTrack", "DestinationTrack"}, 3, 0),
        new KfCategoryDisplayAttribute(kActionCategory));
    meta.Register();
}

void MetaKfOoCueSynthVibrelActionTrack_Register()
{
    KfClassRegistration<KfOoCueSynthVibrelActionTrack> meta(MetaKfOoCueSynthVibrelActionTrack::kTranslationContext);
    AddSequenceType(meta);
    AddSynthBases<KfOoCueSynthActionTrackBase>(meta);
    meta.ClassAttributes(
        ObjectDisplay(137, 100, "VibrelActionTrack", ""),
        new KfDragDropAttribute(20),
        ListsActions(),
        KfCreateAttribute::NewNamed(TypeInfoOf<KfOoActionVibrelEffect>(), meta.Tr("Create Vibrel Effect Action"), 1,
                                    "QivVibrelEffectPlugin", true, true),
        KfCreateAttribute::NewNamed(TypeInfoOf<KfOoActionHapticTsEffect>(),
                                    meta.Tr("Create Touch Sense Effect Action"), 1, "QivVibrelImmersionTsPlugin", true,
                                    true),
        KfCreateAttribute::New(TypeInfoOf<KfOoActionVibrelStop>(), meta.Tr("Create Stop Action"), 1, true, true));
    meta.Register();
}

void MetaKfOoCueSynthPlayerActionTrack_Register()
{
    KfClassRegistration<KfOoCueSynthPlayerActionTrack> meta(MetaKfOoCueSynthPlayerActionTrack::kTranslationContext);
    AddSequenceType(meta);
    AddSynthBases<KfOoCueSynthActionTrackBase>(meta);
    meta.ClassAttributes(LocalizeText("Player Action Track"),
                         ObjectDisplay(117, 100, "Player Action Track", ""),
                         new KfDragDropAttribute(18),
                         ListsActions(),
                         KfCreateAttribute::New(TypeInfoOf<KfOoActionPlayerFader>(),
                                                meta.Tr("Create Player Fader Action"), 1, true, true));
    meta.Register();
}

void MetaKfOoCueSynthSelectorActionTrack_Register()
{
    using C = KfOoCueSynthSelectorActionTrack;
    KfClassRegistration<C> meta(MetaKfOoCueSynthSelectorActionTrack::kTranslationContext);
    AddSequenceType(meta, Category(kActionCategory));
    AddTargetObject(meta, &C::GetTargetObject, &C::SetTargetObject, FieldType::KfOoSelector,
                    "The object which affects it with a Selector Action Track.");
    AddSynthBases<KfOoCueSynthActionTrackBase>(meta);
    meta.ClassAttributes(LocalizeText("Selector Action Track"),
                         ObjectDisplay(118, 100, "Selector Action Track", ""),
                         new KfDragDropAttribute(77),
                         ListsActions(),
                         KfCreateAttribute::New(TypeInfoOf<KfOoActionSetGlobalReferenceLabel>(),
                                                meta.Tr("Create Set Global Reference Label Action"), 1, true, true),
                         new KfCategoryDisplayAttribute(kActionCategory));
    meta.Register();
}

void MetaKfOoCueSynthMixerActionTrack_Register()
{
    using C = KfOoCueSynthMixerActionTrack;
    KfClassRegistration<C> meta(MetaKfOoCueSynthMixerActionTrack::kTranslationContext);
    AddSequenceType(meta, Category(kActionCategory));
    AddTargetObject(meta, &C::GetTargetObject, &C::SetTargetObject, FieldType::DspSetting,
                    "The object which affects it with a Mixer Action Track.");
    AddSynthBases<KfOoCueSynthActionTrackBase>(meta);
    meta.ClassAttributes(LocalizeText("Mixer Action Track"),
                         ObjectDisplay(119, 100, "Mixer Action Track", ""),
                         new KfDragDropAttribute(79),
                         ListsActions(),
                         KfCreateAttribute::New(TypeInfoOf<KfOoActionApplyDspBusSnapshot>(),
                                                meta.Tr("Create Apply Snapshot Action"), 1, true, true),
                         new KfCategoryDisplayAttribute(kActionCategory));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
