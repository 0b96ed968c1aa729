#include "registry/metadata/MetaKfOoCue.h"

#include "model/KfOoActionTrack.h"
#include "model/KfOoBeatSync.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoEvent.h"
#include "model/KfOoParameterAction.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "model/KfOoVoiceParam.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "registry/metadata/MetaKfOoCueSynthRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

using Cue = KfOoCueSynthCue;
using Registration = KfClassRegistration<Cue>;

constexpr int kVolume = 11;
constexpr int kPriority = 19;
constexpr int kCue = 8;
constexpr int kSpecialPlayback = 29;
constexpr int kPanType = 13;
constexpr int k3DPositioning = 15;
constexpr int kTrackTransition = 26;

void AddPlaybackAndPriorityFields(Registration& meta)
{
    meta.Field("Volume", &KfOoVoiceParam::GetVolume, &KfOoVoiceParam::SetVolume, SavedOmitDefault,
               Category(kVolume), Display(1001, 64, FieldType::Volume_0_5, "Volume", "Cue Volume (0.00 - 5.00)"));
    meta.Field("PlaybackLimitEnableFlag", &Cue::GetPlaybackLimitEnableFlag, &Cue::SetPlaybackLimitEnableFlag,
               SavedOmitDefault,
               Category(kPriority), Display(121, 100, FieldType::OnOff, "Cue Limit Flag",
                                            "Flag to enable or disable the limitation of the number of Cues played "
                                            "simultaneously"));
    meta.Field("PlaybackLimits", &Cue::GetPlaybackLimits, &Cue::SetPlaybackLimits, SavedOmitDefault,
               Category(kPriority), Display(122, 90, FieldType::Int_1_8bit, "Cue Limits",
                                            "This is the maximum number of Cues that can be played simultaneously. "
                                            "It is only used if the Cue Limit Flag is set to True. If the maximum "
                                            "number is reached, any new Cue playback is done based on the Cue "
                                            "Priority Type. (1 - 255)"));
    meta.Field("CuePriorityType", &Cue::GetCuePriorityType, &Cue::SetCuePriorityType, SavedOmitDefault,
               Category(kPriority), Display(123, 160, FieldType::Enum, "Cue Priority Type",
                                            "Specifies the Cue playback priority type, within a Category. \n"
                                            "It is used when several Cues have the same priority and the Cue limits "
                                            "have been reached. \n"
                                            "First come priority: when the limit is reached, the Cue already playing "
                                            "continue to play and the new Cue is ignored.\n"
                                            "Last come priority: when the limit is reached, the Cue which is already "
                                            "playing is stopped and the new Cue is played.\n"));
    meta.Field("CuePriority", &Cue::GetCuePriority, &Cue::SetCuePriority, SavedOmitDefault,
               Category(kPriority), Display(124, 140, FieldType::Int_0_255, "Category Cue Priority Level",
                                            "Playback priority of the Cue within the Category\n"
                                            "Cues with lowest priorities will stop when the Cue limit is reached. "
                                            "(0 - 255)"));
    meta.Field("CategoryPriorityType", &Cue::GetCategoryPriorityType, &Cue::SetCategoryPriorityType,
               SavedOmitDefault,
               Category(kPriority), Display(125, 160, FieldType::Enum, "Category Cue Priority Type",
                                            "Specifies the Cue playback priority type. \n"
                                            "It is used when several Cues have the same priority and the Cue limits "
                                            "have been reached. \n"
                                            "First come priority: when the limit is reached, the Cue already playing "
                                            "continue to play and the new Cue is ignored.\n"
                                            "Last come priority: when the limit is reached, the Cue which is already "
                                            "playing is stopped and the new Cue is played.\n"));
    meta.Field("SilentMode", &Cue::GetSilentMode, &Cue::SetSilentMode, SavedOmitDefault,
               Category(kCue), Display(127, 140, FieldType::Enum, "Voice Behavior",
                                       "Specifies the behavior when switching between physical and virtual Voices. "
                                       "Normal/Voice Stop (at volume 0)/Virtual Voice (stop at volume 0, restart "
                                       "from the time elapsed)/Virtual Voice Retrigger (stop at volume 0, restart "
                                       "from beginning of the voice)  \n"));
    meta.Field("PlaybackProbability", &KfOoVoiceParam::GetPlaybackProbability,
               &KfOoVoiceParam::SetPlaybackProbability, SavedOmitDefault,
               Category(kSpecialPlayback), Display(1130, 100, FieldType::Int_0_100Percent, "Playback Probability",
                                                   "Playback Probability of Cue. 100:Play always. 50:Play at half "
                                                   "probability. (0 - 100 [%])"));
    // "Default" stays storable but is not offered for a cue.
    meta.Field("PanType", &KfOoVoiceParam::GetPanType, &KfOoVoiceParam::SetPanType, SavedOmitDefault,
               Category(kPanType),
               Display(1210, 100, FieldType::Enum, "Pan Type",
                       "Indicates whether Pan or 3D positioning is used to position the Voice that plays the "
                       "Waveform Region. If it is set to Auto, the position is determined based on the runtime "
                       "playback settings.\n"
                       "Pan:Performs the panning calculations based on the specified angle. 3D Positioning:Performs "
                       "the panning and volume (distance attenuation) calculations based on the position of the "
                       "sound source and the listener as specified by the program.\n"
                       "Auto:Treated as the 3D positioning when the sound source position information is assigned "
                       "by the program, or treated as Pan when the sound source position information is not "
                       "assigned.\n"),
               new KfEnumDisplayAttribute(0, {0}));
}

