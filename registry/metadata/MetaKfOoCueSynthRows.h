#pragma once

#include <string>
#include <utility>

#include "model/KfOoBase.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoTaven.h"
#include "model/KfOoVoiceParam.h"
#include "registry/KfClassRegistration.h"

// Keys that the classes of the cue-synth family register again, each bound to
// the same accessors with flags and attributes of the class's own, and the
// runs of rows that several of them share unchanged.
namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// A key with the accessor pair it binds. The accessors are virtual where the
// classes override them, so one pair serves every class of the family.
template <class T, class G, class S>
struct KfAccessorKey {
    const char* key;
    const T& (G::*getter)() const;
    void (S::*setter)(T);
};

template <class T, class G>
struct KfGetterKey {
    const char* key;
    const T& (G::*getter)() const;
};

template <class T, class G, class S>
constexpr KfAccessorKey<T, G, S> AccessorKey(const char* key, const T& (G::*getter)() const, void (S::*setter)(T))
{
    return {key, getter, setter};
}

template <class T, class G>
constexpr KfGetterKey<T, G> GetterKey(const char* key, const T& (G::*getter)() const)
{
    return {key, getter};
}

template <class C, class T, class G, class S, class... Specs>
void AddKey(KfClassRegistration<C>& meta, const KfAccessorKey<T, G, S>& row, KfFieldFlags flags, Specs&&... attributes)
{
    meta.Field(row.key, row.getter, row.setter, flags, std::forward<Specs>(attributes)...);
}

template <class C, class T, class G, class... Specs>
void AddKey(KfClassRegistration<C>& meta, const KfGetterKey<T, G>& row, Specs&&... attributes)
{
    meta.Getter(row.key, row.getter, std::forward<Specs>(attributes)...);
}

// The base list of a cue-synth class: its own leading bases, then the
// cue synth's. Lookups follow no bases of bases, so each class names them all.
template <class... Leading, class C>
void AddSynthBases(KfClassRegistration<C>& meta)
{
    using namespace KfCore;
    meta.template Bases<Leading..., KfOoCueSynth, KfOoVoiceParam, KfOoBase, IKfOoBusMapReferenceObject, IKfOoTom,
                        IKfOoColor, IKfOoOmitable, IKfOoLinkObjectState>();
}

// A display attribute whose name and description are empty: the field keeps
// its column but shows none of the base's texts.
inline Display EmptyDisplay(int order, int width, int valueType = 0)
{
    return Display(order, width, valueType, KfText(), KfText());
}

// An inherited value the class keeps out of its files and lists without a name.
template <class C, class Key>
void AddUnnamed(KfClassRegistration<C>& meta, const Key& row, int order, int width)
{
    AddKey(meta, row, OmitDefault, EmptyDisplay(order, width));
}

