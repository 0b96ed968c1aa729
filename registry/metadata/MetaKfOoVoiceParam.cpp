#include "registry/metadata/MetaKfOoVoiceParam.h"

#include <array>
#include <string>

#include "model/KfOoBusMap.h"
#include "model/KfOoTaven.h"
#include "model/KfOoVoiceParam.h"
#include "model/KfOoWaveformRegion.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

using C = KfOoVoiceParam;

struct BusSendSlot {
    const bool& (C::*getUseFlag)() const;
    void (C::*setUseFlag)(bool);
    const std::string& (C::*getName)() const;
    const float& (C::*getLevel)() const;
    void (C::*setLevel)(float);
};

#define QIV_BUS_SEND_SLOT(N) \
    {&C::GetBusSendExUseFlag##N, &C::SetBusSendExUseFlag##N, &C::GetBusSendExName##N, &C::GetBusSendEx##N, \
     &C::SetBusSendEx##N}
constexpr std::array<BusSendSlot, C::kBusSendCount> kBusSendSlots = {{
    QIV_BUS_SEND_SLOT(0), QIV_BUS_SEND_SLOT(1), QIV_BUS_SEND_SLOT(2), QIV_BUS_SEND_SLOT(3),
    QIV_BUS_SEND_SLOT(4), QIV_BUS_SEND_SLOT(5), QIV_BUS_SEND_SLOT(6), QIV_BUS_SEND_SLOT(7),
}};
#undef QIV_BUS_SEND_SLOT

constexpr int kVolume = 11;
constexpr int kPitch = 12;
constexpr int kPan = 14;
constexpr int k3DPositioning = 15;
constexpr int kPriority = 19;
constexpr int kBusSend = 20;
constexpr int kMix = 21;
constexpr int kSelectorLabel = 25;
constexpr int kTimingControl = 28;
constexpr int kSpecialPlayback = 29;
constexpr int kCue = 8;

// Each slot: its use flag, the name its bus has in the bus map, its level.
// Keys count from 0, display texts from 1.
void BusSendSlots(KfClassRegistration<C>& meta)
{
    for (int index = 0; index < C::kBusSendCount; ++index) {
        const BusSendSlot& slot = kBusSendSlots[index];
        const std::string number = std::to_string(index);
        const std::string shown = std::to_string(index + 1);
        const std::string name = "BusSendName" + shown;
        const std::string nameDescription = "The BusSendName" + shown + " can be set with \"Bus Map\".";
        const std::string level = "BusSend" + shown;
        const std::string levelDescription = "Set amount of signal to send to the bus" + shown +
                                             ". \nThe actual send is the result of the multiplication of the sends "
                                             "of the Waveform, Track and Cue. (0.00 - 1.00)";
        meta.Field(("BusSendExUseFlag" + number).c_str(), slot.getUseFlag, slot.setUseFlag, SavedOmitDefault,
                   Editor(5, "", true, false));
        meta.Getter(("BusSendExName" + number).c_str(), slot.getName,
                    Category(kBusSend), Display(39 + 2 * index, 92,
                                                index == 0 ? FieldType::PopOnly : FieldType::BusNameOfBusMap,
                                                name.c_str(), nameDescription.c_str()));
        meta.Field(("BusSendEx" + number).c_str(), slot.getLevel, slot.setLevel, SavedOmitDefault,
                   Category(kBusSend), Display(40 + 2 * index, 74, FieldType::BusSend, level.c_str(),
                                               levelDescription.c_str()));
    }
}

} // namespace