void Add3DPositioningFields(Registration& meta)
{
    meta.Field("Pos3dInsideAngle", &KfOoVoiceParam::GetPos3dInsideAngle, &KfOoVoiceParam::SetPos3dInsideAngle,
               SavedOmitDefault,
               Category(k3DPositioning), Display(1222, 120, FieldType::Float_0_1, "3D Positioning Inside Angle",
                                                 "Inside cone angle of the sound source (the 0.00 to 1.00 range "
                                                 "corresponds 0 to 360 degree) (0.00 - 1.00)"));
    meta.Field("Pos3dOutsideAngle", &KfOoVoiceParam::GetPos3dOutsideAngle, &KfOoVoiceParam::SetPos3dOutsideAngle,
               SavedOmitDefault,
               Category(k3DPositioning), Display(1223, 120, FieldType::Float_0_1, "3D Positioning Outside Angle",
                                                 "Outside cone angle of the sound source (0.00 to 1.00,0 to 360 "
                                                 "degree) (0.00 - 1.00)"));
    meta.Field("Pos3dDistanceMin", &KfOoVoiceParam::GetPos3dDistanceMin, &KfOoVoiceParam::SetPos3dDistanceMin,
               SavedOmitDefault,
               Category(k3DPositioning),
               Display(1224, 150, FieldType::Pos3dDistance, "Min Distance of 3D Positioning Attenuation",
                       "Min Distance of 3D Positioning Attenuation (m)\n"
                       "The level attenuation of the sound source happens between the minimum and maximum "
                       "distances. Units can also be changed on the ZEL2 runtime side."));
    meta.Field("Pos3dDistanceMax", &KfOoVoiceParam::GetPos3dDistanceMax, &KfOoVoiceParam::SetPos3dDistanceMax,
               SavedOmitDefault,
               Category(k3DPositioning),
               Display(1225, 150, FieldType::Pos3dDistance, "Max Distance of 3D Positioning Attenuation",
                       "Max Distance of 3D Positioning Attenuation (m)\n"
                       "The level attenuation of the sound source happens between the minimum and maximum "
                       "distances. Unit can be changed on the ZEL2 runtime side."));
    meta.Field("Pos3dDopplerCoefficient", &KfOoVoiceParam::GetPos3dDopplerCoefficient,
               &KfOoVoiceParam::SetPos3dDopplerCoefficient, SavedOmitDefault,
               Category(k3DPositioning),
               Display(1226, 150, FieldType::Float_0_100, "3D Positioning Doppler Scaling",
                       "3D Positioning Doppler Scaling (0.00: invalid  1.00: Normal  More than 1: Emphasis) "
                       "(0.00 - 100.00)"));
    struct Control {
        const char* key;
        KfOoTavenControl* const& (Cue::*getter)() const;
        void (Cue::*setter)(KfOoTavenControl*);
        int order;
        const char* name;
        const char* description;
    };
    static const Control kControls[] = {
        {"Pos3dDistanceTavenControl", &Cue::GetPos3dDistanceTavenControl, &Cue::SetPos3dDistanceTavenControl, 1227,
         "Distance TAVEN Control",
         "TAVEN Control is used to change the distance between the sound source and the listener in 3D positioning.\n"
         " The TAVEN range from 0.00 to 1.00 corresponds to the Minimum Distance Attenuation~Maximum Distance "
         "Attenuation range."},
        {"Pos3dListenerBasedAzimuthAngleTavenControl", &Cue::GetPos3dListenerBasedAzimuthAngleTavenControl,
         &Cue::SetPos3dListenerBasedAzimuthAngleTavenControl, 1228, "Listener Azimuth Angle TAVEN Control",
         "TAVEN Control is used to change the azimuth angle of the sound source position as seen from the listener "
         "in 3D positioning.\n"
         " The TAVEN range from 0.00 to 1.00 corresponds to a range of -180 to 180 degree for the angle."},
        {"Pos3dSoundSourceBasedAzimuthAngleTavenControl", &Cue::GetPos3dSoundSourceBasedAzimuthAngleTavenControl,
         &Cue::SetPos3dSoundSourceBasedAzimuthAngleTavenControl, 1229, "Sound Source Azimuth Angle TAVEN Control",
         "TAVEN Control is used to change the azimuth angle of the listener position as seen from the sound source "
         "in 3D positioning.\n"
         " The TAVEN range from 0.00 to 1.00 corresponds to a range of -180 to 180 degree for the angle."},
        {"Pos3dListenerBasedElevationAngleTavenControl", &Cue::GetPos3dListenerBasedElevationAngleTavenControl,
         &Cue::SetPos3dListenerBasedElevationAngleTavenControl, 1230, "Listener Elevation Angle TAVEN Control",
         "TAVEN Control is used to change the elevation angle of the sound source position as seen from the "
         "listener in 3D positioning.\n"
         " The TAVEN range from 0.00 to 1.00 corresponds to a range of -90 to 90 degree for the angle."},
        {"Pos3dSoundSourceBasedElevationAngleTavenControl", &Cue::GetPos3dSoundSourceBasedElevationAngleTavenControl,
         &Cue::SetPos3dSoundSourceBasedElevationAngleTavenControl, 1231, "Sound Source Elevation Angle TAVEN Control",
         "TAVEN Control is used to change the elevation angle of the listener position as seen from the sound "
         "source in 3D positioning.\n"
         " The TAVEN range from 0.00 to 1.00 corresponds to a range of -90 to 90 degree for the angle."},
    };
    for (const Control& control : kControls)
        meta.Field(control.key, control.getter, control.setter, SavedOmitDefault,
                   Category(k3DPositioning),
                   Display(control.order, 150, FieldType::TavenControl, control.name, control.description));
}

