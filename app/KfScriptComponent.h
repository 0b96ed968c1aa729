#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

class QTimer;

#include "preview/KfPreviewConnectWait.h"
#include "project/core/KfCoreComponent.h"
#include "script/IKfApiImplEngine.h"
#include "script/commands/ApiProjectHold.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
}

namespace Qivx::Zel2::QivKestoForge::KfScript {

class KfScriptComponent;
class KfScriptPluginHost;
class KfScriptServer;

} // namespace Qivx::Zel2::QivKestoForge::KfScript

namespace Qivx::Zel2::QivKestoForge::KfScriptView {

// The user value of the plug-in request callback. A plug-in may call back
// on any thread; the request is always answered on the main thread, the
// calling thread waiting until the reply is in its buffer.
class ScriptExecThread : public QObject {
public:
    ScriptExecThread() = default;

    void Initialize(KfScript::KfScriptComponent* component, KfCore::KfCoreManager* manager,
                    KfScript::KfScriptPluginHost* host);

    // The callback a plug-in engine is given, with this object as user
    // value: the reply's length, 0 for a null user value.
    static int RequestCallback(void* user, const char* jsonRequest, int jsonRequestLength, char* jsonResponse,
                               int jsonResponseLength);
    // Gives the engine RequestCallback with this object as user value.
    void InstallRequestCallback(IKfApiImplEngine* engine);

private:
    KfScript::KfScriptComponent* component_ = nullptr;
    KfCore::KfCoreManager* manager_ = nullptr;
    KfScript::KfScriptPluginHost* host_ = nullptr;
};

// The debugger hooks handed to the script plug-in on every run. Nothing in
// this program sets a callback; the plug-in may read and set the flags.
class KfScriptDebugger final : public IScriptDebugger {
public:
    using Callback = std::function<void(void*, void*, void*)>;
    using SecondCallback = std::function<void(void*, int, void*)>;

    const char* GetFileName() override { return fileName_.c_str(); }
    bool GetFlagD() override { return flagD_; }
    bool GetFlagA() override { return flagA_; }
    bool GetFlagB() override { return flagB_; }
    bool GetFlagC() override { return flagC_; }
    void SetFlagA(unsigned char value) override { flagA_ = value != 0; }
    void SetFlagB(unsigned char value) override { flagB_ = value != 0; }
    void SetFlagC(unsigned char value) override { flagC_ = value != 0; }
    bool ReturnsFalse() override { return false; }
    void InvokeFirstCallback(void* first, void* second, void* third) override;
    void InvokeSecondCallback(void* first, int second, void* third) override;
    void DoesNothing() override {}
    void InvokeThirdCallback(void* first, void* second, void* third) override;

private:
    Callback firstCallback_;
    SecondCallback secondCallback_;
    Callback thirdCallback_;
    std::string fileName_;
    bool flagA_ = false;
    bool flagB_ = false;
    bool flagC_ = false;
    bool flagD_ = false;
};

} // namespace Qivx::Zel2::QivKestoForge::KfScriptView

namespace Qivx::Zel2::QivKestoForge::KfScript {

// The component through which scripts reach the project: it answers JSON
// requests from script plug-ins and from the script server (the "stdin"
// function itself, every other one through the host's dispatcher), runs the
// script server and reacts to the script events. Main thread only.
class KfScriptComponent : public KfCore::KfCoreComponent {
public:
    KfScriptComponent();
    ~KfScriptComponent() override;

    std::string GetName() const override { return name_; }
    void SetName(const std::string& name) override { name_ = name; }
    const TypeInfo& GetTypeInfo() const override;
    void SetComponentManager(Core::ComponentManager* manager) override;

    void OnRefresh() override;
    void OnCommonEvent(Core::ComponentBase* sender, KfCore::KfCommonEventArgs* event) override;
    void OnSendLogs(Core::ComponentBase* sender, KfCore::KfSendLogsEventArgs* event) override;
    void OnScriptEvent(Core::ComponentBase* sender, KfCore::KfScriptEventArgs* event) override;

    // Answers one request: the reply goes into `jsonResponse` (at most
    // `jsonResponseLength` bytes with its closing NUL) and its length into
    // `responseSize`. The request is read up to its first NUL.
    void notifyReceiveJsonApiBuffer(const char* jsonRequest, int jsonRequestLength, char* jsonResponse,
                                    int jsonResponseLength, int& responseSize, bool fromExternal);

