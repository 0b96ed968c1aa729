#include "registry/metadata/MetaKfOoProject.h"

#include "model/KfOoBusMap.h"
#include "model/KfOoPreset.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoTaven.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "registry/KfPreviewUpdateAttributes.h"
#include "registry/metadata/MetaKfOoFileInfoRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

using Project = KfOoProjectV2;
using Layout = ChannelConfiguration;

constexpr const char* kChannelConfigurationDescription = "Input audio channel configuration.";

// A layout a channel count offers.
Attribute* Offered(int layout)
{
    return new KfEnumDisplayAttribute(1, {layout});
}

// A value withheld from the offered ones.
Attribute* Withheld(int value)
{
    return new KfEnumDisplayAttribute(0, {value});
}

// The category and display of a channel count's layout.
template <class... Offers>
void AddLayout(KfClassRegistration<Project>& meta, const char* key, const Layout& (Project::*getter)() const,
               void (Project::*setter)(Layout), int order, const char* name, Offers... offers)
{
    meta.Field(key, getter, setter, SavedOmitDefault,
               Category(6), Display(order, 112, FieldType::Enum, name, kChannelConfigurationDescription), offers...);
}

// A channel count with one layout only: shown, never set or written.
void AddFixedLayout(KfClassRegistration<Project>& meta, const char* key, const Layout& (Project::*getter)() const,
                    int order, const char* name, Layout layout)
{
    meta.Getter(key, getter,
                Category(6), Display(order, 112, FieldType::EnumReadOnly, name, kChannelConfigurationDescription),
                Offered(static_cast<int>(layout)));
}

void RegisterProjectEnums(KfClassRegistration<Project>& meta)
{
    meta.Enum<Project::UniqueScope>({{0, "CueSheet"}, {1, "Global"}});
    meta.Enum<Project::ExternalCueSynthLinkType>({{0, "Id", "Cue ID"}, {1, "Name", "Cue Name"}});
    meta.Enum<Project::CueIdUniqType>({{0, "Global", "Entire Project"}, {1, "CheSheet", "Each CueSheet"}});
    meta.Enum<Project::CharacterCodeTypes>(
        {{0, "Utf8", KfText::Verbatim("UTF8")}, {1, "ShiftJis", KfText::Verbatim("Shift-JIS")}});
    meta.Enum<Project::PreviewPreEncodeScriptType>(
        {{0, "ProjectSetting", "Use Project Settings"},
         {1, "On", "Always Playback with Pre-Encode Script"},
         {2, "Off", "Always Playback without using Pre-Encode Script"}});
    meta.Enum<Project::LipSyncFormatType>({{0, "WidthHeight", "Use mouth's width and height"},
                                           {1, "JapaneseBlendAmount", "Use blend amount of Japanese vowels"}});
    // The file value of 1 holds a blank.
    meta.Enum<Project::LipSyncFormatOption>({{0, "None", "No use option"}, {1, "Use Volume", "Use Volume"}});
}

// Identity, paths, bounce options and file information.
void AddProjectStateRows(KfClassRegistration<Project>& meta)
{
    meta.Field("UniqueScope", &Project::GetUniqueScope, &Project::SetUniqueScope, SavedOmitDefault);
    meta.Field("OoUniqId", &KfOoBase::GetOoUniqId, &KfOoBase::SetOoUniqId, Saved);
    meta.Field("ProjectFilePath", &Project::GetProjectFilePath, &Project::SetProjectFilePath, NotSaved,
               Category(98), Display(800, 200, FieldType::PopOnly, "Project File Path", "Project File Path"));
    // The bounce options are the last bounce's choices, kept for the session.
    meta.Field("BounceOutputPath", &Project::GetBounceOutputPath, &Project::SetBounceOutputPath, NotSaved);
    meta.Field("BounceUseCueLength", &Project::GetBounceUseCueLength, &Project::SetBounceUseCueLength, NotSaved);
    meta.Field("BounceChannels", &Project::GetBounceChannels, &Project::SetBounceChannels, NotSaved);
    meta.Field("BounceMaxTime", &Project::GetBounceMaxTime, &Project::SetBounceMaxTime, NotSaved);
    meta.Field("BounceBlankLength", &Project::GetBounceBlankLength, &Project::SetBounceBlankLength, NotSaved);
    meta.Field("BounceOverrideFile", &Project::GetBounceOverrideFile, &Project::SetBounceOverrideFile, NotSaved);
    meta.Field("BounceOpenLastBounceFile", &Project::GetBounceOpenLastBounceFile,
               &Project::SetBounceOpenLastBounceFile, NotSaved);
    meta.Field("BounceNewTrackLastBounceFile", &Project::GetBounceNewTrackLastBounceFile,
               &Project::SetBounceNewTrackLastBounceFile, NotSaved);
    meta.Getter("CacheDirectory", &Project::GetCacheDirectory);
    meta.Getter("BackupDirectory", &Project::GetBackupDirectory);
    AddFileVersionRows(meta);
    meta.Field("IsEdited", &IKfOoFileInfo::GetIsEdited, &IKfOoFileInfo::SetIsEdited, NotSaved);
}

