#include "script/KfApiDispatcher.h"

#include "script/KfApiBase.h"
#include "script/commands/ApiBusMapCommands.h"
#include "script/commands/ApiBuildCueSheet.h"
#include "script/commands/ApiCleanAll.h"
#include "script/commands/ApiColorCategoryCommands.h"
#include "script/commands/ApiCopyMoveCommands.h"
#include "script/commands/ApiCreateCommands.h"
#include "script/commands/ApiLinkCommands.h"
#include "script/commands/ApiDeleteObject.h"
#include "script/commands/ApiDuplicateObject.h"
#include "script/commands/ApiLogCommands.h"
#include "script/commands/ApiMaterialCommands.h"
#include "script/commands/ApiMixerCommands.h"
#include "script/commands/ApiProjectCommands.h"
#include "script/commands/ApiPreviewBookmarkDialogCommands.h"
#include "script/commands/ApiTavenCommands.h"
#include "script/commands/ApiTreeQueryCommands.h"
#include "script/commands/ApiValueCommands.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

namespace {

template <class Command>
std::unique_ptr<KfApiBase> Make()
{
    return std::make_unique<Command>();
}

} // namespace

const std::vector<KfApiCommandRow>& GetApiCommandRows()
{
    static const std::vector<KfApiCommandRow> rows = {
        {"build_cuesheet", &Make<ApiBuildCueSheet>},
        {"clean_all", &Make<ApiCleanAll>},
        {"clear_log", &Make<ApiClearLog>},
        {"get_script_argument", &Make<ApiGetScriptArgument>},
        {"get_tool_version", &Make<ApiGetToolVersion>},
        {"log", &Make<ApiLog>},
        {"ping", &Make<ApiPing>},
        {"stderr", &Make<ApiStderr>},
        {"stdout", &Make<ApiStdout>},
        {"warning", &Make<ApiWarning>},
        {"start_playback_cue", &Make<ApiStartPlaybackCue>},
        {"stop_all", &Make<ApiStopAll>},
        {"start_ingame_preview", &Make<ApiStartInGamePreview>},
        {"stop_ingame_preview", &Make<ApiStopInGamePreview>},
        {"get_playback_status", &Make<ApiGetPlaybackStatus>},
        {"add_bookmark", &Make<ApiAddBookMark>},
        {"add_bus_effect", &Make<ApiAddBusEffect>},
        {"add_category_to_cues", &Make<ApiAddCategoryToCues>},
        {"add_mixer_bus_send", &Make<ApiAddMixerBusSend>},
        {"copy_bus_effect", &Make<ApiCopyBusEffect>},
        {"copy_object", &Make<ApiCopyObject>},
        {"create_taven", &Make<ApiCreateTaven>},
        {"create_taven_graph", &Make<ApiCreateTavenGraph>},
        {"create_tavenlink", &Make<ApiCreateTavenLink>},
        {"create_taven_point", &Make<ApiCreateTavenPoint>},
        {"create_automation", &Make<ApiCreateAutomation>},
        {"create_automation_point", &Make<ApiCreateAutomationPoint>},
        {"create_beatsync", &Make<ApiCreateBeatSync>},
        {"create_beatsynctrack", &Make<ApiCreateBeatSyncTrack>},
        {"create_busmap_for_cue", &Make<ApiCreateBusMapForCue>},
        {"create_cuelink", &Make<ApiCreateCueLink>},
        {"create_custom_busmap", &Make<ApiCreateCustomBusMap>},
        {"create_external_cuelink", &Make<ApiCreateExternalCueLink>},
        {"create_language_settings", &Make<ApiCreateLanguageSettings>},
        {"create_lipsync_file", &Make<ApiCreateLipSyncFile>},
        {"create_mixer", &Make<ApiCreateMixer>},
        {"create_object", &Make<ApiCreateObject>},
        {"create_project", &Make<ApiCreateProject>},
        {"create_simple_cue", &Make<ApiCreateSimpleCue>},
        {"create_target_config", &Make<ApiCreateTargetConfig>},
        {"create_waveform_region", &Make<ApiCreateWaveformRegion>},
        {"create_workunit", &Make<ApiCreateWorkUnit>},
        {"delete_object", &Make<ApiDeleteObject>},
        {"delete_workunit", &Make<ApiDeleteWorkUnit>},
        {"duplicate_object", &Make<ApiDuplicateObject>},
        {"exclude_workunit", &Make<ApiExcludeWorkUnit>},
        {"find_object", &Make<ApiFindObject>},
        {"find_objects", &Make<ApiFindObjects>},
        {"get_actual_value", &Make<ApiGetActualValue>},
        {"get_taven_graph", &Make<ApiGetTavenGraph>},
        {"get_automation", &Make<ApiGetAutomation>},
        {"get_bookmarks", &Make<ApiGetBookMarks>},
        {"get_bus_effect", &Make<ApiGetBusEffect>},
        {"get_busmap_for_taven", &Make<ApiGetBusMapForTaven>},
        {"get_busmap_for_cue", &Make<ApiGetBusMapForCue>},
        {"get_categories", &Make<ApiGetCategories>},
        {"get_child_object", &Make<ApiGetChildObject>},
        {"get_child_objects", &Make<ApiGetChildObjects>},
        {"get_color", &Make<ApiGetColor>},
        {"get_cuesheet_rootfolder", &Make<ApiGetCueSheetRootFolder>},
        {"get_custom_busmap", &Make<ApiGetCustomBusMap>},
        {"get_global_folder", &Make<ApiGetGlobalFolder>},
        {"get_materialinfo", &Make<ApiGetMaterialInfo>},
        {"get_material_rootfolder", &Make<ApiGetMaterialRootFolder>},
        {"get_object_from_path", &Make<ApiGetObjectFromPath>},
        {"get_object_path", &Make<ApiGetObjectPath>},
        {"get_parent", &Make<ApiGetParent>},
        {"get_project_materialinfo", &Make<ApiGetProjectMaterialInfo>},
        {"get_project_material_rootfolder", &Make<ApiGetProjectMaterialRootFolder>},
        {"get_selected_objects", &Make<ApiGetSelectedObjects>},
        {"get_type_name", &Make<ApiGetTypeName>},
        {"get_user_settings", &Make<ApiGetUserSettings>},
        {"get_value", &Make<ApiGetValue>},
        {"get_values", &Make<ApiGetValues>},
        {"get_workunit", &Make<ApiGetWorkUnit>},
        {"include_workunit", &Make<ApiIncludeWorkUnit>},
        {"move_bus", &Make<ApiMoveBus>},
        {"move_object", &Make<ApiMoveObject>},
        {"open_project", &Make<ApiOpenProject>},
        {"register_material", &Make<ApiRegisterMaterial>},
        {"register_unregistered_materials", &Make<ApiRegisterUnregisteredMaterials>},
        {"remove_bookmark", &Make<ApiRemoveBookMark>},
        {"remove_mixer_bus_send", &Make<ApiRemoveMixerBusSend>},
        {"save_project_all", &Make<ApiSaveProjectAll>},
        {"save_workunit", &Make<ApiSaveWorkUnit>},
        {"select_object", &Make<ApiSelectObject>},
        {"set_categories", &Make<ApiSetCategories>},
        {"set_color", &Make<ApiSetColor>},
        {"set_value", &Make<ApiSetValue>},
        {"set_values", &Make<ApiSetValues>},
        {"sync_local_files", &Make<ApiSyncLocalFiles>},
        {"sync_snapshot_effect_parameters", &Make<ApiSyncSnapshotEffectParameters>},
        {"unset_color", &Make<ApiUnsetColor>},
        {"get_file_path_with_dialog", &Make<ApiGetFilePathWithDialog>},
        {"show_dialog", &Make<ApiShowDialog>},
        {"get_root", &Make<ApiGetRoot>},
        {"get_script_file_path", &Make<ApiGetScriptFilePath>},
    };
    return rows;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
