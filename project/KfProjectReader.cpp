#include "project/KfProjectReader.h"

#include <filesystem>
#include <sstream>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "framework/components/ComponentManager.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "framework/xml/Selka2XmlDeSerializer.h"
#include "model/KfObjectQueryUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoLegacyNames.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectReLink.h"
#include "project/KfProjectTexts.h"
#include "project/KfProjectVersions.h"
#include "project/KfSaveLeftovers.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfWorkUnitUtility.h"
#include "project/core/EffectPluginManager.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using SprockQt::FileUtility;

namespace {

Selka::Selka2FieldRenames RenamesOf(const FieldAliasTable& table) { return table.GetEntries(); }

// Suspends undo recording on the core manager for a scope.
class UndoSuspension {
public:
    explicit UndoSuspension(KfCoreManager* core) : core_(core) { core_->SuspendUndo(); }
    ~UndoSuspension() { core_->ResumeUndo(); }
    UndoSuspension(const UndoSuspension&) = delete;
    UndoSuspension& operator=(const UndoSuspension&) = delete;

private:
    KfCoreManager* core_;
};

IKfOoFileInfo* FileInfoOf(Selka2Object* object) { return dynamic_cast<IKfOoFileInfo*>(object); }

// Classes whose file-information fields are not registered keep them as
// extra attributes of their element (and write them back from there); the
// version check reads them from there too.
void AdoptFileInfoAttributes(Selka2Object* object)
{
    IKfOoFileInfo* info = FileInfoOf(object);
    if (!info)
        return;
    for (const auto& [key, value] : object->GetExtraAttributes()) {
        if (key == "VersionInfo" && info->GetVersionInfo().empty())
            info->SetVersionInfo(value);
        else if (key == "VersionInfoV3" && info->GetVersionInfoV3().empty())
            info->SetVersionInfoV3(value);
        else if (key == "FormatVersion" && info->GetFormatVersion().empty())
            info->SetFormatVersion(value);
    }
}

} // namespace

void ApplyLocalizedDisplayNames(Selka2Object* object)
{
    auto* base = dynamic_cast<KfOoBase*>(object);
    if (!base || !object->GetTypeInfo().IsClassRegistered())
        return;
    if (auto* text = SprockQt::Attributes::GetLocalizeTextAttribute(object->GetTypeInfo()))
        base->SetDisplayName(text->GetSystemLocaleText().toStdString());
}

namespace {

void ApplyGlobalsDisplayNames(KfOoGlobalFolder* globals)
{
    ApplyLocalizedDisplayNames(globals);
    for (Selka2Object* child = globals->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (dynamic_cast<KfOoSpeakerSettingFolder*>(child))
            continue;
        ApplyLocalizedDisplayNames(child);
        if (dynamic_cast<KfOoBusMapRootFolder*>(child))
            for (Selka2Object* item = child->GetFirstChild(); item; item = item->GetNextSibling())
                ApplyLocalizedDisplayNames(item);
        if (dynamic_cast<KfOoDspSettingFolder*>(child))
            for (KfOoDspFxBase* effect : FindChildObjects<KfOoDspFxBase>(child, true, true))
                ApplyLocalizedDisplayNames(effect);
    }
}

} // namespace

KfProjectReader::KfProjectReader(KfCoreManager* core, Selka::Selka2ProgressHandler progress,
                                 FileCallback fileCallback)
    : core_(core), progress_(std::move(progress)), fileCallback_(std::move(fileCallback))
{
}

KfProjectReader::~KfProjectReader() = default;

void KfProjectReader::Log(int level, const std::string& text)
{
    if (core_ && !quiet_)
        core_->SendLogs(nullptr, level, text);
}

void KfProjectReader::AddReport(std::string title, std::string details)
{
    reports_.emplace_back(std::move(title), std::move(details));
}

Selka2Object* KfProjectReader::LoadFileOfType(const std::string& path, const TypeInfo& type,
                                             const Selka::Selka2FieldRenames& renames)
{
    Selka::Selka2XmlDeSerializer reader(core_ ? core_->GetSelka2Manager() : nullptr);
    reader.SetFieldRenames(renames);
    reader.SetProgressHandler(progress_);
    reader.SetIgnoredTypeNames(GetObsoleteTypeNames());
    reader.SetClassKeys(classKeys_);
    classKeys_ = reader.GetClassKeys();
    if (fileCallback_)
        fileCallback_(path);
    // Anything but a missing file is read: a folder, a FIFO or a device
    // there fails below with a line saying what stands at the path.
    if (!ExistsOrRestored(path))
        return nullptr;
    placeholderKeys_.clear();
    reader.SetListMadeObjects(listMadeObjects_);
    reader.SetPlaceholderPool(&placeholderPool_);
    Selka2Object* tree = reader.Deserialize(path);
    const std::vector<std::string> unread = reader.TakeWarnings();
    for (const std::string& warning : unread)
        Log(KfLogWarning, "[Reader] " + Quoted(path) + ": " + warning);
    // The tree holds defaults where the file holds values: a save would
    // write the defaults over them. A clean read drops the mark of an
    // earlier one.
    if (core_ && tree) {
        KfProjectFileMarks& marks = core_->GetFileMarks();
        if (!unread.empty()) {
            marks.Mark(path, KfProjectFileMarks::kValueUnread);
            Log(KfLogError, "[Reader] " + Quoted(path) +
                                ": some values cannot be read; no save writes over the file until they are mended.");
        } else if (marks.GetMark(path) == KfProjectFileMarks::kValueUnread) {
            marks.Forget(path);
        }
    }
    placeholderKeys_ = reader.GetPlaceholderKeys();
    madeObjects_ = reader.TakeMadeObjects();
    if (!tree) {
        Log(KfLogError, "[Reader] " + Quoted(path) + ": " + reader.GetError());
        return nullptr;
    }
    Selka2Object* found = Selka::FindChildByType(tree, type, true, true);
    if (found) {
        Selka::Detach(found);
        found->SetParent(nullptr);
        found->SetNextSibling(nullptr);
        AdoptFileInfoAttributes(found);
    }
    Selka::DeleteTree(tree);
    return found;
}