namespace SynthKeys {

using KfCore::IKfOoBusMapReferenceObject;
using KfCore::IKfOoColor;
using KfCore::IKfOoTimebaseParam;
using KfCore::KfOoBase;
using KfCore::KfOoCategoryHolder;
using KfCore::KfOoCueSynth;
using KfCore::KfOoVoiceParam;

#define QIV_KF_KEY(Class, Name) inline constexpr auto k##Name = AccessorKey(#Name, &Class::Get##Name, &Class::Set##Name);
#define QIV_KF_GETTER_KEY(Class, Name) inline constexpr auto k##Name = GetterKey(#Name, &Class::Get##Name);

QIV_KF_KEY(KfOoBase, OoUniqId)
QIV_KF_KEY(IKfOoColor, ObjectColor)
QIV_KF_GETTER_KEY(IKfOoColor, CanEditColor)
QIV_KF_KEY(IKfOoBusMapReferenceObject, BusMap)
QIV_KF_KEY(KfOoCategoryHolder, CategoryObjects)
QIV_KF_KEY(IKfOoTimebaseParam, Timebase)
QIV_KF_KEY(IKfOoTimebaseParam, Bpm)
QIV_KF_KEY(IKfOoTimebaseParam, BeatNumerator)
QIV_KF_KEY(IKfOoTimebaseParam, BeatDenominator)

QIV_KF_KEY(KfOoCueSynth, CueID)
QIV_KF_GETTER_KEY(KfOoCueSynth, SynthType)
QIV_KF_KEY(KfOoCueSynth, LanguageName)
QIV_KF_KEY(KfOoCueSynth, PlaybackMode)
QIV_KF_KEY(KfOoCueSynth, IgnoreKestoExPlayer)
QIV_KF_KEY(KfOoCueSynth, UserData)
QIV_KF_KEY(KfOoCueSynth, DelayTimeMS)
QIV_KF_GETTER_KEY(KfOoCueSynth, RegisterdEncodedFileSize)
QIV_KF_KEY(KfOoCueSynth, PlaybackLimitEnableFlag)
QIV_KF_KEY(KfOoCueSynth, PlaybackLimits)
QIV_KF_KEY(KfOoCueSynth, CuePriorityType)
QIV_KF_KEY(KfOoCueSynth, CuePriority)
QIV_KF_KEY(KfOoCueSynth, CategoryPriorityType)
QIV_KF_KEY(KfOoCueSynth, SilentMode)
QIV_KF_KEY(KfOoCueSynth, PlaybackRatio)
QIV_KF_KEY(KfOoCueSynth, ComboInterval)
QIV_KF_KEY(KfOoCueSynth, ComboLoopBack)
QIV_KF_KEY(KfOoCueSynth, TrackType)
QIV_KF_GETTER_KEY(KfOoCueSynth, PreviewCueName)
QIV_KF_KEY(KfOoCueSynth, ScopeType)
QIV_KF_KEY(KfOoCueSynth, RandomNoRepeatingCount)

QIV_KF_KEY(KfOoVoiceParam, MuteFlag)
QIV_KF_KEY(KfOoVoiceParam, Volume)
QIV_KF_KEY(KfOoVoiceParam, VolumeRnd)
QIV_KF_KEY(KfOoVoiceParam, TrackMonoFlag)
QIV_KF_KEY(KfOoVoiceParam, MultiplePlaybackProhibitionTime)
QIV_KF_KEY(KfOoVoiceParam, RandomWeight)
QIV_KF_KEY(KfOoVoiceParam, SwitchVariable)
QIV_KF_KEY(KfOoVoiceParam, SwitchRange)
QIV_KF_KEY(KfOoVoiceParam, DefaultSelectorLabel)
QIV_KF_KEY(KfOoVoiceParam, SelectorLabel)
QIV_KF_KEY(KfOoVoiceParam, PlaybackProbability)
QIV_KF_KEY(KfOoVoiceParam, PlaybackTimingRnd)
QIV_KF_KEY(KfOoVoiceParam, AutoRepeatInterval)
QIV_KF_KEY(KfOoVoiceParam, AutoRepeatNum)
QIV_KF_KEY(KfOoVoiceParam, PreDelayTime)
QIV_KF_KEY(KfOoVoiceParam, PreDelayTimeRnd)
QIV_KF_KEY(KfOoVoiceParam, PanType)
QIV_KF_KEY(KfOoVoiceParam, PanAngle)
QIV_KF_KEY(KfOoVoiceParam, PanAngleRnd)
QIV_KF_KEY(KfOoVoiceParam, PanElevationAngle)
QIV_KF_KEY(KfOoVoiceParam, PanElevationAngleRnd)
QIV_KF_KEY(KfOoVoiceParam, PanDistance)
QIV_KF_KEY(KfOoVoiceParam, PanDistanceRnd)
QIV_KF_KEY(KfOoVoiceParam, PanVolume)
QIV_KF_KEY(KfOoVoiceParam, CenterVolume)
QIV_KF_KEY(KfOoVoiceParam, LFEVolume)
QIV_KF_KEY(KfOoVoiceParam, Pos3dVolume)
QIV_KF_KEY(KfOoVoiceParam, Pos3dInsideAngle)
QIV_KF_KEY(KfOoVoiceParam, Pos3dOutsideAngle)
QIV_KF_KEY(KfOoVoiceParam, Pos3dDistanceMin)
QIV_KF_KEY(KfOoVoiceParam, Pos3dDistanceMax)
QIV_KF_KEY(KfOoVoiceParam, Pos3dDopplerCoefficient)
QIV_KF_KEY(KfOoVoiceParam, Pos3dTavenControl)
QIV_KF_KEY(KfOoVoiceParam, Pos3dTavenControlAngle)
QIV_KF_KEY(KfOoVoiceParam, Pos3dSoundSourceBasedAngleTavenControl)
QIV_KF_KEY(KfOoVoiceParam, FixedAngleZeroWithinMinDistance)
QIV_KF_KEY(KfOoVoiceParam, Pitch)
QIV_KF_KEY(KfOoVoiceParam, PitchRnd)
QIV_KF_KEY(KfOoVoiceParam, VoicePriority)
QIV_KF_KEY(KfOoVoiceParam, VoicePriorityType)
QIV_KF_KEY(KfOoVoiceParam, VoiceLimitGroup)
QIV_KF_KEY(KfOoVoiceParam, BusSendExUseFlag0)
QIV_KF_KEY(KfOoVoiceParam, EnableTrackFilterSetting)
QIV_KF_GETTER_KEY(KfOoVoiceParam, BiquadEnableFlag)
QIV_KF_KEY(KfOoVoiceParam, BiquadType)
QIV_KF_KEY(KfOoVoiceParam, BiquadCof)
QIV_KF_GETTER_KEY(KfOoVoiceParam, BiquadFreq)
QIV_KF_KEY(KfOoVoiceParam, BiquadCofRnd)
QIV_KF_KEY(KfOoVoiceParam, BiquadQ)
QIV_KF_KEY(KfOoVoiceParam, BiquadQRnd)
QIV_KF_KEY(KfOoVoiceParam, BiquadGain)
QIV_KF_GETTER_KEY(KfOoVoiceParam, BandPassEnableFlag)
QIV_KF_KEY(KfOoVoiceParam, BandPassHi)
QIV_KF_KEY(KfOoVoiceParam, BandPassLow)

#undef QIV_KF_GETTER_KEY
#undef QIV_KF_KEY

} // namespace SynthKeys

inline constexpr const char* kSequenceType = "Sequence Type";
inline constexpr const char* kSequenceTypeDescription = "Type of sequence.";
inline constexpr const char* kBusMapDescription =
    "BusMap managing the list of names of sub DSP Buses which is to be sent output";

// The bus map: listed under the bus sends by its own name.
template <class C>
void AddBusMap(KfClassRegistration<C>& meta, KfFieldFlags flags, int valueType, KfText description)
{
    AddKey(meta, SynthKeys::kBusMap, flags, Category(20), Display(37, 100, valueType, "BusMap", description));
}

// The sequence type, fixed by the class: readable by key, never set or saved.
template <class C, class... Specs>
void AddSequenceType(KfClassRegistration<C>& meta, Specs&&... leading)
{
    AddKey(meta, SynthKeys::kSynthType, std::forward<Specs>(leading)...,
           Display(102, 60, 0, kSequenceType, kSequenceTypeDescription));
}

// The on/off switch of the first bus send, without a display of its own.
template <class C>
void AddBusSendUseFlag(KfClassRegistration<C>& meta)
{
    AddKey(meta, SynthKeys::kBusSendExUseFlag0, SavedOmitDefault, Editor(5, "", true, false));
}

// The filter values that an object keeps but neither saves nor lists: they
// follow the track or the cue.
template <class C>
void AddUnlistedFilterRows(KfClassRegistration<C>& meta)
{
    using namespace SynthKeys;
    AddKey(meta, kEnableTrackFilterSetting, OmitDefault);
    AddKey(meta, kBiquadType, OmitDefault);
    AddKey(meta, kBiquadCof, OmitDefault);
    AddKey(meta, kBiquadFreq);
    AddKey(meta, kBiquadCofRnd, OmitDefault);
    AddKey(meta, kBiquadQ, OmitDefault);
    AddKey(meta, kBiquadQRnd, OmitDefault);
    AddKey(meta, kBiquadGain, OmitDefault);
    AddKey(meta, kBandPassHi, OmitDefault);
    AddKey(meta, kBandPassLow, OmitDefault);
}