void AddTrackTransitionAndTimeBaseFields(Registration& meta)
{
    meta.Field("TrackTransitionType", &Cue::GetTrackTransitionType, &Cue::SetTrackTransitionType, SavedOmitDefault,
               Category(kTrackTransition),
               Display(111, 120, FieldType::Enum, "Transition Type",
                       "Transition Type for \"Track Transition by Selector\" (Legato: Transitions keeping beats. Da "
                       "Capo: Go back and transition.)"));
    meta.Field("MusicTransitionCurveType", &Cue::GetMusicTransitionCurveType, &Cue::SetMusicTransitionCurveType,
               SavedOmitDefault,
               Category(kTrackTransition), Display(112, 120, FieldType::Enum, "Transition Fading Curve Type",
                                                   "Fade Curve Type for \"Track Transition by Selector\""));
    meta.Field("MusicTransitionFadeinTime", &Cue::GetMusicTransitionFadeinTime, &Cue::SetMusicTransitionFadeinTime,
               SavedOmitDefault,
               Category(kTrackTransition),
               Display(113, 120, FieldType::TimeMs60000, "Transition Fade-in Time",
                       "Fade-in Time for \"Track Transition by Selector\" (0 - 60000 [msec])"));
    meta.Field("MusicTransitionFadeoutTime", &Cue::GetMusicTransitionFadeoutTime,
               &Cue::SetMusicTransitionFadeoutTime, SavedOmitDefault,
               Category(kTrackTransition),
               Display(114, 120, FieldType::TimeMs60000, "Transition Fade-out Time",
                       "Fade-out Time for \"Track Transition by Selector\" (0 - 60000 [msec])"));
    meta.Field("MusicTransitionFadeinOffset", &Cue::GetMusicTransitionFadeinOffset,
               &Cue::SetMusicTransitionFadeinOffset, SavedOmitDefault,
               Category(kTrackTransition),
               Display(115, 120, FieldType::TimeMsPm30000, "Transition Fade-in Offset Time",
                       "Fade-in start time offset for \"Track Transition by Selector\" (-30000 - 30000 [ms])"));
    meta.Field("MusicTransitionFadeoutOffset", &Cue::GetMusicTransitionFadeoutOffset,
               &Cue::SetMusicTransitionFadeoutOffset, SavedOmitDefault,
               Category(kTrackTransition),
               Display(116, 120, FieldType::TimeMsPm30000, "Transition Fade-out Offset Time",
                       "Fade-out start time offset for \"Track Transition by Selector\" (-30000 - 30000 [ms])"));
    meta.Field("MovieFilePath", &Cue::GetMovieFilePath, &Cue::SetMovieFilePath, SavedOmitDefault,
               Display(1001, 150, FieldType::None, "MovieFilePath", "MovieFilePath"));
    AddKey(meta, SynthKeys::kTimebase, SavedOmitDefault);
    AddKey(meta, SynthKeys::kBpm, SavedOmitDefault);
    AddKey(meta, SynthKeys::kBeatNumerator, SavedOmitDefault);
    AddKey(meta, SynthKeys::kBeatDenominator, SavedOmitDefault);
}