bool KfProjectReader::ExistsOrRestored(const std::string& path)
{
    return KfCore::ExistsOrRestored(path, core_, nullptr);
}

void KfProjectReader::MarkLoadFailed(const std::string& path)
{
    core_->GetFileMarks().Mark(path, KfProjectFileMarks::kLoadFailed);
}

void KfProjectReader::DropRoot(KfOoKestoForgeV2Root* root)
{
    if (core_->GetRootObject() == root)
        core_->ClearAndDeleteRoot();
    else
        Selka::DeleteTree(root);
    core_->GetFileMarks().Clear();
    core_->GetMaterialMoves().Clear();
}

KfOoKestoForgeV2Root* KfProjectReader::LoadProject(const std::string& path)
{
    reports_.clear();
    Log(KfLogDetail, "[Reader] Load ProjectFile " + Quoted(path));
    const std::string globalsPath = GetGlobalsFilePath(path);
    const std::string materialInfoPath = GetMaterialInfoFilePath(path);

    if (core_->GetRootObject()) {
        core_->NotifyCommon(nullptr, KfCommonProjectClosing);
        core_->ClearUndoHistory(false, false);
        core_->ClearAndDeleteRoot();
        core_->GetEffectPluginManager()->ReleaseAllPluginInstances();
    }
    core_->GetFileMarks().Clear();
    core_->GetMaterialMoves().Clear();

    core_->NotifyCommon(nullptr, KfCommonNewRoot);
    core_->NotifyRefleshRoot(nullptr);
    KfOoKestoForgeV2Root* root = KfProjectGenerator::CreateRoot();
    core_->SetRoot(root);
    UndoSuspension suspension(core_);

    // Project file.
    if (!ExistsOrRestored(path)) {
        Log(KfLogError, TranslateProjectText("[Reader] Not found ProjectFile") + Quoted(path));
        DropRoot(root);
        return nullptr;
    }
    auto* project = LoadFile<KfOoProjectV2*>(path, RenamesOf(GetEmptyFieldAliasTable()));
    if (!project) {
        Log(KfLogError, TranslateProjectText("[Reader] Failed to load ProjectFile") + Quoted(path));
        DropRoot(root);
        return nullptr;
    }
    const int projectCheck = CheckFileVersion(project, path);
    Selka::AppendChild(root, project);
    project->SetProjectFilePath(path);
    project->SetCacheDirectory(GetCacheFolderPath(path));
    project->SetBackupDirectory(GetBackupFolderPath(path));
    CheckProjectFileNameForSpaces(project);
    project->SetIsEdited(false);
    if (ConvertOlderProject(project) || projectCheck == KfLoadFlagOlderFormat)
        project->SetIsEdited(true);

    if (!FindChildObject<KfOoWaveMarkerTagSetting>(project, false, false)) {
        auto* tags = new KfOoWaveMarkerTagSetting();
        tags->SetName(KfOoWaveMarkerTagSetting::GetDefaultName());
        Selka::AppendChild(project, tags);
    }

    LoadIRReverbFile(root, path);

    // Globals.
    if (!globalsPath.empty()) {
        if (!ExistsOrRestored(globalsPath)) {
            Log(KfLogError, TranslateProjectText("[Reader] Not found GlobalsFile") + Quoted(globalsPath));
            DropRoot(root);
            return nullptr;
        }
        KfOoGlobalFolder* globals = LoadGlobalsFile(root, globalsPath);
        if (!globals) {
            Log(KfLogError, TranslateProjectText("[Reader] Failed to load GlobalsFile") + Quoted(globalsPath));
            DropRoot(root);
            return nullptr;
        }
        LoadProjectGlobals(root, project, globals, CheckFileVersion(globals, globalsPath));
    }

    // User settings and the preset they name.
    if (KfOoUserSettings* settings = LoadUserSettingsFile(root, path)) {
        if (!FileUtility::Exists(GetPresetFolderPath(project)))
            KfProjectGenerator(core_).CreateDefaultValuePresetFile(project);
        LoadCurrentDefaultValuePreset(root, settings);
    }

    LoadBookmarksFile(root, path);

    if (!materialInfoPath.empty() && ExistsOrRestored(materialInfoPath) &&
        !LoadProjectMaterialInfo(root, materialInfoPath)) {
        DropRoot(root);
        return nullptr;
    }

    // Work units: known from disk, loaded when included.
    KfOoWorkUnitFolder* workUnits = KfProjectGenerator(core_).CreateWorkUnitFolder(root);
    if (!workUnits) {
        Log(KfLogError, TranslateProjectText("[Reader] Failed to create WorkUnitFolder"));
    } else {
        workUnits->SetName(KfOoWorkUnitFolder::GetDefaultName());
        ApplyLocalizedDisplayNames(workUnits);
        KfWorkUnitUtility scanner(core_, progress_, fileCallback_);
        scanner.AddWorkUnitFilesFromDisk(workUnits);
        skippedWorkUnitFolders_ = scanner.GetSkippedFolders();
    }

    ProtectSoundInstrumentFiles(path);
    // Made once the globals are in, so that its passes find them.
    KfProjectReLink relink(core_);
    relink.ReLinkBookMark();
    relink.ReLinkSoundProgramBank();
    // An empty map folder: a map stands for a preview setting the user chose.
    if (KfOoUserSettings* settings = KfSearchObjectUtility::GetUserSettings(root);
        settings && !FindChildObject<KfOoTargetPreviewSettingMapFolder>(settings, false, false))
        Selka::AppendChild(settings, Selka::CreateNamedObject(KfOoTargetPreviewSettingMapFolder::kTypeName,
                                                              "TargetPreviewSettingMapFolder"));
    core_->SetRoot(root);
    return root;
}

