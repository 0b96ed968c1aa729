#pragma once

#include <memory>
#include <string>

#include <QJsonObject>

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

// The script configuration: which plug-in runs scripts and where the script
// server listens.
struct KfScriptConfigs {
    int port = 9000;
    std::string ipAddress = "127.0.0.1";
    int pluginType = 0;
};

// The script plug-in host: owns the command dispatcher and keeps the state
// that the script component and the commands share (the configuration, the
// error flag of a script run, the script server's state). One per program,
// reached through the core manager. Main thread only.
class KfScriptPluginHost {
public:
    KfScriptPluginHost();
    ~KfScriptPluginHost();
    KfScriptPluginHost(const KfScriptPluginHost&) = delete;
    KfScriptPluginHost& operator=(const KfScriptPluginHost&) = delete;

    // Stores the core manager and makes a new dispatcher for it; a previous
    // dispatcher goes with its object id table.
    void Setup(KfCore::KfCoreManager& manager);
    KfApi::KfApiDispatcher* GetDispatcher() const { return dispatcher_.get(); }

    // Hands one request to the dispatcher: the reply goes into `reply` and
    // its length is returned; a failure's text (or a command's log message)
    // comes back in `errorText`. Without a dispatcher the reply is an error.
    int DispatchRequest(Core::ComponentBase* sender, const std::string& module, const std::string& function,
                        const QJsonObject& arguments, char* reply, int capacity, std::string& errorText);

    KfScriptConfigs& GetConfig() { return config_; }
    const KfScriptConfigs& GetConfig() const { return config_; }

    // Set by the script component when it receives an error log that it sent
    // itself, so that a script run reports failure.
    bool IsErrorFlagSet() const { return errorFlag_; }
    void SetErrorFlag(bool flag) { errorFlag_ = flag; }

    // The script server's state as the script component reports it.
    int GetServerState() const { return serverState_; }
    void SetServerState(int state) { serverState_ = state; }

    // The path of the running script; empty between runs.
    const std::string& GetCurrentScriptPath() const { return currentScriptPath_; }

private:
    KfCore::KfCoreManager* manager_ = nullptr;
    std::unique_ptr<KfApi::KfApiDispatcher> dispatcher_;
    KfScriptConfigs config_;
    std::string currentScriptPath_;
    bool errorFlag_ = false;
    int serverState_ = 0;
};

} // namespace Qivx::Zel2::QivKestoForge::KfScript