// Values that a cue shares with its tracks through its bases but does not
// save; some of them the cue synth's own record would save.
void AddUnsavedInheritedFields(Registration& meta)
{
    using namespace SynthKeys;
    AddUnnamed(meta, kDelayTimeMS, 101, 120);
    AddUnnamed(meta, kPreDelayTime, 1201, 100);
    AddUnnamed(meta, kPreDelayTimeRnd, 1202, 150);
    AddUnnamed(meta, kLanguageName, 104, 120);
    AddUnlistedFilterRows(meta);
    AddUnnamedVoiceLimitRows(meta);
    AddUnnamed(meta, kTrackType, 1120, 120);
    AddUnnamed(meta, kRandomWeight, 1100, 70);
    AddUnnamed(meta, kSwitchRange, 1102, 80);
    AddUnnamed(meta, kSelectorLabel, 1103, 70);
    AddUnnamed(meta, kAutoRepeatInterval, 1132, 110);
    AddUnnamed(meta, kAutoRepeatNum, 1133, 110);
    AddUnnamed(meta, kPlaybackTimingRnd, 1131, 120);
    AddKey(meta, kScopeType, OmitDefault);
    AddUnnamed(meta, kFixedAngleZeroWithinMinDistance, 1230, 150);
    AddKey(meta, kCanEditColor);
}

void AddComboFields(Registration& meta)
{
    meta.Field("ComboInterval", &Cue::GetComboInterval, &Cue::SetComboInterval, SavedOmitDefault,
               Category(kSpecialPlayback),
               Display(1110, 70, FieldType::TimeMs100000, "Combo Interval",
                       "This is the interval between successive combos when the Cue type is set to \"Combo "
                       "Sequential\" \n"
                       "The sequence index increases if a play request is done during this interval. If it exceeds "
                       "the interval, the sequence index goes back to 0. (0 - 100000 [msec])"));
    meta.Field("ComboLoopBack", &Cue::GetComboLoopBack, &Cue::SetComboLoopBack, SavedOmitDefault,
               Category(kSpecialPlayback),
               Display(1111, 90, FieldType::UInt_16bit, "Combo Loop Back",
                       "Number of Return-Track when Combo. When the Cue is of the type \"Combo Sequential\", the "
                       "Combo Loop Back parameter specifies how many tracks should be played after the last one (0 - "
                       "65535)"));
    meta.Field("StartMarkerSelector", &Cue::GetStartMarkerSelector, &Cue::SetStartMarkerSelector, SavedOmitDefault,
               Category(kSpecialPlayback),
               Display(1112, 90, FieldType::KfOoSelector, "StartMarker Selector", ""));
}