void KfProjectReader::LoadProjectGlobals(KfOoKestoForgeV2Root* root, KfOoProjectV2* project,
                                         KfOoGlobalFolder* globals, int check)
{
    auto* dspSettings = FindChildObject<KfOoDspSettingFolder>(globals, false, false);
    constexpr int bands = KfProjectGenerator::kEqualizerBandCount;
    for (KfOoDspFx32BandEQ* equalizer : FindChildObjects<KfOoDspFx32BandEQ>(dspSettings, true, true))
        KfProjectGenerator::EnsureBandFilters<KfOoDspFx32BandEQFilter>(equalizer, bands);
    for (KfOoDspFxChannelSplitEQ* equalizer : FindChildObjects<KfOoDspFxChannelSplitEQ>(dspSettings, true, true))
        KfProjectGenerator::EnsureBandFilters<KfOoDspFxChannelSplitEQFilter>(equalizer, bands);
    KfProjectReLink(core_).ReLinkGlobals();
    globals->SetIsEdited(check == KfLoadFlagOlderFormat);
    if (ConvertOlderGlobals(globals))
        globals->SetIsEdited(true);

    // Reserved output ports of the layouts the project uses.
    if (auto* ports = FindChildObject<KfOoOutputPortFolder>(globals, false, false)) {
        using Kind = KfOoOutputPort::ReservedNameType;
        auto hasKind = [&](Kind kind) {
            for (Selka2Object* child = ports->GetFirstChild(); child; child = child->GetNextSibling())
                if (OutputPortNameKind(child->GetName()) == kind)
                    return true;
            return false;
        };
        if (static_cast<int>(project->GetSpecialChannelConfigurationCode()) != 0 && !hasKind(Kind::Ambisonics))
            KfProjectGenerator(core_).CreateOutputPort(ports, "_ambisonics");
        if (IsTwelveChannelLayout(project->GetChannelConfiguration12()) && !hasKind(Kind::_7_1_4))
            KfProjectGenerator(core_).CreateOutputPort(ports, "_7_1_4");
    }

    for (KfOoDspFxCustomPluginKsr* effect : FindChildObjects<KfOoDspFxCustomPluginKsr>(dspSettings, true, true))
        effect->BuildParameters();

    const int channels = KfOoSpeakerSetting::GetChannelCount(KfSearchObjectUtility::GetCurrentSpeakerSetting(root));
    core_->GetEffectPluginManager()->SetChannelCount(channels, channels);

    if (CompareVersionStrings(globals->GetFormatVersion(), "Ver.1.08.01", 0) <= 0)
        project->SetLegacyGlobals(true);
}

