#include "app/KfScriptComponent.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "app/KfApplicationLog.h"
#include "app/KfLog.h"
#include "app/KfScriptServer.h"
#include "platform/signal/Interrupts.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"
#include "script/KfApiJson.h"
#include "script/KfApiJsonWriter.h"
#include "script/KfScriptPluginHost.h"

namespace Qivx::Zel2::QivKestoForge::KfScriptView {

void ScriptExecThread::Initialize(KfScript::KfScriptComponent* component, KfCore::KfCoreManager* manager,
                                  KfScript::KfScriptPluginHost* host)
{
    component_ = component;
    manager_ = manager;
    host_ = host;
}

int ScriptExecThread::RequestCallback(void* user, const char* jsonRequest, int jsonRequestLength, char* jsonResponse,
                                      int jsonResponseLength)
{
    auto* self = static_cast<ScriptExecThread*>(user);
    if (!self || !self->component_)
        return 0;
    int responseSize = 0;
    auto answer = [&] {
        // Once Ctrl+C or SIGTERM came, the script is stopping: nothing more
        // it asks is done.
        if (const int signal = Platform::PendingInterrupt()) {
            const std::string reply = KfScript::MakeServerEndReply(
                jsonRequest ? jsonRequest : "",
                std::string("The script was interrupted (") + Platform::InterruptName(signal) + ").");
            if (jsonResponse && jsonResponseLength > 0) {
                responseSize = static_cast<int>(
                    std::min<std::size_t>(reply.size(), static_cast<std::size_t>(jsonResponseLength - 1)));
                std::memcpy(jsonResponse, reply.data(), static_cast<std::size_t>(responseSize));
                jsonResponse[responseSize] = '\0';
            }
            return;
        }
        self->component_->notifyReceiveJsonApiBuffer(jsonRequest, jsonRequestLength, jsonResponse, jsonResponseLength,
                                                     responseSize, false);
    };
    // The project is only ever touched by the main thread.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        answer();
    else
        QMetaObject::invokeMethod(self, answer, Qt::BlockingQueuedConnection);
    return responseSize;
}

void ScriptExecThread::InstallRequestCallback(IKfApiImplEngine* engine)
{
    if (engine)
        engine->SetRequestCallback(&ScriptExecThread::RequestCallback, this);
}

void KfScriptDebugger::InvokeFirstCallback(void* first, void* second, void* third)
{
    if (firstCallback_)
        firstCallback_(first, second, third);
}

void KfScriptDebugger::InvokeSecondCallback(void* first, int second, void* third)
{
    if (secondCallback_)
        secondCallback_(first, second, third);
}

void KfScriptDebugger::InvokeThirdCallback(void* first, void* second, void* third)
{
    if (thirdCallback_)
        thirdCallback_(first, second, third);
}

} // namespace Qivx::Zel2::QivKestoForge::KfScriptView