void AddRandomPlacementFields(Registration& meta)
{
    struct Size {
        const char* key;
        const float& (Cue::*getter)() const;
        void (Cue::*setter)(float);
        int order;
        const char* name;
        const char* description;
    };
    static const Size kSizes[] = {
        {"Random3dRectangleLeftRight", &Cue::GetRandom3dRectangleLeftRight, &Cue::SetRandom3dRectangleLeftRight, 1302,
         "[Rectangle] Random width of left and right",
         "[Rectangle] Random width of left and right of 3D source position"},
        {"Random3dRectangleFrontBack", &Cue::GetRandom3dRectangleFrontBack, &Cue::SetRandom3dRectangleFrontBack, 1303,
         "[Rectangle] Random width of front and back",
         "[Rectangle] Random width of front and back of 3D source position"},
        {"Random3dCuboidLeftRight", &Cue::GetRandom3dCuboidLeftRight, &Cue::SetRandom3dCuboidLeftRight, 1304,
         "[Cuboid] Random width of left and right", "[Cuboid] Random width of left and right of 3D source position"},
        {"Random3dCuboidFrontBack", &Cue::GetRandom3dCuboidFrontBack, &Cue::SetRandom3dCuboidFrontBack, 1305,
         "[Cuboid] Random width of front and back", "[Cuboid] Random width of front and back of 3D source position"},
        {"Random3dCuboidTopBottom", &Cue::GetRandom3dCuboidTopBottom, &Cue::SetRandom3dCuboidTopBottom, 1306,
         "[Cuboid] Random width of top and bottom", "[Cuboid] Random width of top and bottom of 3D source position"},
        {"Random3dCircleRadius", &Cue::GetRandom3dCircleRadius, &Cue::SetRandom3dCircleRadius, 1307,
         "[Circle] Random radius", "[Circle] Random radius of 3D source position"},
        {"Random3dCylinderRadius", &Cue::GetRandom3dCylinderRadius, &Cue::SetRandom3dCylinderRadius, 1308,
         "[Cylinder] Random radius", "[Cylinder] Random radius of 3D source position"},
        {"Random3dCylinderTopBottom", &Cue::GetRandom3dCylinderTopBottom, &Cue::SetRandom3dCylinderTopBottom, 1309,
         "[Cylinder] Random width of top and bottom",
         "[Cylinder] Random width of top and bottom of 3D source position"},
        {"Random3dSphereRadius", &Cue::GetRandom3dSphereRadius, &Cue::SetRandom3dSphereRadius, 1310,
         "[Sphere] Random radius", "[Sphere] Random radius of 3D source position"},
    };
    meta.Field("Random3dShape", &Cue::GetRandom3dShape, &Cue::SetRandom3dShape, SavedOmitDefault,
               Category(k3DPositioning), Display(1301, 120, FieldType::Enum, "Random 3d Shape",
                                                 "Shape of 3d source position randomization"));
    for (const Size& size : kSizes)
        meta.Field(size.key, size.getter, size.setter, SavedOmitDefault,
                   Category(k3DPositioning),
                   Display(size.order, 120, FieldType::Pos3dDistance, size.name, size.description));
    meta.Field("Random3dFollowPosition", &Cue::GetRandom3dFollowPosition, &Cue::SetRandom3dFollowPosition,
               SavedOmitDefault,
               Category(k3DPositioning),
               Display(1311, 120, FieldType::OnOff, "Follow root 3d source position",
                       "If this property is checked, a randomly placed 3d source follows the position of the "
                       "original 3d source."));
}

void AddRandomNoRepeatField(Registration& meta)
{
    // Its own editor stops short of what its value type would allow.
    meta.Field("RandomNoRepeatingCount", &Cue::GetRandomNoRepeatingCount, &Cue::SetRandomNoRepeatingCount,
               SavedOmitDefault,
               Category(kSpecialPlayback),
               Display(1312, 120, FieldType::Int_1_16bit, "Exclude recent tracks from random play count.",
                       "Exclude the specified number of tracks from the most recently played tracks in the random "
                       "drawing.\n"
                       "ex.) If 3 is specified and the most recently played tracks are [2, 4, 7, 3], then [4, 7, 3] "
                       "will be excluded from the next track to be played."),
               NumericEditor("", true, 65533, 1, 1, 0, 65533, 1, 0, false));
}

} // namespace

