#include "registry/metadata/MetaKfOoCueSynth.h"

#include "model/KfOoBusMap.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoVoiceParam.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "registry/KfPreviewUpdateAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

// The kinds that only the model gives an object: stored and read by name,
// never offered as a sequence type.
KfEnumMember ModelKind(int value, const char* name, KfText displayText = {})
{
    return {value, name, displayText, {new KfEnumDisplayAttribute(0)}};
}

} // namespace

void MetaKfOoCueSynth_Register()
{
    using Synth = KfOoCueSynth;
    KfClassRegistration<Synth> meta(MetaKfOoCueSynth::kTranslationContext);
    // 17 and 18 have no member.
    meta.Enum<Synth::SynthType>({{0, "SynthPolyphonic", "Polyphonic"},
                                 {1, "SynthSequential", "Sequential"},
                                 {2, "SynthShuffle", "Shuffle"},
                                 {3, "SynthRandom", "Random"},
                                 {4, "SynthRandomNoRepeat", "Random No Repeat"},
                                 {5, "SynthSwitch", "Switch"},
                                 {6, "ComboSequential", "Combo Sequential"},
                                 {7, "TrackTransition", "Track Transition by Selector"},
                                 ModelKind(8, "MIDI", "MIDI Cue"),
                                 ModelKind(9, "_SynthSymbol"),
                                 ModelKind(10, "Waveform", "Waveform Region"),
                                 ModelKind(11, "SoundGenerator", "Sound Generator Region"),
                                 ModelKind(12, "SynthLink", "Cue Link"),
                                 ModelKind(13, "ExternalSynthLink", "External Link Cue"),
                                 ModelKind(14, "Track", "Track"),
                                 ModelKind(15, "ActionTrack", "Action Track"),
                                 ModelKind(16, "PlayerActionTrack", "Player Action Track"),
                                 ModelKind(19, "MusicTransition"),
                                 ModelKind(20, "HapticActionTrack", "Vibrel Action Track"),
                                 ModelKind(21, "InstrumentPluginTrack", "Instrument Plugin Track"),
                                 ModelKind(22, "MIDITrack", "MIDI Track"),
                                 ModelKind(23, "None", "None")});
    meta.Enum<Synth::PlaybackMode>({{0, "Normal"}, {1, "PlayList"}});
    meta.Enum<Synth::PriorityType>({{0, "LastPriority", "Last Priority"}, {1, "FirstPriority", "First Priority"}});
    meta.Enum<Synth::VoiceBehaviorMode>(
        {{0, "Off", "Normal"},
         {1, "VoiceStop", "Voice Stop (at volume 0)"},
         {2, "VoiceVirtual", "Virtual Voice (Stop at vol:0, Playback at current position)"},
         {3, "VoiceVirtualResume", "Virtual Voice Pause (Pause at vol:0, Playback from stop position)"},
         {4, "VoiceVirtualRetrigger", "Virtual Voice Retrigger (Stop at vol:0, Playback from beginning)"}});
    meta.Enum<Synth::TrackType>({{0, "Always", "Playback Always"},
                                 {1, "Transition", "Playback transition"},
                                 {2, "FirstAfterTransition", "Playback on the first transition"}});

    meta.Field("CueID", &Synth::GetCueID, &Synth::SetCueID, Saved,
               Category(7), Display(101, 120, FieldType::CueId, "Cue ID",
                                    "Cue ID to be passed by the programmer when calling qivKestoExPlayer_SetCueId "
                                    "(0 - 2147483646)"));
    meta.Field("SynthEndEnableFlag", &Synth::GetSynthEndEnableFlag, &Synth::SetSynthEndEnableFlag, OmitDefault);
    meta.Field("SynthEndTime", &Synth::GetSynthEndTime, &Synth::SetSynthEndTime, OmitDefault);
    meta.Getter("SequenceDuration", &Synth::GetSequenceDuration,
                Category(33), Display(102, 120, FieldType::NumericPopOnly, "Sequence Duration",
                                      "Sequence Duration [msec] (if -1, this is an infinite loop). This is an "
                                      "approximate duration which does not take the effect of random and pitch into "
                                      "account."));
    meta.Field("SynthType", &Synth::GetSynthType, &Synth::SetSynthType, Saved,
               Category(8), Display(103, 100, FieldType::Enum, "Sequence Type",
                                    "Sequence type of \"Cue\" or \"Sub-Sequence\".\n"
                                    "\"Polyphonic\": Playback all tracks at the same time.\n"
                                    "\"Sequential\": Playback a track in order.\n"
                                    "\"Shuffle\": Shuffle an order of tracks and playback a track in the shuffled "
                                    "order.\n"
                                    "\"Random\": Playback a track randomly chosen.\n"
                                    "\"Random no-repeat\": Playback a track randomly chosen, but a same track is not "
                                    "chosen twice in a row.\n"
                                    "\"Switch\": Playback a track which are determined by \"Game variable\" or "
                                    "\"Selector Label\".\n"
                                    "\"Combo Sequential\": Playback the first track. Then if playback within \"combo "
                                    "time\", playback the next track.\n"
                                    "\"Track Transition by Selector\": Playback a track determined by \"Selector "
                                    "Label\". You can change the \"Selector Label\" during playing."));
    meta.Field("PlaybackMode", &Synth::GetPlaybackMode, &Synth::SetPlaybackMode, SavedOmitDefault,
               Category(8), Display(109, 121, FieldType::Enum, "Playback Mode",
                                    "Playback Mode of Cue Normal:NormalPlayback PlayList:PlayListPlayback (keep "
                                    "repeating the playback)"));
    meta.Field("IgnoreKestoExPlayer", &Synth::GetIgnoreKestoExPlayer, &Synth::SetIgnoreKestoExPlayer,
               SavedOmitDefault,
               Category(8), Display(110, 121, FieldType::OnOff, "Ignore KestoExPlayer",
                                    "Ignore parameters of KestoExPlayer when playing. (Prioritize data settings)"));
    meta.Field("UserData", &Synth::GetUserData, &Synth::SetUserData, SavedOmitDefault,
               Category(8), Display(111, 121, FieldType::String_C, "User Data",
                                    "It is a string that can be entered freely. User data you can get by the "
                                    "program."));
    // Saved through the category holder's slots, not as a list.
    meta.Field("CategoryObjects", &KfOoCategoryHolder::GetCategoryObjects, &KfOoCategoryHolder::SetCategoryObjects,
               NotSaved, Category(8), Display(102, 120, FieldType::Category, "Category", "Category of Cue"));
    meta.Field("DelayTimeMS", &Synth::GetDelayTimeMS, &Synth::SetDelayTimeMS, SavedOmitDefault,
               Category(28), Display(101, 120, FieldType::TimeMicroMs3600000, "Start Time",
                                     "Start Time (0 - 3600000 [msec])"));
    meta.Getter("RegisterdEncodedFileSize", &Synth::GetRegisterdEncodedFileSize,
                Category(6), Display(103, 124, FieldType::PopThousandsSeparatorOnly, "Encoded File Size",
                                     "Encoded File Size in Sequence\n"
                                     "It will be 0 if one does not exist, such as the waveform Cuelink."));
    meta.Field("PlaybackLimitEnableFlag", &Synth::GetPlaybackLimitEnableFlag, &Synth::SetPlaybackLimitEnableFlag,
               OmitDefault);
    meta.Field("PlaybackLimits", &Synth::GetPlaybackLimits, &Synth::SetPlaybackLimits, OmitDefault);
    meta.Field("CuePriorityType", &Synth::GetCuePriorityType, &Synth::SetCuePriorityType, OmitDefault);
    meta.Field("CuePriority", &Synth::GetCuePriority, &Synth::SetCuePriority, OmitDefault);
    meta.Field("CategoryPriorityType", &Synth::GetCategoryPriorityType, &Synth::SetCategoryPriorityType,
               OmitDefault);
    meta.Field("SilentMode", &Synth::GetSilentMode, &Synth::SetSilentMode, OmitDefault);
    meta.Field("PlaybackRatio", &Synth::GetPlaybackRatio, &Synth::SetPlaybackRatio, SavedOmitDefault,
               Category(8), Display(127, 72, FieldType::Float_0_2PlaybackRatio, "Playback Rate",
                                    "Playback Rate: specifies the speed at which the sequences is played back (for "
                                    "example, if the rate is 2.0 it will be played twice faster and if it is 0.5 it "
                                    "will be played twice slower). The pitch is not changed. (0.0 - 2.0)"));
    meta.Field("ComboInterval", &Synth::GetComboInterval, &Synth::SetComboInterval, SavedOmitDefault);
    meta.Field("ComboLoopBack", &Synth::GetComboLoopBack, &Synth::SetComboLoopBack, SavedOmitDefault);
    meta.Getter("IsBlockUseCue", &Synth::GetIsBlockUseCue);
    meta.Field("TimeLineHScrollPosition", &Synth::GetTimeLineHScrollPosition, &Synth::SetTimeLineHScrollPosition,
               NotSaved);
    meta.Field("TimeLineVScrollValue", &Synth::GetTimeLineVScrollValue, &Synth::SetTimeLineVScrollValue, NotSaved);
    meta.Field("Expansion", &Synth::GetExpansion, &Synth::SetExpansion, NotSaved);
    meta.Field("TrackHeightId", &Synth::GetTrackHeightId, &Synth::SetTrackHeightId, NotSaved);
    meta.Field("TrackType", &Synth::GetTrackType, &Synth::SetTrackType, SavedOmitDefault,
               Category(22), Display(20, 120, FieldType::Enum, "Block Transition Playback Type",
                                     "Always Playing: performs normal track playback.\n"
                                     "Transition Playback: only plays when transitioning to other blocks."
                                     "First playback after transition: only plays the first time after the "
                                     "transition."));
    meta.Field("Omit", &IKfOoOmitable::GetOmit, &IKfOoOmitable::SetOmit, SavedOmitDefault);
    meta.Getter("IsSelectorLabelEnabled", &Synth::GetIsSelectorLabelEnabled);
    meta.Field("ObjectColor", &IKfOoColor::GetObjectColor, &IKfOoColor::SetObjectColor, SavedOmitDefault);
    meta.Getter("CanEditColor", &IKfOoColor::GetCanEditColor);
    meta.Getter("PreviewCueName", &Synth::GetPreviewCueName);
    meta.Field("ScopeType", &Synth::GetScopeType, &Synth::SetScopeType, SavedOmitDefault);
    meta.Field("IsExpandSubTrack", &IKfOoTimelineParam::GetIsExpandSubTrack, &IKfOoTimelineParam::SetIsExpandSubTrack,
               SavedOmitDefault);
    meta.Field("EnableSubTrack", &IKfOoTimelineParam::GetEnableSubTrack, &IKfOoTimelineParam::SetEnableSubTrack,
               SavedOmitDefault);
    meta.Field("Height", &IKfOoTimelineParam::GetHeight, &IKfOoTimelineParam::SetHeight, SavedOmitDefault);

    meta.Bases<KfOoBase, KfOoCategoryHolder, KfOoVoiceParam, IKfOoBusMapReferenceObject, IKfOoTom, IKfOoColor,
               IKfOoOmitable, IKfOoLinkObjectState, IKfOoTimelineParam>();
    meta.ClassAttributes(new KfPreviewUpdateObjectCreateProcessingAttribute(256),
                         new KfCategoryDisplayAttribute(6),
                         new KfCategoryDisplayAttribute(33));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