// Target version, binary names, cue links, encryption and character code.
void AddBuildRows(KfClassRegistration<Project>& meta)
{
    // Its setter derives both format versions, also while a file is read;
    // only the target version is saved.
    meta.Field("VersionSDKToExport", &Project::GetVersionSDKToExport, &Project::SetProjectVersionCode, Saved,
               Category(6), Display(60, 130, FieldType::StringSelector, "Target ZELSDK version of game data to export",
                                    ""),
               Editor(2, "SDK Version %1 and lower ", true, false));
    meta.Getter("ExportKcfVersion", &Project::GetExportKcfVersion,
                Category(6), Display(61, 130, FieldType::String, "Export Kcf Version", "", true),
                Editor(0, "%", false, true));
    meta.Getter("ExportKcbVersion", &Project::GetExportKcbVersion,
                Category(6), Display(62, 130, FieldType::String, "Export Kcb Version", "", true),
                Editor(0, "%", false, true));
    meta.Field("FileUpdateWarningUse", &Project::GetFileUpdateWarningUse, &Project::SetFileUpdateWarningUse,
               SavedOmitDefault,
               Category(6), Display(70, 40, FieldType::OnOff, "Update Warning when Opening File",
                                    "Whether to display a warning or not when opening a file, that the file format "
                                    "will be updated when the file is saved."));
    meta.Field("KcfFileName", &Project::GetKcfFileName, &Project::SetKcfFileName, SavedOmitDefault,
               Category(6), Display(801, 200, FieldType::String_C, "KCF File Name",
                                    "KCF file name (uses Project's name if left blank)"));
    meta.Field("EmbedKcfInfoInKcb", &Project::GetEmbedKcfInfoInKcb, &Project::SetEmbedKcfInfoInKcb,
               SavedOmitDefault,
               Category(6), Display(802, 100, FieldType::OnOff, "Embed KCF identification information in KCB",
                                    "Whether to embed KCF identification information (uuid) in the KCB file."));
    meta.Field("ExternalCueSynthLinkType", &Project::GetExternalCueSynthLinkType,
               &Project::SetExternalCueSynthLinkType, SavedOmitDefault,
               Category(6), Display(803, 200, FieldType::Enum, "Type of External Cue Link",
                                    "Way to refer to a Cue from an other CueSheet (by name or by ID)"));
    meta.Field("CueIdUniqType", &Project::GetCueIdUniqType, &Project::SetCueIdUniqType, SavedOmitDefault,
               Category(6), Display(804, 200, FieldType::Enum, "Scope of duplicate Cue IDs verification",
                                    "Scope of duplicate Cue IDs verification at CueSheet Binary build."));
    // The whole unsigned 64-bit range; stored in the file as its decimal text.
    meta.Field("KeyCode", &Project::GetKeyCode, &Project::SetKeyCode, SavedOmitDefault,
               Category(35), Display(901, 200, FieldType::KeyCode, "Encryption Key",
                                     "Key Code. Range (1 - 18446744073709551615, 0 is not encrypted)"));
    meta.Field("EncryptionKeyType", &Project::GetEncryptionKeyType, &Project::SetEncryptionKeyType, SavedOmitDefault,
               Category(35), Display(900, 200, FieldType::Enum, "Combine data hash values",
                                     "Set to \"On\", encryption is performed using both encryption key and data hash "
                                     "value."),
               Withheld(0));
    meta.Field("CharacterCodeType", &Project::GetCharacterCodeType, &Project::SetCharacterCodeType, SavedOmitDefault,
               Category(38), Display(1000, 100, FieldType::Enum, "Character code type",
                                     "Character code type used when writing a character to binary and header "
                                     "files."));
    meta.Field("UseBom", &Project::GetUseBom, &Project::SetUseBom, SavedOmitDefault,
               Category(38), Display(1001, 100, FieldType::OnOff, "Use Bom",
                                     "Whether to use BOM or not when you use UTF8 for writing characters to header "
                                     "files"));
    meta.Field("CategoryQueLimitApplyFlagOfQuelink", &Project::GetCategoryQueLimitApplyFlagOfQuelink,
               &Project::SetCategoryQueLimitApplyFlagOfQuelink, SavedOmitDefault,
               Category(6), Display(1010, 100, FieldType::OnOff, "Apply Category Cue Limit to Link-Cue",
                                    "Apply Category Cue Limit to Link-Cue."));
}