namespace Qivx::Zel2::QivKestoForge::KfScript {

namespace {

constexpr int kScriptEventPluginLoaded = 0;
constexpr int kScriptEventResetInterpreter = 1;
constexpr int kScriptEventRunScript = 4;
constexpr int kScriptEventDebuggerRequest = 6;
constexpr int kScriptEventStartServer = 7;
constexpr int kScriptEventStopServer = 8;
constexpr int kScriptEventToggleServer = 9;
constexpr int kScriptEventServerActiveChanged = 13;
constexpr int kScriptEventProgressText = 14;
constexpr int kCommonScriptRequestBegin = 17;
constexpr int kCommonScriptRequestEnd = 18;
// How often the held requests' waits are looked at, and how many looks make
// one report of a preview connection's wait.
constexpr int kWaitPollMs = 50;
constexpr int kPollsPerReport = 4;

// Copies a reply the component wrote itself into the caller's buffer, cut
// to the buffer with its closing NUL; the length copied.
int CopyReply(const std::string& reply, char* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    const int length = static_cast<int>(std::min<std::size_t>(reply.size(), static_cast<std::size_t>(capacity - 1)));
    std::memcpy(buffer, reply.data(), static_cast<std::size_t>(length));
    buffer[length] = '\0';
    return length;
}

// What a request may do while a preview connection attempt waits for its
// peer: the attempt goes on with the project, its target and its connection
// mode once the peer answers, and one attempt runs at a time.
enum class BesidePreviewWait { Run, Refuse, Stop };

// The fields that choose the target and the connection mode, however the
// request spells them.
bool NamesTargetOrConnectionMode(std::string name)
{
    name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name == "currentpreviewtargetconfig" || name == "currenttargetconfig" ||
           name == "currentconnectionmode";
}

BesidePreviewWait ClassifyBesidePreviewWait(const std::string& function, const KfApi::KfApiJsonObject& arguments)
{
    static const std::set<std::string, std::less<>> refused = {
        "open_project",    "create_project",     "exclude_workunit",    "include_workunit",
        "delete_workunit", "start_playback_cue", "start_ingame_preview"};
    if (refused.count(function) != 0)
        return BesidePreviewWait::Refuse;
    if (function == "stop_all" || function == "stop_ingame_preview")
        return BesidePreviewWait::Stop;
    if (function == "set_value")
        return NamesTargetOrConnectionMode(KfApi::GetJsonString(arguments, "field_name"))
                   ? BesidePreviewWait::Refuse
                   : BesidePreviewWait::Run;
    if (function == "set_values") {
        for (const char* key : {"field_name_and_values", "data"})
            for (const auto& field : KfApi::GetJsonStringMap(arguments, key))
                if (NamesTargetOrConnectionMode(field.first))
                    return BesidePreviewWait::Refuse;
    }
    return BesidePreviewWait::Run;
}

int WriteInputReply(const std::string& module, const std::string& input, char* buffer, int capacity)
{
    KfApi::KfApiJsonWriter writer(buffer, capacity);
    writer.BeginObject();
    writer.BeginObject("response");
    writer.Write("module", module);
    writer.Write("function", "stdin");
    writer.Write("version", "1.0.0");
    writer.Write("status", "success");
    writer.Write("message_in", input);
    writer.Close();
    if (writer.HasOverflowed())
        return CopyReply(MakeServerErrorReply("The reply does not fit the reply buffer."), buffer, capacity);
    return writer.GetLength();
}

} // namespace

KfScriptComponent::KfScriptComponent() = default;

KfScriptComponent::~KfScriptComponent() = default;

const TypeInfo& KfScriptComponent::GetTypeInfo() const { return TypeInfoOf<KfScriptComponent>(); }

KfCore::KfCoreManager* KfScriptComponent::GetCoreManager() const
{
    return dynamic_cast<KfCore::KfCoreManager*>(GetManager());
}

void KfScriptComponent::SetComponentManager(Core::ComponentManager* manager)
{
    KfCoreComponent::SetComponentManager(manager);
    KfCore::KfCoreManager* core = GetCoreManager();
    host_ = core ? core->GetScriptPluginHost() : nullptr;
    scriptThread_.Initialize(this, core, host_);
    if (host_)
        host_->SetScriptDebugger(&debugger_);
}

void KfScriptComponent::OnCommonEvent(Core::ComponentBase*, KfCore::KfCommonEventArgs* event)
{
    // Script folders may name the project's folder, which a new or loaded
    // project changes.
    if (host_ && event
        && (event->GetCode() == KfCore::KfCommonProjectCreated || event->GetCode() == KfCore::KfCommonAfterProjectLoad))
        host_->RefreshScriptFiles();
}

void KfScriptComponent::OnRefresh()
{
    // Bulk changes during a script run belong to the run's undo group.
    KfCore::KfCoreManager* core = GetCoreManager();
    if (host_ && core && !host_->GetCurrentScriptPath().empty() && !core->IsUpdating())
        core->BeginUpdate("");
}

void KfScriptComponent::OnSendLogs(Core::ComponentBase* sender, KfCore::KfSendLogsEventArgs* event)
{
    // Errors of this component's requests make the script run fail.
    if (sender == this && event && event->GetLevel() == KfCore::KfLogError && host_)
        host_->SetErrorFlag(true);
}

void KfScriptComponent::OnScriptEvent(Core::ComponentBase*, KfCore::KfScriptEventArgs* event)
{
    if (!event)
        return;
    switch (event->GetCode()) {
    case kScriptEventResetInterpreter:
        if (host_) {
            qWarning("[ResetInterpreter] Python3内包型インタプリタでは、再初期化処理に対応していない外部モジュール（numpyなど）を使用するとクラッシュする。");
            qWarning("[ResetInterpreter] Python3以外に対応する場合、このコマンドが必要になった場合、Python3プラグイン側で最初期化をさせないような対応を行う。");
        }
        break;
    case kScriptEventStartServer:
        StartServer(event->GetSecondText(), static_cast<std::uint16_t>(event->GetNumber()));
        break;
    case kScriptEventStopServer:
        StopServer(event->GetText() == kStopForRestart);
        break;
    case kScriptEventToggleServer:
        if (!host_)
            break;
        if (host_->GetServerState() == 0)
            StartServer(host_->GetConfig().ipAddress, static_cast<std::uint16_t>(host_->GetConfig().port));
        else
            StopServer();
        break;
    case kScriptEventProgressText:
        SendProgressLog(event->GetText());
        break;
    case kScriptEventPluginLoaded:
        if (host_)
            scriptThread_.InstallRequestCallback(host_->GetEngine());
        break;
    case kScriptEventRunScript:
        RunScript(event->GetText());
        break;
    case kScriptEventDebuggerRequest:
        debugger_.SetFlagA(1);
        break;
    default:
        break;
    }
}

void KfScriptComponent::RunScript(const std::string& path)
{
    KfCore::KfCoreManager* core = GetCoreManager();
    if (!host_ || !core)
        return;
    if (host_->GetConfig().pluginType == 0) {
        core->SendLogs(this, KfCore::KfLogError,
                       QCoreApplication::translate("KfScriptComponent", "Plugin type is not selected.").toStdString());
        return;
    }
    if (!host_->IsPluginLoaded() && !host_->LoadSelectedPlugin()) {
        core->SendLogs(
            this, KfCore::KfLogError,
            QCoreApplication::translate("KfScriptComponent", "No build-in script plugin is available.").toStdString());
        return;
    }
    core->NotifyCommon(nullptr, kCommonScriptRequestBegin);
    // The whole run is one undo step.
    core->BeginUpdate("");
    RunOnScriptThread(path);
    core->EndUpdate();
    core->NotifyCommon(nullptr, kCommonScriptRequestEnd);
    if (!localRunReported_) {
        localRunReported_ = true;
        KfLog::SendUsageEvent("robot", "mode", "local", false);
    }
}

void KfScriptComponent::RunOnScriptThread(const std::string& path)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        host_->RunScript(path);
        return;
    }
    // The script runs on a thread of its own while this thread answers its
    // requests and goes on with the program's other work (the preview's
    // connections to games among it), until the script ends.
    const std::unique_ptr<QThread> thread(QThread::create([this, path] { host_->RunScript(path); }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    // Ctrl+C and SIGTERM stop the script as they stop the command line's
    // steps: the request it is at ends as it ends on a signal (a build after
    // the binary it is at), what it asks after that is refused, and the
    // script is interrupted, again each second while it runs on; the run
    // then ends with the signal's line. The signal stays held for the run.
    std::unique_ptr<QSocketNotifier> interrupts;
    QTimer again;
    again.setInterval(1000);
    QObject::connect(&again, &QTimer::timeout, [this] { host_->InterruptScript(); });
    if (const int descriptor = Platform::PendingInterruptDescriptor(); descriptor >= 0) {
        interrupts = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
        QObject::connect(interrupts.get(), &QSocketNotifier::activated, [this, &interrupts, &again] {
            // Readable until the run takes the signal.
            interrupts->setEnabled(false);
            host_->InterruptScript();
            again.start();
        });
    }
    // The run is the delivery of an event, under the broadcast lock: a
    // request of the script that waits for a worker (a build's), which logs
    // through the lock, would wait for ever.
    std::optional<Core::ComponentManager::BroadcastLockSetAside> setAside;
    if (KfCore::KfCoreManager* core = GetCoreManager())
        setAside.emplace(*core);
    thread->start();
    loop.exec();
    thread->wait();
}

void KfScriptComponent::SendProgressLog(const std::string& text)
{
    if (progressReceiver_)
        progressReceiver_(text);
}

std::string KfScriptComponent::MakeTimeStampedText(const std::string& text)
{
    return KfCore::ApplicationLogTimeStamp() + ": " + text;
}

void KfScriptComponent::notifyReceiveJsonApiBuffer(const char* jsonRequest, int, char* jsonResponse,
                                                   int jsonResponseLength, int& responseSize, bool)
{
    responseSize = 0;
    // Escapes are left to the JSON parser, which decodes them inside strings
    // only: an escaped quotation mark stays part of its string.
    const KfApi::KfApiJsonObject document = KfApi::ParseJsonObject(jsonRequest ? jsonRequest : "");
    const KfApi::KfApiJsonObject request = KfApi::GetJsonObject(document, "request");
    const std::string module = KfApi::GetJsonString(request, "module");
    const std::string function = KfApi::GetJsonString(request, "function");
    const KfApi::KfApiJsonObject arguments = KfApi::GetJsonObject(request, "arguments");

    // Only the held start's own run again takes the cancel as its reply: the
    // requests answered inside it (its client's next ones, other clients')
    // keep what they did.
    const bool resumed = std::exchange(resumeNext_, false);
    if (function.empty() || !host_) {
        responseSize = CopyReply(MakeServerErrorReply("Failed to parse request."), jsonResponse, jsonResponseLength);
        return;
    }
    if (function == "stdin") {
        std::string input;
        KfCore::KfCoreManager* core = GetCoreManager();
        if (core)
            core->GetPrompt().AskText(QCoreApplication::translate("KfScriptComponent", "Script requests inputs.")
                                          .toStdString(),
                                      std::string(), input);
        responseSize = WriteInputReply(module, input, jsonResponse, jsonResponseLength);
        return;
    }
    if (PreviewWait()) {
        switch (ClassifyBesidePreviewWait(function, arguments)) {
        case BesidePreviewWait::Refuse:
            responseSize = KfApi::WriteStatusReply(
                jsonResponse, jsonResponseLength, module, function, false,
                "A preview connection is being made. Try again once the request that started it has been "
                "answered; stop_all cancels it.");
            return;
        case BesidePreviewWait::Stop:
            CancelPreviewWaits("a stop was requested");
            responseSize = KfApi::WriteStatusReply(jsonResponse, jsonResponseLength, module, function, true,
                                                   "The preview connection being made was canceled.");
            return;
        case BesidePreviewWait::Run:
            break;
        }
    }
    std::string errorText;
    dispatching_ = function;
    responseSize =
        host_->DispatchRequest(this, module, function, arguments, jsonResponse, jsonResponseLength, errorText);
    dispatching_.clear();
    if (!errorText.empty())
        SendProgressLog(MakeTimeStampedText(errorText));
    // The command's own reply would say that it was done.
    if (resumed && resuming_ && !resuming_->canceledBy.empty())
        responseSize = KfApi::WriteStatusReply(jsonResponse, jsonResponseLength, module, function, false,
                                               "The preview connection was canceled: " + resuming_->canceledBy +
                                                   ".");
}

void KfScriptComponent::CancelPreviewWaits(const std::string& reason)
{
    Waiting* waiting = PreviewWait();
    if (!waiting || !waiting->canceledBy.empty())
        return;
    waiting->canceledBy = reason;
    waiting->attempt.giveUp();
}

int KfScriptComponent::HandleServerRequest(std::uint64_t client, const std::string& request, char* reply,
                                           int capacity)
{
    KfCore::KfCoreManager* core = GetCoreManager();
    // Sent straight to the components: one application log line per
    // request would grow the log without bound on a busy server.
    if (core) {
        KfCore::KfCommonEventArgs begin(kCommonScriptRequestBegin, nullptr);
        core->Notify(nullptr, &begin);
    }
    int responseSize = 0;
    const std::uint64_t answeringBefore = std::exchange(answering_, client);
    const bool heldBefore = std::exchange(heldNow_, false);
    KfPreview::ConnectWaiter before =
        KfPreview::SetConnectWaiter([this](const KfPreview::ConnectWait& wait) { return HoldForAttempt(wait); });
    KfApi::ProjectHoldWaiter beforeHold = KfApi::SetProjectHoldWaiter(
        [this](const std::shared_ptr<KfApi::ProjectHoldWait>& wait) { return HoldForProjectLock(wait); });
    // The frame's length ends the body: a JSON text holds no NUL, so a body
    // with one is no request, whatever stands before it.
    const bool plainText = request.find('\0') == std::string::npos;
    notifyReceiveJsonApiBuffer(plainText ? request.c_str() : "", static_cast<int>(request.size()) + 1, reply, capacity,
                               responseSize, true);
    KfApi::SetProjectHoldWaiter(std::move(beforeHold));
    KfPreview::SetConnectWaiter(std::move(before));
    if (core) {
        KfCore::KfCommonEventArgs end(kCommonScriptRequestEnd, nullptr);
        core->Notify(nullptr, &end);
    }
    const bool held = std::exchange(heldNow_, heldBefore);
    answering_ = answeringBefore;
    if (held) {
        for (const std::unique_ptr<Waiting>& waiting : waits_)
            if (waiting->client == client && !waiting->runAgain)
                waiting->reply.assign(reply, static_cast<std::size_t>(std::max(0, responseSize)));
        return KfScriptServer::kReplyHeld;
    }
    if (!remoteRequestReported_) {
        remoteRequestReported_ = true;
        KfLog::SendUsageEvent("robot", "mode", "remote", false);
    }
    return responseSize;
}

KfScriptComponent::Waiting& KfScriptComponent::AddWait(bool runAgain)
{
    waits_.push_back(std::make_unique<Waiting>());
    Waiting& waiting = *waits_.back();
    waiting.client = answering_;
    waiting.runAgain = runAgain;
    heldNow_ = true;
    if (!waitPoll_) {
        waitPoll_ = std::make_unique<QTimer>();
        waitPoll_->setInterval(kWaitPollMs);
        QObject::connect(waitPoll_.get(), &QTimer::timeout, [this] { WatchWaits(); });
    }
    waitPoll_->start();
    return waiting;
}

bool KfScriptComponent::HoldForAttempt(const KfPreview::ConnectWait& wait)
{
    // Nothing is held once the server has stopped: the attempt is given up
    // and ends where it began.
    if (stopping_ || !IsServerListening()) {
        wait.giveUp();
        return false;
    }
    // The manager makes one attempt at a time; a request already held waits
    // for the attempt by itself.
    if (heldNow_ || answering_ == 0 || PreviewWait())
        return false;
    AddWait(dispatching_ == "start_playback_cue" || dispatching_ == "start_ingame_preview").attempt = wait;
    return true;
}

bool KfScriptComponent::HoldForProjectLock(const std::shared_ptr<KfApi::ProjectHoldWait>& wait)
{
    if (heldNow_ || answering_ == 0 || stopping_ || !IsServerListening())
        return false;
    AddWait(true).lock = wait;
    return true;
}

KfScriptComponent::Waiting* KfScriptComponent::PreviewWait() const
{
    for (const std::unique_ptr<Waiting>& waiting : waits_)
        if (!waiting->lock)
            return waiting.get();
    return nullptr;
}

std::unique_ptr<KfScriptComponent::Waiting> KfScriptComponent::TakeWait(const Waiting* waiting)
{
    const auto found = std::find_if(waits_.begin(), waits_.end(),
                                    [waiting](const std::unique_ptr<Waiting>& each) { return each.get() == waiting; });
    if (found == waits_.end())
        return nullptr;
    std::unique_ptr<Waiting> taken = std::move(*found);
    waits_.erase(found);
    return taken;
}

void KfScriptComponent::WatchWaits()
{
    std::vector<Waiting*> order;
    for (const std::unique_ptr<Waiting>& waiting : waits_)
        order.push_back(waiting.get());
    for (Waiting* waiting : order) {
        // One run again may have answered others (a stop among them).
        if (std::none_of(waits_.begin(), waits_.end(),
                         [waiting](const std::unique_ptr<Waiting>& each) { return each.get() == waiting; }))
            continue;
        const bool ended = waiting->lock ? waiting->lock->Finished() : waiting->attempt.finished();
        if (ended) {
            FinishWait(waiting);
            continue;
        }
        if (!waiting->lock && !waiting->answered && ++waiting->polls % kPollsPerReport == 0)
            waiting->attempt.report();
    }
    // What the gate kept waiting may go on now.
    if (server_)
        server_->ServeWaiting();
    if (waits_.empty() && waitPoll_)
        waitPoll_->stop();
}

bool KfScriptComponent::FinishWait(Waiting* waiting)
{
    // Not inside another request, which the connection's steps would run
    // in.
    if (!server_ || server_->IsAnswering())
        return false;
    if (waiting->answered) {
        TakeWait(waiting)->attempt.conclude();
        return true;
    }
    if (waiting->lock) {
        const auto run = [this, waiting] {
            const std::unique_ptr<Waiting> taken = TakeWait(waiting);
            const KfApi::ResumedProjectHold resumed(taken->lock);
            server_->AnswerHeld(taken->client);
        };
        // While a preview attempt waits for its peer only: before and after,
        // it reads the project, which the request may change.
        if (Waiting* preview = PreviewWait())
            return preview->attempt.besideAttempt(run);
        run();
        return true;
    }
    if (!waiting->runAgain) {
        const std::unique_ptr<Waiting> taken = TakeWait(waiting);
        taken->attempt.conclude();
        server_->AnswerHeldWith(taken->client, taken->reply);
        return true;
    }
    resuming_ = TakeWait(waiting);
    resumeNext_ = true;
    server_->AnswerHeld(resuming_->client);
    resumeNext_ = false;
    // A run again that stopped short of the connection (its cue deleted
    // meanwhile) leaves the outcome to be taken here.
    if (!PreviewWait())
        resuming_->attempt.conclude();
    resuming_.reset();
    return true;
}

void KfScriptComponent::EndWaits(const std::string& reason, const std::string& ending,
                                 std::chrono::steady_clock::time_point deadline)
{
    CancelPreviewWaits(reason);
    std::vector<Waiting*> order;
    for (const std::unique_ptr<Waiting>& waiting : waits_)
        order.push_back(waiting.get());
    for (Waiting* waiting : order) {
        if (waiting->answered)
            continue;
        const std::string request = server_->GetHeldRequest(waiting->client);
        if (waiting->lock) {
            const std::unique_ptr<Waiting> taken = TakeWait(waiting);
            taken->lock->GiveUp();
            server_->AnswerHeldWith(taken->client, MakeServerEndReply(request, ending));
            continue;
        }
        // The given-up attempt ends within one pass of its handshake, and
        // its request runs again as it would have, answered with why the
        // attempt ended; one that outlasts the end's time is answered now
        // and its outcome taken once it has ended.
        while (!waiting->attempt.finished() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (waiting->attempt.finished() && FinishWait(waiting))
            continue;
        server_->AnswerHeldWith(waiting->client,
                                waiting->runAgain ? MakeServerEndReply(request, "The preview connection was canceled: " +
                                                                                    waiting->canceledBy + ".")
                                                  : waiting->reply);
        waiting->answered = true;
        if (waiting->attempt.finished())
            TakeWait(waiting)->attempt.conclude();
    }
}

void KfScriptComponent::StartServer(const std::string& address, std::uint16_t port)
{
    serverAddress_ = address;
    serverPort_ = port;
    if (!server_) {
        server_ = std::make_unique<KfScriptServer>(
            [this](std::uint64_t client, const std::string& request, char* reply, int capacity) {
                return HandleServerRequest(client, request, reply, capacity);
            },
            [this](const std::string& text) {
                if (KfCore::KfCoreManager* core = GetCoreManager())
                    core->SendLogs(nullptr, KfCore::KfLogWarning, text);
                SendProgressLog(text);
            });
        server_->SetConnectionLimit(connectionLimit_);
        server_->SetGate([this](const std::function<void()>& answer) {
            // What still waits while the server stops is told that it ends.
            if (stopping_)
                return false;
            // Only while a held request's attempt waits for its peer: before
            // and after, it reads the project, which requests may change.
            if (Waiting* preview = PreviewWait())
                return preview->attempt.besideAttempt(answer);
            answer();
            return true;
        });
    }
    if (IsServerListening())
        StopListening(true);
    std::string error;
    const bool listening = server_->Start(address, port, error);
    SetServerActive(listening);
    KfCore::KfCoreManager* core = GetCoreManager();
    const std::string where = address + ":" + std::to_string(port);
    if (!listening) {
        if (core)
            core->SendLogs(nullptr, KfCore::KfLogError,
                           "The script server cannot listen on " + where + " : " + error);
        return;
    }
    if (core && address.rfind("127.", 0) != 0)
        core->SendLogs(nullptr, KfCore::KfLogWarning,
                       "The script server listens on " + where +
                           ", which other machines can reach. It has no authentication: whoever reaches it can "
                           "read and change the loaded project.");
    SendProgressLog(QCoreApplication::translate("KfScriptComponent", "Script server started.").toStdString());
}

void KfScriptComponent::StopListening(bool restarting)
{
    // The clients' time to read their last replies counts from here.
    const auto deadline = std::chrono::steady_clock::now() + KfScriptServer::kEndLinger;
    stopping_ = true;
    if (server_) {
        const std::string ending = restarting ? "The script server is restarting." : "The script server is ending.";
        EndWaits(restarting ? "the script server is restarting" : "the script server is ending", ending, deadline);
        server_->Stop(ending, deadline);
    }
    // Stopped for good, the preview manager takes a given-up attempt's
    // outcome itself.
    if (!restarting) {
        waits_.clear();
        if (waitPoll_)
            waitPoll_->stop();
    }
    stopping_ = false;
}

void KfScriptComponent::StopServer(bool restarting)
{
    StopListening(restarting);
    SetServerActive(false);
    SendProgressLog(QCoreApplication::translate("KfScriptComponent", "Script server stopped.").toStdString());
}

void KfScriptComponent::SetServerActive(bool active)
{
    if (host_)
        host_->SetServerState(active ? 1 : 0);
    if (KfCore::KfCoreManager* core = GetCoreManager()) {
        KfCore::KfScriptEventArgs event(kScriptEventServerActiveChanged);
        core->Notify(nullptr, &event);
    }
}

bool KfScriptComponent::IsServerListening() const { return server_ && server_->IsListening(); }

std::uint16_t KfScriptComponent::GetServerPort() const { return server_ ? server_->GetPort() : 0; }

void KfScriptComponent::SetServerConnectionLimit(int limit)
{
    connectionLimit_ = limit;
    if (server_)
        server_->SetConnectionLimit(limit);
}

} // namespace Qivx::Zel2::QivKestoForge::KfScript