bool KfProjectReader::LoadProjectMaterialInfo(KfOoKestoForgeV2Root* root, const std::string& path)
{
    Log(KfLogDetail, "[Reader] Load MaterialInfoFile of project" + Quoted(path));
    auto* file = LoadFile<KfOoMaterialInfoFile*>(path, RenamesOf(GetFieldAliasTableOutputPort()));
    if (!file) {
        Log(KfLogError, TranslateProjectText("[Reader] Failed to load MaterialInfoFile of project") + Quoted(path));
        return false;
    }
    file->SetIsEdited(false);
    const int check = CheckFileVersion(file, path);
    auto* folder = FindChildObject<KfOoMaterialInfoFolder>(root, false, false);
    if (!folder) {
        folder = new KfOoMaterialInfoFolder();
        folder->SetName(KfOoMaterialInfoFolder::GetDefaultName());
        Selka::AppendChild(root, folder);
    }
    ApplyLocalizedDisplayNames(folder);
    Selka::AppendChild(folder, file);
    ApplyLocalizedDisplayNames(Selka::FindChildByType(file, TypeInfoOf<KfOoWaveformFolder>(), false, true));
    KfProjectReLink(core_).SetMaterialInfoFilePaths(file, path);
    if (ConvertOlderMaterialInfo(file) || check == KfLoadFlagOlderFormat)
        file->SetIsEdited(true);
    return true;
}

void KfProjectReader::ProtectSoundInstrumentFiles(const std::string& projectFilePath)
{
    const std::string folder = GetSoundInstrumentsFolderPath(projectFilePath);
    if (!FileUtility::IsDirectory(folder))
        return;
    int count = 0;
    for (const std::string& file : FileUtility::GetFiles(folder, true)) {
        core_->GetFileMarks().Mark(file, KfProjectFileMarks::kNotLoaded);
        ++count;
    }
    if (count > 0)
        Log(KfLogWarning, FillArguments(TranslateProjectText("[Reader] The sound instruments in %1 are not loaded; "
                                                             "their files are kept as they are."),
                                        {Quoted(folder)}));
}

void KfProjectReader::CheckProjectFileNameForSpaces(KfOoProjectV2* project)
{
    const std::string name = FileUtility::GetFileName(project->GetProjectFilePath());
    if (name.find(' ') == std::string::npos)
        return;
    std::string text = FillArguments(
        TranslateProjectText("The project file name contains the \"space\" character.\n\"Space\" is a deprecated "
                             "character.\nPlease update the project file name \"%1\"."),
        {name});
    Log(KfLogWarning, text);
    AddReport(std::string(), text);
}

KfOoGlobalFolder* KfProjectReader::LoadGlobalsFile(Selka2Object* root, const std::string& path)
{
    KfOoGlobalFolder* globals = nullptr;
    if (!path.empty()) {
        Log(KfLogDetail, "[Reader] Load GlobalsFile" + Quoted(path));
        globals = LoadFile<KfOoGlobalFolder*>(path, RenamesOf(GetFieldAliasTableDspSetting()));
        if (!globals) {
            Log(KfLogError, TranslateProjectText("[Reader] Failed to load GlobalsFile"));
            return nullptr;
        }
        // Older projects kept their bookmarks inside the globals.
        if (Selka2Object* old = Selka::FindChildByType(globals, TypeInfoOf<KfOoBookMarkFolder>(), true, true)) {
            Selka::Detach(old);
            old->ResetLinks();
            Selka::DeleteTree(old);
        }
        Selka::AppendChild(root, globals);
        ApplyGlobalsDisplayNames(globals);
    }
    if (globals) {
        KfProjectGenerator generator(core_);
        if (!FindChildObject<KfOoSoundProgramBankFolder>(globals, false, false))
            Selka::AppendChild(globals,
                               Selka::CreateNamedObject(KfOoSoundProgramBankFolder::kTypeName, "SoundProgramBanks"));
        generator.CreateBusMapRootFolder(globals);
        generator.CreateOutputPortFolder(globals);
        generator.CreateVoicePoolFolder(globals);
        generator.CreateBeatSyncLabelFolder(globals);
    }
    return globals;
}

KfOoIRReverbItemFolder* KfProjectReader::LoadIRReverbFile(Selka2Object* root, const std::string& projectFilePath)
{
    const std::string path = GetIRReverbProjectPath(projectFilePath);
    auto* folder = LoadFile<KfOoIRReverbItemFolder*>(path, RenamesOf(GetEmptyFieldAliasTable()));
    if (!folder) {
        if (FileUtility::Exists(path))
            MarkLoadFailed(path);
        else
            Log(KfLogInfo, "[Reader] Not found IRReverbProjectFile" + Quoted(path));
        return nullptr;
    }
    folder->SetIRFolderAbsolutePath(GetIRReverbFolderPath(projectFilePath));
    Selka::AppendChild(root, folder);
    folder->SetIsEdited(false);
    return folder;
}