// Binauralizer, HRTF, the layout of each channel count and the loop
// interpretation.
void AddSpatialAudioRows(KfClassRegistration<Project>& meta)
{
    meta.Field("SoftwareBinauralizerType", &Project::GetSoftwareBinauralizerType,
               &Project::SetSoftwareBinauralizerType, SavedOmitDefault,
               Category(5), Display(1016, 112, FieldType::Enum, "Software Binauralizer Type",
                                    "Type of software binaurizer to be used."));
    meta.Field("HrtfType", &Project::GetHrtfType, &Project::SetHrtfType, SavedOmitDefault,
               Category(5), Display(1017, 90, FieldType::Enum, "HRTF Type",
                                    "The type of HRTF to be applied when binaural playback by Sound xR is enabled.\n"
                                    "- PCN  : Standard HRTF, recommended for cases where localization is important.\n"
                                    "- TC4  : HRTF with reduced timbre change in the frontal direction, recommended "
                                    "for cases where you want to minimize timbre change.\n"
                                    "- TC4A : Same HRTF as TC4, recommended for cases where you want to have more "
                                    "frontal localization than TC4."),
               Withheld(0));
    meta.Field("EnablePlatformAssistedfeatures", &Project::GetEnablePlatformAssistedFeatures,
               &Project::SetEnablePlatformAssistedFeatures, SavedOmitDefault,
               Category(5), Display(1018, 120, FieldType::OnOff, "Platform-assisted features for OBA and Ambisonics",
                                    "When set to True, if the Platform-assisted Ambisonics or OBA playback, it will "
                                    "use that feature.\n"
                                    "However, binauralization by ZEL will be applied first.\n"
                                    "note.\n"
                                    "When binauralization by ZEL is enabled, the platform function is automatically "
                                    "disabled to avoid duplication of effects.\n"
                                    "Playback using the Platform-assisted features changes the sound effect for each "
                                    "platform.\n"
                                    "If you want the sound to be the same on multiple platforms, set to False."));

    AddFixedLayout(meta, "ChannelConfiguration1", &Project::GetChannelConfiguration1, 1020,
                   "Channel Configuration (Mono)", Layout::Mono);
    AddFixedLayout(meta, "ChannelConfiguration2", &Project::GetChannelConfiguration2, 1021,
                   "Channel Configuration (Stereo)", Layout::Stereo);
    AddLayout(meta, "ChannelConfiguration3", &Project::GetChannelConfiguration3, &Project::SetChannelConfiguration3,
              1022, "Channel Configuration (3ch)", Offered(7), Offered(259));
    AddLayout(meta, "ChannelConfiguration4", &Project::GetChannelConfiguration4, &Project::SetChannelConfiguration4,
              1023, "Channel Configuration (4ch)", Offered(3075), Offered(0x7F000001), Offered(0x7F000011));
    AddLayout(meta, "ChannelConfiguration5", &Project::GetChannelConfiguration5, &Project::SetChannelConfiguration5,
              1024, "Channel Configuration (5ch)", Offered(3079), Offered(3083));
    AddFixedLayout(meta, "ChannelConfiguration6", &Project::GetChannelConfiguration6, 1025,
                   "Channel Configuration (6ch)", Layout::Ch5_1);
    AddFixedLayout(meta, "ChannelConfiguration7", &Project::GetChannelConfiguration7, 1026,
                   "Channel Configuration (7ch)", Layout::Ch6_1);
    AddLayout(meta, "ChannelConfiguration8", &Project::GetChannelConfiguration8, &Project::SetChannelConfiguration8,
              1027, "Channel Configuration (8ch)", Offered(3135), Offered(16780351), Offered(789519));
    AddLayout(meta, "ChannelConfiguration9", &Project::GetChannelConfiguration9, &Project::SetChannelConfiguration9,
              1028, "Channel Configuration (9ch)", Offered(0x7F000002), Offered(0x7F000012), Offered(0));
    AddLayout(meta, "ChannelConfiguration10", &Project::GetChannelConfiguration10,
              &Project::SetChannelConfiguration10, 1029, "Channel Configuration (10ch)",
              Offered(789567), Offered(17566783), Offered(0));
    AddLayout(meta, "ChannelConfiguration12", &Project::GetChannelConfiguration12,
              &Project::SetChannelConfiguration12, 1030, "Channel Configuration (12ch)",
              Offered(212031), Offered(16989247), Offered(0));
    AddLayout(meta, "ChannelConfiguration16", &Project::GetChannelConfiguration16,
              &Project::SetChannelConfiguration16, 1031, "Channel Configuration (16ch)",
              Offered(0x7F000003), Offered(0x7F000013), Offered(0));

    // Older files spell these with a lower-case first letter.
    meta.Alias("channelConfiguration3", "ChannelConfiguration3", &Project::GetChannelConfiguration3,
               &Project::SetChannelConfiguration3);
    meta.Alias("channelConfiguration4", "ChannelConfiguration4", &Project::GetChannelConfiguration4,
               &Project::SetChannelConfiguration4);
    meta.Alias("channelConfiguration5", "ChannelConfiguration5", &Project::GetChannelConfiguration5,
               &Project::SetChannelConfiguration5);
    meta.Alias("channelConfiguration8", "ChannelConfiguration8", &Project::GetChannelConfiguration8,
               &Project::SetChannelConfiguration8);
    meta.Alias("channelConfiguration9", "ChannelConfiguration9", &Project::GetChannelConfiguration9,
               &Project::SetChannelConfiguration9);
    meta.Alias("channelConfiguration10", "ChannelConfiguration10", &Project::GetChannelConfiguration10,
               &Project::SetChannelConfiguration10);
    meta.Alias("channelConfiguration12", "ChannelConfiguration12", &Project::GetChannelConfiguration12,
               &Project::SetChannelConfiguration12);

    meta.Field("LoopInterpretation", &Project::GetLoopInterpretation, &Project::SetLoopInterpretation,
               SavedOmitDefault,
               Category(36), Display(1020, 112, FieldType::EnumLoopLoopInterpretation, "Loop Interpretation",
                                     "Specifies how to interpret the waveform loop information"),
               Withheld(0));
}

} // namespace

