#include "registry/metadata/MetaKfOoToolConfig.h"

#include "model/KfOoToolConfig.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

void MetaKfOoToolConfig_Register()
{
    using C = KfOoToolConfig;
    using Timebase = IKfOoTimebaseParam;
    KfClassRegistration<C> meta(MetaKfOoToolConfig::kTranslationContext);
    meta.Enum<C::LanguageType>({{0, "Auto", "Auto"}, {1, "Japanese", "Japanese"}, {2, "English", "English"},
                                {3, "Chinese", "Chinese"}});
    meta.Enum<C::TavenControlSelectorType>({{0, "Tab", "Tab"}, {1, "Bar", "Multi Slider"}});
    meta.Enum<C::HandlingLineFeedCodeText>({{0, "Delete"}, {1, "Replace"}});
    // A set of hidden kinds: only single kinds have names, a combination is
    // written as its number.
    meta.Enum<C::DisplayItemFilter>({{0, "Non"},
                                     {1, "Cue", "Cue"},
                                     {2, "Track", "Track"},
                                     {4, "ActionTrack", "Action Track"},
                                     {8, "WaveformLink", "Waveform"},
                                     {16, "SubSynth", "Sub Sequence"},
                                     {32, "CueLink", "Cue Link"},
                                     {64, "ExternalSynthLink", "External Cue link"},
                                     {128, "CueFolder", "Cue Folder"},
                                     {256, "WorkUnit", "WorkUnit"},
                                     {512, "WorkUnitFile", "WorkUnit File"},
                                     {1024, "CueSheet", "CueSheet"},
                                     {2048, "ReferenceFolder", "Reference Folder"},
                                     {4096, "CueSheetFolder", "CueSheet Folder"}});
    meta.Enum<C::MultipleSelectionDetailViewMode>(
        {{0, "Default", "Display Single Item"}, {1, "List", "Display list of Selected Items"}});
    meta.Enum<C::TimelineScaleSettingType>({{0, "Timeline"}, {1, "Cue"}});
    meta.Enum<C::TreeSortType>({{0, "NoSort"}, {1, "Name"}});
    meta.Enum<C::TreeSortOrder>({{0, "Ascending"}, {1, "Descending"}});
    meta.Enum<C::DragDropBehaviorForCueTowardCueType>({{0, "None", "None"}, {1, "Default", "Create link Cue, external Cue"}});

    // No field carries attributes: nothing shows them in a property grid.
    meta.Field("FormatVersion", &C::GetFormatVersion, &C::SetFormatVersion, SavedOmitDefault);
    meta.Field("ExecCount", &C::GetExecCount, &C::SetExecCount, Saved);
    meta.Field("RecentProjectFiles", &C::GetRecentProjectFiles, &C::SetRecentProjectFiles, Saved);
    meta.Field("FormWindowState", &C::GetFormWindowState, &C::SetFormWindowState, Saved);
    meta.Field("TimelineTrackInfoHeaderWidth", &C::GetTimelineTrackInfoHeaderWidth,
               &C::SetTimelineTrackInfoHeaderWidth, SavedOmitDefault);
    meta.Field("AutoScroll", &C::GetAutoScroll, &C::SetAutoScroll, SavedOmitDefault);
    meta.Field("DefaultDisplayUnit", &C::GetDefaultDisplayUnit, &C::SetDefaultDisplayUnit, SavedOmitDefault);
    meta.Field("LanguageType", &C::GetLanguageType, &C::SetLanguageType, SavedOmitDefault);
    meta.Field("TavenControlSelectorType", &C::GetTavenControlSelectorType, &C::SetTavenControlSelectorType,
               SavedOmitDefault);
    meta.Field("SynchronizeCueLinkNameAtTheTimeOfCueNameChange", &C::GetSynchronizeCueLinkNameAtTheTimeOfCueNameChange,
               &C::SetSynchronizeCueLinkNameAtTheTimeOfCueNameChange, SavedOmitDefault);
    meta.Field("ProjectBackupFileNum", &C::GetProjectBackupFileNum, &C::SetProjectBackupFileNum, SavedOmitDefault);
    meta.Field("NameSuffixStartNumber", &C::GetNameSuffixStartNumber, &C::SetNameSuffixStartNumber,
               SavedOmitDefault);
    meta.Field("ConvertLineFeedCodeText", &C::GetConvertLineFeedCodeText, &C::SetConvertLineFeedCodeText,
               SavedOmitDefault);
    meta.Field("HandlingLineFeedCode", &C::GetHandlingLineFeedCode, &C::SetHandlingLineFeedCode, SavedOmitDefault);
    meta.Field("MidiInDeviceId", &C::GetMidiInDeviceId, &C::SetMidiInDeviceId, SavedOmitDefault);
    meta.Field("MidiInDeviceName", &C::GetMidiInDeviceName, &C::SetMidiInDeviceName, SavedOmitDefault);
    meta.Field("MidiOutDeviceId", &C::GetMidiOutDeviceId, &C::SetMidiOutDeviceId, SavedOmitDefault);
    meta.Field("MidiOutDeviceName", &C::GetMidiOutDeviceName, &C::SetMidiOutDeviceName, SavedOmitDefault);
    meta.Field("PreviewSpecifiedTrack", &C::GetPreviewSpecifiedTrack, &C::SetPreviewSpecifiedTrack, SavedOmitDefault);
    meta.Field("TreeToolOpen", &C::GetTreeToolOpen, &C::SetTreeToolOpen, SavedOmitDefault);
    meta.Field("CueListToolOpen", &C::GetCueListToolOpen, &C::SetCueListToolOpen, SavedOmitDefault);
    meta.Field("Editable3dPositionParam", &C::GetEditable3dPositionParam, &C::SetEditable3dPositionParam,
               SavedOmitDefault);
    meta.Field("AutoAssignSelectorLabel", &C::GetAutoAssignSelectorLabel, &C::SetAutoAssignSelectorLabel,
               SavedOmitDefault);
    meta.Field("DisplayCueIDHexNotation", &C::GetDisplayCueIDHexNotation, &C::SetDisplayCueIDHexNotation,
               SavedOmitDefault);
    meta.Field("WaveformDisplayLength", &C::GetWaveformDisplayLength, &C::SetWaveformDisplayLength,
               SavedOmitDefault);
    meta.Field("ProjectTreeUnDisplayFilter", &C::GetProjectTreeUnDisplayFilter, &C::SetProjectTreeUnDisplayFilter,
               SavedOmitDefault);
    meta.Field("ShowUniverse", &C::GetShowUniverse, &C::SetShowUniverse, SavedOmitDefault);
    meta.Field("VolumeDecibelNotation", &C::GetVolumeDecibelNotation, &C::SetVolumeDecibelNotation, SavedOmitDefault);
    meta.Field("ShowCueIdToWaveformReagion", &C::GetShowCueIdToWaveformReagion, &C::SetShowCueIdToWaveformReagion,
               SavedOmitDefault);
    meta.Field("DisplayTodaysZEL2Tips", &C::GetDisplayTodaysZEL2Tips, &C::SetDisplayTodaysZEL2Tips, SavedOmitDefault);
    // Folder texts are stored as the user gave them; they become paths only
    // where they are used.
    meta.Field("PresetSearchFolder", &C::GetPresetSearchFolder, &C::SetPresetSearchFolder, SavedOmitDefault);
    meta.Field("PreferencesFolder", &C::GetPreferencesFolder, &C::SetPreferencesFolder, SavedOmitDefault);
    meta.Field("ShowLanguageFiles", &C::GetShowLanguageFiles, &C::SetShowLanguageFiles, SavedOmitDefault);
    meta.Field("WaveformEditorPath", &C::GetWaveformEditorPath, &C::SetWaveformEditorPath, SavedOmitDefault);
    meta.Field("ShowWaveformPreview", &C::GetShowWaveformPreview, &C::SetShowWaveformPreview, SavedOmitDefault);
    meta.Field("SaveWithCueSheetBuildFlag", &C::GetSaveWithCueSheetBuildFlag, &C::SetSaveWithCueSheetBuildFlag,
               Saved);
    meta.Field("IgnoreVersionControlPlginFiles", &C::GetIgnoreVersionControlPlginFiles,
               &C::SetIgnoreVersionControlPlginFiles, SavedOmitDefault);
    meta.Field("MultipleSelectionDetailViewMode", &C::GetMultipleSelectionDetailViewMode,
               &C::SetMultipleSelectionDetailViewMode, SavedOmitDefault);
    meta.Field("ColorTheme", &C::GetColorTheme, &C::SetColorTheme, Saved);
    meta.Field("HighlightReferenceMaterial", &C::GetHighlightReferenceMaterial, &C::SetHighlightReferenceMaterial,
               SavedOmitDefault);
    meta.Field("TimeLineScaleSettingType", &C::GetTimeLineScaleSettingType, &C::SetTimeLineScaleSettingType,
               SavedOmitDefault);
    meta.Field("Timebase", &Timebase::GetTimebase, &Timebase::SetTimebase, SavedOmitDefault);
    meta.Field("Bpm", &Timebase::GetBpm, &Timebase::SetBpm, SavedOmitDefault);
    meta.Field("BeatNumerator", &Timebase::GetBeatNumerator, &Timebase::SetBeatNumerator, SavedOmitDefault);
    meta.Field("BeatDenominator", &Timebase::GetBeatDenominator, &Timebase::SetBeatDenominator, SavedOmitDefault);
    meta.Field("InvisibleFileRegistrationFlag", &C::GetInvisibleFileRegistrationFlag,
               &C::SetInvisibleFileRegistrationFlag, SavedOmitDefault);
    meta.Field("DeleteOriginalFileWithMaterialDeletion", &C::GetDeleteOriginalFileWithMaterialDeletion,
               &C::SetDeleteOriginalFileWithMaterialDeletion, Saved);
    meta.Field("WorkUnitTreeSortType", &C::GetWorkUnitTreeSortType, &C::SetWorkUnitTreeSortType, Saved);
    meta.Field("WorkUnitTreeSortOrder", &C::GetWorkUnitTreeSortOrder, &C::SetWorkUnitTreeSortOrder, Saved);
    meta.Field("MaterialTreeSortType", &C::GetMaterialTreeSortType, &C::SetMaterialTreeSortType, Saved);
    meta.Field("MaterialTreeSortOrder", &C::GetMaterialTreeSortOrder, &C::SetMaterialTreeSortOrder, Saved);
    meta.Field("DragDropBehaviorForCueTowardCueType", &C::GetDragDropBehaviorForCueTowardCueType,
               &C::SetDragDropBehaviorForCueTowardCueType, Saved);
    meta.Field("LipSyncNoiseThreshold", &C::GetLipSyncNoiseThreshold, &C::SetLipSyncNoiseThreshold, Saved);
    meta.Field("LipSyncPitchShiftCent", &C::GetLipSyncPitchShiftCent, &C::SetLipSyncPitchShiftCent, Saved);
    meta.Field("UseCopyNameSuffix", &C::GetUseCopyNameSuffix, &C::SetUseCopyNameSuffix, SavedOmitDefault);
    meta.Field("CopyNameSuffix", &C::GetCopyNameSuffix, &C::SetCopyNameSuffix, SavedOmitDefault);
    meta.Field("CopyNameSuffixDigits", &C::GetCopyNameSuffixDigits, &C::SetCopyNameSuffixDigits, SavedOmitDefault);
    meta.Field("NoUseFullwidthCharactersForOutputFilenameFlag",
               &C::GetNoUseFullwidthCharactersForOutputFilenameFlag,
               &C::SetNoUseFullwidthCharactersForOutputFilenameFlag, Saved);
    // The settings file's key of the analysis accuracy, an 8-bit value.
    meta.Field("TamvorAnalyzeLevelAccuracy", &C::GetMorvikAnalyzeLevelAccuracy, &C::SetMorvikAnalyzeLevelAccuracy,
               SavedOmitDefault);

    meta.Bases<IKfOoTimebaseParam>();
    meta.ClassAttributes(ObjectDisplay(1, 100, "ToolConfig", ""),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(3));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
