#include "registry/metadata/MetaKfOoUserSettings.h"

#include "model/KfOoBusMap.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoUserSettings.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"
#include "registry/metadata/MetaKfOoFileInfoRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

void MetaKfOoUserSettings_Register()
{
    using C = KfOoUserSettings;
    constexpr auto kOnOff = FieldType::OnOff;
    KfClassRegistration<C> meta(MetaKfOoUserSettings::kTranslationContext);
    meta.Enum<C::SelectPreviewType>(
        {{0, "None", "None"}, {1, "Play", "Playback(Simple)"}, {2, "StopAndPlay", "Playback(Switched)"}});

    meta.Field("OoUniqId", &KfOoBase::GetOoUniqId, &KfOoBase::SetOoUniqId, Saved);
    // Set by the project operations; read by key, never written.
    meta.Getter("UserSettingsFilePath", &C::GetUserSettingsFilePath,
                Category(98), Display(800, 200, FieldType::PopOnly, "UserSettings File Path", "UserSettings File Path"));
    meta.Getter("BounceOutputPath", &C::GetBounceOutputPath);
    meta.Field("BuildRootPath", &C::GetBuildRootPath, &C::SetBuildRootPath, Saved,
               Category(6), Display(801, 200, FieldType::DirPath, "Build Root Folder",
                                    "Build Folder Path (can be set to an absolute path or a path relative to the "
                                    "project file)"));
    meta.Getter("BuildRootAbsolutePath", &C::GetBuildRootAbsolutePath,
                Category(6), Display(802, 200, FieldType::PopOnly, "Build Root Folder Absolute Path",
                                     "The absolute path to the build root folder"));
    meta.Getter("CacheDirectory", &C::GetCacheDirectory);
    AddFileVersionRows(meta);
    AddIsEditedRow(meta, NotSaved);
    meta.Field("RecentProjectPaths", &C::GetRecentProjectPaths, &C::SetRecentProjectPaths, NotSaved);
    // "None", the current DSP setting's name, or "setting/snapshot".
    meta.Getter("CurrentDspSettingString", &C::GetCurrentDspSettingString,
                Category(98), Display(500, 200, FieldType::PopOnly, "Current Preview DSP Settings",
                                      "Current Preview DSP Target"));
    meta.Field("CurrentDspSetting", &C::GetCurrentDspSetting, &C::SetCurrentDspSetting, NotSaved);
    meta.Field("CurrentDspSettingSnapshot", &C::GetCurrentDspSettingSnapshot, &C::SetCurrentDspSettingSnapshot, Saved);
    meta.Field("CurrentTargetConfig", &C::GetCurrentTargetConfig, &C::SetCurrentTargetConfig, Saved);
    meta.Field("CurrentPreviewTargetConfig", &C::GetCurrentPreviewTargetConfig, &C::SetCurrentPreviewTargetConfig,
               Saved);
    meta.Field("CurrentWorkUnit", &C::GetCurrentWorkUnit, &C::SetCurrentWorkUnit, NotSaved,
               Category(98), Display(504, 200, FieldType::PopOnly, "Current WorkUnit", "Current WorkUnit"));
    meta.Field("LastOpenedWorkUnitName", &C::GetLastOpenedWorkUnitName, &C::SetLastOpenedWorkUnitName, Saved,
               Category(98), Display(505, 200, FieldType::PopOnly, "Opened WorkUnit", "Opened WorkUnit"));
    meta.Field("CurrentLanguageSetting", &C::GetCurrentLanguageSetting, &C::SetCurrentLanguageSetting, Saved,
               Category(6), Display(506, 200, FieldType::LanguageSetting, "Current Language Settings",
                                    "Current Language Settings"));
    meta.Field("UnityInfoOutputFlag", &C::GetUnityInfoOutputFlag, &C::SetUnityInfoOutputFlag, SavedOmitDefault,
               Category(6), Display(509, 200, kOnOff, "Build for Unity Flag",
                                    "This flag determines whether to generates Assets folder for Unity."));
    meta.Field("JsonOutputFlag", &C::GetJsonOutputFlag, &C::SetJsonOutputFlag, SavedOmitDefault,
               Category(6), Display(510, 200, kOnOff, "Build for KestoBinary Info of JSON File",
                                    "This flag determines if JSON is also generated during the KestoBinary build."));
    meta.Field("CueSheetHierarchyOutputFlag", &C::GetCueSheetHierarchyOutputFlag, &C::SetCueSheetHierarchyOutputFlag,
               SavedOmitDefault,
               Category(6), Display(512, 200, kOnOff, "CueSheet Hierarchy Output Flag",
                                    "This flag determines if the data must be exported following the hierarchy "
                                    "(including CueSheet folders). If it is not set, everything will be outputted "
                                    "to the same folder. (V1 compatibility mode)"));
    meta.Field("KcfHeaderWithDatetimeFlag", &C::GetKcfHeaderWithDatetimeFlag, &C::SetKcfHeaderWithDatetimeFlag,
               SavedOmitDefault,
               Category(6), Display(513, 200, kOnOff, "Kcf Header With Datetime Flag",
                                    "This flag determines if the header file with datetime."));
    meta.Field("KcfHeaderWithFullPathFlag", &C::GetKcfHeaderWithFullPathFlag, &C::SetKcfHeaderWithFullPathFlag,
               SavedOmitDefault,
               Category(6), Display(513, 200, kOnOff, "Kcf Header With FullPath Flag",
                                    "This flag determines if the header file with full path."));
    meta.Field("CsHeaderOutputFlag", &C::GetCsHeaderOutputFlag, &C::SetCsHeaderOutputFlag, SavedOmitDefault,
               Category(6), Display(514, 200, kOnOff, "C# Header Output Flag", "C# Header Output Flag"));
    meta.Field("HeaderOutputFlag", &C::GetHeaderOutputFlag, &C::SetHeaderOutputFlag, SavedOmitDefault,
               Category(6), Display(514, 200, kOnOff, "Header Output Flag", "Header Output Flag"));
    meta.Field("CurrentConnectionMode", &C::GetCurrentConnectionMode, &C::SetCurrentConnectionMode, NotSaved);
    meta.Field("MakeInGameKcbFlag", &C::GetMakeInGameKcbFlag, &C::SetMakeInGameKcbFlag, SavedOmitDefault,
               Category(6), Display(515, 200, kOnOff, "Make InGame KCB Flag", "Make InGame KCB Flag"));
    meta.Field("BuildListShowAll", &C::GetBuildListShowAll, &C::SetBuildListShowAll, SavedOmitDefault);
    meta.Field("KcbInfoFileOutputFlag", &C::GetKcbInfoFileOutputFlag, &C::SetKcbInfoFileOutputFlag, Saved,
               Category(6), Display(518, 200, kOnOff, "\"kcb_info\" Output XML",
                                    "Whether to output [kcb_info]. Used when parsing CueSheet information in XML "
                                    "format with another application."));
    meta.Field("KcfOutputFlag", &C::GetKcfOutputFlag, &C::SetKcfOutputFlag, Saved,
               Category(6), Display(508, 200, kOnOff, "Make KCF Flag",
                                    "This flag determines whether to build KCF file or not."));
    meta.Field("VersionControlIncludeChildItem", &C::GetVersionControlIncludeChildItem,
               &C::SetVersionControlIncludeChildItem, Saved);
    meta.Field("VersionControlIncludeAllItemsOfWu", &C::GetVersionControlIncludeAllItemsOfWu,
               &C::SetVersionControlIncludeAllItemsOfWu, Saved);
    meta.Field("VersionControlLockWhenSaved", &C::GetVersionControlLockWhenSaved, &C::SetVersionControlLockWhenSaved,
               Saved);
    meta.Field("VersionControlCommitWhenClose", &C::GetVersionControlCommitWhenClose,
               &C::SetVersionControlCommitWhenClose, Saved);
    // The post-processing program and its argument line are only stored
    // here; whoever runs them after a build checks them first.
    meta.Field("PostProcessUse", &C::GetPostProcessUse, &C::SetPostProcessUse, SavedOmitDefault);
    meta.Field("PostProcessOption", &C::GetPostProcessOption, &C::SetPostProcessOption, SavedOmitDefault);
    meta.Field("PostProcessShowToolWindow", &C::GetPostProcessShowToolWindow, &C::SetPostProcessShowToolWindow,
               SavedOmitDefault);
    meta.Field("PostProcessExecutePath", &C::GetPostProcessExecutePath, &C::SetPostProcessExecutePath,
               SavedOmitDefault);
    meta.Field("PostProcessOutputKcbPath", &C::GetPostProcessOutputKcbPath, &C::SetPostProcessOutputKcbPath,
               SavedOmitDefault);
    meta.Field("PostProcessOutputFilePath", &C::GetPostProcessOutputFilePath, &C::SetPostProcessOutputFilePath,
               SavedOmitDefault);
    meta.Field("SingleCueBuildPreviewFlag", &C::GetSingleCueBuildPreviewFlag, &C::SetSingleCueBuildPreviewFlag,
               SavedOmitDefault,
               Category(6), Display(514, 200, kOnOff, "Single Cue Build Preview Flag",
                                    "Flag that indicates that a single player should be used for previewing."));
    meta.Field("SinglePlayerPreviewFlag", &C::GetSinglePlayerPreviewFlag, &C::SetSinglePlayerPreviewFlag,
               SavedOmitDefault,
               Category(6), Display(515, 200, kOnOff, "Single Player Preview Flag",
                                    "Flag of whether to use a single player for previewing. If this flag is "
                                    "enabled, a cue may play differently when a player-dependent parameter (e.g., "
                                    "TAVEN parameter) is updated by another cue."));
    meta.Field("SelectPreviewType", &C::GetSelectPreviewType, &C::SetSelectPreviewType, Saved,
               Category(6), Display(516, 200, FieldType::Enum, "Previewing selected cue",
                                    "Determines the behaviour of the sound preview when selecting a Cue.\n"
                                    "If [Playback(Simple)] is selected, the new sound is started in addition to the "
                                    "ones already playing.\n"
                                    "If [Playback(Switched)] is selected, the previous sound is stopped when the new "
                                    "sound is started, literally switching from one sound to the other."));
    meta.Field("AutoRepreviewFlag", &C::GetAutoRepreviewFlag, &C::SetAutoRepreviewFlag, Saved,
               Category(6), Display(517, 200, kOnOff, "Autotomatic Re-Preview Flag",
                                    "Determines if automatic re-preview happens when dragging items during "
                                    "playback. \nIf set to [False] the playback is stopped."));
    meta.Field("IncludeRelatedCuesInCuePreview", &C::GetIncludeRelatedCuesInCuePreview,
               &C::SetIncludeRelatedCuesInCuePreview, SavedOmitDefault,
               Category(6), Display(518, 200, kOnOff, "Include related Cues in preview",
                                    "Set whether to include link destination such as cue links and actions when "
                                    "previewing."));
    meta.Field("CurrentBusMap", &C::GetCurrentBusMap, &C::SetCurrentBusMap, SavedOmitDefault,
               Category(20), Display(507, 200, FieldType::KfOoBaseObject, "BusMap for new WorkUnit",
                                     "BusMap for a WorkUnit newly created"));
    meta.Field("CurrentDefaultValuePresetName", &C::GetCurrentDefaultValuePresetName,
               &C::SetCurrentDefaultValuePresetName, SavedOmitDefault);
    meta.Field("CurrentPassThroughSnapshot", &C::GetCurrentPassThroughSnapshot, &C::SetCurrentPassThroughSnapshot,
               NotSaved);

    meta.Bases<KfOoBase, IKfOoFileInfo>();
    meta.ClassAttributes(LocalizeText("UserSettings"),
                         ObjectDisplay(3, 100, "UserSettings", ""),
                         new KfDragDropAttribute(36),
                         new KfCategoryDisplayAttribute(6),
                         new KfCategoryDisplayAttribute(20),
                         new KfCategoryDisplayAttribute(98),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(32));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
