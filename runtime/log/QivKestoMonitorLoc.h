#pragma once

#include "runtime/log/QivKestoMonitor.h"

#include <atomic>
#include <cstdint>

struct QivCs;
struct QivSjRbf;

using QivKestoSocketHandle = int;
inline constexpr QivKestoSocketHandle QivKestoInvalidSocket = -1;

// One connection of the monitor to a tool on the other side.
struct QivKestoMonitorTargetConnector {
    QivKestoSocketHandle socket = QivKestoInvalidSocket;
    unsigned long long sentBytes = 0;
    unsigned long long receivedBytes = 0;
};

// The monitor's context. The process has one, built before main: its
// construction only sets initial values (no memory, socket or thread is
// acquired) and its destruction releases nothing, so it can exist from
// static initialisation to exit without ordering concerns.
class QivKestoMonitorLoc : public QivKestoMonitor {
public:
    constexpr QivKestoMonitorLoc() = default;

    QivKestoMonitorTargetConnector targetConnectors[2];
    void* workArea = nullptr;
    unsigned long long workSize = 0;
    unsigned long long sentPacketCount = 0;
    int serverThread = -1;
    int captureRackId = -1;

    // In-process use: the peer is the program the runtime is linked into.
    void SetInProcessMode(bool flag) { inProcess = flag; }
    // 0 attached, 1 detached. An attached peer begins a new session.
    void SetPeerDetached(int value)
    {
        peerDetached = value;
        if (value == 0)
            sessionRefused = false;
    }
    // The packets the monitor sends, in the data lane.
    QivSjRbf* GetSendRingBuffer() const { return sendBuffer; }
    // Executes one packet on the caller's thread: 1 handled, 0 refused.
    // Once a preview command was refused for want of a preview, every later
    // packet of the session is refused.
    int ExecuteCommand(std::uint8_t* packet, std::int64_t size);
    // Tears the preview down when one is set up: its players and 3D
    // objects, its configuration, cue sheets and voice pools, the preview
    // runtime and the file system the monitor set up.
    void TearDownPreview();

    bool inProcess = false;
    // Written by the connector's end, read by every thread that logs.
    std::atomic<int> peerDetached = 0;
    // The tool announced itself (kind 10) and has not left (kind 12).
    std::atomic<bool> toolConnected = false;
    // A peer is connected to the monitor's packet server.
    std::atomic<bool> serverPeer = false;
    std::atomic<bool> disconnectRequested = false;
    std::atomic<bool> sessionRefused = false;
    // Written by a packet on one thread, read by every thread that logs.
    std::atomic<bool> logging = false;
    std::atomic<std::uint32_t> logCategoryMask = 0;
    std::int32_t statusLogInterval = -1;
    QivSjRbf* sendBuffer = nullptr;
    QivCs* packetLock = nullptr;
    int sendBufferNest = 0;
    bool ownsWork = false;
    // The file system the monitor set up itself, its work and its count of
    // binders, loaders and binds.
    bool fsSetUp = false;
    void* fsWork = nullptr;
    int fsCount = 0;
};

// The process's one monitor context.
extern QivKestoMonitorLoc QivKestoMonitorGlobalContext;

// Makes the global context the current monitor context; false, changing
// nothing, while a context is current.
bool qivKestoMonitor_InitializeContext();
// Leaves no current context.
void qivKestoMonitor_FinalizeContext();
// The current context, or null.
QivKestoMonitorLoc* qivKestoMonitor_GetContext();
