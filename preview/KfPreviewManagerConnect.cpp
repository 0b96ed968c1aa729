#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/AudioOutput.h"
#include "preview/KfPreviewCodes.h"
#include "preview/KfPreviewConnectWait.h"
#include "preview/KfPreviewConnection.h"
#include "preview/KfPreviewFinders.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewManagerImpl.h"
#include "preview/KfPreviewObjects.h"
#include "preview/KfPreviewTexts.h"
#include "preview/KfPreviewUpdateCore.h"
#include "preview/client/QivKestoPreviewOperations.h"
#include "project/KfModelIncludes.h"
#include "project/KfObjectUtility.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "runtime/monitor/command/QivKestoMonitorPreview.h"

// Which previewer the manager uses, reaching it on a thread of its own,
// noticing that it is gone, and taking it down again.
namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;

namespace {

constexpr auto kConnectPoll = std::chrono::milliseconds(200);

void WriteApplicationLog(KfCoreManager* core, const std::string& line, bool timeStamp = false)
{
    if (core == nullptr)
        return;
    const std::string text =
        timeStamp ? QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString() + " " + line : line;
    core->SendLogs(nullptr, 2, text);
}

bool InGameMode(const KfOoUserSettings* settings)
{
    return settings != nullptr && settings->GetCurrentConnectionMode() == ConnectionMode::connectionMode_InGamePreview;
}

// Whether the target configuration is of the kind an in-game start names
// ("pc", "ps5", ... in any case).
bool IsOfKind(const KfOoTargetConfigBase* target, const std::string& kindName)
{
    const std::string kind = SprockQt::StringUtility::ToLower(kindName);
    if (kind == "pc")
        return IsExactly<KfOoTargetConfigPc>(target);
    if (kind == "public")
        return IsExactly<KfOoTargetConfigPublic>(target);
    if (kind == "android")
        return IsExactly<KfOoTargetConfigAndroid>(target);
    if (kind == "iphone")
        return IsExactly<KfOoTargetConfigiPhone>(target);
    if (kind == "xboxone")
        return IsExactly<KfOoTargetConfigXboxOne>(target);
    if (kind == "ps4" || kind == "ps5")
        return IsExactly<KfOoTargetConfigPs4>(target);
    if (kind == "switch")
        return IsExactly<KfOoTargetConfigSwitch>(target);
    if (kind == "webgl")
        return IsExactly<KfOoTargetConfigWebGl>(target);
    return false;
}

// The project's target configuration an in-game start by kind name is for:
// the current preview target when it is of that kind, else the first one of
// that kind; null when the project has none.
KfOoTargetConfigBase* TargetOfKind(KfOoGlobalFolder* globals, KfOoTargetConfigBase* current,
                                   const std::string& kindName)
{
    if (IsOfKind(current, kindName))
        return current;
    auto* folder = globals != nullptr ? FindChildObject<KfOoTargetConfigFolder>(globals, false, true) : nullptr;
    for (KfOoTargetConfigBase* target : FindChildObjects<KfOoTargetConfigBase>(folder, false))
        if (IsOfKind(target, kindName))
            return target;
    return nullptr;
}

} // namespace

bool KfPreviewManager::CheckConnection(bool report)
{
    const bool alive = qivKestoPreview_IsConnected(&client_, connectionId.load()) == 1;
    connected = alive;
    if (alive)
        return true;
    if (report) {
        KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
        const KfOoTargetConfigBase* target = settings != nullptr ? settings->GetCurrentPreviewTargetConfig() : nullptr;
        SendMessage(4, PreviewText("Failed to connect to the previewer process. ") +
                           (target != nullptr ? target->GetName() : std::string()) +
                           "\nPrease check the log for more details.");
    }
    SendMessage(2, "DEBUG#Reset previewer because it could not connect to the preview target.");
    NotifyListeners(KfPreviewCode::kResetAfterFailedConnection);
    if (std::shared_ptr<KfPreviewKcfInfo> kcf = GetKcfInfo())
        kcf->kcfRebuild = true;
    if (std::shared_ptr<KfPreviewKcfInfo> kcf = GetInGameKcfInfo())
        kcf->kcfRebuild = true;
    return false;
}

void KfPreviewManager::DeliverQueuedReports()
{
    // The listeners queue what other threads report to the application
    // object of the main thread.
    QCoreApplication* application = QCoreApplication::instance();
    if (application != nullptr && QThread::currentThread() == application->thread())
        QCoreApplication::sendPostedEvents(application, QEvent::MetaCall);
}

namespace {

ConnectWaiter& InstalledWaiter()
{
    static ConnectWaiter waiter;
    return waiter;
}

} // namespace

ConnectWaiter SetConnectWaiter(ConnectWaiter waiter)
{
    ConnectWaiter before = std::move(InstalledWaiter());
    InstalledWaiter() = std::move(waiter);
    return before;
}

const ConnectWaiter& GetConnectWaiter() { return InstalledWaiter(); }

// What the attempt's thread writes is shared: the thread may outlive the
// call that began it.
struct KfPreviewManager::ConnectAttempt {
    KfPreviewConnection connection;
    std::atomic<bool> done{false};
    bool result = false;
    int dots = 0;
};

bool KfPreviewManager::HasEndedAttempt() const { return parkedAttempt_ != nullptr && parkedAttempt_->done.load(); }

bool KfPreviewManager::IsConnecting() const { return connecting.load() && !HasEndedAttempt(); }

KfPreviewManager::AttemptOutcome KfPreviewManager::RunConnectAttempt(
    std::function<bool(KfPreviewConnection&)> attempt)
{
    // The request that parked an attempt runs again: the attempt's outcome
    // is the one it would begin.
    if (parkedAttempt_ != nullptr && parkedAttempt_->done.load()) {
        const std::shared_ptr<ConnectAttempt> ended = std::move(parkedAttempt_);
        parkedAttempt_ = nullptr;
        return ConcludeAttempt(*ended) ? AttemptOutcome::Succeeded : AttemptOutcome::Failed;
    }
    auto shared = std::make_shared<ConnectAttempt>();
    shared->connection = KfPreviewConnection::Create(this, coreManager_, pImpl->RefreshProjectObjects());
    qivKestoPreview_SetOpenGivenUp(&client_, false);
    std::thread([shared, attempt = std::move(attempt)] {
        shared->result = attempt(shared->connection);
        shared->done = true;
    }).detach();
    // One pause's report of the wait.
    const auto report = [this](ConnectAttempt& each) {
        DeliverQueuedReports();
        SendMessage(5, PreviewText("Trying to connect") + std::string(static_cast<std::size_t>(each.dots), '.'));
        each.dots = (each.dots + 1) % 5;
    };
    if (const ConnectWaiter waiter = GetConnectWaiter()) {
        const ConnectWait wait{[shared] { return shared->done.load(); }, [shared, report] { report(*shared); },
                               [this] { qivKestoPreview_SetOpenGivenUp(&client_, true); },
                               [this](const std::function<void()>& work) {
                                   return qivKestoPreview_RunBesideHandshake(&client_, work);
                               },
                               [this] {
                                   if (HasEndedAttempt())
                                       Connect(pImpl->useInternalPreviewer == 1);
                               }};
        if (waiter(wait)) {
            parkedAttempt_ = shared;
            return AttemptOutcome::Parked;
        }
    }
    while (!shared->done.load()) {
        WaitFor(kConnectPoll);
        report(*shared);
    }
    return ConcludeAttempt(*shared) ? AttemptOutcome::Succeeded : AttemptOutcome::Failed;
}

