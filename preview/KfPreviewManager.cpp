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
#include "preview/KfPreviewTexts.h"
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
constexpr auto kConnectPoll = std::chrono::milliseconds(200);
constexpr auto kStopPoll = std::chrono::milliseconds(100);
constexpr auto kStopLimit = std::chrono::milliseconds(10000);

// Runtime messages of this process are handled as the target's reports.
const char* QueueRuntimeMessage(const char* text)
{
    QueueTargetErrorText(text != nullptr ? text : "");
    return text;
}

std::int32_t ClampedSize(long long bytes) { return static_cast<std::int32_t>(std::clamp(bytes, 0LL, 0x7FFFFFFFLL)); }

} // namespace

KfPreviewManager::KfPreviewManager(KfPreviewComponent* component)
    : pImpl(std::make_unique<Impl>(this, component)), component_(component)
{
    if (QCoreApplication* application = QCoreApplication::instance()) {
        mainThreadReceiver_ = std::make_unique<QObject>();
        mainThreadReceiver_->moveToThread(application->thread());
    }
    profilerLink.Attach(this);
    clientReady_ = qivKestoPreview_Initialize(&client_) == 1;
    qivKestoPreview_SetRuntimeErrorHandler(&client_, 0, QueueRuntimeMessage);
    // Every connection made from now on hands its game's requests here, from
    // its first packet on.
    qivKestoPreview_SetPreviewCallback(&client_, 0, PreviewCallback);
}

KfPreviewManager::~KfPreviewManager()
{
    if (connected.load())
        Disconnect();
    qivKestoPreview_SetRuntimeErrorHandler(&client_, 0, nullptr);
    if (clientReady_)
        qivKestoPreview_Finalize(&client_);
    profilerLink.Detach();
}

void KfPreviewManager::SetCoreManager(KfCoreManager* coreManager)
{
    coreManager_ = coreManager;
    pImpl->RefreshProjectObjects();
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

void KfPreviewManager::Log(std::int32_t level, const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(listenersMutex_);
    if (level == 5) {
        if (callbackBusy.load())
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

void KfPreviewManager::NotifyProgress(std::int32_t kind, const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(listenersMutex_);
    const KfProgressEventArgs progress(kind, text);
    for (KfPreviewManagerListener* listener : listeners_)
        listener->OnProgress(progress);
}

// --- Connection ------------------------------------------------------------------

bool KfPreviewManager::IsConnectionAlive(bool messages)
{
    const bool alive = qivKestoPreview_IsConnected(&client_, connectionId.load()) == 1;
    connected = alive;
    if (alive)
        return true;
    if (messages) {
        KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
        const KfOoTargetConfigBase* target = settings != nullptr ? settings->GetCurrentPreviewTargetConfig() : nullptr;
        Log(4, "Failed to connect to the previewer process. " + (target != nullptr ? target->GetName() : std::string()) +
                   "\nPrease check the log for more details.");
    }
    Log(2, "DEBUG#Reset previewer because it could not connect to the preview target.");
    NotifyListeners(KfPreviewCode::kResetAfterFailedConnection);
    if (std::shared_ptr<KfPreviewKcfInfo> kcf = GetInGameKcfInfo())
        kcf->rebuildFlag = true;
    return false;
}

bool KfPreviewManager::RunConnectAttempt(std::function<bool(KfPreviewConnection&)> attempt)
{
    struct Attempt {
        KfPreviewConnection connection;
        std::atomic<bool> done{false};
        bool result = false;
    };
    auto shared = std::make_shared<Attempt>();
    shared->connection = KfPreviewConnection::Create(this, coreManager_, pImpl->RefreshProjectObjects());
    std::thread([shared, attempt = std::move(attempt)] {
        shared->result = attempt(shared->connection);
        shared->done = true;
    }).detach();
    for (int dots = 0; !shared->done.load(); dots = (dots + 1) % 5) {
        Log(5, "Trying to connect" + std::string(static_cast<std::size_t>(dots), '.'));
        WaitFor(kConnectPoll);
    }
    NotifyProgress(4, "");
    return shared->result;
}

bool KfPreviewManager::Connect(bool internalPreviewer)
{
    connecting = true;
    const bool succeeded =
        RunConnectAttempt([internalPreviewer](KfPreviewConnection& c) { return c.ConnectToTarget(internalPreviewer ? 1 : 0); });
    if (succeeded) {
        IsConnectionAlive(false);
        pImpl->useInternalPreviewer = internalPreviewer ? 1 : 0;
        KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
        if (settings != nullptr && settings->GetCurrentConnectionMode() == ConnectionMode::connectionMode_Preview)
            NotifyPreviewEvent(KfPreviewEventArgs(KfPreviewCode::kSessionPlayers, nullptr, sessionPlayerId));
    } else {
        Log(4, "Failed to connect to the previewer process.");
        connected = false;
    }
    connecting = false;
    return succeeded;
}

bool KfPreviewManager::ConnectByName(const std::string& kindName, const std::string& address)
{
    if (connecting.load())
        return true;
    if (connected.load())
        Disconnect();
    UpdateInternalPreviewerFlag();
    const bool internalPreviewer = UsesInternalPreviewer();
    connecting = true;
    const bool succeeded = RunConnectAttempt(
        [kindName, address](KfPreviewConnection& c) { return c.ConnectByKindName(kindName, address); });
    if (succeeded) {
        IsConnectionAlive(false);
        pImpl->useInternalPreviewer = internalPreviewer ? 1 : 0;
    } else {
        Log(4, "Failed to connect to the previewer process.");
        connected = false;
    }
    connecting = false;
    return succeeded;
}

void KfPreviewManager::Disconnect()
{
    Log(2, "(KfPreviewManager::Disconnect)");
    const std::int32_t closed = qivKestoPreview_Close(&client_, connectionId.load());
    waveformPlayer.Attach(0, nullptr, nullptr);
    Log(2, "Called Disconnect (KfPreviewManager::Disconnect)");
    if (closed == 1)
        connected = false;
    MarkInGameBinariesChanged();
    NotifyPreviewEvent(KfPreviewEventArgs(KfPreviewCode::kDisconnected));
    Log(2, "Finish (KfPreviewManager::Disconnect)");
}

void KfPreviewManager::UpdateInternalPreviewerFlag()
{
    KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
    const KfOoTargetConfigBase* target = settings != nullptr ? settings->GetCurrentPreviewTargetConfig() : nullptr;
    const KfOoTargetPreviewSettingDefault* setting =
        target != nullptr ? KfObjectQueries::GetTargetPreviewSetting(GetRootObject(), target) : nullptr;
    if (setting == nullptr) {
        if (target != nullptr)
            Log(3, Args(PreviewText("No preview settings associated with TargetConfig [%1] were found.\nPreview using "
                                    "the internal previewer."),
                        {target->GetName()}));
        pImpl->useInternalPreviewer = 1;
        return;
    }
    const auto* pc = dynamic_cast<const KfOoTargetPreviewSettingPc*>(setting);
    const auto* pub = dynamic_cast<const KfOoTargetPreviewSettingPublic*>(setting);
    pImpl->useInternalPreviewer =
        (pc != nullptr && pc->GetIsConnectInteriorLibrary()) || (pub != nullptr && pub->GetIsConnectInteriorLibrary())
            ? 1
            : 0;
}

bool KfPreviewManager::UsesInternalPreviewer() const { return pImpl->useInternalPreviewer == 1; }

// --- The previewer's runtime -------------------------------------------------------

void KfPreviewManager::FileSystem_Initialize(std::int32_t loaders)
{
    qivKestoPreview_InitializeFileSystem(&client_, connectionId.load(), loaders);
}

void KfPreviewManager::KestoEx_Initialize(const KfPreviewRuntimeConfig& config)
{
    Log(2, "(KfPreviewManager::KestoEx_Initialize)");
    qivKestoPreview_InitializeRuntime(&client_, connectionId.load(), config);
}

void KfPreviewManager::KestoExAllocateStandardVoicePool(std::int32_t voices)
{
    zelVoicePoolId = qivKestoPreview_AllocateStandardVoicePool(&client_, connectionId.load(), voices);
}

void KfPreviewManager::KestoExAllocateXpaVoicePool(std::int32_t voices)
{
    xpaVoicePoolId = qivKestoPreview_AllocateXpaVoicePool(&client_, connectionId.load(), voices);
}

void KfPreviewManager::KestoExAllocateXpaMxVoicePool(std::int32_t voices)
{
    xpaMxVoicePoolId = qivKestoPreview_AllocateXpaMxVoicePool(&client_, connectionId.load(), voices);
}

void KfPreviewManager::KestoExAllocateWaveVoicePool(std::int32_t voices)
{
    waveVoicePoolId = qivKestoPreview_AllocateWaveVoicePool(&client_, connectionId.load(), voices);
}

void KfPreviewManager::KestoExAllocateInstrumentVoicePool(std::int32_t voices)
{
    Log(2, "Create Instrument VoicePool.(KfPreviewManager::KestoExAllocateInstrumentVoicePool)");
    instrumentVoicePoolId = qivKestoPreview_AllocateInstrumentVoicePool(&client_, connectionId.load(), voices);
}

void KfPreviewManager::KestoExFreeAllVoicePools()
{
    for (std::int32_t* pool : {&zelVoicePoolId, &xpaVoicePoolId, &xpaMxVoicePoolId, &waveVoicePoolId, &aiffVoicePoolId,
                               &instrumentVoicePoolId}) {
        qivKestoPreview_FreeVoicePool(&client_, connectionId.load(), *pool);
        *pool = -1;
    }
}

void KfPreviewManager::KestoExPlayer_Create()
{
    auto player = std::make_shared<KfPreviewPlayerInfo>();
    player->playerId = qivKestoPreview_CreatePlayer(&client_, connectionId.load());
    std::lock_guard<std::mutex> lock(pImpl->playerMutex);
    pImpl->players.push_back(std::move(player));
}

void KfPreviewManager::UnregisterPreviewKcf(bool)
{
    std::lock_guard<std::recursive_mutex> lock(pImpl->binaryInfosMutex);
    auto& list = pImpl->binaryInfos;
    const auto kcf = std::find_if(list.begin(), list.end(), [](const auto& record) {
        return std::dynamic_pointer_cast<KfPreviewKcfInfo>(record) != nullptr;
    });
    if (kcf == list.end())
        return;
    Log(2, "DEBUG# Unregister Preview KCF");
    qivKestoPreview_UnregisterConfiguration(&client_, connectionId.load());
    list.erase(kcf);
}

void KfPreviewManager::UnregisterPreviewKcbs(bool)
{
    std::lock_guard<std::recursive_mutex> lock(pImpl->binaryInfosMutex);
    auto& list = pImpl->binaryInfos;
    const auto isKcb = [](const auto& record) { return std::dynamic_pointer_cast<KfPreviewKcbInfo>(record) != nullptr; };
    if (std::none_of(list.begin(), list.end(), isKcb) || !connected.load())
        return;
    for (const auto& record : list)
        if (auto kcb = std::dynamic_pointer_cast<KfPreviewKcbInfo>(record); kcb != nullptr && kcb->runtimeId != 0)
            qivKestoPreview_ReleaseCueSheet(&client_, connectionId.load(), kcb->runtimeId);
    list.erase(std::remove_if(list.begin(), list.end(), isKcb), list.end());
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
    record->previewedObject = object;
    record->rebuildFlag = true;
    record->sentMark = false;
    record->transferId = 0;
    if (cueSheet != nullptr) {
        record->path = cueSheet->GetPath();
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
        Log(4, PreviewText("Preview Target is null. Please select Preview Target."));
        record->status = PreviewKestoBinaryBase::kFailed;
        return kBuildFailed;
    }
    std::unique_ptr<KfMakeBinary::KfMakeKestoFile> maker = pImpl->CreateMakeKestoFile();
    if (!maker->CheckBuildable({record->cueSheet}, static_cast<KfMakeBinary::BuildKind>(kInGameBuild))) {
        Log(4, PreviewText("Not Buildable CueSheet."));
        record->status = PreviewKestoBinaryBase::kFailed;
        return 1;
    }
    std::string kcbPath;
    std::string kcfPath;
    if (!maker->MakeInGamePreviewBinaries(record->cueSheet, kcbPath, kcfPath, target,
                                          settings->GetCurrentLanguageSetting(), false)) {
        record->status = PreviewKestoBinaryBase::kFailed;
        return kBuildFailed;
    }
    record->fileName = kcbPath;
    record->size = ClampedSize(SprockQt::FileUtility::GetFileSize(kcbPath));
    record->status = PreviewKestoBinaryBase::kBuilt;
    return 0;
}

std::int32_t KfPreviewManager::MakeKcf()
{
    KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
    KfOoTargetConfigBase* target = settings != nullptr ? settings->GetCurrentPreviewTargetConfig() : nullptr;
    std::shared_ptr<KfPreviewKcfInfo> record = GetInGameKcfInfo();
    const bool created = record == nullptr;
    if (created)
        record = std::make_shared<KfPreviewKcfInfo>();
    const auto failed = [&](const char* text) {
        Log(4, PreviewText(text));
        record->status = PreviewKestoBinaryBase::kFailed;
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
    record->fileName = kcfPath;
    record->size = ClampedSize(SprockQt::FileUtility::GetFileSize(kcfPath));
    record->sizeLimit = 0;
    record->categoryCapacity = -1;
    record->buildResult = maker->GetLastConfig();
    record->rebuildFlag = false;
    record->status = PreviewKestoBinaryBase::kBuilt;
    AddInGameBinary(record);
    return 0;
}

std::int32_t KfPreviewManager::CheckInGameBinarySize(const std::shared_ptr<PreviewKestoBinaryBase>& record)
{
    return pImpl->CheckInGameBinarySize(record);
}

void KfPreviewManager::AddInGameBinary(const std::shared_ptr<PreviewKestoBinaryBase>& record)
{
    std::lock_guard<std::mutex> lock(pImpl->inGameMutex);
    auto& list = pImpl->inGameBinaries;
    if (record != nullptr && std::find(list.begin(), list.end(), record) == list.end())
        list.push_back(record);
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
        kcf->rebuildFlag = flag;
}

void KfPreviewManager::MarkInGameBinariesForRebuild()
{
    std::lock_guard<std::mutex> lock(pImpl->inGameMutex);
    for (const auto& record : pImpl->inGameBinaries)
        record->rebuildFlag = true;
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
        Log(4, std::string("ERR#The preview's update failed: ") + failure.what());
    } catch (...) {
        Log(4, "ERR#The preview's update failed.");
    }
}

void KfPreviewManager::UpdateOnce()
{
    std::vector<std::string> errors = TakeTargetErrorTexts();
    std::sort(errors.begin(), errors.end());
    errors.erase(std::unique(errors.begin(), errors.end()), errors.end());
    for (const std::string& text : errors) {
        const std::int32_t level = text.rfind('E', 0) == 0 ? 4 : text.rfind('W', 0) == 0 ? 3 : 0;
        Log(level, "Previewer Message: " + text);
    }
    for (const std::string& text : TakeSequenceCallbackTexts())
        Log(0, "(Sequence Callback)" + text);
    for (const KfPreviewSnapshotReport& report : TakeSnapshotReports()) {
        KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
        auto* folder = FindChild<KfOoDspSettingFolder>(pImpl->globalFolder, true, true);
        KfOoDspSetting* setting = nullptr;
        for (KfOoDspSetting* candidate : CollectChildrenDerived<KfOoDspSetting>(folder, true))
            if (candidate->GetName() == report.dspSettingName)
                setting = candidate;
        KfOoDspSettingSnapshot* snapshot = nullptr;
        for (KfOoDspSettingSnapshot* candidate : CollectChildrenDerived<KfOoDspSettingSnapshot>(setting, true))
            if (candidate->GetName() == report.snapshotName)
                snapshot = candidate;
        if (settings == nullptr || setting == nullptr)
            continue;
        if (report.dspSettingName == "_pass_through")
            settings->SetCurrentPassThroughSnapshot(snapshot);
        else
            settings->SetCurrentDspSettingSnapshot(snapshot);
    }
    if (disconnectRequested.exchange(false))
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

void SetConnectionMode(KfOoUserSettings* settings, ConnectionMode mode) { settings->SetCurrentConnectionMode(mode); }

} // namespace

KfPreviewManager::InGameStart KfPreviewManager::PrepareInGameStart(KfOoUserSettings*& settings)
{
    if (transferInProgress.load()) {
        Log(4, "WARN#InGame start was canceled because it is communicating with the connection destination.");
        return InGameStart::Refused;
    }
    settings = FindUserSettings(GetRootObject(), false);
    if (settings == nullptr)
        return InGameStart::Refused;
    if (settings->GetCurrentConnectionMode() == ConnectionMode::connectionMode_InGamePreview)
        return InGameStart::Running;
    kcfRequested = false;
    kcbBeforeKcfWarned = false;
    if (connected.load()) {
        UnregisterPreviewKcbs(true);
        UnregisterPreviewKcf(true);
        Disconnect();
    }
    SetConnectionMode(settings, ConnectionMode::connectionMode_InGamePreview);
    UnregisterPreviewKcf(true);
    UnregisterPreviewKcbs(true);
    MarkInGameBinariesForRebuild();
    return InGameStart::Ready;
}

bool KfPreviewManager::StartInGamePreview()
{
    KfOoUserSettings* settings = nullptr;
    const InGameStart start = PrepareInGameStart(settings);
    if (start != InGameStart::Ready)
        return start == InGameStart::Running;
    Log(0, "Start In-Game Preview");
    if (!Connect(false)) {
        SetConnectionMode(settings, ConnectionMode::connectionMode_Preview);
        return false;
    }
    NotifyListeners(KfPreviewCode::kInGameStarted);
    NotifyListenersWithData(KfPreviewCode::kPreviewData, GetInGameBinaries());
    MarkInGameBinariesChanged();
    return true;
}

bool KfPreviewManager::StartInGamePreviewByName(std::string kindName, std::string address)
{
    KfOoUserSettings* settings = nullptr;
    const InGameStart start = PrepareInGameStart(settings);
    if (start != InGameStart::Ready)
        return start == InGameStart::Running;
    NotifyListenersWithData(KfPreviewCode::kPreviewData, GetInGameBinaries());
    MarkInGameBinariesChanged();
    Log(0, "Start In-Game Preview");
    // A failed connect leaves the mode in-game: a stop ends it.
    return ConnectByName(kindName, address);
}

bool KfPreviewManager::StopInGamePreview()
{
    Log(0, "Stop the In-Game Preview");
    if (callbackBusy.load()) {
        const std::string waiting = "The application has requested processing and waiting for it to finish.";
        Log(3, waiting);
        NotifyProgress(0, waiting);
        bool timedOut = false;
        const auto start = Now();
        for (;;) {
            WaitFor(kStopPoll);
            // The request being served may wait for this thread.
            RunPendingMainThreadSteps();
            if (!callbackBusy.load())
                break;
            if (Now() - start > kStopLimit) {
                timedOut = true;
                break;
            }
        }
        NotifyProgress(4, "");
        if (timedOut) {
            Log(3, "WARN#The process requested by the application is being executed. The InGame preview cannot be "
                   "terminated until the process is complete.");
            return false;
        }
    }
    return CloseConnection();
}

bool KfPreviewManager::CloseConnection()
{
    if (connected.load()) {
        Log(2, "DEBUG#[Preview - CloseConnection]");
        std::lock_guard<std::recursive_mutex> lock(stateMutex_);
        Disconnect();
        Log(0, "Closed the preview connection");
        KfOoUserSettings* settings = FindUserSettings(GetRootObject(), false);
        if (settings != nullptr && settings->GetCurrentConnectionMode() != ConnectionMode::connectionMode_Preview)
            SetConnectionMode(settings, ConnectionMode::connectionMode_Preview);
        NotifyListeners(KfPreviewCode::kInGameStopped);
        {
            std::lock_guard<std::mutex> pending(pendingRequestsMutex_);
            pendingRequests_.clear();
        }
        IsConnectionAlive(false);
        MarkInGameBinariesChanged();
    }
    UpdateInternalPreviewerFlag();
    Log(0, "The In-Game Preview has been stopped.");
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
