#include "script/KfScriptPluginHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLibrary>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <optional>

#include "framework/objects/Selka2Object.h"
#include "framework/reflection/TypeInfo.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfOoProject.h"
#include "model/KfOoToolConfig.h"
#include "platform/library/SharedLibraryName.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiDispatcher.h"
#include "script/KfApiJsonWriter.h"
#include "script/ScriptTree.h"

namespace Qivx::Zel2::QivKestoForge::KfScript {

namespace {

constexpr const char* kConfigFileName = "QivKestoForge_ScriptConfigs.json";
constexpr const char* kModuleFolder = "robot/local/Python";
constexpr const char* kProjectDirectory = "%PROJECTDIR%";

constexpr int kScriptEventPluginLoaded = 0;
constexpr int kScriptEventFilesBegin = 2;
constexpr int kScriptEventFilesEnd = 3;
constexpr int kScriptEventRunScript = 4;

// Copies at most size - 1 characters and always ends the field with a NUL.
void CopyText(char* field, std::size_t size, const char* text)
{
    std::memset(field, 0, size);
    if (text)
        std::strncpy(field, text, size - 1);
}

// The open project's folder: the first child of the root that is exactly a
// project, without descending; none when no project is open.
std::optional<std::string> OpenProjectFolder(KfCore::KfCoreManager* manager)
{
    Selka::Selka2Object* root = manager ? manager->GetRootObject() : nullptr;
    for (Selka::Selka2Object* child = root ? root->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        if (child->GetTypeInfo() == TypeInfoOf<KfCore::KfOoProjectV2>())
            return SprockQt::FileUtility::GetDirectoryPath(
                static_cast<KfCore::KfOoProjectV2*>(child)->GetProjectFilePath());
    return std::nullopt;
}

std::string ExpandProjectDirectory(const std::string& folder, const std::optional<std::string>& projectFolder)
{
    const std::string marker = kProjectDirectory;
    if (!projectFolder || folder.rfind(marker, 0) != 0)
        return folder;
    std::string rest = folder.substr(marker.size());
    if (rest.empty() || (rest.front() != '/' && rest.front() != '\\'))
        rest.insert(rest.begin(), '/');
    return *projectFolder + rest;
}

// A name given with ".dll" that names no file stands for the platform's
// library of that name in the same folder.
QString LibraryFilePath(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    if (info.exists() || info.suffix().compare(QLatin1String("dll"), Qt::CaseInsensitive) != 0)
        return info.absoluteFilePath();
    const std::string fileName = Platform::SharedLibraryFileName(info.fileName().toStdString());
    return info.absoluteDir().filePath(QString::fromStdString(fileName));
}

void WarnConfigFile(const std::string& path, const char* problem)
{
    std::cerr << "The script configuration \"" << path << "\" " << problem
              << ": the defaults are used and the file is left as it is." << std::endl;
}

} // namespace

KfScriptPlugin::KfScriptPlugin() = default;

KfScriptPlugin::~KfScriptPlugin() = default;

KfScriptPluginHost::KfScriptPluginHost() : scriptTree_(std::make_unique<ScriptTree>()) {}

KfScriptPluginHost::~KfScriptPluginHost() { UnloadPlugin(); }

void KfScriptPluginHost::SetConfigFilePath(const std::string& folder)
{
    configFilePath_ = folder + "/" + kConfigFileName;
}

void KfScriptPluginHost::LoadConfigs()
{
    configFileWritable_ = true;
    if (!config_.ReadFile(configFilePath_)) {
        config_ = KfScriptConfigs();
        if (QFileInfo::exists(QString::fromStdString(configFilePath_))) {
            configFileWritable_ = false;
            WarnConfigFile(configFilePath_, "is shorter than 10 bytes or cannot be read");
        }
        return;
    }
    // Read as far as it went; only a file that held a JSON object is one
    // that the configuration may replace at the end.
    QFile file;
    QJsonParseError error{};
    if (!SprockQt::FileUtility::OpenForReading(file, configFilePath_) ||
        !QJsonDocument::fromJson(file.readAll(), &error).isObject()) {
        configFileWritable_ = false;
        WarnConfigFile(configFilePath_, "does not hold a JSON object");
    }
}

bool KfScriptPluginHost::SaveConfigs()
{
    if (configFilePath_.empty() || !configFileWritable_)
        return false;
    return config_.WriteFile(configFilePath_);
}

void KfScriptPluginHost::Setup(KfCore::KfCoreManager& manager)
{
    manager_ = &manager;
    dispatcher_.reset();
    dispatcher_ = std::make_unique<KfApi::KfApiDispatcher>(manager);
    if (const KfCore::KfOoToolConfig* settings = manager.GetToolConfig())
        ScriptTree::SetDescriptionLanguage(static_cast<int>(settings->GetLanguageType()));
}

std::string KfScriptPluginHost::GetPluginLibraryFileName(int pluginType)
{
    const char* name = "QivKfApiPython37.dll";
    switch (pluginType) {
    case 0:
        return {};
    case 36:
        name = "QivKfApiPython36.dll";
        break;
    case 2:
        name = "QivKfApiPython38.dll";
        break;
    case 3:
        name = "QivKfApiPython39.dll";
        break;
    case 4:
        name = "QivKfApiPython310.dll";
        break;
    case 5:
        name = "QivKfApiPython311.dll";
        break;
    default:
        break;
    }
    return Platform::SharedLibraryFileName(name);
}

void KfScriptPluginHost::SendErrorLog(const std::string& text)
{
    if (manager_)
        manager_->SendLogs(nullptr, KfCore::KfLogError, text);
    else
        std::cerr << text << std::endl;
}

void KfScriptPluginHost::NotifyScriptEvent(int code, const std::string& text)
{
    if (!manager_)
        return;
    KfCore::KfScriptEventArgs event(code, text);
    manager_->Notify(nullptr, &event);
}

bool KfScriptPluginHost::LoadSelectedPlugin()
{
    if (config_.pluginType == 0) {
        SendErrorLog("Script plugin is not selected.");
        return false;
    }
    const std::string fileName = GetPluginLibraryFileName(config_.pluginType);
    for (const std::string& folder : pluginFolders_) {
        const std::string path = folder + fileName;
        if (!QFileInfo(QString::fromStdString(path)).isFile()) {
            SendErrorLog(QCoreApplication::translate("KfScriptPluginHost", "Not Exists Plugin File : %1")
                             .arg(QString::fromStdString(path))
                             .toStdString());
            continue;
        }
        return LoadPlugin(path);
    }
    return false;
}

void KfScriptPluginHost::UnloadPlugin()
{
    if (!plugin_)
        return;
    if (plugin_->engine && plugin_->engine->IsInitialized())
        plugin_->engine->Finalize();
    if (plugin_->library)
        plugin_->library->unload();
    plugin_.reset();
}

bool KfScriptPluginHost::LoadPlugin(const std::string& path)
{
    UnloadPlugin();
    auto library = std::make_unique<QLibrary>(LibraryFilePath(path));
    // Modules that the engine's interpreter loads later resolve its symbols
    // through the global scope. An embedded interpreter cannot be unmapped
    // safely (those modules keep pointers into it), so an unloaded plug-in
    // is forgotten but its code stays in place.
    library->setLoadHints(QLibrary::ExportExternalSymbolsHint | QLibrary::PreventUnloadHint);
    if (!library->load()) {
        qWarning("%s", qUtf8Printable(library->errorString()));
    } else {
        auto entry = reinterpret_cast<GetKfApiImplEngineProcFunction>(library->resolve(kGetKfApiImplEngineProcName));
        IKfApiImplEngine* engine = entry ? entry() : nullptr;
        if (!engine) {
            library->unload();
        } else {
            plugin_ = std::make_unique<KfScriptPlugin>();
            plugin_->library = std::move(library);
            plugin_->engine = engine;
            plugin_->interrupt =
                reinterpret_cast<InterruptKfApiScriptFunction>(plugin_->library->resolve(kInterruptKfApiScriptName));
            CopyText(plugin_->text1, sizeof plugin_->text1, engine->GetText1());
            CopyText(plugin_->text2, sizeof plugin_->text2, engine->GetText2());
            if (!engine->IsInitialized())
                engine->Initialize();
            const QString programFolder = QFileInfo(QString::fromStdString(programFilePath_)).absolutePath();
            const QString moduleFolder =
                QDir::cleanPath(programFolder + QLatin1Char('/') + QLatin1String(kModuleFolder));
            engine->SetModuleFolder(moduleFolder.toLocal8Bit().constData());
        }
    }
    NotifyScriptEvent(kScriptEventPluginLoaded);
    return IsPluginLoaded();
}

void KfScriptPluginHost::RunScript(const std::string& path)
{
    if (!IsPluginLoaded()) {
        LoadSelectedPlugin();
        if (!IsPluginLoaded())
            return;
    }
    // Ids of an earlier run or of the server name nothing in this one.
    if (dispatcher_)
        dispatcher_->ClearObjectIds();
    errorFlag_ = false;
    currentScriptPath_ = path;
    const QByteArray localPath = QString::fromStdString(path).toLocal8Bit();
    plugin_->engine->RunScript(localPath.constData(), path.c_str(), debugger_);
    currentScriptPath_.clear();
}

bool KfScriptPluginHost::InterruptScript() const
{
    if (!plugin_ || !plugin_->interrupt)
        return false;
    plugin_->interrupt();
    return true;
}

bool KfScriptPluginHost::RunCommandLineScript(const std::string& path, int pluginType, const std::string& argument)
{
    if (pluginType != 0)
        config_.pluginType = pluginType;
    scriptArgument_ = argument;
    if (!LoadSelectedPlugin()) {
        SendErrorLog("Failed to load python script plugin.");
        return false;
    }
    NotifyScriptEvent(kScriptEventRunScript, path);
    return !errorFlag_;
}

void KfScriptPluginHost::RefreshScriptFiles()
{
    NotifyScriptEvent(kScriptEventFilesBegin);
    const std::optional<std::string> projectFolder = OpenProjectFolder(manager_);
    std::vector<std::string> folders;
    for (const std::string& folder : config_.scriptFolders)
        folders.push_back(ExpandProjectDirectory(folder, projectFolder));
    scriptTree_->Rebuild(folders, GetSystemScriptFolders());
    NotifyScriptEvent(kScriptEventFilesEnd);
}

int KfScriptPluginHost::DispatchRequest(Core::ComponentBase* sender, const std::string& module,
                                        const std::string& function, const KfApi::KfApiJsonObject& arguments, char* reply,
                                        int capacity, std::string& errorText)
{
    if (dispatcher_)
        return dispatcher_->Dispatch(sender, module, function, arguments, reply, capacity, errorText);
    return KfApi::WriteStatusReply(reply, capacity, module, function, false, "The script host is not set up.");
}

} // namespace Qivx::Zel2::QivKestoForge::KfScript
