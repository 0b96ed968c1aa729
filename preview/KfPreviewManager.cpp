#include "preview/KfPreviewManager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <thread>

#include "build/orchestration/KfMakeKestoFile.h"
#include "framework/utilities/FileUtility.h"
#include "preview/KfPreviewCodes.h"
#include "preview/KfPreviewConnection.h"
#include "preview/KfPreviewFinders.h"
#include "preview/KfPreviewInGameRequests.h"
#include "preview/KfPreviewManagerImpl.h"
#include "preview/KfPreviewObjectWatch.h"
#include "preview/KfPreviewObjects.h"
#include "platform/audio/AudioOutput.h"
#include "preview/KfPreviewTexts.h"
#include "preview/KfPreviewUpdateCore.h"
#include "preview/client/QivKestoPreviewOperations.h"
#include "project/KfModelIncludes.h"
#include "project/KfObjectUtility.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;

namespace {

constexpr std::int32_t kInGameBuild = 3;
constexpr std::int32_t kBuildFailed = 9;
constexpr auto kStopPoll = std::chrono::milliseconds(100);
constexpr auto kStopLimit = std::chrono::milliseconds(10000);

// Runtime messages of this process are handled as the target's reports.
const char* QueueRuntimeMessage(const char* text)
{
    QueueTargetErrorText(text != nullptr ? text : "");
    return text;
}


} // namespace

KfPreviewManager::KfPreviewManager(KfPreviewComponent* component)
    : pImpl(std::make_unique<Impl>(this, component)),
      objectWatch_(std::make_unique<KfPreviewObjectWatch>(
          [this](const Selka::Selka2Object* node) { ForgetFreedObject(node); })),
      component_(component)
{
    updateCore = std::make_unique<KfPreviewUpdateCore>(this);
    if (QCoreApplication* application = QCoreApplication::instance()) {
        mainThreadReceiver_ = std::make_unique<QObject>();
        mainThreadReceiver_->moveToThread(application->thread());
    }
    profilerLink.Attach(this);
    InstallClientNoteCalls();
    clientReady_ = qivKestoPreview_Initialize(&client_) == 1;
    qivKestoPreview_SetRuntimeErrorHandler(&client_, 0, QueueRuntimeMessage);
    // Every connection made from now on hands its game's requests here, from
    // its first packet on.
    qivKestoPreview_SetPreviewCallback(&client_, 0, PreviewCallback);
}

KfPreviewManager::~KfPreviewManager()
{
    qivKestoPreview_SetRuntimeErrorHandler(&client_, 0, nullptr);
    Finalize();
    profilerLink.Detach();
    // Before the members that its callback uses.
    objectWatch_.reset();
}

void KfPreviewManager::SetCoreManager(KfCoreManager* coreManager)
{
    coreManager_ = coreManager;
    pImpl->RefreshProjectObjects();
}

void KfPreviewManager::CacheProjectObjects() { pImpl->RefreshProjectObjects(); }

void KfPreviewManager::ForgetProjectObjects()
{
    // The records of the binaries sent name the project's cue sheets and
    // cues, and the banks' preview cue sheets lie in its tree: all go with
    // it, and a later project's objects may take their places.
    ClearBinaryInfos();
    // So do the records of what a game was sent, the KCF's configuration
    // among them.
    {
        std::lock_guard<std::mutex> lock(pImpl->inGameMutex);
        pImpl->inGameBinaries.clear();
    }
    MarkInGameBinariesChanged();
    pImpl->bankCueSheets.clear();
    pImpl->cachedProject = nullptr;
    pImpl->cachedGlobalFolder = nullptr;
    pImpl->cachedUserSettings = nullptr;
    pImpl->cachedLanguageSettingFolder = nullptr;
    WatchRecordedObjects();
}

bool KfPreviewManager::IsInGameConnection()
{
    KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
    return settings != nullptr && settings->GetCurrentConnectionMode() == ConnectionMode::connectionMode_InGamePreview;
}

bool KfPreviewManager::IsNormalConnection()
{
    KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
    return settings != nullptr && settings->GetCurrentConnectionMode() == ConnectionMode::connectionMode_Preview;
}

Selka::Selka2Object* KfPreviewManager::GetRootObject() const
{
    return coreManager_ != nullptr ? coreManager_->GetRootObject() : nullptr;
}

namespace {

// One step queued for the main thread.
struct MainThreadStep {
    std::function<void()> work;
    std::mutex mutex;
    std::condition_variable finished;
    bool started = false;
    bool done = false;
    bool abandoned = false;
    std::exception_ptr failure;
};

constexpr auto kMainThreadPoll = std::chrono::milliseconds(20);

bool OnThreadOf(const QObject* object) { return object == nullptr || QThread::currentThread() == object->thread(); }

} // namespace

bool KfPreviewManager::RunOnMainThread(const std::function<void()>& step)
{
    if (OnThreadOf(mainThreadReceiver_.get())) {
        step();
        return true;
    }
    auto queued = std::make_shared<MainThreadStep>();
    queued->work = step;
    QMetaObject::invokeMethod(
        mainThreadReceiver_.get(),
        [queued] {
            {
                std::lock_guard<std::mutex> lock(queued->mutex);
                if (queued->abandoned)
                    return;
                queued->started = true;
            }
            try {
                queued->work();
            } catch (...) {
                queued->failure = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(queued->mutex);
            queued->done = true;
            queued->finished.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(queued->mutex);
    while (!queued->done) {
        queued->finished.wait_for(lock, kMainThreadPoll);
        const HostConnector* connector = HostConnector::GetCurrentRequestConnector();
        if (!queued->started && connector != nullptr && connector->IsEnding()) {
            queued->abandoned = true;
            return false;
        }
    }
    if (queued->failure)
        std::rethrow_exception(queued->failure);
    return true;
}

void KfPreviewManager::PostToMainThread(std::function<void()> step)
{
    if (OnThreadOf(mainThreadReceiver_.get())) {
        step();
        return;
    }
    QMetaObject::invokeMethod(mainThreadReceiver_.get(), std::move(step), Qt::QueuedConnection);
}

void KfPreviewManager::RunPendingMainThreadSteps()
{
    if (mainThreadReceiver_ != nullptr && OnThreadOf(mainThreadReceiver_.get()))
        QCoreApplication::sendPostedEvents(mainThreadReceiver_.get(), QEvent::MetaCall);
}

void KfPreviewManager::SetClockForTest(Clock clock, Sleep sleep)
{
    clock_ = std::move(clock);
    sleep_ = std::move(sleep);
}

std::chrono::steady_clock::time_point KfPreviewManager::Now() const
{
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void KfPreviewManager::WaitFor(std::chrono::milliseconds wait)
{
    if (sleep_)
        sleep_(wait);
    else
        std::this_thread::sleep_for(wait);
}

// --- Listeners and messages ----------------------------------------------------

void KfPreviewManager::AddListener(KfPreviewManagerListener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(listenersMutex_);
    listeners_.push_back(listener);
}

void KfPreviewManager::RemoveListener(KfPreviewManagerListener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(listenersMutex_);
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void KfPreviewManager::SendMessage(std::int32_t level, const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(listenersMutex_);
    if (level == 5) {
        if (progressMuted.load())
            return;
        const KfProgressEventArgs progress(1, text);
        for (KfPreviewManagerListener* listener : listeners_)
            listener->OnProgress(progress);
        return;
    }
    for (KfPreviewManagerListener* listener : listeners_)
        listener->OnLog(level, "[Preview]" + text);
}

void KfPreviewManager::NotifyPreviewEvent(const KfPreviewEventArgs& event)
{
    std::lock_guard<std::recursive_mutex> lock(listenersMutex_);
    for (KfPreviewManagerListener* listener : listeners_)
        listener->OnPreviewEvent(event);
}

bool KfPreviewManager::NotifyConnectionState()
{
    KfPreviewEventArgs event(4);
    event.values.emplace_back(connected.load());
    NotifyPreviewEvent(event);
    return true;
}

void KfPreviewManager::NotifyPreviewerStatus(std::int32_t code)
{
    // statusMutex before listenersMutex, as in the status poll.
    auto status = std::make_unique<KfPreviewerStatus>();
    {
        std::lock_guard<std::recursive_mutex> statusLock(statusMutex);
        *status = previewerStatus;
    }
    std::lock_guard<std::recursive_mutex> lock(listenersMutex_);
    for (KfPreviewManagerListener* listener : listeners_)
        listener->OnPreviewerStatus(code, *status);
}

void KfPreviewManager::NotifyListeners(std::int32_t code)
{
    std::lock_guard<std::recursive_mutex> lock(listenersMutex_);
    for (KfPreviewManagerListener* listener : listeners_)
        listener->OnPreviewCode(code);
}

void KfPreviewManager::NotifyListenersWithData(std::int32_t code, const KfPreviewBinaryList& binaries)
{
    std::lock_guard<std::recursive_mutex> lock(listenersMutex_);
    for (KfPreviewManagerListener* listener : listeners_)
        listener->OnPreviewObjects(code, binaries);
}

void KfPreviewManager::NotifyProgress(std::int32_t kind, const std::string& text, std::int32_t first,
                                      std::int32_t second, std::int32_t third)
{
    std::lock_guard<std::recursive_mutex> lock(listenersMutex_);
    if (progressMuted.load())
        return;
    const KfProgressEventArgs progress(kind, text, first, second, third);
    for (KfPreviewManagerListener* listener : listeners_)
        listener->OnProgress(progress);
}

// --- In-game binaries ----------------------------------------------------------------

std::shared_ptr<KfPreviewKcfInfo> KfPreviewManager::GetInGameKcfInfo() { return pImpl->FindKcfInfo(); }

std::shared_ptr<KfPreviewKcbInfo> KfPreviewManager::GetInGameKcbInfo(KfOoCueSheet* cueSheet)
{
    return pImpl->FindKcbInfoByCueSheet(cueSheet);
}

std::shared_ptr<KfPreviewKcbInfo> KfPreviewManager::GetInGameKcbInfoByTransferId(std::int32_t transferId)
{
    return pImpl->FindKcbInfoByTransferId(transferId);
}

std::shared_ptr<KfPreviewKcbInfo> KfPreviewManager::CreateInGameKcbInfo(KfOoCueSheet* cueSheet,
                                                                        Selka::Selka2Object* object)
{
    auto record = std::make_shared<KfPreviewKcbInfo>();
    record->cueSheet = cueSheet;
    record->targetObject = object;
    record->SetNeedsRebuild(true);
    record->sentMark = false;
    record->transferId = 0;
    if (cueSheet != nullptr) {
        record->objectPath = cueSheet->GetPath();
        record->sizeLimit = static_cast<std::int32_t>(std::min<unsigned int>(cueSheet->GetCueSheetLimitSize(), 0x7FFFFFFF));
    }
    return record;
}

std::int32_t KfPreviewManager::BuildInGameKcb(const std::shared_ptr<KfPreviewKcbInfo>& record)
{
    KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
    KfOoTargetConfigBase* target = settings != nullptr ? settings->GetCurrentPreviewTargetConfig() : nullptr;
    if (record == nullptr || record->cueSheet == nullptr)
        return kBuildFailed;
    if (target == nullptr) {
        SendMessage(4, PreviewText("Preview Target is null. Please select Preview Target."));
        record->buildState = PreviewKestoBinaryBase::kFailed;
        return kBuildFailed;
    }
    std::unique_ptr<KfMakeBinary::KfMakeKestoFile> maker = pImpl->CreateMakeKestoFile();
    if (!maker->CheckBuildable({record->cueSheet}, static_cast<KfMakeBinary::BuildKind>(kInGameBuild))) {
        SendMessage(4, PreviewText("Not Buildable CueSheet."));
        record->buildState = PreviewKestoBinaryBase::kFailed;
        return 1;
    }
    std::string kcbPath;
    std::string kcfPath;
    if (!maker->MakeInGamePreviewBinaries(record->cueSheet, kcbPath, kcfPath, target,
                                          settings->GetCurrentLanguageSetting(), false)) {
        record->buildState = PreviewKestoBinaryBase::kFailed;
        return kBuildFailed;
    }
    MarkOthersWrittenOver(record.get(), {kcbPath});
    record->filePath = kcbPath;
    record->fileSize = ClampedSize(SprockQt::FileUtility::GetFileSize(kcbPath));
    record->buildState = PreviewKestoBinaryBase::kBuilt;
    return 0;
}

std::int32_t KfPreviewManager::MakeInGameKcf()
{
    KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
    KfOoTargetConfigBase* target = settings != nullptr ? settings->GetCurrentPreviewTargetConfig() : nullptr;
    std::shared_ptr<KfPreviewKcfInfo> record = GetInGameKcfInfo();
    const bool created = record == nullptr;
    if (created)
        record = std::make_shared<KfPreviewKcfInfo>();
    const auto failed = [&](const char* text) {
        SendMessage(4, PreviewText(text));
        record->buildState = PreviewKestoBinaryBase::kFailed;
        if (created)
            AddInGameBinary(record);
        return kBuildFailed;
    };
    if (target == nullptr)
        return failed("Preview Target is null. Please select Preview Target.");
    std::unique_ptr<KfMakeBinary::KfMakeKestoFile> maker = pImpl->CreateMakeKestoFile();
    std::string kcbPath;
    std::string kcfPath;
    if (!maker->MakeInGamePreviewBinaries(nullptr, kcbPath, kcfPath, target, settings->GetCurrentLanguageSetting(),
                                          false))
        return failed("Failed to create binary file for InGame.");
    record->filePath = kcfPath;
    record->fileSize = ClampedSize(SprockQt::FileUtility::GetFileSize(kcfPath));
    record->sizeLimit = 0;
    record->categoryCapacity = -1;
    record->kcfBuildData = maker->GetLastConfig();
    record->SetNeedsRebuild(false);
    record->buildState = PreviewKestoBinaryBase::kBuilt;
    AddInGameBinary(record);
    return 0;
}

std::int32_t KfPreviewManager::CheckInGameBinarySize(const std::shared_ptr<PreviewKestoBinaryBase>& record)
{
    return pImpl->CheckInGameBinarySize(record);
}

void KfPreviewManager::AddInGameBinary(const std::shared_ptr<PreviewKestoBinaryBase>& record)
{
    {
        std::lock_guard<std::mutex> lock(pImpl->inGameMutex);
        auto& list = pImpl->inGameBinaries;
        if (record != nullptr && std::find(list.begin(), list.end(), record) == list.end())
            list.push_back(record);
    }
    WatchRecordedObjects();
}

void KfPreviewManager::RemoveInGameBinary(const std::shared_ptr<PreviewKestoBinaryBase>& record)
{
    std::lock_guard<std::mutex> lock(pImpl->inGameMutex);
    auto& list = pImpl->inGameBinaries;
    list.erase(std::remove(list.begin(), list.end(), record), list.end());
}

void KfPreviewManager::SetInGameKcfRebuildFlag(bool flag)
{
    if (std::shared_ptr<KfPreviewKcfInfo> kcf = GetInGameKcfInfo())
        kcf->SetNeedsRebuild(flag);
}

void KfPreviewManager::MarkInGameBinariesForRebuild()
{
    std::lock_guard<std::mutex> lock(pImpl->inGameMutex);
    for (const auto& record : pImpl->inGameBinaries)
        record->SetNeedsRebuild(true);
}

void KfPreviewManager::MarkInGameBinariesChanged()
{
    std::lock_guard<std::recursive_mutex> lock(stateMutex_);
    binariesChanged_ = true;
}

KfPreviewBinaryList KfPreviewManager::GetInGameBinaries()
{
    std::lock_guard<std::mutex> lock(pImpl->inGameMutex);
    return pImpl->inGameBinaries;
}

void KfPreviewManager::Update()
{
    // A report that cannot be applied ends this update only.
    try {
        UpdateOnce();
    } catch (const std::exception& failure) {
        SendMessage(4, std::string("ERR#The preview's update failed: ") + failure.what());
    } catch (...) {
        SendMessage(4, "ERR#The preview's update failed.");
    }
}

void KfPreviewManager::UpdateOnce()
{
    // What the previewer reported waits for the status poll (event 48).
    if (closeRequested.exchange(false))
        CloseConnection();
    bool changed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(stateMutex_);
        changed = binariesChanged_.exchange(false);
    }
    if (changed)
        NotifyListenersWithData(KfPreviewCode::kInGameBinaries, GetInGameBinaries());
    RunPendingMainThreadSteps();
}

// --- In-game preview start and stop ----------------------------------------------

namespace {

// The settings may be gone by the time a parked start runs again.
void SetConnectionMode(KfOoUserSettings* settings, ConnectionMode mode)
{
    if (settings != nullptr)
        settings->SetCurrentConnectionMode(mode);
}

} // namespace

KfPreviewManager::InGameStart KfPreviewManager::PrepareInGameStart(KfOoUserSettings*& settings)
{
    if (inGameTransferActive.load()) {
        SendMessage(4, "WARN#InGame start was canceled because it is communicating with the connection destination.");
        return InGameStart::Refused;
    }
    settings = FindUserSettings(GetRootObject(), false);
    if (settings == nullptr)
        return InGameStart::Refused;
    if (settings->GetCurrentConnectionMode() == ConnectionMode::connectionMode_InGamePreview)
        return InGameStart::Running;
    kcfSentToGame = false;
    kcbBeforeKcfWarned = false;
    if (connected.load()) {
        UnloadAllKcbs(true);
        UnregisterKcf(true);
        Disconnect();
    }
    SetConnectionMode(settings, ConnectionMode::connectionMode_InGamePreview);
    UnregisterKcf(true);
    UnloadAllKcbs(true);
    MarkInGameBinariesForRebuild();
    return InGameStart::Ready;
}

KfPreviewManager::InGameStart KfPreviewManager::ResumeInGameStart(KfOoUserSettings*& settings)
{
    settings = FindUserSettings(GetRootObject(), false);
    return InGameStart::Ready;
}

bool KfPreviewManager::StartInGamePreview()
{
    KfOoUserSettings* settings = nullptr;
    // The run again of a start whose attempt was parked finds the start
    // prepared already.
    const bool resumed = IsAttemptParked();
    const InGameStart start = resumed ? ResumeInGameStart(settings) : PrepareInGameStart(settings);
    bool started = start == InGameStart::Running;
    if (start == InGameStart::Ready) {
        if (!resumed)
            SendMessage(0, "Start In-Game Preview");
        started = Connect(false);
        if (!started && IsAttemptParked())
            return false;
        if (started) {
            NotifyListeners(KfPreviewCode::kInGameStarted);
            NotifyListenersWithData(KfPreviewCode::kPreviewData, GetInGameBinaries());
            MarkInGameBinariesChanged();
        } else {
            SetConnectionMode(settings, ConnectionMode::connectionMode_Preview);
        }
    }
    return ReportInGameStart(started);
}

bool KfPreviewManager::StartInGamePreviewByName(std::string kindName, std::string address)
{
    KfOoUserSettings* settings = nullptr;
    const bool resumed = IsAttemptParked();
    const InGameStart start = resumed ? ResumeInGameStart(settings) : PrepareInGameStart(settings);
    bool started = start == InGameStart::Running;
    if (start == InGameStart::Ready) {
        if (!resumed) {
            NotifyListenersWithData(KfPreviewCode::kPreviewData, GetInGameBinaries());
            MarkInGameBinariesChanged();
            SendMessage(0, "Start In-Game Preview");
        }
        started = !kindName.empty() && ConnectByName(kindName, address);
        if (!started && IsAttemptParked())
            return false;
        // A failed start leaves the mode it found, so that the next start
        // tries again instead of answering at once.
        if (!started)
            SetConnectionMode(settings, ConnectionMode::connectionMode_Preview);
    }
    return ReportInGameStart(started);
}

bool KfPreviewManager::ReportInGameStart(bool started)
{
    inGamePreviewActive.exchange(started);
    if (!started) {
        SendMessage(4, "Failed to start in-game preview");
        NotifyListeners(KfPreviewCode::kInGameStopped);
    }
    return started;
}

bool KfPreviewManager::StopInGamePreview()
{
    const bool stopped = StopInGamePreviewSteps();
    inGamePreviewActive.exchange(!stopped);
    return stopped;
}

bool KfPreviewManager::StopInGamePreviewSteps()
{
    SendMessage(0, "Stop the In-Game Preview");
    if (progressMuted.load()) {
        const std::string waiting = "The application has requested processing and waiting for it to finish.";
        SendMessage(3, waiting);
        NotifyProgress(0, waiting);
        bool timedOut = false;
        const auto start = Now();
        for (;;) {
            WaitFor(kStopPoll);
            // The request being served may wait for this thread.
            RunPendingMainThreadSteps();
            if (!progressMuted.load())
                break;
            if (Now() - start > kStopLimit) {
                timedOut = true;
                break;
            }
        }
        NotifyProgress(4, "");
        if (timedOut) {
            SendMessage(3, "WARN#The process requested by the application is being executed. The InGame preview cannot be "
                   "terminated until the process is complete.");
            return false;
        }
    }
    return CloseConnection();
}

bool KfPreviewManager::CloseConnection()
{
    if (connected.load()) {
        SendMessage(2, "DEBUG#[Preview - CloseConnection]");
        std::lock_guard<std::recursive_mutex> lock(stateMutex_);
        Disconnect();
        SendMessage(0, "Closed the preview connection");
        KfOoUserSettings* settings = FindUserSettings(GetRootObject(), false);
        if (settings != nullptr && settings->GetCurrentConnectionMode() != ConnectionMode::connectionMode_Preview)
            SetConnectionMode(settings, ConnectionMode::connectionMode_Preview);
        NotifyListeners(KfPreviewCode::kInGameStopped);
        {
            std::lock_guard<std::mutex> pending(pendingRequestsMutex_);
            pendingRequests_.clear();
        }
        CheckConnection(false);
        MarkInGameBinariesChanged();
    }
    if (KfOoUserSettings* settings = pImpl->RefreshProjectObjects())
        UpdateCurrentCommunicationType(settings->GetCurrentPreviewTargetConfig());
    SendMessage(0, "The In-Game Preview has been stopped.");
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
