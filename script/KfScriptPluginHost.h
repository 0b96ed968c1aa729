#pragma once

#include <memory>
#include <string>
#include <vector>

#include "script/IKfApiImplEngine.h"
#include "script/KfApiJson.h"
#include "script/KfScriptConfigs.h"

class QLibrary;

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
}

namespace Qivx::Zel2::QivKestoForge::KfApi {
class KfApiDispatcher;
}

namespace Qivx::Zel2::QivKestoForge::KfScript {

class ScriptTree;

// A loaded script plug-in: its library, the engine the library handed out
// (owned by the library) and the engine's two texts, cut to their fields.
struct KfScriptPlugin {
    KfScriptPlugin();
    ~KfScriptPlugin();
    KfScriptPlugin(const KfScriptPlugin&) = delete;
    KfScriptPlugin& operator=(const KfScriptPlugin&) = delete;

    std::unique_ptr<QLibrary> library;
    char text1[16] = {};
    char text2[32] = {};
    IKfApiImplEngine* engine = nullptr;
    // Null when the library has none.
    InterruptKfApiScriptFunction interrupt = nullptr;
};

// The script plug-in host: keeps the script configuration and the script
// file tree, loads the selected plug-in library and runs scripts through its
// engine, and owns the command dispatcher that answers their requests. One
// per program, reached through the core manager. Main thread only.
class KfScriptPluginHost {
public:
    KfScriptPluginHost();
    ~KfScriptPluginHost();
    KfScriptPluginHost(const KfScriptPluginHost&) = delete;
    KfScriptPluginHost& operator=(const KfScriptPluginHost&) = delete;

    void SetProgramFilePath(const std::string& path) { programFilePath_ = path; }
    const std::string& GetProgramFilePath() const { return programFilePath_; }
    // The configuration file is "QivKestoForge_ScriptConfigs.json" in the
    // folder.
    void SetConfigFilePath(const std::string& folder);
    const std::string& GetConfigFilePath() const { return configFilePath_; }
    // A file that cannot be read leaves the defaults.
    void LoadConfigs();
    // False when the file cannot be written. A file that is there but could
    // not be read as a configuration is left as it is, and false returned.
    bool SaveConfigs();

    // Stores the core manager and makes a new dispatcher for it; a previous
    // dispatcher goes with its object id table.
    void Setup(KfCore::KfCoreManager& manager);
    KfApi::KfApiDispatcher* GetDispatcher() const { return dispatcher_.get(); }

    // The folders searched for the plug-in library, each ending in "/".
    void SetPluginFolders(std::vector<std::string> folders) { pluginFolders_ = std::move(folders); }
    const std::vector<std::string>& GetPluginFolders() const { return pluginFolders_; }
    // The library file of a plug-in type under the platform's naming; empty
    // for type 0 (none selected).
    static std::string GetPluginLibraryFileName(int pluginType);

    // Loads the configured type's library from the first plug-in folder that
    // holds it; every folder without it is logged as an error.
    bool LoadSelectedPlugin();
    // Unloads the current plug-in and loads the library at the path.
    bool LoadPlugin(const std::string& path);
    bool IsPluginLoaded() const { return plugin_ && plugin_->engine; }
    IKfApiImplEngine* GetEngine() const { return plugin_ ? plugin_->engine : nullptr; }
    const KfScriptPlugin* GetPlugin() const { return plugin_.get(); }

    // Runs one script through the loaded plug-in on this thread, loading the
    // selected plug-in first when none is.
    void RunScript(const std::string& path);
    // Asks the running script to stop as soon as it can; false when the
    // plug-in cannot stop a script. Any thread.
    bool InterruptScript() const;
    // The command line's script run: announces the script (the script
    // component runs it) and reports whether every request succeeded. A
    // plug-in type of 0 keeps the configured one.
    bool RunCommandLineScript(const std::string& path, int pluginType, const std::string& argument);

    // Rebuilds the script file tree from the configured folders (with the
    // open project's folder for "%PROJECTDIR%") and the system folders.
    void RefreshScriptFiles();
    const ScriptTree& GetScriptTree() const { return *scriptTree_; }

    // Hands one request to the dispatcher: the reply goes into `reply` and
    // its length is returned; a failure's text (or a command's log message)
    // comes back in `errorText`. Without a dispatcher the reply is an error.
    int DispatchRequest(Core::ComponentBase* sender, const std::string& module, const std::string& function,
                        const KfApi::KfApiJsonObject& arguments, char* reply, int capacity, std::string& errorText);

    KfScriptConfigs& GetConfig() { return config_; }
    const KfScriptConfigs& GetConfig() const { return config_; }
    const std::vector<std::string>& GetSystemScriptFolders() const { return KfScript::GetSystemScriptFolders(); }

    // Set by the script component when it receives an error log that it sent
    // itself, so that a script run reports failure.
    bool IsErrorFlagSet() const { return errorFlag_; }
    void SetErrorFlag(bool flag) { errorFlag_ = flag; }

    // The script server's state as the script component reports it.
    int GetServerState() const { return serverState_; }
    void SetServerState(int state) { serverState_ = state; }

    // The path of the running script; empty between runs.
    const std::string& GetCurrentScriptPath() const { return currentScriptPath_; }
    const std::string& GetScriptArgument() const { return scriptArgument_; }

    // The script component's debugger, handed to every run; not owned.
    void SetScriptDebugger(IScriptDebugger* debugger) { debugger_ = debugger; }

private:
    void UnloadPlugin();
    void NotifyScriptEvent(int code, const std::string& text = std::string());
    void SendErrorLog(const std::string& text);

    KfCore::KfCoreManager* manager_ = nullptr;
    std::unique_ptr<ScriptTree> scriptTree_;
    std::unique_ptr<KfApi::KfApiDispatcher> dispatcher_;
    IScriptDebugger* debugger_ = nullptr;
    std::string programFilePath_;
    std::string currentScriptPath_;
    std::vector<std::string> pluginFolders_;
    std::unique_ptr<KfScriptPlugin> plugin_;
    bool errorFlag_ = false;
    int serverState_ = 0;
    std::string configFilePath_;
    // Whether SaveConfigs may write the file: it was missing or was read.
    bool configFileWritable_ = true;
    KfScriptConfigs config_;
    std::string scriptArgument_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfScript
