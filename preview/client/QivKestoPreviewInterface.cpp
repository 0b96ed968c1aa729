#include "preview/client/QivKestoPreviewInterface.h"

#include "preview/client/QivKestoPreviewSlots.h"
#include "preview/client/QivKestoPreviewTracker.h"
#include "runtime/base/QivErr.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr int kHandshakePasses = 51;
constexpr auto kHandshakePause = std::chrono::milliseconds(100);
constexpr auto kCloseGrace = std::chrono::milliseconds(200);
constexpr std::int64_t kSignalPeriodUs = 8000;

// Interfaces initialised in the process: the runtime's error callback
// serves them all and goes with the last.
std::atomic<std::int32_t> gInterfaces{0};

std::atomic<QivKestoPreviewInterface*> gInstance{nullptr};
std::atomic<std::int32_t> gConnectionCounter{0};
std::atomic<QivKestoPreviewRuntimeErrorHandler> gErrorHandler{nullptr};
// The version a target announced during the last refused open.
std::atomic<std::int32_t> gRefusedVersion{0};

} // namespace

bool QivKestoPreviewDetail::Initialized(QivKestoPreviewInterface* iface)
{
    return iface != nullptr && iface->useCount.load() > 0 && iface->lock;
}

std::uint32_t QivKestoPreviewDetail::ConnectionIdOf(const QivKestoPreviewSlot* slot)
{
    return slot->connector != nullptr ? slot->connector->GetConnectionId() : 0;
}

QivKestoPreviewSlot* QivKestoPreviewDetail::FindSlot(QivKestoPreviewInterface* iface, std::int32_t id)
{
    if (!Initialized(iface) || id <= 0)
        return nullptr;
    for (QivKestoPreviewSlot* slot : iface->connectionSlots) {
        if (slot == nullptr)
            continue;
        SlotGuard guard(slot);
        if (slot->connector != nullptr && ConnectionIdOf(slot) == static_cast<std::uint32_t>(id))
            return slot;
    }
    return nullptr;
}

