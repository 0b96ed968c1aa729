#include "registry/metadata/MetaKfOoTrack.h"

#include "model/KfOoActionTrack.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoEvent.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoSoundProgram.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "model/KfOoWaveformRegion.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/metadata/MetaKfOoCueSynthRows.h"
#include "registry/metadata/MetaKfOoTrackRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;
using namespace SynthKeys;

namespace {

constexpr int kSpecialPlaybackCategory = 29;
constexpr int kTrackCategory = 9;

// A track tells the track-transition patterns that they refer to it.
KfLinkedFieldAttribute* LinkedByTransitionPatterns(int kind, int first, int second)
{
    return new KfLinkedFieldAttribute(kind, TypeInfoOf<KfOoTrackTransitionPattern>(), false,
                                      {"SourceTrack", "DestinationTrack"}, first, second);
}

} // namespace

void MetaKfOoCueSynthTrack_Register()
{
    using C = KfOoCueSynthTrack;
    KfClassRegistration<C> meta(MetaKfOoCueSynthTrack::kTranslationContext);
    AddSequenceType(meta);
    AddVolumeAndProbability(meta, "Track Volume (0.00 - 5.00)",
                            "This is the probability that a Track will be played. If this value is 100, then the "
                            "Track is always played, but if the value is 50 for example, it will only be played half "
                            "the time. (0 - 100 [%])");
    AddKey(meta, kCenterVolume, SavedOmitDefault);
    AddKey(meta, kLFEVolume, SavedOmitDefault);
    // Shown, never saved.
    AddBusMap(meta, NotSaved, 3, kBusMapDescription);
    AddBusSendUseFlag(meta);
    AddKey(meta, kSwitchRange, SavedOmitDefault);
    meta.Field("TrackTransitionBpm", &C::GetTrackTransitionBpm, &C::SetTrackTransitionBpm, SavedOmitDefault,
               Category(26), Display(117, 120, FieldType::Float_0_1000, "Track BPM",
                                     "BPM of Track using for Cue of \"Track Transition by Selector\" (0.00 : use beat "
                                     "synchronization information) (0.00 - 1000.00 [BPM])"));
    AddKey(meta, kObjectColor, Saved);
    AddKey(meta, kCanEditColor);
    AddKey(meta, kCueID, NotSaved, EmptyDisplay(101, 120));
    AddKey(meta, kUserData, SavedOmitDefault, EmptyDisplay(111, 121));
    AddUnnamed(meta, kPlaybackRatio, 127, 72);
    AddUnnamed(meta, kCategoryObjects, 102, 120);
    AddUnnamed(meta, kDelayTimeMS, 101, 120);
    AddUnnamed(meta, kPreDelayTime, 1201, 100);
    AddUnnamed(meta, kPreDelayTimeRnd, 1202, 150);
    AddKey(meta, kEnableTrackFilterSetting, OmitDefault);
    AddUnnamedVoiceLimitRows(meta);
    AddUnnamed(meta, kFixedAngleZeroWithinMinDistance, 1230, 150);
    AddUnnamed(meta, kAutoRepeatInterval, 1132, 110);
    AddUnnamed(meta, kAutoRepeatNum, 1133, 110);
    AddUnnamed(meta, kPlaybackTimingRnd, 1131, 120);
    AddUnnamed(meta, kSwitchVariable, 1101, 70);
    AddUnnamed(meta, kDefaultSelectorLabel, 1104, 70);
    AddKey(meta, kComboInterval, OmitDefault);
    AddKey(meta, kComboLoopBack, OmitDefault);
    AddUnnamed(meta, kPlaybackMode, 109, 121);
    AddUnnamed(meta, kIgnoreKestoExPlayer, 110, 121);
    AddKey(meta, kScopeType, OmitDefault);
    AddUnnamed(meta, kMultiplePlaybackProhibitionTime, 1051, 100);
    meta.Field("OutputPort", &C::GetOutputPort, &C::SetOutputPort, SavedOmitDefault, Category(kTrackCategory),
               Display(101, 120, FieldType::KfOoOutputPort, "Output Port", "Output Port setting to be applied to track"));
    AddKey(meta, kTrackMonoFlag, SavedOmitDefault, Category(kTrackCategory),
           Display(1050, 100, FieldType::OnOff, "Track Mono Flag",
                   "Track Mono Flag (On:Monophonic ,Off:Polyphonic) \n"
                   "On:a single note will play. Playing a new note will stop the previous one.\n"
                   "Off:polyphonic playback. Multiple waveforms can be played simultaneously."));
    AddKey(meta, kLanguageName, SavedOmitDefault, Category(kTrackCategory),
           Display(104, 120, FieldType::LanguageOfTrack, "Apply Language",
                   "Includes the track corresponding to the language specified at build time. If left blank, data "
                   "for all languages will be generated."));
    AddFilterRows(meta);

    AddSynthBases(meta);
    meta.ClassAttributes(
        LocalizeText("Track"),
        new KfDragDropAttribute(15),
        new KfListDisplayAttribute({TypeInfoOf<KfOoCueSynth>()}),
        KfCreateAttribute::New(TypeInfoOf<KfOoCueSynthSubSynth>(), meta.Tr("Create Sub Sequence"), 1, true, true),
        KfCreateAttribute::New(TypeInfoOf<KfOoCueSynthExternalSynthLink>(), meta.Tr("Create External Link Cue..."), 1,
                               true, true),
        KfCreateAttribute::New(TypeInfoOf<KfOoCueSynthWaveform>(), meta.Tr(""), 0, true, false),
        KfCreateAttribute::NewWithKind(TypeInfoOf<KfOoTaven>(), meta.Tr("Create TAVEN..."), 1, 10, true, true),
        new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoCueSynthActionTrack>(), false, {"TargetObject"}, 2, 0),
        LinkedByTransitionPatterns(16, 1, 1),
        ObjectDisplay(112, 100, "Track", ""));
    for (int category : {9, 20, 26, 16, 11, 29, 6, 25, 22, 12, 14, 21})
        meta.ClassAttributes(new KfCategoryDisplayAttribute(category));
    meta.Register();
}

