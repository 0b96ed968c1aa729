#pragma once

#include "preview/transport/HostConnector.h"
#include "runtime/base/QivCs.h"
#include "runtime/base/QivEvent.h"
#include "runtime/base/QivThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// The preview client: the C-style layer through which the preview talks to
// previewers and games. One record with two connection slots (0 for the
// preview and log playback, 1 for in-game preview and the other platforms);
// each slot owns at most one host connector and two threads that pump it,
// started by the slot's first open.
// Callers open a connection and name it by its id from then on; ids start
// at 1 and are never reused while the program runs. Functions return -1
// when the interface is not initialised or no connection has the id, 0 when
// the connection is not up.

struct QivKestoPreviewTracker;

struct QivKestoPreviewSlot {
    HostConnector* connector = nullptr;
    HostConnectorConfig config{0, 0, 0}; // platform 0: not connected
    PreviewCallbackFunc previewCallback = nullptr;
    std::int32_t connected = 0;
    float cpuLoad = 0.0F;
    alignas(8) unsigned char lockArea[QIV_CS_WORK_SIZE] = {};
    QivCs* lock = nullptr;
    alignas(8) unsigned char wakeArea[QIV_EVENT_WORK_SIZE] = {};
    QivEvent* wake = nullptr;
    // Paces the signalling thread; set to end its pause early.
    alignas(8) unsigned char pacerArea[QIV_EVENT_WORK_SIZE] = {};
    QivEvent* pacer = nullptr;
    alignas(8) unsigned char processArea[QIV_SERVER_THREAD_WORK_SIZE] = {};
    QivServerThread* processThread = nullptr;
    alignas(8) unsigned char signalingArea[QIV_SERVER_THREAD_WORK_SIZE] = {};
    QivServerThread* signalingThread = nullptr;
    char versionText[32] = {};
};

struct QivKestoPreviewInterface {
    // Initialisations less finalisations of this interface: each interface
    // of a process is set up and torn down on its own.
    std::atomic<std::int32_t> useCount{0};
    // Not "slots": Qt defines that word.
    QivKestoPreviewSlot* connectionSlots[2] = {nullptr, nullptr};
    alignas(8) unsigned char lockArea[QIV_CS_WORK_SIZE] = {};
    QivCs* lock = nullptr;
    std::vector<QivKestoPreviewTracker*> trackers;
    PreviewCallbackFunc previewCallback = nullptr;
    LogRecordCallbackFunc profilerRecordCallback = nullptr;
    // An open waiting in its handshake stops waiting once this is set.
    std::atomic<bool> openGivenUp{false};
    // Opens waiting for their target's answer in the handshake, under the
    // lock: what runs beside an open's other steps waits for them.
    std::recursive_mutex handshakeLock;
    int handshakesWaiting = 0;
    // Opens whose handshake has ended and that wait for the lock to go on:
    // nothing new starts beside them, so a stream of work cannot hold them.
    std::atomic<int> handshakesLeaving{0};
};

// Receives each runtime message formatted; returns what the forwarder
// returns to the runtime.
using QivKestoPreviewRuntimeErrorHandler = const char* (*)(const char* text);

// 1 when this call initialised the interface, 0 when it was initialised
// already (the use count still rises) or a slot could not be set up, -1
// when its lock could not be made.
std::int32_t qivKestoPreview_Initialize(QivKestoPreviewInterface* iface);
// The call that lowers the use count from 1 tears everything down.
void qivKestoPreview_Finalize(QivKestoPreviewInterface* iface);
void qivKestoPreview_SetRuntimeErrorHandler(QivKestoPreviewInterface* iface, std::int32_t id,
                                            QivKestoPreviewRuntimeErrorHandler handler);

// The open functions give a connection id, or -1 (no answer to the version
// request), -2 (another protocol version) or -3 (the connection failed).
// Mode 0 preview, 1 in-game preview, 2 log playback.
std::int32_t qivKestoPreview_Open(QivKestoPreviewInterface* iface, const char* address, std::int32_t mode,
                                  std::int32_t inProcess);