KfOoUserSettings* KfProjectReader::LoadUserSettingsFile(Selka2Object* root, const std::string& projectFilePath)
{
    const std::string path = GetUserSettingsFilePath(projectFilePath);
    KfProjectReLink relink(core_);
    if (ExistsOrRestored(path)) {
        Log(KfLogDetail, "[Reader] Load UserSettingsFile " + Quoted(path));
        if (auto* settings = LoadFile<KfOoUserSettings*>(path, RenamesOf(GetEmptyFieldAliasTable()))) {
            const int check = CheckFileVersion(settings, path);
            ApplyLocalizedDisplayNames(settings);
            settings->SetUserSettingsFilePath(path);
            Selka2Object* project = FindChildObject<KfOoProjectV2>(root, false, false);
            if (project && project->GetNextSibling())
                Selka::InsertBefore(project->GetNextSibling(), settings);
            else
                Selka::AppendChild(root, settings);
            relink.ReLinkUserSettings();
            settings->SetIsEdited(check == KfLoadFlagOlderFormat);
            return settings;
        }
        Log(KfLogError, TranslateProjectText("[Reader] Failed to load UserSettingsFile") + Quoted(path));
        MarkLoadFailed(path);
    } else {
        Log(KfLogWarning, TranslateProjectText("[Reader] Not found UserSettingsFile") + Quoted(path));
    }
    Log(KfLogDetail,
        TranslateProjectText("[Reader] Not found UserSettingsFile. Create a new UserSettingsFile. ") + Quoted(path));
    KfOoUserSettings* created =
        KfProjectGenerator(core_).CreateUserSettings(root, FindChildObject<KfOoProjectV2>(root, false, false));
    if (!created) {
        Log(KfLogError, TranslateProjectText("[Reader] Failed to create UserSettingsFile"));
        return nullptr;
    }
    created->SetUserSettingsFilePath(path);
    relink.ReLinkUserSettings();
    return created;
}

KfOoDefaultValuePreset* KfProjectReader::LoadDefaultValuePreset(const std::string& name, Selka2Object* root)
{
    auto* folder = FindChildObject<KfOoBasePresetFolder>(root, false, false);
    if (!folder)
        folder = KfProjectGenerator(core_).CreatePresetFolder(core_->GetRootObject(), "Preset");
    if (!folder)
        return nullptr;
    if (auto* loaded = dynamic_cast<KfOoDefaultValuePreset*>(folder->GetFirstChild()))
        KfProjectGenerator::DeleteObjectWithoutUndo(core_, loaded);
    // The name becomes a file name: it must stay inside the preset folder.
    if (!IsValidFileObjectName(name)) {
        Log(KfLogError, DescribeFileObjectNameProblem("preset", name));
        return nullptr;
    }
    const std::string folderPath = GetPresetFolderPath(FindChildObject<KfOoProjectV2>(root, false, false));
    if (folderPath.empty())
        return nullptr;
    KfProjectReader presetReader(core_);
    KfOoDefaultValuePreset* preset =
        presetReader.LoadDefaultValuePresetFile(folderPath + name + "." + kPresetFileExtension, folder);
    if (preset)
        KfProjectReLink(core_).ReLinkDefaultValuePreset(preset);
    return preset;
}

KfOoDefaultValuePreset* KfProjectReader::LoadCurrentDefaultValuePreset(Selka2Object* root,
                                                                       KfOoUserSettings* settings)
{
    if (!settings)
        return nullptr;
    const std::string name = settings->GetCurrentDefaultValuePresetName();
    if (KfOoDefaultValuePreset* preset = LoadDefaultValuePreset(name, root))
        return preset;
    Log(KfLogError, TranslateProjectText("[Reader] Failed to load DefaultValuePreset ") + Quoted(name));
    settings->SetCurrentDefaultValuePresetName("Default");
    KfProjectGenerator(core_).CreateDefaultValuePresetFile(KfSearchObjectUtility::GetProject(root));
    return LoadDefaultValuePreset("Default", root);
}

KfOoDefaultValuePreset* KfProjectReader::LoadDefaultValuePresetFile(const std::string& path,
                                                                    KfOoBasePresetFolder* folder)
{
    KfOoDefaultValuePreset* preset = nullptr;
    if (ExistsOrRestored(path)) {
        Log(KfLogDetail, TranslateProjectText("[Reader] Load DefaultValuePresetFile ") + Quoted(path));
        preset = LoadFile<KfOoDefaultValuePreset*>(path, RenamesOf(GetEmptyFieldAliasTable()));
        if (preset) {
            auto showName = [&] {
                std::string display = preset->GetName();
                if (auto* text = SprockQt::Attributes::GetLocalizeTextAttribute(preset->GetTypeInfo()))
                    display = text->GetSystemLocaleText().toStdString();
                preset->SetDisplayName(display + "(" + preset->GetName() + ")");
            };
            showName();
            if (preset->GetFormatVersion().empty())
                preset->SetFormatVersion("1.00.00");
            if (preset->GetVersionInfoV3().empty())
                preset->SetVersionInfoV3("3.43.00");
            CheckFileVersion(preset, path);
            const std::string base = FileUtility::GetFileNameWithoutExtension(path);
            if (preset->GetName() != base) {
                preset->SetName(base);
                showName();
            }
            if (CompareVersionStrings(preset->GetFormatVersion(), "1.00.01", 0) < 0) {
                for (KfOoCueSynthWaveform* region : FindChildObjects<KfOoCueSynthWaveform>(preset, true, true)) {
                    Selka2Object* parent = region->GetParent();
                    for (Selka2Object* sibling = parent ? parent->GetFirstChild() : nullptr; sibling;
                         sibling = sibling->GetNextSibling()) {
                        auto* cue = dynamic_cast<KfOoCueSynthCue*>(sibling);
                        if (cue && static_cast<int>(region->GetPanType()) == 1 &&
                            cue->GetPanType() == region->GetPanType())
                            region->SetPanType(std::remove_cvref_t<decltype(region->GetPanType())>(0));
                    }
                }
                preset->SetIsEdited(true);
            }
            Selka::AppendChild(folder, preset);
            return preset;
        }
        Log(KfLogError, TranslateProjectText("[Reader] Failed to load DefaultValuePresetsFile") + Quoted(path));
        MarkLoadFailed(path);
        return nullptr;
    }
    Log(KfLogError, TranslateProjectText("[Reader] Not found DefaultValuePresetsFile. ") + Quoted(path));
    return nullptr;
}