void MetaKfOoCueSynthInstrumentPluginTrack_Register()
{
    using C = KfOoCueSynthInstrumentPluginTrack;
    KfClassRegistration<C> meta(MetaKfOoCueSynthInstrumentPluginTrack::kTranslationContext);
    meta.Enum<C::InstrumentPluginType>({{0, "Unknown"}, {3, "VST3"}});

    meta.Field("EffectName", &C::GetEffectName, &C::SetEffectName, SavedOmitDefault);
    AddKey(meta, kSynthType, EmptyDisplay(10000, 10));
    meta.Field("VendorName", &C::GetVendorName, &C::SetVendorName, SavedOmitDefault);
    meta.Field("ConfigParameters", &C::GetConfigParameters, &C::SetConfigParameters, SavedOmitDefault);
    meta.Field("Parameters", &C::GetParameters, &C::SetParameters, SavedOmitDefault);
    meta.Field("PresetName", &C::GetPresetName, &C::SetPresetName, SavedOmitDefault);
    meta.Field("ProgramIndex", &C::GetProgramIndex, &C::SetProgramIndex, SavedOmitDefault);
    meta.Field("PluginFileHash", &C::GetPluginFileHash, &C::SetPluginFileHash, SavedOmitDefault);
    AddOrderedSynthRows(meta);
    AddOrderedPos3dRows(meta, 10035);

    AddSynthBases<KfOoCueSynthTrack>(meta);
    meta.ClassAttributes(
        LocalizeText("Instrument Track"),
        new KfDragDropAttribute(15),
        ObjectDisplay(144, 100, "Instrument Track", ""),
        KfCreateAttribute::New(TypeInfoOf<KfOoInstrumentNoteEvent>(), meta.Tr("Create Note"), 10, true, true),
        KfCreateAttribute::NewWithKind(TypeInfoOf<KfOoTaven>(), meta.Tr("Create TAVEN..."), 1, 10, true, true),
        LinkedByTransitionPatterns(32, 3, 0));
    meta.Register();
}