namespace {

using QivKestoPreviewDetail::SlotGuard;

// Runtime messages reach the handler as texts of at most 512 bytes, each
// thread's in a buffer of its own: the slot threads and the main thread
// report at the same time. The runtime formats a message's values before
// it calls back, so the text is taken as it comes.
void RuntimeErrorForwarder(const char* message, std::int64_t, std::int64_t, const void*)
{
    thread_local char text[512];
    std::snprintf(text, sizeof text, "%s", message != nullptr ? message : "");
    if (QivKestoPreviewRuntimeErrorHandler handler = gErrorHandler.load())
        handler(text);
}

using QivKestoPreviewDetail::ConnectionIdOf;
using QivKestoPreviewDetail::FindSlot;
using QivKestoPreviewDetail::Initialized;

void DropConnectorLocked(QivKestoPreviewSlot* slot)
{
    slot->config.platform = 0;
    slot->connected = 0;
    if (slot->connector != nullptr)
        slot->connector->Destroy();
    slot->connector = nullptr;
}

// One receive pass of the slot's process thread.
int ReceivePass(void* argument)
{
    auto* slot = static_cast<QivKestoPreviewSlot*>(argument);
    SlotGuard guard(slot);
    if (slot->config.platform != 0 && slot->connector != nullptr) {
        slot->connected = slot->connector->ReceiveAndDispatch() ? 1 : 0;
        if (slot->connected == 0)
            DropConnectorLocked(slot);
    }
    return 0;
}

void WaitForWake(void* argument) { qivEvent_WaitAndReset(static_cast<QivEvent*>(argument)); }
void SetWake(void* argument) { qivEvent_Set(static_cast<QivEvent*>(argument)); }

int WakeProcessThread(void* argument)
{
    qivThread_WakeServerThread(static_cast<QivKestoPreviewSlot*>(argument)->processThread);
    return 0;
}

// The pause between two receive passes; a stop ends it at once.
void PauseSignalPeriod(void* argument) { qivEvent_Wait(static_cast<QivEvent*>(argument), kSignalPeriodUs); }

void TearDownSlot(QivKestoPreviewSlot* slot)
{
    if (slot->signalingThread != nullptr)
        qivThread_DestroyServerThread(slot->signalingThread);
    if (slot->processThread != nullptr)
        qivThread_DestroyServerThread(slot->processThread);
    slot->signalingThread = nullptr;
    slot->processThread = nullptr;
    for (QivEvent** event : {&slot->wake, &slot->pacer}) {
        if (*event != nullptr)
            qivEvent_Destroy(*event);
        *event = nullptr;
    }
    if (slot->lock != nullptr) {
        {
            SlotGuard guard(slot);
            if (slot->connector != nullptr) {
                slot->connector->SendDisconnect();
                DropConnectorLocked(slot);
            }
        }
        qivCs_Destroy(slot->lock);
    }
    slot->lock = nullptr;
}

bool SetUpSlot(QivKestoPreviewSlot* slot)
{
    qivErr_SetCallback(RuntimeErrorForwarder);
    slot->lock = qivCs_Create(slot->lockArea, sizeof slot->lockArea);
    slot->wake = slot->lock != nullptr ? qivEvent_Create(slot->wakeArea, sizeof slot->wakeArea) : nullptr;
    slot->pacer = slot->wake != nullptr ? qivEvent_Create(slot->pacerArea, sizeof slot->pacerArea) : nullptr;
    return slot->pacer != nullptr;
}

// The slot's threads, made by its first open: a program that never opens a
// connection runs none of them. False when the system refuses a thread.
bool StartSlotThreads(QivKestoPreviewSlot* slot)
{
    SlotGuard guard(slot);
    if (slot->signalingThread != nullptr)
        return true;
    if (slot->processThread == nullptr) {
        QivServerThreadConfig process;
        process.processFunc = ReceivePass;
        process.processArgument = slot;
        process.waitFunc = WaitForWake;
        process.waitArgument = slot->wake;
        process.signalFunc = SetWake;
        process.signalArgument = slot->wake;
        process.name = "QivKestoPreview_ProcessServer";
        // The highest normal priority needs a privilege this system's users
        // do not have: the threads keep the normal one.
        slot->processThread =
            qivThread_CreateServerThread(slot->processArea, sizeof slot->processArea, process);
        if (slot->processThread == nullptr)
            return false;
    }
    QivServerThreadConfig signaling;
    signaling.processFunc = WakeProcessThread;
    signaling.processArgument = slot;
    signaling.waitFunc = PauseSignalPeriod;
    signaling.waitArgument = slot->pacer;
    signaling.signalFunc = SetWake;
    signaling.signalArgument = slot->pacer;
    signaling.name = "QivKestoPreview_SignalingServer";
    slot->signalingThread = qivThread_CreateServerThread(slot->signalingArea, sizeof slot->signalingArea, signaling);
    return slot->signalingThread != nullptr;
}

// The handshake and the rest of a connect over a transport; the id or a
// failure code.
std::int32_t ConnectSlot(QivKestoPreviewInterface* iface, QivKestoPreviewSlot* slot, HostConnector* connector,
                         const HostConnectorConfig& config, std::int32_t id, PreviewCallbackFunc callback)
{
    if (config.inProcess == 1 && config.platform == 1) {
        connector->Connect();
        return id;
    }
    if (!connector->Connect()) {
        SlotGuard guard(slot);
        slot->config.platform = 0;
        slot->connected = 0;
        connector->Destroy();
        return -3;
    }
    connector->RequestVersion();
    {
        const QivKestoPreviewBesideWork beside(iface);
        for (int pass = 0; pass < kHandshakePasses && !connector->IsCompatible() && !iface->openGivenUp.load();
             ++pass) {
            bool alive;
            {
                SlotGuard guard(slot);
                alive = connector->ReceiveAndDispatch();
            }
            if (connector->IsCompatible() || !alive)
                break;
            std::this_thread::sleep_for(kHandshakePause);
        }
    }
    if (!connector->IsCompatible() && iface->openGivenUp.load()) {
        SlotGuard guard(slot);
        slot->config.platform = 0;
        slot->connected = 0;
        connector->Destroy();
        return -4;
    }
    if (!connector->IsCompatible()) {
        const auto version = static_cast<std::int32_t>(connector->GetPeerVersion());
        gRefusedVersion = version;
        SlotGuard guard(slot);
        slot->config.platform = 0;
        slot->connected = 0;
        connector->Destroy();
        return version == 0 ? -1 : -2;
    }
    connector->SetPreviewCallback(callback);
    connector->SendConnect();
    connector->SetConnectionId(static_cast<std::uint32_t>(id));
    SlotGuard guard(slot);
    slot->config = config;
    slot->previewCallback = callback;
    slot->connected = 1;
    slot->connector = connector;
    return id;
}

// The common step of every open; `made` tells whether this call made the
// connection.
std::int32_t OpenOnSlot(QivKestoPreviewInterface* iface, QivKestoPreviewSlot* slot, const HostConnectorConfig& config,
                        const char* address, PreviewCallbackFunc callback, bool* made = nullptr)
{
    if (made != nullptr)
        *made = false;
    {
        SlotGuard guard(slot);
        if (slot->connector != nullptr)
            return static_cast<std::int32_t>(ConnectionIdOf(slot));
        if (slot->connected != 0)
            return 0;
    }
    if (!StartSlotThreads(slot))
        return 0;
    if (made != nullptr)
        *made = true;
    const std::int32_t id = ++gConnectionCounter;
    HostConnector* connector = HostConnector::Create(config);
    if (connector == nullptr)
        return 0;
    if (config.inProcess == 1 && config.platform == 1) {
        connector->RequestVersion();
        connector->SendConnect();
        connector->SetConnectionId(static_cast<std::uint32_t>(id));
        connector->SetPreviewCallback(callback);
        SlotGuard guard(slot);
        slot->connected = 1;
        slot->connector = connector;
        slot->config = config;
        slot->previewCallback = callback;
    }
    connector->SetAddress(address);
    return ConnectSlot(iface, slot, connector, config, id, callback);
}

void InstallTracking(QivKestoPreviewInterface* iface, std::int32_t id)
{
    qivKestoPreview_SetPlayerEventCallback(iface, id, OnPlaybackEvent);
    qivKestoPreview_SetTrackMuteCallback(iface, id, OnTrackMute);
    qivKestoPreview_SetWaveBankInfoCallback(iface, id, OnWaveBankInfo);
}

// A tracker for a connection that was made; a failed open adds none, and
// neither does an open that found the connection standing, since no close
// would ever remove them.
std::int32_t Track(QivKestoPreviewInterface* iface, std::int32_t result, bool made)
{
    if (result > 0 && made) {
        AddTracker(iface, result);
        InstallTracking(iface, result);
    }
    return result;
}

std::int32_t OpenOther(QivKestoPreviewInterface* iface, std::int32_t platform, const char* address, std::int32_t mode)
{
    if (!Initialized(iface))
        return -1;
    const HostConnectorConfig config{platform, mode, 0};
    bool made = false;
    const std::int32_t result = OpenOnSlot(iface, iface->connectionSlots[1], config, address, iface->previewCallback, &made);
    return Track(iface, result, made);
}

using QivKestoPreviewDetail::WithConnector;

template <typename F>
void ForConnector(QivKestoPreviewInterface* iface, std::int32_t id, F&& f)
{
    WithConnector(
        iface, id,
        [&](QivKestoPreviewSlot* slot, HostConnector* c) {
            f(slot, c);
            return 0;
        },
        0);
}

} // namespace