void MetaKfOoProjectV2_Register()
{
    KfClassRegistration<Project> meta(MetaKfOoProjectV2::kTranslationContext);
    RegisterProjectEnums(meta);

    AddProjectStateRows(meta);
    AddBuildRows(meta);
    AddSpatialAudioRows(meta);
    meta.Field("BuildOfCuesheetWithMuteObject", &Project::GetBuildOfCuesheetWithMuteObject,
               &Project::SetBuildOfCuesheetWithMuteObject, SavedOmitDefault,
               Category(6), Display(1005, 110, FieldType::OnOff, "Build with muted track",
                                    "Indicates if the build should include muted tracks.\n"
                                    " If [True], muted tracks will be added to the build.\n"
                                    " If [False], a build error will be triggered when attempting to build a cuesheet "
                                    "with a muted track"));
    meta.Field("PreviewPreEncodeScriptEnableFlag", &Project::GetPreviewPreEncodeScriptEnableFlag,
               &Project::SetPreviewPreEncodeScriptEnableFlag, NotSaved);
    meta.Getter("FileManagedByVersionControl", &IKfOoVersionControl::GetFileManagedByVersionControl);
    meta.Field("SelectedPluginClassName", &Project::GetSelectedPluginClassName, &Project::SetSelectedPluginClassName,
               SavedOmitDefault);
    // Only stored: the plug-in host decides whether to load what it names.
    meta.Field("SelectedPluginDllPath", &Project::GetSelectedPluginDllPath, &Project::SetSelectedPluginDllPath,
               SavedOmitDefault);
    meta.Field("UseDrySendLevel", &Project::GetUseDrySendLevel, &Project::SetUseDrySendLevel, SavedOmitDefault);
    // Linked up after loading.
    meta.Getter("WaveFileMarkerTagSetting", &Project::GetWaveFileMarkerTagSetting);
    meta.Field("LipSyncFormatType", &Project::GetLipSyncFormatType, &Project::SetLipSyncFormatType, SavedOmitDefault,
               Category(94), Display(1100, 200, FieldType::Enum, "Lip Sync Format Type",
                                     "Format type for Lip Sync data."));
    meta.Field("LipSyncFormatOption", &Project::GetLipSyncFormatOption, &Project::SetLipSyncFormatOption, Saved,
               Category(94), Display(1101, 100, FieldType::Enum, "Lip Sync Format Option",
                                     "Format Option for Lip Sync data."));
    meta.Field("LipSyncFrameRate", &Project::GetLipSyncFrameRate, &Project::SetLipSyncFrameRate, SavedOmitDefault,
               Category(94), Display(1102, 100, FieldType::Int_1_255, "Lip Sync Frame Rate",
                                     "Frame rate (fps) for Lip Sync data"));
    meta.Field("ApplyCueLimitOfLinkedCue", &Project::GetApplyCueLimitOfLinkedCue,
               &Project::SetApplyCueLimitOfLinkedCue, Saved,
               Category(6), Display(1120, 100, FieldType::OnOff, "Apply Link-Cue in CueSheet Cue Limits",
                                    "Apply the CueSheet Cue Limit to the Link-Cue as well."));
    meta.Field("UseSpecialCharactersInCueName", &Project::GetUseSpecialCharactersInCueName,
               &Project::SetUseSpecialCharactersInCueName, SavedOmitDefault);

    meta.Bases<KfOoBase, IKfOoVersionControl, IKfOoFileInfo>();
    meta.ClassAttributes(ObjectDisplay(2, 100, "ProjectV2", ""),
                         new KfDragDropAttribute(36),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoBase>()}),
                         new KfCategoryDisplayAttribute(5),
                         new KfCategoryDisplayAttribute(6),
                         new KfCategoryDisplayAttribute(35),
                         new KfCategoryDisplayAttribute(36),
                         new KfCategoryDisplayAttribute(38),
                         new KfCategoryDisplayAttribute(94),
                         new KfCategoryDisplayAttribute(98),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(16),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(16));
    meta.Register();
}

