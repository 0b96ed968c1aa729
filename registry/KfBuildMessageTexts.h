#pragma once

#include "registry/KfLocalizeMessageSets.h"

// The texts of the build messages that the conversions report by id. The
// level prefix ("ERR#", "WARN#") is part of a text; receivers of the build
// log sort lines by it.
namespace Qivx::Zel2::QivKestoForge::KfLocalize::KfLocalizeBuilds {

namespace BuildMessage {
inline constexpr GenerateMessages BeatSyncNoWaveform{82};
inline constexpr GenerateMessages BeatSyncSeveralWaveforms{83};
inline constexpr GenerateMessages BeatSyncNoWaveformAtStart{84};
inline constexpr GenerateMessages BeatSyncAfterBlockEnd{175};
inline constexpr GenerateMessages CueNameDuplicated{0};
inline constexpr GenerateMessages SwitchVariableNotSet{2};
inline constexpr GenerateMessages SelectorLabelNotSet{3};
inline constexpr GenerateMessages CueCyclicStructure{4};
inline constexpr GenerateMessages ComboLoopBackOutOfRange{6};
inline constexpr GenerateMessages CueCategoryTwice{7};
inline constexpr GenerateMessages CueCategoriesOverRange{8};
inline constexpr GenerateMessages CueCategoryGroupTwice{9};
inline constexpr GenerateMessages LoopOffsetTooLarge{81};
inline constexpr GenerateMessages CueSheetCuesOverLimit{107};
inline constexpr GenerateMessages CueSheetTavensOverLimit{108};
inline constexpr GenerateMessages CueSheetBeatSyncInfosOverLimit{109};
inline constexpr GenerateMessages CueSheetSequencesOverLimit{110};
inline constexpr GenerateMessages CueSheetCueLinksOverLimit{111};
inline constexpr GenerateMessages CueSheetSynthsOverLimit{112};
inline constexpr GenerateMessages CueSheetWaveformsOverLimit{113};
inline constexpr GenerateMessages CueSendBusNotFound{114};
inline constexpr GenerateMessages TransitionPatternsTooMany{118};
inline constexpr GenerateMessages CueIdDuplicated{123};
inline constexpr GenerateMessages StreamTypeNotSupported{135};
inline constexpr GenerateMessages CueCategoryNotFound{140};
inline constexpr GenerateMessages DefaultSelectorLabelUnused{141};
inline constexpr GenerateMessages LipSyncFileOutdated{159};
inline constexpr GenerateMessages VoicePoolStreamTypeMissing{161};
inline constexpr GenerateMessages VoicePoolMemoryAndStreamMissing{162};
inline constexpr GenerateMessages RegionOnWrongChannelTrack{164};
inline constexpr GenerateMessages CodecNotForChannelConfig{166};
inline constexpr GenerateMessages ChannelConfigNotSet{167};
inline constexpr GenerateMessages ObjectBasedNotMono{168};
inline constexpr GenerateMessages RegionOutputPortMismatch{169};
inline constexpr GenerateMessages RegionNeedsOutputPortTrack{170};
inline constexpr GenerateMessages ParameterActionWithoutTarget{171};
inline constexpr GenerateMessages StopActionWithoutTarget{172};
inline constexpr GenerateMessages OutputVersionTooOld{176};
inline constexpr GenerateMessages CategoryCueLimitsOverMaximum{74};
inline constexpr GenerateMessages DuplicatedCategoryId{75};
inline constexpr GenerateMessages SendBusNameNotFound{117};
inline constexpr GenerateMessages UnsupportedSoundGeneratorWaveform{124};
inline constexpr GenerateMessages CurrentConfigNotFound{136};
inline constexpr GenerateMessages TargetTypeNotImplemented{137};
inline constexpr GenerateMessages TavenReferenceNotCategory{138};
inline constexpr GenerateMessages TavenCategoryRandom{139};
inline constexpr GenerateMessages TavenWithoutGraph{142};
inline constexpr GenerateMessages MixerTavenDefaultValuesDiffer{150};
inline constexpr GenerateMessages MixerTavenGraphTypeInvalid{151};
inline constexpr GenerateMessages VoicePoolForChannelConfigMissing{160};
inline constexpr GenerateMessages OutputPortForChannelConfigMissing{163};
inline constexpr GenerateMessages SwitchRangeOverOne{1};
inline constexpr GenerateMessages LinkCueMissing{73};
inline constexpr GenerateMessages TrackTransitionParameters{78};
inline constexpr GenerateMessages ActionSelectorLabelMissing{79};
inline constexpr GenerateMessages TrackTransitionBlocks{85};
inline constexpr GenerateMessages TrackTransitionMarkers{86};
inline constexpr GenerateMessages TrackTransitionLabelMissing{87};
inline constexpr GenerateMessages TrackTransitionLabelTwice{88};
inline constexpr GenerateMessages TrackTransitionSelectorsDiffer{89};
inline constexpr GenerateMessages TrackTransitionRegions{90};
inline constexpr GenerateMessages TrackTransitionRegionDelayed{91};
inline constexpr GenerateMessages TrackTransitionRegionRepeated{92};
inline constexpr GenerateMessages TrackTransitionRegionTimingRandom{93};
inline constexpr GenerateMessages BeatSyncInfoSeveral{96};
inline constexpr GenerateMessages BeatSyncInfoNotAtStart{97};
inline constexpr GenerateMessages BeatSyncInfoMissing{98};
inline constexpr GenerateMessages TrackTransitionActionTrack{99};
inline constexpr GenerateMessages TrackTransitionSubSequenceLabel{100};
inline constexpr GenerateMessages TrackTransitionRegionNotWaveform{101};
inline constexpr GenerateMessages ActionTargetNotPlayable{104};
inline constexpr GenerateMessages ActionTargetNotStoppable{105};
inline constexpr GenerateMessages ActionTrackTargetUnknown{106};
inline constexpr GenerateMessages ActionSendBusNotFound{115};
inline constexpr GenerateMessages BlockParentNotCue{125};
inline constexpr GenerateMessages BlockNoneInCue{126};
inline constexpr GenerateMessages BlockDestinationFolderMissing{127};
inline constexpr GenerateMessages BlockTransitionTypeUnsupported{128};
inline constexpr GenerateMessages BlockDestinationMissing{129};
inline constexpr GenerateMessages BlockDestinationNotInCue{130};
inline constexpr GenerateMessages BlockTimingNotImplemented{131};
inline constexpr GenerateMessages BlockSynchronizationNotImplemented{133};
inline constexpr GenerateMessages ActionTypeUnsupported{134};
inline constexpr GenerateMessages ActionCueWorkUnitNotLoaded{145};
inline constexpr GenerateMessages EmbedCueSheetNotFound{146};
inline constexpr GenerateMessages EmbedCueSheetMissing{147};
inline constexpr GenerateMessages BlocksNeedPolyphonic{148};
inline constexpr GenerateMessages MidiObjectInvalid{152};
inline constexpr GenerateMessages EmbedCueIdNotFound{153};
inline constexpr GenerateMessages EmbedCueNameNotFound{154};
inline constexpr GenerateMessages TrackTransitionBeatSyncUnlabelled{173};
inline constexpr GenerateMessages TrackTransitionBeatSyncInfoUnlabelled{174};
inline constexpr GenerateMessages WorkUnitNotInEditing{144};
inline constexpr GenerateMessages FullWidthKcfName{157};
inline constexpr GenerateMessages FullWidthKcbName{158};

// Reported by the cue-sheet conversion, though the set has no entry for them:
// the conversion's reporting gives them texts of its own.
inline constexpr GenerateMessages SelectorLabelNotOfEventTarget{155};
inline constexpr GenerateMessages SnapshotNotOfEventTarget{156};
inline constexpr GenerateMessages StreamKwbUnreadable{1001};
} // namespace BuildMessage

// Registers the two build message sets, `GenerateMessages` and then
// `Messages`, with the catalogue (step 2 of MakeLocalizedTexts). Start-up
// only; a set already registered keeps its first table.
void RegisterBuildMessages();

} // namespace Qivx::Zel2::QivKestoForge::KfLocalize::KfLocalizeBuilds

namespace Qivx::Zel2::QivKestoForge::KfLocalize::KfLocalizeMenu::MenuError {
inline constexpr Error DuplicateCategoryName{0};
inline constexpr Error DistanceAttenuationInvalid{1};
inline constexpr Error CueIdExistsInProject{3};
inline constexpr Error OverlappingCueId{4};
inline constexpr Error MutedTrack{7};
inline constexpr Error OverlappingStreamBankFolders{8};
inline constexpr Error BlockDestinationNotFound{9};
inline constexpr Error SubSequenceCueLimit{10};
} // namespace Qivx::Zel2::QivKestoForge::KfLocalize::KfLocalizeMenu::MenuError
