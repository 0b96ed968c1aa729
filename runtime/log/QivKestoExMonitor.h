#pragma once

#include "runtime/log/QivKestoMonitorLoc.h"
#include "runtime/monitor/QivKestoMonitorPacket.h"

#include <cstddef>
#include <cstdint>

struct QivKestoExMonitorConfig {
    std::int32_t maxPlaybackStatusSteps = 200; // server steps between status records
    std::int32_t communicationBufferSize = 2 * 1024 * 1024;
    std::int32_t reserved0 = 0;
    std::int32_t reserved1 = 0;
    std::int32_t maxConnections = 8;
};

// Bytes of work the monitor needs for the configuration (defaults for none).
std::int64_t qivKestoExMonitor_CalculateWorkSize(const QivKestoExMonitorConfig* config);
// Creates the process's monitor, in process only (no sockets); without a
// work area it allocates its own. False on a second call or a bad setting.
// Built with the monitor's command side (runtime/monitor/command/), which
// installs its table below and its server step.
bool qivKestoExMonitor_Initialize(const QivKestoExMonitorConfig* config, void* work, std::size_t workSize,
                                  bool inProcess);
void qivKestoExMonitor_Finalize();

// What the connection hands to the monitor's command side: the commands
// that reach players, racks, cue sheets and files sit above the log, so
// they come in as functions, set once before the connection is published.
struct QivKestoMonitorCommandTable {
    int (*executePreview)(QivKestoMonitorLoc* monitor, const QivKestoPacketReader& packet, bool fromSocket);
    int (*executeUpload)(QivKestoMonitorLoc* monitor, const QivKestoPacketReader& packet);
    void (*endPeerPreview)(QivKestoMonitorLoc* monitor, bool socketPeer);
    void (*tearDownPreview)(QivKestoMonitorLoc* monitor);
    void (*writePlayerStates)();
    int (*executeFs)(QivKestoMonitorLoc* monitor, std::uint16_t code, const std::int32_t* numLoaders);
    void (*finalizeFs)(QivKestoMonitorLoc* monitor);
    void (*startCapture)(const char* path, std::int32_t channels, std::int32_t rackId);
    void (*stopCapture)(std::int32_t rackId);
    void (*logStarted)(); // a peer started logging
};
// The connection alone, with the command side's table (not null).
bool qivKestoMonitor_InitializeConnection(const QivKestoExMonitorConfig* config, void* work, std::size_t workSize,
                                          bool inProcess, const QivKestoMonitorCommandTable* commands);
void qivKestoMonitor_FinalizeConnection();
// The command side's table; null before the monitor first started.
const QivKestoMonitorCommandTable* qivKestoMonitor_GetCommandTable();
QivKestoMonitorLoc* qivKestoExMonitor_GetMonitor();

QivCs* qivKestoMonitor_GetPacketLock();
void qivKestoMonitor_LockSendBuffer();
void qivKestoMonitor_UnlockSendBuffer();
bool qivKestoMonitor_IsLogging();
bool qivKestoMonitor_IsConnected();
std::int32_t qivKestoMonitor_GetStatusLogInterval();
// Kinds 5 and 4, the end of a session.
void qivKestoMonitor_SendClosePackets();
// Executes one packet; `fromSocket` marks a remote peer's, whatever the
// in-process mode says.
int qivKestoMonitor_ExecutePacket(QivKestoMonitorLoc* monitor, const std::uint8_t* packet, std::int64_t size,
                                  bool fromSocket);
// Wakes the server's send thread after a packet reached the send buffer.
void qivKestoMonitor_NotifyPacketWritten();

// --- The monitor's TCP side ----------------------------------------------------
// One listening socket and one peer at a time, on the runtime's packet
// server: a receive thread assembles the peer's packets for
// qivKestoExMonitor_ExecuteReceivedPackets, a send thread sends what the
// monitor writes. Listens on 127.0.0.1 when no address is named. False when
// the monitor does not exist, a server runs already, or the address is no
// dotted IPv4 address.
bool qivKestoExMonitor_StartServer(const char* address, std::uint16_t port);
void qivKestoExMonitor_StopServer();
// Server events for the program: 0 listening ("<address>:<port>"), at the
// start and again once a peer has gone and its session ended, 1 a peer
// connected (its address), 2 the peer left, 3 the peer was disconnected for
// a packet that can never complete.
using QivKestoExMonitorServerCallback = void (*)(void* user, int event, const char* text);
void qivKestoExMonitor_SetServerCallback(QivKestoExMonitorServerCallback callback, void* user);
// Executes the packets the server received, in their order, on the calling
// thread (the thread that drives the runtime); the number executed.
int qivKestoExMonitor_ExecuteReceivedPackets();
// Whether a disconnect (kind 12) arrived since the last call.
bool qivKestoExMonitor_TakeDisconnectRequest();

struct QivKestoMonitorRackInfo {
    std::uint32_t soundRendererType;
    std::int32_t speakerMapping;
    std::int32_t previewRackType;
};
// A creation notice with the rack's values, or a destruction notice for null.
void qivKestoMonitor_NotifyRackChange(const QivKestoMonitorRackInfo* rack, std::int32_t rackId, std::int32_t purpose);