void MetaKfOoGlobalFolder_Register()
{
    using Folder = KfOoGlobalFolder;
    KfClassRegistration<Folder> meta(MetaKfOoGlobalFolder::kTranslationContext);
    AddFileVersionRows(meta);
    meta.Field("KcfLimitSize", &Folder::GetKcfLimitSize, &Folder::SetKcfLimitSize, SavedOmitDefault,
               Category(3), Display(3, 200, FieldType::UInt_32bit, "KCF Size Limit",
                                    "Limit size for the KCF (In-Game preview size)"));
    meta.Field("NumMaxCategories", &Folder::GetNumMaxCategories, &Folder::SetNumMaxCategories, SavedOmitDefault,
               Category(6), Display(800, 100, FieldType::MaxCategories, "Max Number Categories",
                                    "The maximum number of Categories which can be assigned to a Cue. (4 - 16)"));
    meta.Field("DefaultMixer", &IKfOoDefaultDspSetting::GetDefaultMixer, &IKfOoDefaultDspSetting::SetDefaultMixer,
               SavedOmitDefault,
               Category(6), Display(801, 100, FieldType::DspSetting, "Default Mixer",
                                    "Default Mixer that are set by the library immediately after loading the KCF."));
    meta.Field("OoUniqId", &KfOoBase::GetOoUniqId, &KfOoBase::SetOoUniqId, Saved);
    meta.Getter("GlobalAbsolutePath", &Folder::GetGlobalAbsolutePath,
                Category(98), Display(810, 200, FieldType::PopOnly, "Absolute Path",
                                      "Absolute path on local directory"));
    AddFileStateRows(meta);

    meta.Bases<KfOoBaseFolder, KfOoBase, IKfOoVersionControl, IKfOoFileInfo, IKfOoDefaultDspSetting>();
    meta.ClassAttributes(LocalizeText("GlobalSettings"),
                         ObjectDisplay(4, 100, "GlobalSettings", ""),
                         new KfDragDropAttribute(37),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoBase>()}),
                         new KfCategoryDisplayAttribute(3),
                         new KfCategoryDisplayAttribute(6),
                         new KfCategoryDisplayAttribute(98),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(64));
    meta.Register();
}

void MetaKfOoGlobalTavenFolder_Register()
{
    KfClassRegistration<KfOoGlobalTavenFolder> meta(MetaKfOoGlobalTavenFolder::kTranslationContext);
    meta.Bases<KfOoBaseFolder, KfOoBase>();
    meta.ClassAttributes(
        LocalizeText("GlobalTAVENs"),
        ObjectDisplay(81, 100, "GlobalTAVENs", ""),
        new KfDragDropAttribute(32),
        new KfListDisplayAttribute({TypeInfoOf<KfOoTaven>()}),
        KfCreateAttribute::NewWithKind(TypeInfoOf<KfOoTaven>(), meta.Tr("Create TAVEN..."), 1, 1, true, true));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