KfOoBookMarkFolder* KfProjectReader::LoadBookmarksFile(Selka2Object* root, const std::string& projectFilePath)
{
    KfProjectReLink relink(core_);
    const std::string path = GetBookmarksFilePath(projectFilePath);
    if (ExistsOrRestored(path)) {
        Log(KfLogDetail, "[Reader] Load BookMarksFile " + Quoted(path));
        if (auto* bookmarks = LoadFile<KfOoBookMarkFolder*>(path, RenamesOf(GetEmptyFieldAliasTable()))) {
            const int check = CheckFileVersion(bookmarks, path);
            ApplyLocalizedDisplayNames(bookmarks);
            Selka::AppendChild(root, bookmarks);
            bookmarks->SetIsEdited(check == KfLoadFlagOlderFormat);
            return bookmarks;
        }
        Log(KfLogError, TranslateProjectText("[Reader] Failed to load BookMarksFile") + Quoted(path));
        MarkLoadFailed(path);
    } else {
        Log(KfLogInfo, "[Reader] Not found BookMarksFile" + Quoted(path));
    }
    KfOoBookMarkFolder* created = KfProjectGenerator::CreateBookMarkFolder(root);
    if (!created)
        Log(KfLogError, TranslateProjectText("[Reader] Failed to create BookMarksFile"));
    return created;
}

KfOoMaterialInfoFile* KfProjectReader::LoadMaterialInfoFile(KfOoWorkUnit* workUnit, const std::string& path,
                                                            bool& loaded)
{
    loaded = false;
    Log(KfLogDetail, "[Reader] Load MaterialInfoFile" + Quoted(path));
    Selka2Object* root = core_->GetRootObject();
    KfProjectReLink relink(core_);
    KfOoMaterialInfoFile* existing = KfSearchObjectUtility::GetMaterialInfoFileFor(workUnit, root);
    if (existing) {
        existing->SetIsEdited(false);
        const int check = CheckFileVersion(existing, existing->GetMaterialInfoPathAbsolutePath());
        if (KfOoProjectV2* project = KfSearchObjectUtility::GetProject(root))
            existing->SetName(project->GetName());
        ApplyLocalizedDisplayNames(Selka::FindChildByType(existing, TypeInfoOf<KfOoWaveformFolder>(), false, true));
        relink.SetMaterialInfoFilePaths(existing, path);
        if (ConvertOlderMaterialInfo(existing) || check == KfLoadFlagOlderFormat)
            existing->SetIsEdited(true);
    }
    if (!ExistsOrRestored(path)) {
        // The work unit loads without it, but its materials cannot be found.
        if (!existing && !path.empty() && missingMaterialInfo_.insert(path).second)
            Log(KfLogWarning, TranslateProjectText("[Reader] Not found MaterialInfoFile") + Quoted(path));
        return existing;
    }
    auto* file = LoadFile<KfOoMaterialInfoFile*>(path, RenamesOf(GetFieldAliasTableOutputPort()));
    if (!file) {
        Log(KfLogError, FillArguments(TranslateProjectText("[Reader] Failed to load MaterialInfoFile %1"), {path}));
        // The tree holds nothing of it, so a save would replace it with
        // nothing: it is kept as it is.
        MarkLoadFailed(path);
        return nullptr;
    }
    file->SetIsEdited(false);
    const int check = CheckFileVersion(file, path);
    loaded = true;
    ApplyLocalizedDisplayNames(Selka::FindChildByType(file, TypeInfoOf<KfOoWaveformFolder>(), false, true));
    relink.SetMaterialInfoFilePaths(file, path);
    if (ConvertOlderMaterialInfo(file) || check == KfLoadFlagOlderFormat)
        file->SetIsEdited(true);
    return file;
}