std::int32_t qivKestoPreview_Initialize(QivKestoPreviewInterface* iface)
{
    if (iface == nullptr)
        return -1;
    if (iface->useCount.fetch_add(1) != 0)
        return 0;
    gInterfaces.fetch_add(1);
    iface->lock = qivCs_Create(iface->lockArea, sizeof iface->lockArea);
    if (iface->lock == nullptr) {
        qivKestoPreview_Finalize(iface);
        return -1;
    }
    for (QivKestoPreviewSlot*& slot : iface->connectionSlots) {
        slot = new QivKestoPreviewSlot;
        if (!SetUpSlot(slot)) {
            qivKestoPreview_Finalize(iface);
            return 0;
        }
    }
    gInstance = iface;
    SetTrackingInterface(iface);
    return 1;
}

void qivKestoPreview_Finalize(QivKestoPreviewInterface* iface)
{
    if (iface == nullptr || iface->useCount.fetch_sub(1) != 1)
        return;
    QivKestoPreviewInterface* self = iface;
    gInstance.compare_exchange_strong(self, nullptr);
    ForgetTrackingInterface(iface);
    for (QivKestoPreviewSlot*& slot : iface->connectionSlots) {
        if (slot != nullptr) {
            TearDownSlot(slot);
            delete slot;
        }
        slot = nullptr;
    }
    // Trackers of connections nobody closed go with the interface.
    for (QivKestoPreviewTracker* tracker : iface->trackers)
        delete tracker;
    iface->trackers.clear();
    if (iface->lock != nullptr)
        qivCs_Destroy(iface->lock);
    iface->lock = nullptr;
    if (gInterfaces.fetch_sub(1) == 1 && qivErr_IsCallbackSet())
        qivErr_SetCallback(nullptr);
}

