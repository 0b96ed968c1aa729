#include "registry/metadata/MetaKfOoActionPlayback.h"

#include "model/KfOoAction.h"
#include "model/KfOoBusMap.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "registry/metadata/MetaKfOoActionRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

// One line per parameter kind, without a final line feed.
constexpr const char* kParameterDescription =
    "Destination parameter value \n"
    "Volume (0.00 - 2.00)\n"
    "Pitch (-3600.00 - 3600.00)\n"
    "Playback Rate (0.00 - 4.00)\n"
    "Bandpass Cutoff High (0.00 - 1.00)\n"
    "Bandpass Cutoff Low (0.00 - 1.00)\n"
    "Biquad Cutoff (-1.00 - 1.00)\n"
    "Biquad Q (-10.00 - 10.00)\n"
    "Biquad Gain (0.00 - 10.00)\n"
    "Pan Angle (-180 - 180)\n"
    "Pan Elevation Angle (-90 - 90)\n"
    "Pan Volume (0.00 - 1.00)\n"
    "Pan Internal Distance (0.00 - 1.00)\n"
    "Pan Center (0.00 - 1.00)\n"
    "Pan LFE (0.00 - 1.00)\n"
    "Pan Wideness (0.00 - 1.00)\n"
    "Pan Spread (0.00 - 1.00)\n"
    "EG Release Time (0.00 - 10000.00)\n"
    "BusSend (0.00 - 1.00)\n"
    "TAVEN Control 0-15 (0.00 - 1.00)";

// Control-graph types that an action cannot change: none, priority,
// pre-delay, envelope attack and the dry sends.
KfEnumDisplayAttribute* HiddenParameterTypes()
{
    return new KfEnumDisplayAttribute(0, {0, 3, 4, 19, 47, 48, 51, 52, 49, 50, 53, 54});
}

} // namespace

void MetaKfOoActionMute_Register()
{
    using C = KfOoActionMute;
    KfClassRegistration<C> meta(MetaKfOoActionMute::kTranslationContext);
    meta.Enum<MuteState>({{0, "Mute", "Mute"}, {1, "UnMute", "Unmute"}});
    meta.Field("TrackIndex", &C::GetTrackIndex, &C::SetTrackIndex, SavedOmitDefault,
               Category(24), Display(110, 120, FieldType::UInt_32bit, "Track Index", "Track of Index"),
               NumericEditor("", true, 2147483646, 0, 1, 0, false));
    meta.Getter("TrackName", &C::GetTrackName,
                Category(24), Display(111, 120, FieldType::PopOnly, "Track Name", "Name of muted Track"));
    meta.Field("MuteEventType", &C::GetMuteEventType, &C::SetMuteEventType, SavedOmitDefault,
               Category(24), Display(120, 120, FieldType::Enum, "Mute state", "Mute state"));
    // Hides the action base's start time: a mute action always writes it.
    meta.Field(kActionDelayTimeMS, &C::GetDelayTimeMS, &C::SetDelayTimeMS, Saved,
               Category(28), Display(130, 120, FieldType::TimeMicroMs3600000, "Start Time",
                                     "Start Time (0 - 3600000 [msec])"));
    AddFadeTime(meta, &C::GetFadeTime, &C::SetFadeTime);
    AddGetterOnlyObjectColor(meta);
    meta.Bases<KfOoActionBase, KfOoBase, IKfOoColor>();
    meta.ClassAttributes(LocalizeText("Track Mute"),
                         ObjectDisplay(122, 100, "Track Mute", ""),
                         new KfDragDropAttribute(17),
                         new KfCategoryDisplayAttribute(24),
                         new KfCategoryDisplayAttribute(28),
                         new KfCategoryDisplayAttribute(41));
    meta.Register();
}

void MetaKfOoActionPause_Register()
{
    using C = KfOoActionPause;
    KfClassRegistration<C> meta(MetaKfOoActionPause::kTranslationContext);
    AddFadeTime(meta, &C::GetFadeTime, &C::SetFadeTime);
    AddGetterOnlyObjectColor(meta);
    meta.Bases<KfOoActionBase, KfOoBase, IKfOoColor>();
    meta.ClassAttributes(LocalizeText("Pause"),
                         ObjectDisplay(123, 100, "Pause", ""),
                         new KfDragDropAttribute(17),
                         new KfCategoryDisplayAttribute(41));
    meta.Register();
}

void MetaKfOoActionPlaybackParam_Register()
{
    using C = KfOoActionPlaybackParam;
    KfClassRegistration<C> meta(MetaKfOoActionPlaybackParam::kTranslationContext);
    meta.Enum<C::CurveType>({{0, "Linear", "Linear"},
                             {1, "SlowStartRapidEnd", "Slow Change"},
                             {2, "RapidStartSlowEnd", "Fast Change"},
                             {3, "SCurve", "S Curve"},
                             {4, "InverseSCurve", "Inverted S Curve"}});
    AddGetterOnlyObjectColor(meta);
    meta.Field("ParameterType", &C::GetParameterType, &C::SetParameterType, SavedOmitDefault,
               Category(24), Display(120, 120, FieldType::EnumParameterType, "Type of playback parameter",
                                     "Type of playback parameter"),
               HiddenParameterTypes());
    // Reading and setting both pass the name on to the child bus map.
    meta.Field("SendBusName", &C::GetSendBusName, &C::SetSendBusName, SavedOmitDefault,
               Category(24), Display(121, 120, FieldType::BusNameOfBusMap, "Send Bus Name", "Set Send Bus name"));
    meta.Field("Parameter", &C::GetParameter, &C::SetParameter, SavedOmitDefault,
               Category(24), Display(122, 120, FieldType::Float_0_10, "Target Parameter value", kParameterDescription));
    meta.Field("Ratio", &C::GetRatio, &C::SetRatio, SavedOmitDefault,
               Category(24), Display(123, 120, FieldType::Float_001_10, "Rate of value change",
                                     "Changing value per second (0.01 - 10.00)"));
    meta.Field("CurveType", &C::GetCurveType, &C::SetCurveType, SavedOmitDefault,
               Category(41), Display(130, 120, FieldType::Enum, "Curve Type", "Curve type of value changing"));
    meta.Field("CurveStrength", &C::GetCurveStrength, &C::SetCurveStrength, SavedOmitDefault,
               Category(41), Display(131, 120, FieldType::Float_0_2, "Curve Strength",
                                     "Curve strength of value changing (0.0 - 2.0)"));
    // Reads the first bus-map child; what the setter stores is never read back.
    meta.Field("BusMap", &IKfOoBusMapReferenceObject::GetBusMap, &IKfOoBusMapReferenceObject::SetBusMap, NotSaved);
    meta.Bases<KfOoActionBase, KfOoBase, IKfOoBusMapReferenceObject, IKfOoColor>();
    meta.ClassAttributes(LocalizeText("Playback Parameter"),
                         ObjectDisplay(124, 100, "Playback Parameter", ""),
                         new KfDragDropAttribute(17),
                         new KfCategoryDisplayAttribute(24),
                         new KfCategoryDisplayAttribute(41));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