void MetaKfOoVoiceParam_Register()
{
    KfClassRegistration<C> meta(MetaKfOoVoiceParam::kTranslationContext);
    meta.Enum<C::VoicePriorityType>(
        {{0, "LastPriority", "Last Voice Priority"}, {1, "FirstPriority", "First Voice Priority"}});
    meta.Enum<C::BiquadType>({{0, "Off", "Off"},
                              {1, "LowPass", "Low Pass"},
                              {2, "HiPass", "Hi Pass"},
                              {3, "Notch", "Notch"},
                              {4, "LowShelf", "Low Shelf"},
                              {5, "HiSelf", "Hi Shelf"},
                              {6, "PeaqingEQ", "Peaking"}});
    meta.Enum<C::PanType>({{0, "Default", "Default"},
                           {1, "Pan3D", "Pan"},
                           {2, "Position3d", "3D Positioning"},
                           {3, "Auto", "Auto(Pan/3D Positioning)"}});

    // Volume and playback control.
    meta.Field("MuteFlag", &C::GetMuteFlag, &C::SetMuteFlag, SavedOmitDefault,
               Category(kVolume), Display(1000, 80, FieldType::OnOff, "Mute",
                                          "Mute flag. When set to True, the system mutes the sound by setting the "
                                          "playback volume to almost zero. "));
    meta.Field("VolumeEnableFlag", &C::GetVolumeEnableFlag, &C::SetVolumeEnableFlag, OmitDefault);
    meta.Field("Volume", &C::GetVolume, &C::SetVolume, SavedOmitDefault,
               Category(kVolume), Display(1001, 64, FieldType::Volume_0_5, "Volume",
                                          "Set Playback volume. The actual volume is the result of the "
                                          "multiplication of the volumes of the Waveform, Track and Cue. "
                                          "(0.00 - 5.00)"));
    meta.Field("VolumeRnd", &C::GetVolumeRnd, &C::SetVolumeRnd, SavedOmitDefault,
               Category(kVolume), Display(1002, 120, FieldType::Float_0_1, "Volume Random Range",
                                          "Randomly change the playback volume at the start of playback. Random "
                                          "Range for Volume (0.00 - 1.00)"));
    meta.Field("TrackMonoFlag", &C::GetTrackMonoFlag, &C::SetTrackMonoFlag, OmitDefault);
    meta.Field("MultiplePlaybackProhibitionTime", &C::GetMultiplePlaybackProhibitionTime,
               &C::SetMultiplePlaybackProhibitionTime, SavedOmitDefault,
               Category(kCue), Display(1051, 100, FieldType::TimeMs60000, "Multiple Playback Prohibition Time",
                                       "After the playback start, the specified time, to cancel the next play. "
                                       "(0 - 60000 [msec])"));
    meta.Field("RandomWeight", &C::GetRandomWeight, &C::SetRandomWeight, SavedOmitDefault,
               Category(kSpecialPlayback),
               Display(1100, 70, FieldType::Int_0_200, "Random Weight",
                       "This is the random weight used when playing Cues of the following types:\"Random\" and "
                       "\"Random no repeat\" (0 - 200)"));
    meta.Field("SwitchVariable", &C::GetSwitchVariable, &C::SetSwitchVariable, SavedOmitDefault,
               Category(kSpecialPlayback),
               Display(1101, 70, FieldType::KfOoGameVariable, "Switch Variable",
                       "The Switch Variable is used with Cues of type \"Switch\"\n"
                       "The programmer can call the functions qivKestoEx_SetGameVariableById and "
                       "qivKestoEx_SetGameVariableByName at run-time to change the variable value and trigger a "
                       "switch."));
    meta.Field("SwitchRange", &C::GetSwitchRange, &C::SetSwitchRange, SavedOmitDefault,
               Category(kSelectorLabel), Display(1102, 80, FieldType::Float_0000_1000, "Switch Range",
                                                 "Switch Range for Cues of type \"Switch\" (0.000 - 1.000)"));
    meta.Field("DefaultSelectorLabel", &C::GetDefaultSelectorLabel, &C::SetDefaultSelectorLabel, SavedOmitDefault,
               Category(kSelectorLabel), Display(1103, 120, FieldType::KfOoSelectorLabel, "Default Selector Label",
                                                 "Selector label to be applied by default when using selector."),
               Editor(8, "", false));
    // Written even while unset.
    meta.Field("SelectorLabel", &C::GetSelectorLabel, &C::SetSelectorLabel, Saved,
               Category(kSelectorLabel),
               Display(1104, 70, FieldType::KfOoSelectorLabel, "Selector Label",
                       "cue type is useful when the label switch type in \"switch and polyphonic\"(Placeholder)"));
    meta.Getter("SelectorLabelPath", &C::GetSelectorLabelPath);
    meta.Field("PlaybackProbability", &C::GetPlaybackProbability, &C::SetPlaybackProbability, SavedOmitDefault,
               Category(kSpecialPlayback),
               Display(1130, 100, FieldType::Int_0_100Percent, "Playback Probability",
                       "Playback Probability 100:Play always. 50:Play at half probability. (0 - 100 [%])"));
    meta.Field("PlaybackTimingRnd", &C::GetPlaybackTimingRnd, &C::SetPlaybackTimingRnd, SavedOmitDefault,
               Category(kTimingControl),
               Display(1131, 120, FieldType::TimeMs100000, "Playback Timing Rnd",
                       "Random width setting of playback timing. The playback timing is randomly delayed within the "
                       "specified time range.\n"
                       "Use it for sounds such as drops of cave water droplet by combining \"Auto Repeat Interval\" "
                       "and \"Playback Probability\".\n"
                       "Playback Timing Rnd (0 - 100000 [msec])"));
    meta.Field("AutoRepeatInterval", &C::GetAutoRepeatInterval, &C::SetAutoRepeatInterval, SavedOmitDefault,
               Category(kTimingControl), Display(1132, 110, FieldType::TimeMs100000, "Auto Repeat Interval",
                                                 "Auto Repeat Interval (0:No Repeat) (0 - 100000 [msec])"));
    meta.Field("AutoRepeatNum", &C::GetAutoRepeatNum, &C::SetAutoRepeatNum, SavedOmitDefault,
               Category(kTimingControl),
               Display(1133, 110, FieldType::LoopNum, "Auto Repeat Number",
                       "Auto Repeat Number (-1 means infinity loop, 0 means One shot) (-1 - 32767)"));
    meta.Field("PreDelayTime", &C::GetPreDelayTime, &C::SetPreDelayTime, SavedOmitDefault,
               Category(kTimingControl),
               Display(1201, 100, FieldType::TimeMs60000, "PreDelay Time", "PreDelay Time (0 - 60000 [msec])"));
    meta.Field("PreDelayTimeRnd", &C::GetPreDelayTimeRnd, &C::SetPreDelayTimeRnd, SavedOmitDefault,
               Category(kTimingControl), Display(1202, 150, FieldType::TimeMs60000, "PreDelay Time Random Range",
                                                 "PreDelay Time Random Range (0 - 60000 [msec])"));

    // Pan and 3D positioning.
    meta.Field("PanType", &C::GetPanType, &C::SetPanType, OmitDefault);
    meta.Field("PanEnableFlag", &C::GetPanEnableFlag, &C::SetPanEnableFlag, SavedOmitDefault);
    meta.Field("PanAngle", &C::GetPanAngle, &C::SetPanAngle, SavedOmitDefault,
               Category(kPan), Display(1211, 100, FieldType::Angle_M180_180, "Pan Angle",
                                       "Sets the angle to specify the playback position in Pan. "
                                       "(-180 - 180 [degree])"));
    meta.Field("PanAngleRnd", &C::GetPanAngleRnd, &C::SetPanAngleRnd, SavedOmitDefault,
               Category(kPan), Display(1212, 140, FieldType::Angle_0_360, "Pan Angle Random",
                                       "Sets the random range of the Pan angle. (0 - 360 [degree])"));
    meta.Field("PanElevationAngle", &C::GetPanElevationAngle, &C::SetPanElevationAngle, SavedOmitDefault,
               Category(kPan), Display(1213, 140, FieldType::Angle_M90_90, "Pan Elevation Angle",
                                       "Sets the angle to specify the playback position in Sets the angle to "
                                       "specify the playback position in elevation-angle. (-90 - 90 [degree])"));
    meta.Field("PanElevationAngleRnd", &C::GetPanElevationAngleRnd, &C::SetPanElevationAngleRnd, SavedOmitDefault,
               Category(kPan), Display(1214, 140, FieldType::Angle_0_180, "Pan Elevation Angle Random",
                                       "Sets the random range of the Pan elevation-angle. (0 - 180 [degree])"));
    meta.Field("PanDistance", &C::GetPanDistance, &C::SetPanDistance, SavedOmitDefault,
               Category(kPan), Display(1215, 120, FieldType::Float_0_1, "Pan Internal Distance",
                                       "The closer to 0, the blurred the sound localization.\n"
                                       "A value of 0.0 corresponds to the listener position and a value of 1.0 "
                                       "corresponds to the line of the surrounding speakers. (0.00 - 1.00)"));
    meta.Field("PanDistanceRnd", &C::GetPanDistanceRnd, &C::SetPanDistanceRnd, SavedOmitDefault,
               Category(kPan), Display(1216, 160, FieldType::Float_0_1, "Pan Interior Distance Rnd",
                                       "Pan Interior Distance Rnd (0.00 - 1.00)"));
    meta.Field("PanVolume", &C::GetPanVolume, &C::SetPanVolume, SavedOmitDefault,
               Category(kMix), Display(1218, 100, FieldType::Volume_0_1, "Pan Volume", "Pan Volume (0.00 - 1.00)"));
    meta.Field("CenterVolume", &C::GetCenterVolume, &C::SetCenterVolume, SavedOmitDefault,
               Category(kMix), Display(1219, 100, FieldType::Volume_0_1, "Center",
                                       "Volume of the Center channel (common with 3D positioning). (0.00 - 1.00)"));
    meta.Field("LFEVolume", &C::GetLFEVolume, &C::SetLFEVolume, SavedOmitDefault,
               Category(kMix), Display(1220, 100, FieldType::Volume_0_1, "LFE",
                                       "Volume of the LFE channel (common with 3D positioning). (0.00 - 1.00)"));
    meta.Field("Pos3dVolume", &C::GetPos3dVolume, &C::SetPos3dVolume, SavedOmitDefault,
               Category(kMix), Display(1221, 140, FieldType::Volume_0_1, "3D Positioning Volume",
                                       "3D positioning volume (except Center and LFE) (0.00 - 1.00)"));
    // Settable by key, never saved with the voice.
    meta.Field("Pos3dInsideAngle", &C::GetPos3dInsideAngle, &C::SetPos3dInsideAngle, OmitDefault);
    meta.Field("Pos3dOutsideAngle", &C::GetPos3dOutsideAngle, &C::SetPos3dOutsideAngle, OmitDefault);
    meta.Field("Pos3dDistanceMin", &C::GetPos3dDistanceMin, &C::SetPos3dDistanceMin, OmitDefault);
    meta.Field("Pos3dDistanceMax", &C::GetPos3dDistanceMax, &C::SetPos3dDistanceMax, OmitDefault);
    meta.Field("Pos3dDopplerCoefficient", &C::GetPos3dDopplerCoefficient, &C::SetPos3dDopplerCoefficient,
               OmitDefault);
    meta.Field("Pos3dTavenControl", &C::GetPos3dTavenControl, &C::SetPos3dTavenControl, OmitDefault);
    meta.Field("Pos3dTavenControlAngle", &C::GetPos3dTavenControlAngle, &C::SetPos3dTavenControlAngle, OmitDefault);
    meta.Field("Pos3dSoundSourceBasedAngleTavenControl", &C::GetPos3dSoundSourceBasedAngleTavenControl,
               &C::SetPos3dSoundSourceBasedAngleTavenControl, OmitDefault);
    meta.Field("FixedAngleZeroWithinMinDistance", &C::GetFixedAngleZeroWithinMinDistance,
               &C::SetFixedAngleZeroWithinMinDistance, SavedOmitDefault,
               Category(k3DPositioning),
               Display(1230, 150, FieldType::OnOff, "Fixed Pan",
                       "Fixes the angle to 0 degrees when multi-channel data is placed in a 3D position.\n"
                       "Please see the manual for details on using this feature with Pan Wideness."));

    // Pitch and voice priority.
    meta.Field("PitchEnableFlag", &C::GetPitchEnableFlag, &C::SetPitchEnableFlag, SavedOmitDefault);
    meta.Field("Pitch", &C::GetPitch, &C::SetPitch, SavedOmitDefault,
               Category(kPitch), Display(1301, 80, FieldType::Int_M1200_1200Cent, "Pitch",
                                         "Set Playback Pitch. Pitch (-1200 - 1200 [cent])"));
    meta.Field("PitchRnd", &C::GetPitchRnd, &C::SetPitchRnd, SavedOmitDefault,
               Category(kPitch), Display(1302, 120, FieldType::Int_0_1200Cent, "Pitch Random Range",
                                         "Random Range for Pitch (0 - 1200 [cent])"));
    meta.Field("VoicePriorityEnableFlag", &C::GetVoicePriorityEnableFlag, &C::SetVoicePriorityEnableFlag,
               SavedOmitDefault);
    meta.Field("VoicePriority", &C::GetVoicePriority, &C::SetVoicePriority, SavedOmitDefault,
               Category(kPriority), Display(24, 120, FieldType::Int_0_255, "Voice Priority",
                                            "Specifies the Voice priority. The larger the number, the higher the "
                                            "priority. (0 - 255)"));
    meta.Field("VoicePriorityType", &C::GetVoicePriorityType, &C::SetVoicePriorityType, SavedOmitDefault,
               Category(kPriority), Display(27, 140, FieldType::Enum, "Voice Priority Type",
                                            "Specifies first-arrival priority or last-arrival priority. This "
                                            "parameter is taken into account when the priorities of the Voices are "
                                            "the same. "));
    // Written even while unset.
    meta.Field("VoiceLimitGroup", &C::GetVoiceLimitGroup, &C::SetVoiceLimitGroup, Saved,
               Category(kPriority),
               Display(28, 110, FieldType::VoiceLimitGroup, "VoiceLimitGroup",
                       "A Voice Limit Group is an object that groups several Voices together and control how many of "
                       "them can be played back simultaneously. \n"
                       "A Voice can belong to only one Voice Limit Group. "));

    // Bus sends.
    meta.Field("BusSendEnableFlag", &C::GetBusSendEnableFlag, &C::SetBusSendEnableFlag, SavedOmitDefault);
    meta.Field("BusMap", &IKfOoBusMapReferenceObject::GetBusMap, &IKfOoBusMapReferenceObject::SetBusMap,
               SavedOmitDefault,
               Category(kBusSend), Display(37, 100, FieldType::BusMap, "BusMap",
                                           "BusMap managing the list of names of sub DSP Buses which is to be sent "
                                           "output"));
    BusSendSlots(meta);

    // Filters and envelope; the envelope is not saved with the voice.
    meta.Field("EnableTrackFilterSetting", &C::GetEnableTrackFilterSetting, &C::SetEnableTrackFilterSetting,
               SavedOmitDefault);
    meta.Getter("BiquadEnableFlag", &C::GetBiquadEnableFlag);
    meta.Field("BiquadType", &C::GetBiquadType, &C::SetBiquadType, SavedOmitDefault);
    meta.Field("BiquadCof", &C::GetBiquadCof, &C::SetBiquadCof, SavedOmitDefault);
    meta.Getter("BiquadFreq", &C::GetBiquadFreq);
    meta.Field("BiquadCofRnd", &C::GetBiquadCofRnd, &C::SetBiquadCofRnd, SavedOmitDefault);
    meta.Field("BiquadQ", &C::GetBiquadQ, &C::SetBiquadQ, SavedOmitDefault);
    meta.Field("BiquadQRnd", &C::GetBiquadQRnd, &C::SetBiquadQRnd, SavedOmitDefault);
    meta.Field("BiquadGain", &C::GetBiquadGain, &C::SetBiquadGain, SavedOmitDefault);
    meta.Getter("BandPassEnableFlag", &C::GetBandPassEnableFlag);
    meta.Field("BandPassHi", &C::GetBandPassHi, &C::SetBandPassHi, SavedOmitDefault);
    meta.Field("BandPassLow", &C::GetBandPassLow, &C::SetBandPassLow, SavedOmitDefault);
    meta.Getter("EgEnableFlag", &C::GetEgEnableFlag);
    meta.Field("EgAttackTimeMs", &C::GetEgAttackTimeMs, &C::SetEgAttackTimeMs, OmitDefault);
    meta.Field("EgHoldTimeMs", &C::GetEgHoldTimeMs, &C::SetEgHoldTimeMs, OmitDefault);
    meta.Field("EgDecayTimeMs", &C::GetEgDecayTimeMs, &C::SetEgDecayTimeMs, OmitDefault);
    meta.Field("EgSustainLevel", &C::GetEgSustainLevel, &C::SetEgSustainLevel, OmitDefault);
    meta.Field("EgReleaseTimeMs", &C::GetEgReleaseTimeMs, &C::SetEgReleaseTimeMs, OmitDefault);
    meta.Field("EgAttackCurveType", &C::GetEgAttackCurveType, &C::SetEgAttackCurveType, OmitDefault);
    meta.Field("EgAttackCurveStrength", &C::GetEgAttackCurveStrength, &C::SetEgAttackCurveStrength, OmitDefault);
    meta.Field("EgDecayCurveType", &C::GetEgDecayCurveType, &C::SetEgDecayCurveType, OmitDefault);
    meta.Field("EgDecayCurveStrength", &C::GetEgDecayCurveStrength, &C::SetEgDecayCurveStrength, OmitDefault);
    meta.Field("EgReleaseCurveType", &C::GetEgReleaseCurveType, &C::SetEgReleaseCurveType, OmitDefault);
    meta.Field("EgReleaseCurveStrength", &C::GetEgReleaseCurveStrength, &C::SetEgReleaseCurveStrength,
               OmitDefault);

    meta.Bases<KfOoBase, KfOoCategoryHolder, IKfOoBusMapReferenceObject>();
    meta.Register();
}