    // Listens on the address (a dotted IPv4 address) and port, closing what
    // was open before. A failure is logged as an error naming the address.
    void StartServer(const std::string& address, std::uint16_t port);
    // `restarting`: the server starts again at once, and the clients it
    // answers while it stops are told so.
    void StopServer(bool restarting = false);
    // The text of a stop's script event (code 8) when a start follows.
    static constexpr const char* kStopForRestart = "restart";
    void SetServerActive(bool active);
    bool IsServerListening() const;
    // The port listened on (the one chosen when started with port 0).
    std::uint16_t GetServerPort() const;
    void SetServerConnectionLimit(int limit);

    // Progress texts: the program has no receiver but the log of the
    // "[ERROR]" texts; tests install one.
    using ProgressReceiver = std::function<void(const std::string& text)>;
    void SetProgressReceiver(ProgressReceiver receiver) { progressReceiver_ = std::move(receiver); }
    void SendProgressLog(const std::string& text);

    static std::string MakeTimeStampedText(const std::string& text);

    KfScriptView::ScriptExecThread& GetScriptThread() { return scriptThread_; }

private:
    // A server request held while it waits for a preview connection attempt
    // or for the project's lock.
    struct Waiting {
        std::uint64_t client = 0;
        // One of the two waits.
        KfPreview::ConnectWait attempt;
        std::shared_ptr<KfApi::ProjectHoldWait> lock;
        // Why the attempt was given up.
        std::string canceledBy;
        int polls = 0;
        // A start, whose outcome is the connection's, runs again; any other
        // request that began an attempt keeps the reply it made.
        bool runAgain = false;
        std::string reply;
        // Answered already (the server ended): the attempt's outcome is
        // taken once it has ended.
        bool answered = false;
    };

    KfCore::KfCoreManager* GetCoreManager() const;
    int HandleServerRequest(std::uint64_t client, const std::string& request, char* reply, int capacity);
    // Takes over the wait of a preview connection attempt that a server
    // request began: the request is held while the server goes on, and runs
    // again once the attempt has ended. False once the server has stopped.
    bool HoldForAttempt(const KfPreview::ConnectWait& wait);
    // The same for a request's wait for the project's lock, which it takes
    // when it runs again. Any number of requests wait for it at once.
    bool HoldForProjectLock(const std::shared_ptr<KfApi::ProjectHoldWait>& wait);
    Waiting& AddWait(bool runAgain);
    // The held request waiting for a preview connection attempt, or null.
    Waiting* PreviewWait() const;
    std::unique_ptr<Waiting> TakeWait(const Waiting* waiting);
    // The poll of the waits: each that has ended is run again (or answered)
    // in the order they began, as far as what runs now lets it.
    void WatchWaits();
    // False when it cannot run now: inside a request that runs an event loop
    // of its own, or a lock's wait while the preview attempt reads the
    // project.
    bool FinishWait(Waiting* waiting);
    // Gives up the preview connection attempt of the held request, which is
    // answered with the reason.
    void CancelPreviewWaits(const std::string& reason);
    // Answers every held request with the server's end, giving their waits
    // up; a preview attempt's end is waited for until the deadline.
    void EndWaits(const std::string& reason, const std::string& ending,
                  std::chrono::steady_clock::time_point deadline);
    // Answers the held requests and every whole request that waits, then
    // closes the server's sockets.
    void StopListening(bool restarting);
    void RunScript(const std::string& path);
    // Runs the script, on a thread of its own when called on the main
    // thread; a signal stops it as it stops a run of the command line.
    void RunOnScriptThread(const std::string& path);

    std::string name_ = "scriptConmponent";
    // In the order they began to wait.
    std::vector<std::unique_ptr<Waiting>> waits_;
    // The held start while it runs again.
    std::unique_ptr<Waiting> resuming_;
    // The next request handled is the held start run again.
    bool resumeNext_ = false;
    // The server request being answered, and whether it began a wait that
    // took it over.
    std::uint64_t answering_ = 0;
    bool heldNow_ = false;
    // The function of the request being dispatched.
    std::string dispatching_;
    bool stopping_ = false;
    std::unique_ptr<QTimer> waitPoll_;
    KfScriptPluginHost* host_ = nullptr;
    KfScriptView::ScriptExecThread scriptThread_;
    KfScriptView::KfScriptDebugger debugger_;
    std::unique_ptr<KfScriptServer> server_;
    std::string serverAddress_;
    std::uint16_t serverPort_ = 0;
    ProgressReceiver progressReceiver_;
    int connectionLimit_ = 128;
    bool remoteRequestReported_ = false;
    bool localRunReported_ = false;
};

} // namespace Qivx::Zel2::QivKestoForge::KfScript
