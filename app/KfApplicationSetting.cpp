#include "app/KfApplicationSetting.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <system_error>

#include "app/KfApplicationLog.h"
#include "project/core/KfCoreManager.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Selka2UndoSuspension.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "framework/utilities/StringUtility.h"
#include "framework/xml/Selka2XmlDeSerializer.h"
#include "framework/xml/Selka2XmlSerializer.h"
#include "model/KfOoPreset.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoToolConfig.h"
#include "project/KfProjectReLink.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using SprockQt::FileUtility;

namespace {

constexpr const char* kToolConfigFormatVersion = "1.10.00";
// Carried-over preview settings from this version on predate the internal
// previewer choice.
constexpr const char* kInteriorPreviewerVersion = "1.03.00";

void Log(const std::string& text) { WriteApplicationLog(text, false); }

bool FileExists(const std::string& path) { return QFileInfo(QString::fromStdString(path)).isFile(); }

// The first object of class T in the settings file, taken out of what was
// read; the rest is freed. Null when the file cannot be read or holds none.
// `unread` tells whether the object holds defaults for values of the file
// that its fields did not take.
template <class T>
T* ReadSettingsObject(const std::string& path, bool& unread)
{
    Selka::Selka2Manager manager;
    Selka::Selka2XmlDeSerializer reader(&manager);
    Selka2Object* root = reader.Deserialize(path);
    const std::vector<std::string> warnings = reader.TakeWarnings();
    for (const std::string& warning : warnings)
        Log(path + ": " + warning);
    unread = root && !warnings.empty();
    if (!root)
        return nullptr;
    auto* found = dynamic_cast<T*>(Selka::FindChildByType(root, TypeInfoOf<T>(), true, true));
    if (found) {
        Selka::Detach(found);
        found->SetParent(nullptr);
    }
    Selka::DeleteUnresolvedPlaceholders(root);
    Selka::DeleteTree(root);
    return found;
}

// A settings file that is there but does not load, or holds values that
// do not read, is moved aside, under a name no other kept file has, before
// a default takes its place: its bytes stay for whoever can mend them, and
// no run writes over them. `problem` says what is wrong with it. False when
// it stays at its path.
bool KeepUnloadedFile(const std::string& path, const std::string& problem = "does not load")
{
    namespace fs = std::filesystem;
    std::error_code error;
    std::string kept = path + ".unreadable";
    // The kept name is claimed by a link, which fails where the name is
    // taken: two runs that met the file at once never pick one name, the
    // later rename replacing the kept bytes with the first run's defaults.
    // Only where the file system keeps no links is a free name looked for.
    for (int n = 2;; ++n) {
        std::error_code linkError;
        fs::create_hard_link(path, kept, linkError);
        if (!linkError) {
            if (!fs::remove(path, error) && error)
                fs::remove(kept, linkError);
            break;
        }
        if (linkError == std::errc::no_such_file_or_directory) {
            error = linkError;
            break;
        }
        if (linkError != std::errc::file_exists && !fs::exists(kept, error) && !error) {
            fs::rename(path, kept, error);
            break;
        }
        if (n > 100) {
            Log("Could not keep the settings file that " + problem + ": " + path);
            return false;
        }
        kept = path + ".unreadable-" + std::to_string(n);
    }
    const std::string text = error ? "The settings file \"" + path + "\" " + problem +
                                         " and could not be kept aside: " + error.message()
                                   : "The settings file \"" + path + "\" " + problem + "; it is kept as \"" + kept +
                                         "\" and the defaults take its place.";
    // Beside the reader's own lines on why it does not load: the settings
    // are read before the console's log.
    Log(text);
    std::cerr << text << std::endl;
    return !error;
}

void DeleteSettingsTree(Selka2Object* object)
{
    if (!object)
        return;
    Selka::DeleteUnresolvedPlaceholders(object);
    Selka::DeleteTree(object);
}

// The name a new object of the class gets: its class text, else the last
// part of its type name.
std::string DefaultObjectName(const TypeInfo& type, const char* typeName)
{
    if (const auto* text = SprockQt::Attributes::GetLocalizeTextAttribute(type); text && !text->Text().empty())
        return text->Text();
    const std::string name = typeName;
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

struct PreviewTarget {
    const TypeInfo& (*setting)();
    const char* typeName;
};

// Preview-setting kinds in the order of the default tree.
const PreviewTarget kPreviewTargets[] = {
    {&TypeInfoOf<KfOoTargetPreviewSettingPc>, KfOoTargetPreviewSettingPc::kTypeName},
    {&TypeInfoOf<KfOoTargetPreviewSettingPs4>, KfOoTargetPreviewSettingPs4::kTypeName},
    {&TypeInfoOf<KfOoTargetPreviewSettingXboxOne>, KfOoTargetPreviewSettingXboxOne::kTypeName},
    {&TypeInfoOf<KfOoTargetPreviewSettingAndroid>, KfOoTargetPreviewSettingAndroid::kTypeName},
    {&TypeInfoOf<KfOoTargetPreviewSettingiPhone>, KfOoTargetPreviewSettingiPhone::kTypeName},
    {&TypeInfoOf<KfOoTargetPreviewSettingPublic>, KfOoTargetPreviewSettingPublic::kTypeName},
    {&TypeInfoOf<KfOoTargetPreviewSettingWebGl>, KfOoTargetPreviewSettingWebGl::kTypeName},
    {&TypeInfoOf<KfOoTargetPreviewSettingSwitch>, KfOoTargetPreviewSettingSwitch::kTypeName},
};

KfOoListPaneSettings* CreateDefaultListPaneSettings()
{
    auto* settings = new KfOoListPaneSettings();
    settings->SetName(KfOoListPaneSettings::GetDefaultName());
    auto* folder = new KfOoListPaneDisplayItemSettingsFolder();
    folder->SetName(KfOoListPaneDisplayItemSettingsFolder::GetDefaultName());
    Selka::AppendChild(settings, folder);
    const EnumTypeInfo& types = EnumTypeInfo::GetEnumTypeInfo(TypeInfoOf<ListPaneTypes>());
    for (int value : types.GetValues()) {
        if (value == 0)
            continue;
        auto* item = new KfOoListPaneDisplayItemSettings();
        item->SetName(types.GetName(value));
        item->SetListPaneType(static_cast<ListPaneTypes>(value));
        Selka::AppendChild(folder, item);
    }
    return settings;
}

KfOoMidiSettings* CreateDefaultMidiSettings()
{
    auto* settings = new KfOoMidiSettings();
    settings->SetName(KfOoMidiSettings::GetDefaultName());
    return settings;
}

// Files of older versions may hold values out of today's ranges. The walk
// ends at the first child that is not an assignment.
void BringMidiAssignmentsUpToDate(KfOoMidiAssignSettings& settings)
{
    for (Selka2Object* child = settings.GetFirstChild(); child; child = child->GetNextSibling()) {
        auto* assignment = dynamic_cast<KfOoMidiObject*>(child);
        if (!assignment)
            break;
        assignment->ClampMaximumToEventRange();
        if (KfOoMidiObject::IsContinuousController(assignment->GetControllerType())
            && assignment->GetValueType() != KfOoMidiObject::ValueType::Range) {
            assignment->SetValueType(KfOoMidiObject::ValueType::Range);
            assignment->SetDefaultContinuousRange();
        }
    }
}

// Each reader opens the store, reads its key and closes it again.
QVariant StoreValue(const char* key, const QVariant& defaultValue)
{
    const QSettings store(QString::fromStdString(KfApplicationSetting::GetSettingsStorePath()), QSettings::IniFormat);
    return store.value(QLatin1String(key), defaultValue);
}

} // namespace

int CompareVersionText(const std::string& a, const std::string& b)
{
    auto number = [](const std::string& text) {
        std::string digits;
        for (char c : text) {
            if (c >= '0' && c <= '9')
                digits += c;
        }
        // Beyond 32 bits a folder name cannot be a version of ours.
        return digits.empty() ? 0LL : std::stoll(digits.substr(0, 10));
    };
    const long long left = number(a);
    const long long right = number(b);
    return left < right ? -1 : (left > right ? 1 : 0);
}

const TypeInfo& KfApplicationSetting::GetTypeInfo() const { return TypeInfoOf<KfApplicationSetting>(); }

KfCoreManager* KfApplicationSetting::GetCoreManager() const { return dynamic_cast<KfCoreManager*>(GetManager()); }

std::string KfApplicationSetting::GetApplicationDataFolder()
{
    return FileUtility::GetGenericDataPath() + "/QIVTONE/Zel2/QivKestoForge";
}

std::string KfApplicationSetting::GetSettingsFolderName()
{
    return "Config_" + SprockQt::StringUtility::ReplaceAll(kToolConfigFormatVersion, ".", "_");
}

std::string KfApplicationSetting::GetSettingsFolder() { return GetApplicationDataFolder() + "/" + GetSettingsFolderName(); }
std::string KfApplicationSetting::GetToolConfigPath() { return GetSettingsFolder() + "/QivKestoForge.setting"; }
std::string KfApplicationSetting::GetListPaneSettingsPath() { return GetSettingsFolder() + "/QivKestoForgeListPane.setting"; }
std::string KfApplicationSetting::GetPreviewSettingsPath() { return GetSettingsFolder() + "/QivKestoForgePreview.setting"; }
std::string KfApplicationSetting::GetMidiSettingsPath() { return GetSettingsFolder() + "/QivKestoForgeMidi.midiset"; }
std::string KfApplicationSetting::GetSettingsStorePath() { return GetSettingsFolder() + "/QivKestoForge.ini"; }

std::string KfApplicationSetting::GetLocale(const std::string& defaultLocale)
{
    const QString locale = StoreValue("locale", QString::fromStdString(defaultLocale)).toString();
    return locale == QLatin1String("auto") ? defaultLocale : locale.toStdString();
}

KfUiFont KfApplicationSetting::GetUiFont()
{
    KfUiFont font;
    font.family = StoreValue("fontFamily", QString()).toString().toStdString();
    font.pointSize = StoreValue("fontPointSize", -1).toInt();
    return font;
}

bool KfApplicationSetting_IsParallelEncodeEnabled()
{
    return StoreValue("EnableParallelsEncode", true).toBool();
}

int KfApplicationSetting_GetScriptServerConnectionLimit()
{
    constexpr int kLeast = 128;
    bool read = false;
    const int limit = StoreValue("ScriptServerMaxConnections", kLeast).toInt(&read);
    return read && limit > kLeast ? limit : kLeast;
}

std::uint64_t KfApplicationSetting_GetPublicKeyCode(std::uint64_t fallback)
{
    bool read = false;
    const std::uint64_t key = StoreValue("PublicKeyCode", QString()).toString().trimmed().toULongLong(&read, 0);
    return read && key != 0 ? key : fallback;
}

void KfApplicationSetting::HoldBack(const std::string& path) { heldBack_.insert(path); }

void KfApplicationSetting::KeepFileOfUnreadValues(const std::string& path, bool unread)
{
    if (unread && !KeepUnloadedFile(path, "holds values that cannot be read"))
        HoldBack(path);
}

void KfApplicationSetting::LoadApplicationSettings()
{
    previousFolderName_.clear();
    heldBack_.clear();
    if (!QFileInfo(QString::fromStdString(GetSettingsFolder())).isDir()) {
        Log("Find Previous Format Version Directory.");
        MigratePreviousSettings();
    }
    LoadToolConfig();
    LoadPreviewSetting();
    LoadListPaneSettings();
    LoadMidiSettings();
}

void KfApplicationSetting::MigratePreviousSettings()
{
    const std::string dataFolder = GetApplicationDataFolder();
    const QStringList folders =
        QDir(QString::fromStdString(dataFolder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    std::string best = "0";
    for (const QString& entry : folders) {
        const std::string name = entry.toStdString();
        if (name.rfind("Config_", 0) != 0 || CompareVersionText(name, kToolConfigFormatVersion) == 1)
            continue;
        if (CompareVersionText(name, best) == 1) {
            best = name;
            previousFolderName_ = name;
        }
    }
    if (CompareVersionText(kToolConfigFormatVersion, best) != 1 || previousFolderName_.empty())
        return;
    const std::string source = dataFolder + "/" + best;
    const std::string target = GetSettingsFolder();
    const QStringList files = QDir(QString::fromStdString(source)).entryList(QDir::Files | QDir::Hidden);
    for (const QString& file : files) {
        std::stringstream messages;
        FileUtility::Copy(source + "/" + file.toStdString(), target + "/" + file.toStdString(),
                          FileUtility::Overwrite, messages);
    }
}

void KfApplicationSetting::LoadToolConfig()
{
    KfCoreManager* manager = GetCoreManager();
    Log("GetToolConfig");
    DeleteSettingsTree(manager->GetToolConfig());
    manager->SetToolConfig(nullptr);
    const std::string path = GetToolConfigPath();
    Log("Config File Path : " + FileUtility::GetFileName(path));
    KfOoToolConfig* config = nullptr;
    if (FileExists(path)) {
        Log("Load ToolConfig...");
        bool unread = false;
        config = ReadSettingsObject<KfOoToolConfig>(path, unread);
        if (config) {
            Log("Finish.");
            KeepFileOfUnreadValues(path, unread);
        } else {
            config = new KfOoToolConfig();
            if (KeepUnloadedFile(path))
                SaveSettingsFile(path, config, manager);
            else
                HoldBack(path);
            Log("Failed to Load ToolConfig.");
        }
    } else {
        Log("Not Found ToolConfig");
        config = new KfOoToolConfig();
        SaveSettingsFile(path, config, manager);
    }
    manager->SetToolConfig(config);
}

KfOoTargetPreviewSettingFolder* KfApplicationSetting::CreateDefaultPreviewSettings()
{
    Selka::Selka2Manager* objects = GetCoreManager()->GetSelka2Manager();
    Selka::Selka2UndoSuspension suspension(objects);
    Log("Create Target Preview Setting");
    auto* folder = new KfOoTargetPreviewSettingFolder();
    folder->SetName("PreviewSetting");
    for (const PreviewTarget& target : kPreviewTargets) {
        Selka2Object* child = Selka::CreateNamedObject(target.typeName, DefaultObjectName(target.setting(), target.typeName));
        if (!child)
            continue;
        Selka::AppendChild(folder, child);
    }
    KfProjectReLink(GetCoreManager()).ReLinkPreviewSettingTargetConfigType(folder);
    Log("Finish");
    return folder;
}

void KfApplicationSetting::LoadPreviewSetting()
{
    KfCoreManager* manager = GetCoreManager();
    Log("Get PreviewSetting");
    DeleteSettingsTree(manager->GetPreviewSettings());
    manager->SetPreviewSettings(nullptr);
    const std::string path = GetPreviewSettingsPath();
    Log("PreviewSetting File Path : " + FileUtility::GetFileName(path));
    KfOoTargetPreviewSettingFolder* folder = nullptr;
    if (FileExists(path)) {
        Log("Load PreviewSetting...");
        bool unread = false;
        folder = ReadSettingsObject<KfOoTargetPreviewSettingFolder>(path, unread);
        if (folder) {
            KeepFileOfUnreadValues(path, unread);
            Log("ReLink...");
            KfProjectReLink(manager).ReLinkPreviewSettingTargetConfigType(folder);
            if (!previousFolderName_.empty() && CompareVersionText(kInteriorPreviewerVersion, previousFolderName_) < 1) {
                Selka::NodeList settings;
                Selka::CollectChildrenByType(folder, settings, TypeInfoOf<KfOoTargetPreviewSettingDefault>(), true,
                                             true);
                for (Selka2Object* node : settings) {
                    const bool local =
                        static_cast<KfOoTargetPreviewSettingDefault*>(node)->GetIpAddress().rfind("127.", 0) == 0;
                    if (auto* pc = dynamic_cast<KfOoTargetPreviewSettingPc*>(node))
                        pc->SetIsConnectInteriorLibrary(local);
                    else if (auto* pub = dynamic_cast<KfOoTargetPreviewSettingPublic*>(node))
                        pub->SetIsConnectInteriorLibrary(local);
                }
                if (heldBack_.count(path) == 0)
                    SaveSettingsFile(path, folder, manager);
            }
            Log("Finish.");
        } else if (!KeepUnloadedFile(path)) {
            HoldBack(path);
        }
    } else {
        Log("Not Found PreviewSetting");
    }
    manager->SetPreviewSettings(folder ? folder : CreateDefaultPreviewSettings());
}

void KfApplicationSetting::LoadListPaneSettings()
{
    KfCoreManager* manager = GetCoreManager();
    DeleteSettingsTree(manager->GetListPaneSettings());
    manager->SetListPaneSettings(nullptr);
    const std::string path = GetListPaneSettingsPath();
    Log("Get ListPaneSettings. : " + FileUtility::GetFileName(path));
    KfOoListPaneSettings* settings = nullptr;
    if (FileExists(path)) {
        Log("Load...");
        bool unread = false;
        settings = ReadSettingsObject<KfOoListPaneSettings>(path, unread);
        if (settings) {
            Log("Finish.");
            KeepFileOfUnreadValues(path, unread);
        } else if (!KeepUnloadedFile(path))
            HoldBack(path);
    } else {
        Log("Not Found ListPaneSettings.");
    }
    manager->SetListPaneSettings(settings ? settings : CreateDefaultListPaneSettings());
}

void KfApplicationSetting::LoadMidiSettings()
{
    KfCoreManager* manager = GetCoreManager();
    DeleteSettingsTree(manager->GetMidiSettings());
    manager->SetMidiSettings(nullptr);
    const std::string path = GetMidiSettingsPath();
    KfOoMidiSettings* settings = nullptr;
    if (FileExists(path)) {
        Log("Load SettingFile. : " + FileUtility::GetFileName(path));
        Log("Load...");
        bool unread = false;
        settings = ReadSettingsObject<KfOoMidiSettings>(path, unread);
        Log("Finish.");
        if (!settings && !KeepUnloadedFile(path))
            HoldBack(path);
        else if (settings)
            KeepFileOfUnreadValues(path, unread);
    }
    if (settings) {
        if (auto* assignments = Selka::FindChildOf<KfOoMidiAssignSettings>(settings))
            BringMidiAssignmentsUpToDate(*assignments);
    }
    manager->SetMidiSettings(settings ? settings : CreateDefaultMidiSettings());
}

void KfApplicationSetting::SaveApplicationSettings()
{
    KfCoreManager* manager = GetCoreManager();
    if (!manager)
        return;
    const auto save = [this, manager](const std::string& path, Selka2Object* object) {
        if (heldBack_.count(path) == 0)
            SaveSettingsFile(path, object, manager);
    };
    save(GetPreviewSettingsPath(), manager->GetPreviewSettings());
    save(GetToolConfigPath(), manager->GetToolConfig());
    save(GetListPaneSettingsPath(), manager->GetListPaneSettings());
    if (manager->GetMidiSettings() && manager->GetMidiSettings()->HasChildren())
        save(GetMidiSettingsPath(), manager->GetMidiSettings());
}

void KfApplicationSetting::ReleaseApplicationSettings()
{
    KfCoreManager* manager = GetCoreManager();
    if (!manager)
        return;
    DeleteSettingsTree(manager->GetPreviewSettings());
    DeleteSettingsTree(manager->GetToolConfig());
    DeleteSettingsTree(manager->GetListPaneSettings());
    DeleteSettingsTree(manager->GetMidiSettings());
    manager->SetPreviewSettings(nullptr);
    manager->SetToolConfig(nullptr);
    manager->SetListPaneSettings(nullptr);
    manager->SetMidiSettings(nullptr);
}

bool KfApplicationSetting::SaveSettingsFile(const std::string& path, Selka2Object* object, KfCoreManager* manager)
{
    if (!manager)
        return false;
    if (!object) {
        manager->SendLogs(nullptr, 4, "[Writer] Failed to save null \"" + path + "\"");
        return false;
    }
    manager->SendLogs(nullptr, 2, "[Writer] SaveFile \"" + path + "\"");
    FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(path));
    Selka::Selka2XmlSerializer writer(manager->GetSelka2Manager());
    // Every exit writes the settings; most runs change none of them.
    writer.KeepIdenticalFile();
    return writer.Serialize(path, object);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