void qivKestoPreview_SetRuntimeErrorHandler(QivKestoPreviewInterface* iface, std::int32_t,
                                            QivKestoPreviewRuntimeErrorHandler handler)
{
    if (Initialized(iface))
        gErrorHandler = handler;
}

std::int32_t qivKestoPreview_Open(QivKestoPreviewInterface* iface, const char* address, std::int32_t mode,
                                  std::int32_t inProcess)
{
    if (!Initialized(iface))
        return -1;
    QivKestoPreviewSlot* slot = nullptr;
    if (mode == 0 || mode == 2)
        slot = iface->connectionSlots[0];
    else if (mode == 1)
        slot = iface->connectionSlots[1];
    else
        return -1;
    const HostConnectorConfig config{1, mode, inProcess == 1 ? 1 : 0};
    bool made = false;
    const std::int32_t result = OpenOnSlot(iface, slot, config, address, iface->previewCallback, &made);
    return Track(iface, result, made);
}

void qivKestoPreview_SetOpenGivenUp(QivKestoPreviewInterface* iface, bool givenUp)
{
    if (iface != nullptr)
        iface->openGivenUp = givenUp;
}

QivKestoPreviewBesideWork::QivKestoPreviewBesideWork(QivKestoPreviewInterface* iface) : iface_(iface)
{
    if (iface_ == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> waiting(iface_->handshakeLock);
    ++iface_->handshakesWaiting;
}

QivKestoPreviewBesideWork::~QivKestoPreviewBesideWork()
{
    if (iface_ == nullptr)
        return;
    // Waits for what runs beside, and lets nothing more begin meanwhile.
    ++iface_->handshakesLeaving;
    std::lock_guard<std::recursive_mutex> waiting(iface_->handshakeLock);
    --iface_->handshakesWaiting;
    --iface_->handshakesLeaving;
}

bool qivKestoPreview_RunBesideHandshake(QivKestoPreviewInterface* iface, const std::function<void()>& work)
{
    if (iface == nullptr)
        return false;
    if (iface->handshakesLeaving.load() != 0)
        return false;
    std::lock_guard<std::recursive_mutex> waiting(iface->handshakeLock);
    if (iface->handshakesWaiting == 0 || iface->handshakesLeaving.load() != 0)
        return false;
    work();
    return true;
}

std::int32_t qivKestoPreview_OpenAndroid(QivKestoPreviewInterface* i, const char* a, std::int32_t m) { return OpenOther(i, 7, a, m); }
std::int32_t qivKestoPreview_OpenIPhone(QivKestoPreviewInterface* i, const char* a, std::int32_t m) { return OpenOther(i, 8, a, m); }
std::int32_t qivKestoPreview_OpenXboxOne(QivKestoPreviewInterface* i, const char* a, std::int32_t m) { return OpenOther(i, 15, a, m); }
std::int32_t qivKestoPreview_OpenPs4(QivKestoPreviewInterface* i, const char* a, std::int32_t m) { return OpenOther(i, 17, a, m); }
std::int32_t qivKestoPreview_OpenSwitch(QivKestoPreviewInterface* i, const char* a, std::int32_t m) { return OpenOther(i, 18, a, m); }
std::int32_t qivKestoPreview_OpenWebGl(QivKestoPreviewInterface* i, const char* a, std::int32_t m) { return OpenOther(i, 19, a, m); }

std::int32_t qivKestoPreview_Reset(QivKestoPreviewInterface* iface, std::int32_t id)
{
    QivKestoPreviewSlot* slot = FindSlot(iface, id);
    if (slot == nullptr)
        return -1;
    RemoveTracker(iface, id);
    HostConnectorConfig config;
    char address[32] = {};
    PreviewCallbackFunc callback = nullptr;
    {
        SlotGuard guard(slot);
        if (slot->config.mode != 0) {
            AddTracker(iface, id);
            return static_cast<std::int32_t>(ConnectionIdOf(slot));
        }
        if (slot->connector == nullptr) {
            AddTracker(iface, id);
            return 0;
        }
        std::strncpy(address, slot->connector->GetAddress(), sizeof address - 1);
        config = slot->config;
        callback = slot->previewCallback;
    }
    switch (config.platform) {
    case 1: case 7: case 15: case 17: case 18: break;
    default:
        AddTracker(iface, id);
        return 0;
    }
    qivKestoPreview_Close(iface, id);
    bool made = false;
    const std::int32_t result = OpenOnSlot(iface, slot, HostConnectorConfig{config.platform, 0, config.inProcess},
                                           address, callback, &made);
    // The new connection reports to a tracker of its own id, with the
    // tracking callbacks installed as an open installs them.
    Track(iface, result, made);
    return result > 0 ? result : 0;
}

std::int32_t qivKestoPreview_Close(QivKestoPreviewInterface* iface, std::int32_t id)
{
    RemoveTracker(iface, id);
    QivKestoPreviewSlot* slot = FindSlot(iface, id);
    if (slot == nullptr)
        return 0;
    SlotGuard guard(slot);
    if (slot->connector != nullptr) {
        slot->connector->SendDisconnect();
        std::this_thread::sleep_for(kCloseGrace);
    }
    if (slot->connected != 0 && slot->config.platform != 0) {
        DropConnectorLocked(slot);
        return 1;
    }
    return 0;
}

std::int32_t qivKestoPreview_IsConnected(QivKestoPreviewInterface* iface, std::int32_t id)
{
    QivKestoPreviewSlot* slot = FindSlot(iface, id);
    if (slot == nullptr)
        return -1;
    SlotGuard guard(slot);
    if (slot->config.inProcess == 1 && slot->config.platform != 0)
        return slot->connected;
    if (slot->config.platform != 0 && slot->connector != nullptr && slot->connector->IsConnected()) {
        slot->connected = 1;
        return 1;
    }
    slot->connected = 0;
    if (slot->connector != nullptr && slot->config.platform != 0)
        DropConnectorLocked(slot);
    return 0;
}

std::int32_t qivKestoPreview_GetTargetVersion(QivKestoPreviewInterface* iface, std::int32_t id)
{
    if (!Initialized(iface))
        return -1;
    if (id == -2)
        return gRefusedVersion.load();
    QivKestoPreviewSlot* slot = FindSlot(iface, id);
    if (slot == nullptr)
        return -1;
    SlotGuard guard(slot);
    return slot->connector != nullptr ? static_cast<std::int32_t>(slot->connector->GetPeerVersion()) : 0;
}

const char* qivKestoPreview_GetTargetVersionString(QivKestoPreviewInterface* iface, std::int32_t id)
{
    QivKestoPreviewSlot* slot = FindSlot(iface, id);
    if (slot == nullptr)
        return nullptr;
    SlotGuard guard(slot);
    if (slot->connector == nullptr)
        return nullptr;
    slot->connector->GetPeerVersionText(slot->versionText, sizeof slot->versionText);
    return slot->versionText[0] != '\0' ? slot->versionText : nullptr;
}

std::int32_t qivKestoPreview_GetCpuLoad(QivKestoPreviewInterface* iface, std::int32_t id, float* load)
{
    QivKestoPreviewSlot* slot = FindSlot(iface, id);
    if (slot == nullptr)
        return -1;
    SlotGuard guard(slot);
    if (slot->connector == nullptr || slot->config.platform == 0)
        return 0;
    slot->cpuLoad = slot->connector->GetCpuLoad();
    if (load != nullptr)
        *load = slot->cpuLoad;
    return 1;
}

std::int32_t qivKestoPreview_GetNumUsedPlayers(QivKestoPreviewInterface* iface, std::int32_t id,
                                               std::int32_t* players)
{
    QivKestoPreviewSlot* slot = FindSlot(iface, id);
    if (slot == nullptr)
        return -1;
    SlotGuard guard(slot);
    if (slot->connector == nullptr || slot->config.platform == 0)
        return 0;
    if (players != nullptr)
        *players = slot->connector->GetNumUsedPlayers();
    return 1;
}

std::int32_t qivKestoPreview_StartProfiling(QivKestoPreviewInterface* iface, std::int32_t id, std::uint32_t mode)
{
    return WithConnector(
        iface, id,
        [&](QivKestoPreviewSlot* slot, HostConnector* c) -> std::int32_t {
            if (slot->config.platform == 0)
                return 0;
            c->SetLogRecordCallback(iface->profilerRecordCallback);
            return c->StartLogging(mode) != 0 ? 1 : 0;
        },
        std::int32_t{-1});
}

std::int32_t qivKestoPreview_StopProfiling(QivKestoPreviewInterface* iface, std::int32_t id)
{
    return WithConnector(
        iface, id,
        [&](QivKestoPreviewSlot* slot, HostConnector* c) -> std::int32_t {
            if (slot->config.platform == 0)
                return 0;
            c->SetLogRecordCallback(nullptr);
            return c->StopLogging() != 0 ? 1 : 0;
        },
        std::int32_t{-1});
}

void qivKestoPreview_SetPreviewCallback(QivKestoPreviewInterface* iface, std::int32_t id, PreviewCallbackFunc callback)
{
    if (!Initialized(iface))
        return;
    iface->previewCallback = callback;
    ForConnector(iface, id, [&](QivKestoPreviewSlot* slot, HostConnector* c) {
        if (slot->connected != 0) {
            c->SetPreviewCallback(callback);
            slot->previewCallback = callback;
        }
    });
}

void qivKestoPreview_SetPlayerEventCallback(QivKestoPreviewInterface* iface, std::int32_t id,
                                            PlaybackEventCallbackFunc callback)
{
    ForConnector(iface, id, [&](QivKestoPreviewSlot* slot, HostConnector* c) {
        if (slot->connected != 0)
            c->SetPlaybackEventCallback(callback);
    });
}

namespace {

// Sets the member when the slot is connected and the condition holds,
// clears it otherwise.
template <typename Set>
void SetOrClear(QivKestoPreviewInterface* iface, std::int32_t id, bool (*condition)(const QivKestoPreviewSlot*),
                Set&& set)
{
    ForConnector(iface, id, [&](QivKestoPreviewSlot* slot, HostConnector* c) {
        set(c, slot->connected != 0 && condition(slot));
    });
}

bool ModeIsPreview(const QivKestoPreviewSlot* slot) { return slot->config.mode == 0; }
bool ModeIsInGame(const QivKestoPreviewSlot* slot) { return slot->config.mode == 1; }
bool IsInProcess(const QivKestoPreviewSlot* slot) { return slot->config.inProcess == 1; }
bool Always(const QivKestoPreviewSlot*) { return true; }

} // namespace

void qivKestoPreview_SetTrackMuteCallback(QivKestoPreviewInterface* iface, std::int32_t id,
                                          TrackMuteCallbackFunc callback)
{
    SetOrClear(iface, id, ModeIsPreview,
               [&](HostConnector* c, bool on) { c->SetTrackMuteCallback(on ? callback : nullptr); });
}

void qivKestoPreview_SetWaveBankInfoCallback(QivKestoPreviewInterface* iface, std::int32_t id,
                                             WaveBankInfoCallbackFunc callback)
{
    SetOrClear(iface, id, ModeIsInGame,
               [&](HostConnector* c, bool on) { c->SetWaveBankInfoCallback(on ? callback : nullptr); });
}

void qivKestoPreview_SetSequenceCallback(QivKestoPreviewInterface* iface, std::int32_t id,
                                         SequenceCallbackFunc callback)
{
    SetOrClear(iface, id, ModeIsPreview,
               [&](HostConnector* c, bool on) { c->SetSequenceCallback(on ? callback : nullptr); });
}

void qivKestoPreview_SetDspSettingRequestCallback(QivKestoPreviewInterface* iface, std::int32_t id,
                                                  SnapshotCallbackFunc callback)
{
    SetOrClear(iface, id, IsInProcess,
               [&](HostConnector* c, bool on) { c->SetSnapshotCallback(on ? callback : nullptr); });
}

void qivKestoPreview_SetTargetErrorHandler(QivKestoPreviewInterface* iface, std::int32_t id,
                                           ErrorTextCallbackFunc callback)
{
    SetOrClear(iface, id, Always,
               [&](HostConnector* c, bool on) { c->SetErrorTextCallback(on ? callback : nullptr); });
}

void qivKestoPreview_SetInstrumentInstanceCallback(QivKestoPreviewInterface* iface, std::int32_t id,
                                                   const void* callback, const void* context)
{
    ForConnector(iface, id, [&](QivKestoPreviewSlot* slot, HostConnector* c) {
        if (slot->connected != 0)
            c->SetInstrumentCallback(callback, context);
    });
}

void qivKestoPreview_SetProfilerRecordCallback(QivKestoPreviewInterface* iface, std::int32_t,
                                               LogRecordCallbackFunc callback)
{
    if (Initialized(iface))
        iface->profilerRecordCallback = callback;
}

HostConnector* qivKestoPreview_FindConnector(QivKestoPreviewInterface* iface, std::int32_t id)
{
    return WithConnector(iface, id, [](QivKestoPreviewSlot*, HostConnector* c) { return c; },
                         static_cast<HostConnector*>(nullptr));
}