void MetaKfOoCueSynthCue_Register()
{
    Registration meta(MetaKfOoCueSynthCue::kTranslationContext);
    meta.Enum<Cue::Random3dShape>({{0, "None", "None"},
                                   {1, "Rectangle", "Rectangle"},
                                   {2, "Cuboid", "Cuboid"},
                                   {3, "Circle", "Circle"},
                                   {4, "Cylinder", "Cylinder"},
                                   {5, "Sphere", "Sphere"},
                                   {6, "Free", "Free"},
                                   {7, "List", "List"}});
    // Values the cue holds of its bases' enumerations are stored by name
    // even where those enumerations have no registration of their own yet.
    AddInheritedEnumNames(meta);

    // The rows in their one registration order.
    AddPlaybackAndPriorityFields(meta);
    Add3DPositioningFields(meta);
    AddTrackTransitionAndTimeBaseFields(meta);
    AddUnsavedInheritedFields(meta);
    AddComboFields(meta);
    meta.Field("ExpandBeatSyncSubTrack", &Cue::GetExpandBeatSyncSubTrack, &Cue::SetExpandBeatSyncSubTrack,
               SavedOmitDefault);
    AddRandomPlacementFields(meta);
    AddRandomNoRepeatField(meta);

    meta.Bases<KfOoCueSynth, KfOoVoiceParam, KfOoCategoryHolder, KfOoBase, IKfOoBusMapReferenceObject, IKfOoTom,
               IKfOoColor, IKfOoOmitable, IKfOoLinkObjectState, IKfOoTimebaseParam>();
    const auto create = [&meta](const TypeInfo& type, KfText menuText, int group) {
        return KfCreateAttribute::New(type, meta.Tr(menuText), group, true, true);
    };
    meta.ClassAttributes(
        LocalizeText("Cue"),
        ObjectDisplay(105, 100, "Cue", ""),
        new KfDragDropAttribute(13),
        new KfListDisplayAttribute({TypeInfoOf<Cue>()}),
        create(TypeInfoOf<KfOoCueSynthTrack>(), "Create Track", 10),
        create(TypeInfoOf<KfOoCueSynthActionTrack>(), "Create Action Track", 10),
        create(TypeInfoOf<KfOoCueSynthPlayerActionTrack>(), "Create Player Action Track", 10),
        create(TypeInfoOf<KfOoCueSynthSelectorActionTrack>(), "Create Selector Action Track", 10),
        create(TypeInfoOf<KfOoCueSynthMixerActionTrack>(), "Create Mixer Action Track", 10),
        KfCreateAttribute::NewNamed(TypeInfoOf<KfOoCueSynthVibrelActionTrack>(), meta.Tr("Create Vibrel Track"), 10,
                                    "QivVibrel", true, true),
        create(TypeInfoOf<KfOoBeatSync>(), "Create BeatSyncTrack", 1),
        KfCreateAttribute::NewWithKind(TypeInfoOf<KfOoTaven>(), meta.Tr("Create TAVEN..."), 1, 10, true, true),
        create(TypeInfoOf<KfOoBlock>(), "Create Block", 1),
        create(TypeInfoOf<KfOoEventBase>(), "Create Marker...", 26),
        KfCreateAttribute::NewWithLimit(TypeInfoOf<KfOoParamPallet>(), meta.Tr("Create Param Palette"), 1, 1, true,
                                        true),
        create(TypeInfoOf<KfOoParameterAction>(), KfText::InContext("QObject", "Create Parameter-triggered Action"),
               1),
        create(TypeInfoOf<KfOoStopAction>(), KfText::InContext("QObject", "Create On Stop Action"), 1),
        new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoCueSynthActionTrack>(), false, {"TargetObject"}, 3, 0),
        new KfLinkedFieldAttribute(64, TypeInfoOf<KfOoCueSynthLink>(), false, {"LinkCueSynth"}, 2, 0),
        new KfLinkedFieldAttribute(64, TypeInfoOf<KfOoParameterAction>(), false, {"ParameterActionTarget"}, 3, 0),
        new KfLinkedFieldAttribute(64, TypeInfoOf<KfOoStopAction>(), false, {"StopActionTarget"}, 3, 0),
        // Special playback and track transition are listed twice.
        new KfCategoryDisplayAttribute(kTrackTransition),
        new KfCategoryDisplayAttribute(kPriority),
        new KfCategoryDisplayAttribute(20),
        new KfCategoryDisplayAttribute(kCue),
        new KfCategoryDisplayAttribute(25),
        new KfCategoryDisplayAttribute(kSpecialPlayback),
        new KfCategoryDisplayAttribute(6),
        new KfCategoryDisplayAttribute(7),
        new KfCategoryDisplayAttribute(kVolume),
        new KfCategoryDisplayAttribute(12),
        new KfCategoryDisplayAttribute(14),
        new KfCategoryDisplayAttribute(kPanType),
        new KfCategoryDisplayAttribute(k3DPositioning),
        new KfCategoryDisplayAttribute(21),
        new KfCategoryDisplayAttribute(kSpecialPlayback),
        new KfCategoryDisplayAttribute(kTrackTransition));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