bool KfPreviewManager::ConcludeAttempt(ConnectAttempt& attempt)
{
    qivKestoPreview_SetOpenGivenUp(&client_, false);
    // What the attempt said on its thread comes before what this thread
    // says of its outcome: the transport's errors too, which would wait for
    // the next connection's poll otherwise.
    DeliverQueuedReports();
    SendMessage(5, "");
    {
        std::lock_guard<std::recursive_mutex> lock(statusMutex);
        ProcessPreviewerMessages();
    }
    return attempt.result;
}

void KfPreviewManager::EndParkedAttempt()
{
    if (parkedAttempt_ == nullptr)
        return;
    qivKestoPreview_SetOpenGivenUp(&client_, true);
    // A given-up handshake ends within one of its passes.
    while (!parkedAttempt_->done.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::shared_ptr<ConnectAttempt> ended = std::move(parkedAttempt_);
    parkedAttempt_ = nullptr;
    ConcludeAttempt(*ended);
    connecting = false;
}

void KfPreviewManager::CallPreviewer(std::function<void()> call)
{
    if (deferPreviewerCalls_)
        callsBeforeReset_.push_back(std::move(call));
    else
        call();
}

void KfPreviewManager::ResetAfter(QivKestoPreviewInterface* client, std::atomic<std::int32_t>& connectionId,
                                  std::int32_t reset, const std::vector<std::function<void()>>& before)
{
    if (reset == 0 && before.empty())
        return;
    const QivKestoPreviewBesideWork beside(client);
    for (const std::function<void()>& call : before)
        call();
    if (reset != 0)
        connectionId = qivKestoPreview_Reset(client, reset);
}

void KfPreviewManager::ResetWithoutConnect()
{
    // No connect took the reset over (no target): it is done here.
    ResetAfter(&client_, connectionId, std::exchange(resetFirst_, 0), std::exchange(callsBeforeReset_, {}));
}

bool KfPreviewManager::Connect(bool internalPreviewer)
{
    connecting = true;
    const std::int32_t flag = internalPreviewer ? 1 : 0;
    const std::int32_t reset = std::exchange(resetFirst_, 0);
    std::vector<std::function<void()>> before = std::exchange(callsBeforeReset_, {});
    const AttemptOutcome outcome =
        RunConnectAttempt([this, flag, reset, before = std::move(before)](KfPreviewConnection& c) {
            ResetAfter(&client_, connectionId, reset, before);
            return c.ConnectToTarget(flag);
        });
    // Still connecting: the request that began it runs again once it ended.
    if (outcome == AttemptOutcome::Parked)
        return false;
    const bool succeeded = outcome == AttemptOutcome::Succeeded;
    if (succeeded && CheckConnection(false)) {
        previewerRestartDone = false;
        KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
        KfOoTargetConfigBase* target = settings != nullptr ? settings->GetCurrentPreviewTargetConfig() : nullptr;
        const std::string address = flag == 1 ? std::string("internal previewer")
                                              : KfCore::KfObjectUtility::GetCurrentIpAddress(coreManager_, target);
        connectionTarget_ = "[" + (target != nullptr ? target->GetName() : std::string()) + "] (" + address + ")";
        // Nothing sent before lives on a fresh previewer.
        MarkAllBinariesForRebuild();
        updateCore->UpdateProject();
        connecting = false;
        pImpl->useInternalPreviewer = flag;
        if (IsNormalConnection()) {
            sessionPlayerId = KestoExPlayer_CreateForSession();
            KfPreviewEventArgs event(KfPreviewCode::kSessionPlayers);
            event.playerId = sessionPlayerId;
            NotifyPreviewEvent(event);
        }
        waveformPlayer.Attach(connectionId.load(), &client_, pImpl->waveformPlayer);
        return true;
    }
    connectFailure_ = PreviewText("Failed to connect to the previewer process.");
    SendMessage(4, connectFailure_);
    if (!succeeded)
        connected = false;
    connecting = false;
    return false;
}

bool KfPreviewManager::ConnectByName(const std::string& kindName, const std::string& address)
{
    if (IsConnecting())
        return true;
    // A parked attempt's run again finds these steps done, and the
    // connection the attempt made standing.
    const bool resumed = IsAttemptParked();
    if (connected.load() && !resumed)
        Disconnect();
    // A warning names the target the start is for, not the current preview
    // target; without one of that kind the current one keeps its choice.
    KfOoUserSettings* settings = resumed ? nullptr : pImpl->RefreshProjectObjects();
    if (settings != nullptr) {
        KfOoTargetConfigBase* current = settings->GetCurrentPreviewTargetConfig();
        if (KfOoTargetConfigBase* asked = TargetOfKind(pImpl->cachedGlobalFolder, current, kindName))
            UpdateCurrentCommunicationType(asked);
        else if (current != nullptr)
            UpdateCurrentCommunicationType(current, false);
    }
    connecting = true;
    const AttemptOutcome outcome = RunConnectAttempt(
        [kindName, address](KfPreviewConnection& c) { return c.ConnectByKindName(kindName, address); });
    if (outcome == AttemptOutcome::Parked)
        return false;
    const bool succeeded = outcome == AttemptOutcome::Succeeded;
    if (succeeded && CheckConnection(false)) {
        previewerRestartDone = false;
        connectionTarget_ = "[" + kindName + "] (" + address + ")";
        connecting = false;
        return true;
    }
    SendMessage(4, PreviewText("Failed to connect to the previewer process."));
    if (!succeeded)
        connected = false;
    connecting = false;
    return false;
}

bool KfPreviewManager::EnsureConnected()
{
    if (HasEndedAttempt())
        return Connect(pImpl->useInternalPreviewer == 1);
    if (IsConnecting() || connected.load())
        return true;
    KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
    KfOoTargetConfigBase* target = settings != nullptr ? settings->GetCurrentPreviewTargetConfig() : nullptr;
    if (target == nullptr)
        return false;
    UpdateCurrentCommunicationType(target);
    return Connect(pImpl->useInternalPreviewer == 1);
}

void KfPreviewManager::Disconnect()
{
    WriteApplicationLog(coreManager_, "KfPreviewManager::Disconnect");
    SendMessage(2, "(KfPreviewManager::Disconnect)");
    bool closed = true;
    if (deferPreviewerCalls_)
        CallPreviewer([this, id = connectionId.load()] { qivKestoPreview_Close(&client_, id); });
    else
        closed = qivKestoPreview_Close(&client_, connectionId.load()) == 1;
    waveformPlayer.Attach(0, nullptr, nullptr);
    // The note-on players went with the connection.
    TakeNoteOnPlayers();
    SendMessage(2, "Called Disconnect (KfPreviewManager::Disconnect)");
    if (connected.load())
        connected = !closed;
    WriteApplicationLog(coreManager_, "KfPreviewManager::Disconnect UpdatePreviewInfoWindow");
    {
        std::lock_guard<std::recursive_mutex> lock(statusMutex);
        statusChanged = true;
    }
    MarkInGameBinariesChanged();
    WriteApplicationLog(coreManager_, "KfPreviewManager::Disconnect SendLog");
    NotifyPreviewEvent(KfPreviewEventArgs(KfPreviewCode::kDisconnected));
    SendMessage(2, "Finish (KfPreviewManager::Disconnect)");
}

void KfPreviewManager::CleanManagerParameters()
{
    if (InGameMode(pImpl->RefreshProjectObjects())) {
        Disconnect();
        NotifyListeners(KfPreviewCode::kInGameStopped);
    }
    if (connected.load()) {
        UnloadAllKcbs(true);
        UnregisterKcf(true);
        KestoExPlayer_Destroy();
    }
    pImpl->ClearPlayers();
    pImpl->failedStarts.clear();
    startTimes.clear();
    WatchRecordedObjects();
    lastPlayedObject = nullptr;
    playersIdle = true;
}

bool KfPreviewManager::CleanPreviewer(bool disconnect)
{
    WriteApplicationLog(coreManager_, "KfPreviewManager::CleanPreviewer");
    if (cleaningUp || inGameTransferActive.load()) {
        SendMessage(2, "Cancel processing because finalizing processing is in progress.");
        return false;
    }
    cleaningUp = true;
    if (InGameMode(pImpl->RefreshProjectObjects())) {
        WriteApplicationLog(coreManager_, "KfPreviewManager::CleanPreviewer Disconnect InGamePreview");
        Disconnect();
    } else if (connected.load()) {
        WriteApplicationLog(coreManager_, "KfPreviewManager::CleanPreviewer CleanManagerParameters");
        // The players are destroyed below, after their parameters are reset.
        std::vector<Impl::PlayerRef> pool;
        {
            std::lock_guard<std::mutex> lock(pImpl->playerMutex);
            pool = pImpl->poolPlayers;
        }
        CleanManagerParameters();
        UnloadAllKcbs(true);
        WriteApplicationLog(coreManager_, "KfPreviewManager::CleanPreviewer ResetPlayerParameters");
        for (const auto* list : {&pool, &pImpl->sessionPlayers})
            for (const Impl::PlayerRef& player : *list)
                if (player != nullptr)
                    ResetPlayerParameters(player->playerId);
        WriteApplicationLog(coreManager_, "KfPreviewManager::CleanPreviewer ExplayerDestroyAll");
        KestoExPlayer_Destroy();
        KestoExFreeAllVoicePools();
        WriteApplicationLog(coreManager_, "KfPreviewManager::KestoExFinalize");
        SendMessage(2, "(KfPreviewManager::KestoEx_Finalize)");
        qivKestoPreview_FinalizeRuntime(&client_, connectionId.load());
        SendMessage(2, "(KfPreviewManager::FileSystem_Finalize)");
        qivKestoPreview_FinalizeFileSystem(&client_, connectionId.load());
        if (disconnect)
            Disconnect();
        WriteApplicationLog(coreManager_, "KfPreviewManager::CleanPreviewer Disconnect");
    }
    WriteApplicationLog(coreManager_, "KfPreviewManager::CleanPreviewer end", true);
    cleaningUp = false;
    return true;
}

void KfPreviewManager::ResetPreviewer()
{
    SendMessage(2, "Reset Previewer.");
    KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
    if (settings == nullptr) {
        SendMessage(2, "ResetPreviewer: No UserSetting.");
        return;
    }
    if (settings->GetCurrentConnectionMode() != ConnectionMode::connectionMode_Preview)
        return;
    const std::int32_t oldChoice = pImpl->useInternalPreviewer;
    const bool wasConnected = connected.load();
    KfOoTargetConfigBase* target = settings->GetCurrentPreviewTargetConfig();
    if (target != nullptr)
        UpdateCurrentCommunicationType(target);
    // A previewer that is reset or closed for the connect below lets go of
    // what it held on that connect's attempt, beside the requests answered
    // meanwhile: a silent one keeps each call waiting, and the internal
    // one's end takes its time.
    deferPreviewerCalls_ = wasConnected;
    ForgetPreviewerState();
    if (wasConnected) {
        WriteApplicationLog(coreManager_, "KfPreviewManager::ResetPreviewer UpdateCurrentCommunicationType");
        if (oldChoice != pImpl->useInternalPreviewer || pImpl->useInternalPreviewer == 1) {
            WriteApplicationLog(coreManager_, "KfPreviewManager::ResetPreviewer Disconnect");
            Disconnect();
        } else {
            WriteApplicationLog(coreManager_, "KfPreviewManager::ResetPreviewer kestoPreviewInterface.Reset");
            // Done by the connect below, on its attempt's thread.
            resetFirst_ = connectionId.load();
        }
        connected = false;
        WriteApplicationLog(coreManager_, "KfPreviewManager::ResetPreviewer UpdateCurrentCommunicationType end");
    }
    deferPreviewerCalls_ = false;
    if (pImpl->useInternalPreviewer == 1) {
        if (!IsConnecting() && !connected.load() && target != nullptr) {
            UpdateCurrentCommunicationType(target);
            Connect(pImpl->useInternalPreviewer == 1);
        }
    } else if (wasConnected && !EnsureConnected() && !IsAttemptParked()) {
        ResetWithoutConnect();
        SendMessage(2, "Reset Previewer - Failed.");
        return;
    }
    ResetWithoutConnect();
    NotifyPreviewerStatus(53);
    NotifyPreviewerStatus(52);
    {
        std::lock_guard<std::recursive_mutex> lock(statusMutex);
        statusChanged = true;
    }
    SendMessage(2, "Reset Previewer - Complete.");
    WriteApplicationLog(coreManager_, "KfPreviewManager::ResetPreviewer end");
}

void KfPreviewManager::ForgetPreviewerState()
{
    WriteApplicationLog(coreManager_, "KfPreviewManager::ResetPreviewer UnLoadAllKcbs");
    UnloadAllKcbs(true);
    WriteApplicationLog(coreManager_, "KfPreviewManager::ResetPreviewer UnLoadKcf");
    UnregisterKcf(true);
    WriteApplicationLog(coreManager_, "KfPreviewManager::ResetPreviewer ExplayerDestroyAll");
    KestoExPlayer_Destroy();
    WriteApplicationLog(coreManager_, "KfPreviewManager::ResetPreviewer pImpl->ClearAllPlayerInfo");
    pImpl->ClearPlayers();
    pImpl->bankCueSheets.clear();
    // With its players gone nothing plays: no stop is sent after it.
    playersIdle = true;
}

void KfPreviewManager::DropLostConnection()
{
    if (!connected.load())
        return;
    if (IsInGameConnection()) {
        SendMessage(3, Args(PreviewText("The connection to the preview target %1 was lost; in-game preview has "
                                        "stopped."),
                            {connectionTarget_}));
        CloseConnection();
        inGamePreviewActive = false;
        return;
    }
    SendMessage(3, Args(PreviewText("The connection to the preview target %1 was lost; the next playback connects "
                                    "again."),
                        {connectionTarget_}));
    // Still "connected" here, so that the records let go of what the
    // previewer held; the commands go nowhere.
    ForgetPreviewerState();
    {
        std::lock_guard<std::mutex> lock(pImpl->playerMutex);
        pImpl->sessionPlayers.clear();
    }
    Disconnect();
    connected = false;
    lastPlayedObject = nullptr;
    playersIdle = true;
    NotifyPreviewerStatus(53);
    NotifyPreviewerStatus(52);
}

bool KfPreviewManager::Finalize()
{
    SendMessage(2, "(KfPreviewManager::Finalize)");
    WriteApplicationLog(coreManager_, "KfPreviewManager::Finalize", true);
    EndParkedAttempt();
    StopProfiling();
    if (inGamePreviewActive.load())
        StopInGamePreview();
    CleanPreviewer(true);
    if (clientReady_) {
        WriteApplicationLog(coreManager_, "KfPreviewManager::Finalize kestoPreviewInterface->Finalize", true);
        qivKestoPreview_Finalize(&client_);
        clientReady_ = false;
    }
    // A start that found no device fails the run even when the script went
    // on regardless of its answer.
    const bool started = audioOutputStartFailure_.empty();
    if (!started) {
        SendMessage(4, "ERR#A start of the internal previewer failed (" + audioOutputStartFailure_ +
                           "): the run fails.");
        audioOutputStartFailure_.clear();
    }
    // The runtime of this program was finalized above; its device goes last,
    // once its file is finished.
    if (audioOutput_ == nullptr)
        return started;
    if (qivKestoMonitor_GetPreviewDevice() == audioOutput_.get())
        qivKestoMonitor_SetPreviewDevice(nullptr);
    audioOutput_->Close();
    const bool whole = !ReportAudioOutputFailure();
    audioOutput_.reset();
    return whole && started;
}

void KfPreviewManager::RefreshProjectSettings()
{
    Selka::Selka2Object* root = GetRootObject();
    // Quietly: opening a project connects to nothing yet.
    if (KfOoUserSettings* settings = pImpl->RefreshProjectObjects())
        if (KfOoTargetConfigBase* target = settings->GetCurrentPreviewTargetConfig())
            UpdateCurrentCommunicationType(target, false);
    if (auto* folder = FindChild<KfOoSoundInstrumentFolder>(root, false, true)) {
        KfOoSoundProgramBank* chosen = nullptr;
        for (KfOoSoundProgramBank* bank : CollectChildrenOfExactType<KfOoSoundProgramBank>(folder, true))
            if (bank->GetBankIndex() >= 0 && (chosen == nullptr || bank->GetBankIndex() < chosen->GetBankIndex()))
                chosen = bank;
        if (chosen != nullptr) {
            currentSoundProgramBank = chosen;
            WatchRecordedObjects();
        }
    }
    MarkAllBinariesForRebuild();
    updateCore->UpdateProject();
}

bool KfPreviewManager::IsPlaybackBlockedByInGame()
{
    if (!InGameMode(pImpl->RefreshProjectObjects()))
        return false;
    SendMessage(4, PreviewText("Playback and stop from QIV Kesto Forge is not possible during ingame connection."));
    return true;
}

void KfPreviewManager::UpdateCurrentCommunicationType(KfOoTargetConfigBase* target, bool report)
{
    const KfOoTargetPreviewSettingDefault* setting =
        target != nullptr ? KfObjectQueries::GetTargetPreviewSetting(GetRootObject(), target) : nullptr;
    const auto* pc = dynamic_cast<const KfOoTargetPreviewSettingPc*>(setting);
    const auto* pub = dynamic_cast<const KfOoTargetPreviewSettingPublic*>(setting);
    const bool pcLike = dynamic_cast<KfOoTargetConfigPc*>(target) != nullptr ||
                        dynamic_cast<KfOoTargetConfigPublic*>(target) != nullptr;
    if (pcLike && pc == nullptr && pub == nullptr) {
        if (target != nullptr && report)
            SendMessage(3, Args(PreviewText("No preview settings associated with TargetConfig [%1] were found.\nPreview "
                                            "using the internal previewer."),
                                {target->GetName()}));
        pImpl->useInternalPreviewer = 1;
        return;
    }
    pImpl->useInternalPreviewer =
        (pc != nullptr && pc->GetIsConnectInteriorLibrary()) || (pub != nullptr && pub->GetIsConnectInteriorLibrary())
            ? 1
            : 0;
}

bool KfPreviewManager::UsesInternalPreviewer() const { return pImpl->useInternalPreviewer == 1; }

bool KfPreviewManager::PrepareInternalAudioOutput()
{
    if (qivKestoMonitor_GetPreviewDevice() != nullptr)
        return true;
    std::string error;
    audioOutput_ = Platform::CreateAudioOutputFromEnvironment(&error, startDirectory_);
    if (audioOutput_ == nullptr) {
        SendMessage(4, "ERR#The internal previewer cannot play: " + error + ".");
        audioOutputStartFailure_ = error;
        return false;
    }
    qivKestoMonitor_SetPreviewDevice(audioOutput_.get());
    return true;
}

bool KfPreviewManager::ReportAudioOutputFailure()
{
    const std::string failure = audioOutput_ != nullptr ? audioOutput_->GetWriteFailure() : std::string();
    if (failure.empty())
        return false;
    if (!audioOutputFailureReported_.exchange(true))
        SendMessage(4, "ERR#The internal previewer's output failed: " + failure + ".");
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