namespace {

// True when the folder may hold a work-unit or material file named other
// than `name`: a look at the names alone, without the listing's checks of
// each entry, and true on any doubt.
bool MayHoldFilesToRename(const std::string& directory, const std::string& name)
{
    std::error_code error;
    std::filesystem::directory_iterator entry(directory, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::string file = entry->path().filename().string();
        const std::string::size_type dot = file.rfind('.');
        if (dot == std::string::npos)
            continue;
        const std::string_view extension = std::string_view(file).substr(dot + 1);
        if ((extension == kWorkUnitFileExtension || extension == kMaterialInfoFileExtension) &&
            std::string_view(file).substr(0, dot) != name)
            return true;
    }
    return static_cast<bool>(error);
}

} // namespace

void KfProjectReader::RenameWorkUnitFiles(const std::string& workUnitPath, const std::string& materialInfoPath,
                                          const std::string& name)
{
    const std::string directory = FileUtility::GetDirectoryPath(workUnitPath);
    if (!MayHoldFilesToRename(directory, name))
        return;
    const std::string expectedUnit = directory + "/" + name + "." + kWorkUnitFileExtension;
    for (const std::string& file : FileUtility::GetFiles(directory, false)) {
        const std::string extension = FileUtility::GetExtension(file);
        std::string target;
        if (extension == kWorkUnitFileExtension)
            target = expectedUnit;
        else if (extension == kMaterialInfoFileExtension)
            target = materialInfoPath;
        else
            continue;
        if (target.empty() || FileUtility::GetFileNameWithoutExtension(file) == name)
            continue;
        Log(KfLogInfo, TranslateProjectText("[Reader] Changing Work Unit File Name ") + Quoted(file + " > " + target));
        // A rename would replace the file already holding the expected name:
        // both stay, and the user decides which one is the work unit.
        if (FileUtility::Exists(target)) {
            Log(KfLogError, FillArguments(TranslateProjectText("[Reader] Cannot rename %1 to %2: the target "
                                                               "exists. Both files are kept."),
                                          {Quoted(file), Quoted(target)}));
            continue;
        }
        std::stringstream messages;
        if (!FileUtility::RenameFile(file, target, messages)) {
            std::string text = messages.str();
            if (text.empty())
                text = "Failed to rename " + Quoted(file + " > " + target);
            Log(KfLogError, text);
        }
    }
}

KfOoWorkUnit* KfProjectReader::LoadDetachedWorkUnitFile(const std::string& workUnitPath)
{
    auto* unit = LoadFile<KfOoWorkUnit*>(workUnitPath, RenamesOf(GetFieldAliasTablePan3d()));
    if (!unit)
        return nullptr;
    // The file stays out of the tree: a save still must not write it from
    // there, whatever the check finds.
    const int mark = core_ ? core_->GetFileMarks().GetMark(workUnitPath) : 0;
    const int check = CheckFileVersion(unit, workUnitPath);
    if (core_ && mark && !core_->GetFileMarks().GetMark(workUnitPath))
        core_->GetFileMarks().Mark(workUnitPath, mark);
    if (check & (KfLoadFlagUnsupported | KfLoadFlagNewerFormat)) {
        Selka::DeleteTree(unit);
        return nullptr;
    }
    if (check & KfLoadFlagOlderFormat)
        ConvertOlderWorkUnit(unit);
    return unit;
}

