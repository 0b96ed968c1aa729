#pragma once

#include "runtime/monitor/QivKestoMonitorLoc.h"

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
bool qivKestoExMonitor_Initialize(const QivKestoExMonitorConfig* config, void* work, std::size_t workSize,
                                  bool inProcess);
void qivKestoExMonitor_Finalize();
QivKestoMonitorLoc* qivKestoExMonitor_GetMonitor();

QivCs* qivKestoMonitor_GetPacketLock();
void qivKestoMonitor_LockSendBuffer();
void qivKestoMonitor_UnlockSendBuffer();
bool qivKestoMonitor_IsLogging();
bool qivKestoMonitor_IsConnected();
std::int32_t qivKestoMonitor_GetStatusLogInterval();
// Kinds 5 and 4, the end of a session.
void qivKestoMonitor_SendClosePackets();

struct QivKestoMonitorRackInfo {
    std::uint32_t soundRendererType;
    std::int32_t speakerMapping;
    std::int32_t previewRackType;
};
// A creation notice with the rack's values, or a destruction notice for null.
void qivKestoMonitor_NotifyRackChange(const QivKestoMonitorRackInfo* rack, std::int32_t rackId, std::int32_t purpose);

// Packet kinds the monitor executes and sends.
inline constexpr std::uint16_t QIVKESTO_PACKET_LOG_START = 22;
inline constexpr std::uint16_t QIVKESTO_PACKET_LOG_STOP = 24;
inline constexpr std::uint16_t QIVKESTO_PACKET_LOG_RECORD = 31;
inline constexpr std::uint16_t QIVKESTO_PACKET_RACK_CHANGE = 95;
inline constexpr std::int32_t QIVKESTO_PACKET_HEADER_SIZE = 32;