void MetaKfOoVoiceLimitGroup_Register()
{
    KfClassRegistration<KfOoVoiceLimitGroup> meta(MetaKfOoVoiceLimitGroup::kTranslationContext);
    // Written even at its default; its value type's editor bounds it.
    meta.Field("VoiceLimitNum", &KfOoVoiceLimitGroup::GetVoiceLimitNum, &KfOoVoiceLimitGroup::SetVoiceLimitNum, Saved,
               Category(kPriority), Display(2, 90, FieldType::Int_1_255, "Voice Limits", "Voice Limits (1 - 255)"));
    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText("VoiceLimitGroup"),
                         ObjectDisplay(78, 100, "VoiceLimitGroup", ""),
                         new KfDragDropAttribute(8),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoVoiceLimitGroup>()}),
                         new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoCueSynthWaveform>(), false, {"VoiceLimitGroup"},
                                                    3, 0),
                         new KfCategoryDisplayAttribute(kPriority),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(1),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(1),
                         new KfPreviewUpdateObjectMoveProcessingAttribute(1),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(1));
    meta.Register();
}

void MetaKfOoVoiceLimitGroupFolder_Register()
{
    KfClassRegistration<KfOoVoiceLimitGroupFolder> meta(MetaKfOoVoiceLimitGroupFolder::kTranslationContext);
    meta.Bases<KfOoBaseFolder, KfOoBase>();
    meta.ClassAttributes(LocalizeText("VoiceLimitGroups"),
                         ObjectDisplay(77, 100, "VoiceLimitGroups", ""),
                         new KfDragDropAttribute(7),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoVoiceLimitGroup>()}),
                         KfCreateAttribute::New(TypeInfoOf<KfOoVoiceLimitGroup>(),
                                                meta.Tr("Create VoiceLimitGroup"), 1, true, true));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