KfOoWorkUnit* KfProjectReader::LoadWorkUnitFile(KfOoWorkUnitFolder* folder, const std::string& workUnitPath,
                                                const std::string& materialInfoPath, const std::string& name,
                                                KfOoWorkUnitFile* entry)
{
    // The name is a folder and file name: it must not lead out of its folder.
    if (!IsValidFileObjectName(name)) {
        Log(KfLogError, DescribeFileObjectNameProblem("work unit", name));
        return nullptr;
    }
    if (!workUnitPath.empty())
        RenameWorkUnitFiles(workUnitPath, materialInfoPath, name);
    Log(KfLogDetail, "[Reader] Load WorkUnit" + Quoted(workUnitPath));
    if (!folder)
        Log(KfLogError, TranslateProjectText("[Reader] Not found WorkUnitFolder"));
    if (workUnitPath.empty())
        return nullptr;
    if (!ExistsOrRestored(workUnitPath))
        Log(KfLogError, "[Reader] " + Quoted(workUnitPath) + ": " + TranslateProjectText("the file does not exist"));
    listMadeObjects_ = true;
    auto* unit = LoadFile<KfOoWorkUnit*>(workUnitPath, RenamesOf(GetFieldAliasTablePan3d()));
    listMadeObjects_ = false;
    if (!unit) {
        Log(KfLogError,
            FillArguments(TranslateProjectText("[Reader] Failed to load WorkUnitFile %1"), {workUnitPath}));
        return nullptr;
    }
    const std::vector<std::string> placeholderKeys = std::move(placeholderKeys_);
    // What the read made, while the unit keeps the shape the read gave it.
    const std::vector<KfProjectReLink::ReadObject> madeObjects = std::move(madeObjects_);
    bool shapeAsRead = true;
    UndoSuspension suspension(core_);
    KfProjectReLink relink(core_);
    const int check = CheckFileVersion(unit, workUnitPath);

    // Reference folders.
    auto* references = FindChildObject<KfOoReferenceFolder>(unit, false, false);
    if (!references) {
        shapeAsRead = false;
        references = new KfOoReferenceFolder();
        references->SetName(KfOoReferenceFolder::GetDefaultName());
        Selka::AppendChild(unit, references);
    }
    auto* referenceTavens = FindChildObject<KfOoReferenceTavenFolder>(references, false, false);
    if (!referenceTavens) {
        shapeAsRead = false;
        referenceTavens = new KfOoReferenceTavenFolder();
        referenceTavens->SetName(KfOoReferenceTavenFolder::GetDefaultName());
        Selka::AppendChild(references, referenceTavens);
    }
    auto* cueSheets = FindChildObject<KfOoCueSheetFolder>(unit, false, false);
    ApplyLocalizedDisplayNames(references);
    ApplyLocalizedDisplayNames(referenceTavens);
    ApplyLocalizedDisplayNames(cueSheets);

    // Placement.
    Selka2Object* before = nullptr;
    // The walk that drops the references to the entry also notes what the
    // links between work units need from the work units already loaded; the
    // scan is kept up for the next work unit this reader loads.
    relink.DropReferencesAndScanWorkUnits(entry, loadedScan_);
    if (entry) {
        before = entry->GetNextSibling();
        core_->SuspendNotifyEvent();
        KfProjectGenerator::DeleteObjectWithoutUndo(core_, entry);
        core_->ResumeNotifyEvent();
    }
    if (folder) {
        if (before)
            Selka::InsertBefore(before, unit);
        else
            Selka::AppendChild(folder, unit);
    }
    unit->SetWorkUnitAbsolutePath(workUnitPath);

    // Material information.
    KfOoMaterialInfoFile* material = nullptr;
    Selka2Object* root = core_->GetRootObject();
    if (unit->GetUsedMaterialFlag() || !KfSearchObjectUtility::GetMaterialInfoFile(root)) {
        std::string path = materialInfoPath;
        if (!unit->GetUsedMaterialFlag()) {
            // Without a project file of its own: the project folder's file.
            KfOoProjectV2* project = KfSearchObjectUtility::GetProject(root);
            path = project ? GetMaterialInfoFilePath(project->GetProjectFilePath()) : std::string();
        }
        bool loaded = false;
        material = LoadMaterialInfoFile(unit, path, loaded);
        if (loaded && material) {
            if (folder) {
                if (before)
                    Selka::InsertBefore(before, material);
                else
                    Selka::AppendChild(folder, material);
            }
            unit->SetMaterialAbsolutePath(path);
            if (ConvertOlderMaterialInfo(material))
                material->SetIsEdited(true);
            // Read as it is on disk: its paths are those its read set.
            if (!material->GetIsEdited())
                relink.SetMaterialPathsCurrent(material);
        } else if (loaded) {
            material = nullptr;
        }
    }

    if (cueSheets && references && references->GetNextSibling() != cueSheets) {
        shapeAsRead = false;
        Selka::Detach(references);
        references->SetParent(nullptr);
        references->SetNextSibling(nullptr);
        Selka::InsertBefore(cueSheets, references);
    }

    Log(KfLogDetail, std::string("[Reader] UsedMaterialFlag = ") + (unit->GetUsedMaterialFlag() ? "1" : "0"));

    // The placeholders the relink resolves serve the next unit's read.
    const Selka::Selka2PlaceholderPoolScope poolScope(&placeholderPool_);
    bool changed = ConvertOlderWorkUnit(unit);
    // Unless a conversion changed it, the unit holds no reference but the
    // stored paths of the fields the read named.
    if (!changed)
        relink.SetReadPlaceholderKeys(&placeholderKeys);
    if (!changed && shapeAsRead && !madeObjects.empty())
        relink.SetReadObjects(&madeObjects);
    relink.ReLinkWorkUnit(unit);
    // Links that followed materials moved since the file was written: the
    // file names them where they were.
    changed = relink.FollowedMovedMaterials() || changed;
    relink.SetReadPlaceholderKeys(nullptr);
    relink.SetReadObjects(nullptr);
    // Cue sheets without a wave-bank hash get one (no pass reads it), found
    // in the index the relink made of the unit.
    for (KfOoCueSheet* sheet : relink.CueSheetsBelow(unit))
        UpdateKwbHash(sheet, false);
    // Links from and into the work units already loaded; a target whose
    // work unit is not loaded keeps its stored path without a line.
    relink.LinkLoadedWorkUnit(unit, material, loadedScan_);
    relink.ForgetWorkUnitIndex();

    if (unit->GetName() != name) {
        unit->SetName(name);
        changed = true;
    }
    if (unit->GetUsedMaterialFlag() && material && material->GetName() != name + "_MaterialInfo") {
        material->SetName(name + "_MaterialInfo");
        material->SetIsEdited(true);
    }
    // A work unit read as it is on disk has nothing to save.
    unit->SetIsEdited(changed || check == KfLoadFlagOlderFormat);
    return unit;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