// The biquad and band-pass filter of a track or a region, saved and listed.
template <class C>
void AddFilterRows(KfClassRegistration<C>& meta)
{
    using namespace SynthKeys;
    constexpr int kFilter = 16;
    AddKey(meta, kBiquadEnableFlag);
    AddKey(meta, kBiquadType, SavedOmitDefault, Category(kFilter),
           Display(1601, 130, FieldType::Enum, "Biquad Filter Type", "Type of Biquad filter"));
    AddKey(meta, kBiquadCof, SavedOmitDefault, Category(kFilter),
           Display(1602, 90, FieldType::Float_0_1, "Biquad Cutoff", "Cutoff frequency of Biquad filter (0.00 - 1.00)"));
    AddKey(meta, kBiquadFreq, Category(kFilter),
           Display(1603, 130, FieldType::Rate_PopOnlyF2, "Biquad Cutoff Frequency",
                   "Cutoff frequency of the Biquad filter (24 - 24000 [Hz])"));
    AddKey(meta, kBiquadCofRnd, SavedOmitDefault, Category(kFilter),
           Display(1604, 140, FieldType::Float_0_1, "Biquad Cutoff Random Range",
                   "Cutoff frequency of Biquad filter (Random Range) (0.00 - 1.00)"));
    AddKey(meta, kBiquadQ, SavedOmitDefault, Category(kFilter),
           Display(1605, 105, FieldType::BiquadQ, "Biquad Q", "Biquad Q (0.10 - 10.00)"));
    AddKey(meta, kBiquadQRnd, SavedOmitDefault, Category(kFilter),
           Display(1606, 150, FieldType::Float_0_10, "Biquad Q Random Range", "Biquad Q(Random Range) (0.00 - 10.00)"));
    AddKey(meta, kBiquadGain, SavedOmitDefault, Category(kFilter),
           Display(1607, 105, FieldType::Gain_0_5, "Biquad Gain",
                   "Biquad Gain (only used for LowShelf, HiShelf and Peaking) (0.00 - 5.00)"));
    AddKey(meta, kBandPassEnableFlag);
    AddKey(meta, kBandPassHi, SavedOmitDefault, Category(kFilter),
           Display(1701, 100, FieldType::Float_0_1, "Higher Cutoff", "Bandpass higher cutoff frequency (0.00 - 1.00)"));
    AddKey(meta, kBandPassLow, SavedOmitDefault, Category(kFilter),
           Display(1702, 100, FieldType::Float_0_1, "Lower Cutoff", "Bandpass lower cutoff frequency (0.00 - 1.00)"));
}

// An amplitude envelope read through Owner's accessors: its switch follows
// the class, its values are saved and listed under the volume.
template <class Owner, class C>
void AddEnvelopeRowsOf(KfClassRegistration<C>& meta)
{
    using O = Owner;
    constexpr int kVolume = 11;
    meta.Getter("EgEnableFlag", &O::GetEgEnableFlag);
    meta.Field("EgAttackTimeMs", &O::GetEgAttackTimeMs, &O::SetEgAttackTimeMs, SavedOmitDefault, Category(kVolume),
               Display(2102, 100, FieldType::TimeMs60000, "EG Attack", "EG Attack (0 - 60000 [msec])"));
    meta.Field("EgHoldTimeMs", &O::GetEgHoldTimeMs, &O::SetEgHoldTimeMs, SavedOmitDefault, Category(kVolume),
               Display(2104, 100, FieldType::TimeMs60000, "EG Hold", "EG Hold (0 - 60000 [msec])"));
    meta.Field("EgDecayTimeMs", &O::GetEgDecayTimeMs, &O::SetEgDecayTimeMs, SavedOmitDefault, Category(kVolume),
               Display(2105, 100, FieldType::TimeMs60000, "EG Decay", "EG Decay (0 - 60000 [msec])"));
    meta.Field("EgSustainLevel", &O::GetEgSustainLevel, &O::SetEgSustainLevel, SavedOmitDefault, Category(kVolume),
               Display(2107, 100, FieldType::Float_0_1, "EG Sustain", "EG Sustain (0.00 - 1.00)"));
    meta.Field("EgReleaseTimeMs", &O::GetEgReleaseTimeMs, &O::SetEgReleaseTimeMs, SavedOmitDefault, Category(kVolume),
               Display(2108, 100, FieldType::TimeMs60000, "EG Release", "EG Release (0 - 60000 [msec])"));
    meta.Field("EgAttackCurveType", &O::GetEgAttackCurveType, &O::SetEgAttackCurveType, SavedOmitDefault,
               Category(kVolume), Display(2111, 100, FieldType::Enum, "EG Attack Curve Type", "EG Attack Curve Type"));
    meta.Field("EgAttackCurveStrength", &O::GetEgAttackCurveStrength, &O::SetEgAttackCurveStrength, SavedOmitDefault,
               Category(kVolume), Display(2112, 100, FieldType::Float_0_2PlaybackRatio, "EG Attack Curve Strength",
                                          "EG Attack Curve Strength (0.00 - 2.00)"));
    meta.Field("EgDecayCurveType", &O::GetEgDecayCurveType, &O::SetEgDecayCurveType, SavedOmitDefault,
               Category(kVolume), Display(2113, 100, FieldType::Enum, "EG Decay Curve Type", "EG Decay Curve Type"));
    meta.Field("EgDecayCurveStrength", &O::GetEgDecayCurveStrength, &O::SetEgDecayCurveStrength, SavedOmitDefault,
               Category(kVolume), Display(2114, 100, FieldType::Float_0_2PlaybackRatio, "EG Decay Curve Strength",
                                          "EG Decay Curve Strength (0.00 - 2.00)"));
    meta.Field("EgReleaseCurveType", &O::GetEgReleaseCurveType, &O::SetEgReleaseCurveType, SavedOmitDefault,
               Category(kVolume),
               Display(2115, 100, FieldType::Enum, "EG Release Curve Type", "EG Release Curve Type"));
    meta.Field("EgReleaseCurveStrength", &O::GetEgReleaseCurveStrength, &O::SetEgReleaseCurveStrength,
               SavedOmitDefault,
               Category(kVolume), Display(2116, 100, FieldType::Float_0_2PlaybackRatio, "EG Release Curve Strength",
                                          "EG Release Curve Strength (0.00 - 2.00)"));
}