void MetaKfOoCueSynthSubSynth_Register()
{
    KfClassRegistration<KfOoCueSynthSubSynth> meta(MetaKfOoCueSynthSubSynth::kTranslationContext);
    AddKey(meta, kOoUniqId, NotSaved);
    AddKey(meta, kPreviewCueName);
    AddVolumeAndProbability(meta, "Volume of SubSequence (0.00 - 5.00)",
                            "Playback Probability of SubSequence. 100:Play always. 50:Play at half probability. "
                            "(0 - 100 [%])");
    AddBusMap(meta, NotSaved, 3, "");
    AddBusSendUseFlag(meta);
    AddKey(meta, kTimebase, SavedOmitDefault);
    AddKey(meta, kBpm, SavedOmitDefault);
    AddKey(meta, kBeatNumerator, SavedOmitDefault);
    AddKey(meta, kBeatDenominator, SavedOmitDefault);
    AddKey(meta, kCueID, NotSaved, Display(101, 120, 0, "Cue ID", ""));
    AddUnnamed(meta, kUserData, 111, 121);
    AddUnnamed(meta, kPlaybackRatio, 127, 72);
    AddUnnamed(meta, kCategoryObjects, 102, 120);
    AddUnnamed(meta, kTrackType, 1120, 120);
    AddUnnamed(meta, kLanguageName, 104, 120);
    AddUnnamedVoiceLimitRows(meta);
    AddUnlistedFilterRows(meta);
    AddUnnamed(meta, kFixedAngleZeroWithinMinDistance, 1230, 150);
    AddUnnamed(meta, kRandomWeight, 1100, 70);
    AddUnnamed(meta, kSelectorLabel, 1103, 70);
    AddUnnamed(meta, kPlaybackMode, 109, 121);
    AddUnnamed(meta, kIgnoreKestoExPlayer, 110, 121);
    AddKey(meta, kScopeType, OmitDefault);
    AddUnnamed(meta, kMultiplePlaybackProhibitionTime, 1051, 100);
    AddKey(meta, kComboInterval, SavedOmitDefault, Category(kSpecialPlaybackCategory),
           Display(1110, 70, FieldType::TimeMs100000, "Combo Interval",
                   "This is the interval between successive combos when the Cue type is set to \"Combo Sequential\" \n"
                   "The sequence index increases if a play request is done during this interval. If it exceeds the "
                   "interval, the sequence index goes back to 0. (0 - 100000 [msec])"));
    AddKey(meta, kComboLoopBack, SavedOmitDefault, Category(kSpecialPlaybackCategory),
           Display(1111, 90, FieldType::UInt_16bit, "Combo Loop Back",
                   "Number of Return-Track when Combo. When the Cue is of the type \"Combo Sequential\", the Combo "
                   "Loop Back parameter specifies how many tracks should be played after the last one (0 - 65535)"));
    // Its own editor bounds the count more narrowly than the value type it names.
    AddKey(meta, kRandomNoRepeatingCount, SavedOmitDefault, Category(kSpecialPlaybackCategory),
           Display(1312, 120, FieldType::Int_1_16bit, "Exclude recent tracks from random play count.",
                   "Exclude the specified number of tracks from the most recently played tracks in the random "
                   "drawing.\n"
                   "ex.) If 3 is specified and the most recently played tracks are [2, 4, 7, 3], then [4, 7, 3] will "
                   "be excluded from the next track to be played."),
           NumericEditor("", true, 65533.0, 1.0, 1.0, 0, 65533.0, 1.0, 0.0, false));

    AddSynthBases(meta);
    meta.Bases<IKfOoTimebaseParam>();
    auto create = [&meta](const TypeInfo& type, const char* menuText, int group) {
        return KfCreateAttribute::New(type, meta.Tr(menuText), group, true, true);
    };
    meta.ClassAttributes(
        LocalizeText("SubSequence"),
        ObjectDisplay(111, 100, "SubSequence", ""),
        new KfDragDropAttribute(14),
        new KfListDisplayAttribute({TypeInfoOf<KfOoCueSynth>()}),
        create(TypeInfoOf<KfOoCueSynthTrack>(), "Create Track", 1),
        create(TypeInfoOf<KfOoCueSynthActionTrack>(), "Create Action Track", 10),
        create(TypeInfoOf<KfOoCueSynthPlayerActionTrack>(), "Create Player Action Track", 10),
        create(TypeInfoOf<KfOoCueSynthSelectorActionTrack>(), "Create Selector Action Track", 10),
        create(TypeInfoOf<KfOoCueSynthMixerActionTrack>(), "Create Mixer Action Track", 10),
        KfCreateAttribute::NewNamed(TypeInfoOf<KfOoCueSynthVibrelActionTrack>(), meta.Tr("Create Vibrel Track"), 10,
                                    "QivVibrel", true, true),
        create(TypeInfoOf<KfOoEventBase>(), "Create Marker...", 24),
        KfCreateAttribute::NewWithKind(TypeInfoOf<KfOoTaven>(), meta.Tr("Create TAVEN..."), 1, 1, true, true));
    for (int category : {8, 20, 25, 28, 11, 12, 14, 21, 29})
        meta.ClassAttributes(new KfCategoryDisplayAttribute(category));
    meta.Register();
}

void MetaKfOoCueSynthSoundGenerator_Register()
{
    using C = KfOoCueSynthSoundGenerator;
    KfClassRegistration<C> meta(MetaKfOoCueSynthSoundGenerator::kTranslationContext);
    meta.Enum<C::DrationType>({{0, "Infinity", "Infinity"}, {1, "DesignatedDuration", "Designated duration"}});

    AddKey(meta, kSynthType, Category(8),
           Display(102, 60, FieldType::PopOnly, kSequenceType, kSequenceTypeDescription));
    meta.Field("LinkMaterial", &C::GetLinkMaterial, &C::SetLinkMaterial, Saved);
    meta.Field("DurationType", &C::GetDurationType, &C::SetDurationType, SavedOmitDefault, Category(33),
               Display(10, 150, FieldType::Enum, "Duration Type", "Duration Type of the sound source."));
    meta.Field("Duration", &C::GetDuration, &C::SetDuration, SavedOmitDefault, Category(33),
               Display(11, 150, FieldType::TimeMs3600000, "Duration Time", "Duration of the sound source."));
    AddVolumeAndProbability(meta, "Volume of SoundGenerator Region (0.00 - 5.00)",
                            "Playback Probability of SoundGeneratorRegion. 100:Play always. 50:Play at half "
                            "probability. (0 - 100 [%])");
    AddBusMap(meta, Saved, 3, kBusMapDescription);
    AddKey(meta, kCueID, NotSaved, Display(101, 120, 0, "Cue ID", ""));
    AddRegionUnnamedRows(meta);
    AddEnvelopeRows(meta);

    AddSynthBases(meta);
    meta.ClassAttributes(LocalizeText("Sound Generator Region"),
                         ObjectDisplay(110, 100, "Sound Generator Region", ""),
                         new KfDragDropAttribute(74),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoCueSynth>()}));
    for (int category : {11, 20, 29, 33})
        meta.ClassAttributes(new KfCategoryDisplayAttribute(category));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