std::int32_t qivKestoPreview_OpenAndroid(QivKestoPreviewInterface* iface, const char* address, std::int32_t mode);
std::int32_t qivKestoPreview_OpenIPhone(QivKestoPreviewInterface* iface, const char* address, std::int32_t mode);
std::int32_t qivKestoPreview_OpenXboxOne(QivKestoPreviewInterface* iface, const char* address, std::int32_t mode);
std::int32_t qivKestoPreview_OpenPs4(QivKestoPreviewInterface* iface, const char* address, std::int32_t mode);
std::int32_t qivKestoPreview_OpenSwitch(QivKestoPreviewInterface* iface, const char* address, std::int32_t mode);
std::int32_t qivKestoPreview_OpenWebGl(QivKestoPreviewInterface* iface, const char* address, std::int32_t mode);
std::int32_t qivKestoPreview_Reset(QivKestoPreviewInterface* iface, std::int32_t id);
std::int32_t qivKestoPreview_Close(QivKestoPreviewInterface* iface, std::int32_t id);
// Set, an open in its handshake (one on another thread too) ends with -4
// instead of waiting on for the target's answer; cleared, opens wait again.
void qivKestoPreview_SetOpenGivenUp(QivKestoPreviewInterface* iface, bool givenUp);
// Runs `work` now if an open (on another thread) only waits for its target's
// answer, or does other steps that read nothing of the project (see
// QivKestoPreviewBesideWork), and keeps that open from going on to its next
// steps until `work` has returned; false, without running it, otherwise
// (also once those steps ended and the open waits to go on).
bool qivKestoPreview_RunBesideHandshake(QivKestoPreviewInterface* iface, const std::function<void()>& work);
// While it lives, the open on this thread only waits for its target or
// talks to it, reading nothing of the project: work handed to
// qivKestoPreview_RunBesideHandshake runs meanwhile on another thread. Its
// end waits for that work, and lets nothing more begin until then.
class QivKestoPreviewBesideWork {
public:
    explicit QivKestoPreviewBesideWork(QivKestoPreviewInterface* iface);
    ~QivKestoPreviewBesideWork();
    QivKestoPreviewBesideWork(const QivKestoPreviewBesideWork&) = delete;
    QivKestoPreviewBesideWork& operator=(const QivKestoPreviewBesideWork&) = delete;

private:
    QivKestoPreviewInterface* iface_;
};
std::int32_t qivKestoPreview_IsConnected(QivKestoPreviewInterface* iface, std::int32_t id);
// With id -2 right after an open gave -2: the version that target announced.
std::int32_t qivKestoPreview_GetTargetVersion(QivKestoPreviewInterface* iface, std::int32_t id);
// Null when unknown.
const char* qivKestoPreview_GetTargetVersionString(QivKestoPreviewInterface* iface, std::int32_t id);
std::int32_t qivKestoPreview_GetCpuLoad(QivKestoPreviewInterface* iface, std::int32_t id, float* load);
std::int32_t qivKestoPreview_GetNumUsedPlayers(QivKestoPreviewInterface* iface, std::int32_t id,
                                               std::int32_t* players);
// Hands the profiler record callback to the connection and starts its log
// records; stopping clears it first.
std::int32_t qivKestoPreview_StartProfiling(QivKestoPreviewInterface* iface, std::int32_t id, std::uint32_t mode);
std::int32_t qivKestoPreview_StopProfiling(QivKestoPreviewInterface* iface, std::int32_t id);

// Callbacks of a connection.
void qivKestoPreview_SetPreviewCallback(QivKestoPreviewInterface* iface, std::int32_t id, PreviewCallbackFunc callback);
void qivKestoPreview_SetPlayerEventCallback(QivKestoPreviewInterface* iface, std::int32_t id,
                                            PlaybackEventCallbackFunc callback);
void qivKestoPreview_SetTrackMuteCallback(QivKestoPreviewInterface* iface, std::int32_t id,
                                          TrackMuteCallbackFunc callback);
void qivKestoPreview_SetWaveBankInfoCallback(QivKestoPreviewInterface* iface, std::int32_t id,
                                             WaveBankInfoCallbackFunc callback);
void qivKestoPreview_SetSequenceCallback(QivKestoPreviewInterface* iface, std::int32_t id,
                                         SequenceCallbackFunc callback);
void qivKestoPreview_SetDspSettingRequestCallback(QivKestoPreviewInterface* iface, std::int32_t id,
                                                  SnapshotCallbackFunc callback);
void qivKestoPreview_SetTargetErrorHandler(QivKestoPreviewInterface* iface, std::int32_t id,
                                           ErrorTextCallbackFunc callback);
void qivKestoPreview_SetInstrumentInstanceCallback(QivKestoPreviewInterface* iface, std::int32_t id,
                                                   const void* callback, const void* context);
void qivKestoPreview_SetProfilerRecordCallback(QivKestoPreviewInterface* iface, std::int32_t id,
                                               LogRecordCallbackFunc callback);

// The connector of a connection, for the operations that forward to it;
// null when the interface is not initialised or no slot carries the id.
HostConnector* qivKestoPreview_FindConnector(QivKestoPreviewInterface* iface, std::int32_t id);
