#include "registry/KfBuildMessageTexts.h"

#include <map>
#include <utility>
#include <vector>

#include "framework/utilities/LocalizeTextAttribute.h"

namespace Qivx::Zel2::QivKestoForge::KfLocalize::KfLocalizeBuilds {

namespace {

using SprockQt::Attributes::LocaleText;
using SprockQt::Attributes::LocalizeTextAttribute;

struct BuildMessageRow {
    GenerateMessages id;
    const char* english;
    // Null where the catalogue has only the English text here.
    const char* japanese;
};

// One row per message, ascending by id. Markers count from "%0" or "%1";
// only the order of their numbers matters.
const BuildMessageRow kBuildMessageRows[] = {
    {BuildMessage::CueNameDuplicated,
     "ERR#The Cue name is duplicated. \"%0\"", nullptr},
    {BuildMessage::SwitchRangeOverOne,
     "ERR#The total of the values for the Switch Range is greater 1.0. Please adjust the values so that the total is 1.0 or less. \"%0\"", nullptr},
    {BuildMessage::SwitchVariableNotSet,
     "ERR#The Selector Label is not set. When Cues of type Switch are using a Selector, the Tracks must specify a Selector Label. \"%0\"", nullptr},
    {BuildMessage::SelectorLabelNotSet,
     "ERR#The Selector Label is not set. When Cues of type Switch are using a Selector, the Tracks must specify a Selector Label. \"%0\"", nullptr},
    {BuildMessage::CueCyclicStructure,
     "ERR#The Cue \"%0\" has a cyclic structure.", nullptr},
    {BuildMessage::ComboLoopBackOutOfRange,
     "ERR#The ComboLoopBack value in this KWB is out of the valid range.", nullptr},
    {BuildMessage::CueCategoryTwice,
     "ERR#The Cue was set twice with the same category. \"%0\"", nullptr},
    {BuildMessage::CueCategoriesOverRange,
     "ERR#The number of categories set to the Cue \"%0\" is over the range \"%1\".", nullptr},
    {BuildMessage::CueCategoryGroupTwice,
     "ERR#The Cue \"%0\" has several Categories belonging to the same Category Group.", nullptr},
    {BuildMessage::LinkCueMissing,
     "ERR#The Link Cue \"%0\" which is refenced by an other Cue is missing.", nullptr},
    {BuildMessage::CategoryCueLimitsOverMaximum,
     "ERR#The total value of the Cue Limits set in categories is over the maximum allowed (65535).", nullptr},
    {BuildMessage::DuplicatedCategoryId, "ERR#Category ID:\"%0\" is duplicated.", nullptr},
    {BuildMessage::TrackTransitionParameters,
     "ERR#The cue (\"%0\") is using parameters that are not available for \"Track Transition by Selector\".", nullptr},
    {BuildMessage::ActionSelectorLabelMissing,
     "ERR#No selector label has been selected for the Action:\"%0\".", nullptr},
    {BuildMessage::LoopOffsetTooLarge,
     "ERR#The loop offset is too large and cannot be coded as a 32-bit value:\"%0\".", nullptr},
    {BuildMessage::BeatSyncNoWaveform,
     "ERR#There is no waveform to use as beat-synchronization source in the first Track:\"%0\".", nullptr},
    {BuildMessage::BeatSyncSeveralWaveforms,
     "ERR#There is more than one waveform that could be used as beat-synchronization in the first Track:\"%0\".",
     nullptr},
    {BuildMessage::BeatSyncNoWaveformAtStart,
     "ERR#There is no waveform starting at time 0 (in the first Track) to use for beat-synchronization:\"%0\".",
     nullptr},
    {BuildMessage::TrackTransitionBlocks,
     "ERR#\"Track Transition by Selector\" type cue can not use block function. (Cue:\"%0\")", nullptr},
    {BuildMessage::TrackTransitionMarkers,
     "ERR#\"Track Transition by Selector\" type cue can not use sequence marker. (Cue:\"%0\")", nullptr},
    {BuildMessage::TrackTransitionLabelMissing,
     "ERR#The Cue \"%0\" have track that has not been specified the label of selector.", nullptr},
    {BuildMessage::TrackTransitionLabelTwice,
     "ERR#Same selector label is set to more than one track to Cue \"%0\" .", nullptr},
    {BuildMessage::TrackTransitionSelectorsDiffer,
     "ERR#Different selector of labels for Cue \"%0\" has been set.", nullptr},
    {BuildMessage::TrackTransitionRegions,
     "ERR#There is a track with multiple regions in the Cue \"%0\".", nullptr},
    {BuildMessage::TrackTransitionRegionDelayed,
     "ERR#There is a track with a region that has not been placed at the time 0 to Cue \"%0\".", nullptr},
    {BuildMessage::TrackTransitionRegionRepeated,
     "ERR#There is a track with a region that has been repeatedly specified in the Cue \"%0\".", nullptr},
    {BuildMessage::TrackTransitionRegionTimingRandom,
     "ERR#There is a track with a region that is being played timing random specified in the Cue \"%0\".", nullptr},
    {BuildMessage::BeatSyncInfoSeveral,
     "ERR#There are several beat synchronization information to beat sync track \"%0\".", nullptr},
    {BuildMessage::BeatSyncInfoNotAtStart,
     "ERR#Beat synchronization information that is set in the Cue \"%0\" has not been placed at time 0.", nullptr},
    {BuildMessage::BeatSyncInfoMissing,
     "ERR#Beat synchronization information has not been set to the Cue \"%0\".", nullptr},
    {BuildMessage::TrackTransitionActionTrack,
     "ERR#The Cue \"%0\" has action track.", nullptr},
    {BuildMessage::TrackTransitionSubSequenceLabel,
     "ERR#The sub sequence \"%0\" have track that has been specified the label of selector.", nullptr},
    {BuildMessage::TrackTransitionRegionNotWaveform,
     "ERR#Region in the track \"%0\" is not a wave form Region.", nullptr},
    {BuildMessage::ActionTargetNotPlayable,
     "ERR#Can not specify the playback/mute/set selector label action for the action target \"%0\".", nullptr},
    {BuildMessage::ActionTargetNotStoppable,
     "ERR#Can not specify the stop action for the action target \"%0\".", nullptr},
    {BuildMessage::ActionTrackTargetUnknown,
     "It contains the action track of the target unknown in the Cue \"%1\" (CueSheet: \"%0\").", nullptr},
    {BuildMessage::CueSheetCuesOverLimit,
     "ERR#The number of cue(\"%1\") in cuesheet(\"%0\") exceeds the upper limit(65534).", nullptr},
    {BuildMessage::CueSheetTavensOverLimit,
     "ERR#The number of TAVEN(\"%1\") in cuesheet(\"%0\") exceeds the upper limit(65534).", nullptr},
    {BuildMessage::CueSheetBeatSyncInfosOverLimit,
     "ERR#The number of beatsync-info(\"%1\") in cuesheet(\"%0\") exceeds the upper limit(65534).", nullptr},
    {BuildMessage::CueSheetSequencesOverLimit,
     "ERR#The number of sequence(\"%1\") in cuesheet(\"%0\") exceeds the upper limit(65534).", nullptr},
    {BuildMessage::CueSheetCueLinksOverLimit,
     "ERR#The number of cue-link(\"%1\") in cuesheet(\"%0\") exceeds the upper limit(65534).", nullptr},
    {BuildMessage::CueSheetSynthsOverLimit,
     "ERR#The number of synth(\"%1\") in cuesheet(\"%0\") exceeds the upper limit(65534).", nullptr},
    {BuildMessage::CueSheetWaveformsOverLimit,
     "ERR#The number of waveform(\"%1\") in cuesheet(\"%0\") exceeds the upper limit(65534).", nullptr},
    {BuildMessage::CueSendBusNotFound,
     "ERR#The Bus name (\"%1\") specified in the send destination of the cue \"%0\" does not exist. Please add the bus to the Mixer or delete the invalid bus from bus Send (BusMap) of the Cue . Path: \"%2\"", nullptr},
    {BuildMessage::ActionSendBusNotFound,
     "ERR#The send bus of the Action \"%1\" is not found. Bus:\"%2\" (%3)", nullptr},
    {BuildMessage::SendBusNameNotFound,
     "ERR#The Bus name (\"%3\") specified in the send destination of the \"%2 Graph of Automation \"%1\" does not "
     "exist. Please add the bus to the Mixer or change the send busname. Path: \"%4\"",
     "ERR#オートメーション \"%1\" のグラフタイプ \"%2\" のセンド先に指定されているバス名(\"%3\")が存在しません。"
     "ミキサーにバスを追加するまたはセンド先バス名を変更してください。パス: \"%4\""},
    {BuildMessage::TransitionPatternsTooMany,
     "ERR#The number of transition type pattern that is set to cue(\"%0\") too many.", nullptr},
    {BuildMessage::CueIdDuplicated,
     "ERR#KCB file build process failed. A CueID in the \"%0\" CueSheet is duplicated.", nullptr},
    {BuildMessage::UnsupportedSoundGeneratorWaveform, "ERR#Unsupported waveform type is set to SoundGenerator.",
     nullptr},
    {BuildMessage::BlockParentNotCue,
     "ERR#The parent of the block is not a Cue. : %0", nullptr},
    {BuildMessage::BlockNoneInCue,
     "ERR#No block in parent Cue. : %0", nullptr},
    {BuildMessage::BlockDestinationFolderMissing,
     "ERR#Folders that manage transition destinations does not exist. Please set again. : %0", nullptr},
    {BuildMessage::BlockTransitionTypeUnsupported,
     "ERR#Transition type is not supported. Please set again. : %0", nullptr},
    {BuildMessage::BlockDestinationMissing,
     "ERR#There is no transition destination. Please set again. : %0", nullptr},
    {BuildMessage::BlockDestinationNotInCue,
     "ERR#Transition block is not in Cue. Please set again. : %0", nullptr},
    {BuildMessage::BlockTimingNotImplemented,
     "ERR#This timing type is not implemented yet. : %0", nullptr},
    {BuildMessage::BlockSynchronizationNotImplemented,
     "ERR#This synchronization type is not implemented yet. : %0", nullptr},
    {BuildMessage::ActionTypeUnsupported,
     "ERR#This action type is not supported. Please set again. : %0", nullptr},
    {BuildMessage::StreamTypeNotSupported,
     "ERR#The stream type set for this waveform is not supported yet. : %0", nullptr},
    {BuildMessage::CurrentConfigNotFound, "WARN#The current Config can not be found. It creates with specified value.",
     nullptr},
    {BuildMessage::TargetTypeNotImplemented, "ERR#This target type is not implemented yet. : %0", nullptr},
    {BuildMessage::TavenReferenceNotCategory, "ERR#TAVEN reference type is set to something other than category. : %0",
     nullptr},
    {BuildMessage::TavenCategoryRandom, "ERR#Can not set random for TAVEN category. : %0", nullptr},
    {BuildMessage::CueCategoryNotFound,
     "ERR#The category set in the Cue %0 can not be found.", nullptr},
    {BuildMessage::DefaultSelectorLabelUnused,
     "ERR#The default selector label specified for Cue %0 is not used for tracks.(%1)", nullptr},
    {BuildMessage::TavenWithoutGraph, "WARN#There is no graph in TAVEN. This TAVEN is not exported.(%1)", nullptr},
    {BuildMessage::ActionCueWorkUnitNotLoaded,
     "Cue(%1) of workunit(%0) can not be found. Please include this workunit in the editing.", nullptr},
    {BuildMessage::EmbedCueSheetNotFound,
     "An attempt was made to embed a external cue link, but the external cue link destination cue sheet(%2) in the cue(%1) could not be found.", nullptr},
    {BuildMessage::EmbedCueSheetMissing,
     "Not found reference CueSheet.", nullptr},
    {BuildMessage::BlocksNeedPolyphonic,
     "Only polyphonic types can be set for blocks.(%1)", nullptr},
    {BuildMessage::MixerTavenDefaultValuesDiffer,
     "Mixer (%1) has a pair of mixer TAVENs with the same TAVEN controls (%2) , but their default control values "
     "are different. The default control value for either one will be ignored.",
     "ミキサー (%1) には同一のTAVENコントロール (%2) を持つミキサーTAVENのペアがありますが、"
     "それらのデフォルトコントロール値は異なっています。どちらか一方のデフォルトコントロール値は無視されます。"},
    {BuildMessage::MixerTavenGraphTypeInvalid, "A graph type of Mixer (%1) TAVEN is invalid.",
     "ミキサーTAVEN (%1) のグラフタイプが不正です。"},
    {BuildMessage::MidiObjectInvalid,
     "Cue (%1) refers to an invalid MIDI object.", nullptr},
    {BuildMessage::EmbedCueIdNotFound,
     "Tried to embed an external cue link, but could not find a cue with the following cue ID in the linked cue sheet. CueID:%1", nullptr},
    {BuildMessage::EmbedCueNameNotFound,
     "Tried to embed an external cue link, but could not find a cue with the following cue name in the linked cue sheet. CueName:%1", nullptr},
    {BuildMessage::LipSyncFileOutdated,
     "ERR#Lip Sync file must be re-created to use Lip Sync volume option. \"%0\"", nullptr},
    {BuildMessage::VoicePoolForChannelConfigMissing,
     "ERR#Voice pool for channel configuration \"%1\" does not exist. Please add a voice pool that includes \"%2\" "
     "channels in the channel range.",
     "ERR#\"%1\"のチャンネル構成に適したボイスプール がありません。\"%2\" "
     "チャンネルを範囲に含むボイスプールを追加してください。"},
    {BuildMessage::VoicePoolStreamTypeMissing,
     "ERR#Voice pool for the material configuration does not exist. A voice pool with a streaming type of \"%1\" or \"Memory & Stream\", a maximum sampling frequency of \"%2\" or higher, and a range of \"%3\" channels is required. Waveform material path: %4.", nullptr},
    {BuildMessage::VoicePoolMemoryAndStreamMissing,
     "ERR#Voice pool for the material configuration does not exist. A voice pool with a streaming type of \"Memory & Stream\", a maximum sampling frequency of \"%1\" or higher, and a range of \"%2\" channels is required. Waveform material path: %3.", nullptr},
    {BuildMessage::OutputPortForChannelConfigMissing,
     "ERR#Output port \"%2\" for channel configuration \"%1\" does not exist. Please add an output port named "
     "\"%2\".",
     "ERR#\"%1\"のチャンネル構成に適した出力ポート \"%2\" がありません。\"%2\" "
     "という名前の出力ポートを追加してください。"},
    {BuildMessage::RegionOnWrongChannelTrack,
     "ERR#The waveform region with channel configuration of \"%1\" cannot be placed on a track with a different channel configuration. The waveform region for channel configuration \"%1\" must be placed on the track configured for output port \"%2\". Waveform region path: %3", nullptr},
    {BuildMessage::CodecNotForChannelConfig,
     "ERR#Codec \"%1\" set in the reference material for the waveform regions is not supported for the channel configuration \"%2\". \"%2\" supports only the %1 codec. Waveform region path: %3, Material path: %4.", nullptr},
    {BuildMessage::ChannelConfigNotSet,
     "ERR#The channel configuration of the material referenced by the waveform regions has not been set. Please check the \"Channel Configuration (%1ch)\" of project. Waveform region path: %2, Material path: %3.", nullptr},
    {BuildMessage::ObjectBasedNotMono,
     "ERR#OBA playback of non-monaural audio is not possible. Waveform region referenced to \"%2\" channel material on track with output port \"%1\" set. Waveform region path: %3.", nullptr},
    {BuildMessage::RegionOutputPortMismatch,
     "ERR#A waveform region with an output port of \"%2\" for the reference material is placed on the track with the output port set for \"%1\". Waveform region path: %3", nullptr},
    {BuildMessage::RegionNeedsOutputPortTrack,
     "ERR#Waveform regions with an output port of \"%1\" in the reference material must be placed on tracks with an output port type of \"%2\". Waveform region path: %3", nullptr},
    {BuildMessage::ParameterActionWithoutTarget,
     "ERR#No target has been set for the parameter-triggered action \"%2\" for the cue \"%1\" in cuesheet \"%0\".", nullptr},
    {BuildMessage::StopActionWithoutTarget,
     "ERR#No target has been set for the on stop action \"%2\" for the cue \"%1\" in cuesheet \"%0\".", nullptr},
    {BuildMessage::TrackTransitionBeatSyncUnlabelled,
     "ERR#Track transition cue by selector \"%0\" must be set to a beat sync track with the beat sync label \"None\"", nullptr},
    {BuildMessage::TrackTransitionBeatSyncInfoUnlabelled,
     "ERR#Beat sync information must be set for beat sync tracks with the beat sync label \"None\"", nullptr},
    {BuildMessage::BeatSyncAfterBlockEnd, "ERR#Beat sync information exists after the end of the block..", nullptr},
    {BuildMessage::OutputVersionTooOld,
     "En :ERR#In KCB Ver.%1 output does not support %2 \"%3\", Please use Ver.%4 or later for output. Path %5", nullptr},
    {BuildMessage::StreamKwbUnreadable,
     "ERR#The stream wave bank \"%1\" of cuesheet \"%0\" cannot be read.", nullptr},
};

} // namespace

void RegisterBuildMessages()
{
    std::map<int, LocalizeTextAttribute> messages;
    for (const BuildMessageRow& row : kBuildMessageRows) {
        std::vector<LocaleText> texts{LocaleText(row.english)};
        if (row.japanese != nullptr) {
            texts.emplace_back(kLocaleNameJapanese, row.japanese);
        }
        // The first entry of an id stands.
        messages.try_emplace(static_cast<int>(row.id), std::move(texts));
    }
    LocalizeTextAttribute::RegisterTexts(GenerateMessagesType, std::move(messages));
}

} // namespace Qivx::Zel2::QivKestoForge::KfLocalize::KfLocalizeBuilds