// The envelope of a region or a track.
template <class C>
void AddEnvelopeRows(KfClassRegistration<C>& meta)
{
    AddEnvelopeRowsOf<KfCore::KfOoVoiceParam>(meta);
}

// The random and switch values that regions and links keep but neither save
// nor name.
template <class C>
void AddUnnamedVoiceRows(KfClassRegistration<C>& meta)
{
    using namespace SynthKeys;
    AddUnnamed(meta, kRandomWeight, 1100, 70);
    AddUnnamed(meta, kSwitchVariable, 1101, 70);
    AddUnnamed(meta, kSwitchRange, 1102, 80);
    AddUnnamed(meta, kDefaultSelectorLabel, 1104, 70);
}

// The voice priority and limit that an object takes from its cue.
template <class C>
void AddUnnamedVoiceLimitRows(KfClassRegistration<C>& meta)
{
    using namespace SynthKeys;
    AddUnnamed(meta, kVoicePriority, 24, 120);
    AddUnnamed(meta, kVoicePriorityType, 27, 140);
    AddUnnamed(meta, kVoiceLimitGroup, 28, 110);
}

// The volume and playback probability, saved and listed, described for the class.
template <class C>
void AddVolumeAndProbability(KfClassRegistration<C>& meta, KfText volume, KfText probability)
{
    AddKey(meta, SynthKeys::kVolume, SavedOmitDefault, Category(11),
           Display(1001, 64, FieldType::Volume_0_5, "Volume", volume));
    AddKey(meta, SynthKeys::kPlaybackProbability, SavedOmitDefault, Category(29),
           Display(1130, 100, FieldType::Int_0_100Percent, "Playback Probability", probability));
}

// The values that a region keeps after its cue ID: only the user data is
// saved, none is named.
template <class C>
void AddRegionUnnamedRows(KfClassRegistration<C>& meta)
{
    using namespace SynthKeys;
    AddKey(meta, kUserData, SavedOmitDefault, EmptyDisplay(111, 121));
    AddUnnamed(meta, kPlaybackRatio, 127, 72);
    AddUnnamed(meta, kMuteFlag, 1000, 40);
    AddUnnamed(meta, kCategoryObjects, 102, 120);
    AddUnnamed(meta, kTrackType, 1120, 120);
    AddUnnamed(meta, kLanguageName, 104, 120);
    AddUnnamedVoiceRows(meta);
    AddKey(meta, kComboInterval, OmitDefault);
    AddKey(meta, kComboLoopBack, OmitDefault);
    AddUnnamed(meta, kMultiplePlaybackProhibitionTime, 1051, 100);
    AddUnnamed(meta, kSelectorLabel, 1103, 70);
    AddUnnamed(meta, kPlaybackMode, 109, 121);
    AddUnnamed(meta, kIgnoreKestoExPlayer, 110, 121);
    AddKey(meta, kScopeType, OmitDefault);
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
